/*
 * Translates a track's widget text into a property description. The text is split at the dots and
 * the first part picks the kind. Simple kinds are filled in on the spot, while enums and string
 * sets read their default and their numbered items from value pairs: the entity definition's for
 * an enum, the track's own for a string set. Number texts from those pairs go through one strict
 * integer parser.
 */
#include "cinematics/editview/key_property_desc.h"

#include "cinematics/controllers/animatable_base.h"
#include "cinematics/params/anim_param.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "foundation/common/text_helpers.h"
#include "foundation/values/value_pair.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text split at every "." (an empty text gives one empty part).
std::vector<std::string> WidgetParts(const char* text)
{
    // Starting with one part means the last part needs no special step after the loop: "a..b"
    // gives "a", "" and "b".
    std::vector<std::string> parts(1);
    for (const char* c = text; *c; ++c) {
        if (*c == '.')
            parts.emplace_back();
        else
            parts.back() += *c;
    }
    return parts;
}

// Every item after the widget's name, joined again with ".".
std::string WidgetArgument(const std::vector<std::string>& parts)
{
    std::string joined;
    JoinStrings(parts, 1, int(parts.size()) - 1, '.', joined);
    return joined;
}

// The whole text as an integer in C notation (decimal, 0x hex, 0 octal) → true.
bool WidgetInteger(const char* text, int32_t* out)
{
    // Leaves *out untouched on failure, so callers keep the value they set beforehand. Null is
    // accepted and simply fails, which lets WidgetValue's result be passed in directly.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    // *end rejects trailing text such as "12a". The range test must come before the cast to 32
    // bits: "4294967297" would otherwise turn into 1.
    if (*end || errno || value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = int32_t(value);
    return true;
}

// The entry's value text, or null.
const char* WidgetValue(CCIDValuePair* pairs, const std::string& name, const char** comment = nullptr)
{
    const char* value = nullptr;
    const char* note = nullptr;
    // Missing pairs and a missing entry give the same null, and *comment is then not written.
    if (!pairs || !pairs->Get(name.c_str(), &value, &note))
        return nullptr;
    if (comment)
        *comment = note;
    return value;
}

// One numbered entry: its index and its value and comment texts.
struct t_numbered_entry {
    int32_t index;
    const char* value;
    const char* comment;
};

// The entries named prefix + an index below count (the index in plain decimal) that the pairs hold,
// in index order. Walks the entries held, not the count, which a definition may declare far too high.
std::vector<t_numbered_entry> NumberedEntries(CCIDValuePair* pairs, const char* prefix, int32_t count)
{
    std::vector<t_numbered_entry> found;
    if (!pairs)
        return found;
    const size_t prefix_length = strlen(prefix);
    // The iterator must be released with IterDelete, so the loop body skips entries with continue
    // and has no return.
    CCIDValuePair::t_iter* iter = pairs->IterCreate();
    for (pairs->IterBegin(iter); !pairs->IterAtEnd(iter); pairs->IterNext(iter)) {
        const char* name = nullptr;
        t_numbered_entry entry{0, nullptr, nullptr};
        if (!pairs->IterGet(iter, &name, &entry.value, &entry.comment) || !name ||
            strncasecmp(name, prefix, prefix_length))
            continue;
        const char* suffix = name + prefix_length;
        // Comparing with the printed index admits a single spelling per number: "01" and "0x1"
        // both parse as 1 but differ from "1" and are dropped. The count entry
        // "property_enum_items" also matches the prefix and falls out here, as "items" is no
        // number.
        if (!WidgetInteger(suffix, &entry.index) || entry.index < 0 || entry.index >= count ||
            std::to_string(entry.index) != suffix)
            continue;
        found.push_back(entry);
    }
    pairs->IterDelete(iter);
    // Sorts by number, so 2 comes before 10. Names that differ only in letter case can share an
    // index; the stable sort keeps them in the order they were met.
    std::stable_sort(found.begin(), found.end(),
                     [](const t_numbered_entry& a, const t_numbered_entry& b) { return a.index < b.index; });
    return found;
}

bool MakeEnumDesc(CAnimatableBase* controller, CAnimatableParam* param, t_key_property_desc* desc)
{
    // Each step passes a null on, so a controller without entity, a definition without the
    // property and a missing default end in the same false.
    CEntity* entity = controller->GetEntity();
    CEntityDef* def = entity ? entity->GetDef() : nullptr;
    CCIDValuePair* property = def ? def->FindPropertyDecl(param->GetName()) : nullptr;
    int32_t count = 0;
    if (!property || !WidgetInteger(WidgetValue(property, "property_default"), &desc->default_value))
        return false;
    // The result is ignored on purpose of the initial 0: without a readable count no index is
    // below it, and the enum is still made, with no choices.
    WidgetInteger(WidgetValue(property, "property_enum_items"), &count);
    for (const t_numbered_entry& entry : NumberedEntries(property, "property_enum_", count)) {
        int32_t value = 0;
        // An entry "property_enum_0" with value "walk" and comment "0x4" becomes the choice "walk"
        // with the number 4.
        if (entry.value && WidgetInteger(entry.comment, &value))
            desc->choices.emplace_back(entry.value, value);
    }
    return true;
}

bool MakeStrSetDesc(CAnimatableParam* param, t_key_property_desc* desc)
{
    CCIDValuePair* property = param->GetPropertyInfo();
    int32_t count = 0;
    // Unlike for an enum, an unreadable count fails the whole description. Null property info ends
    // here too, since WidgetValue returns null for it.
    if (!WidgetInteger(WidgetValue(property, "property_strset_items"), &count))
        return false;
    const char* fallback = WidgetValue(property, "property_default");
    desc->text = fallback ? fallback : "";
    for (const t_numbered_entry& entry : NumberedEntries(property, "property_strset_", count))
        if (entry.value)
            desc->items.emplace_back(entry.value);
    return true;
}

}  // namespace

bool MakeKeyPropertyDesc(const char* widget, CAnimatableBase* controller, CAnimatableParam* param,
                         t_key_property_desc* desc)
{
    if (!widget || !*widget)
        return false;
    const std::vector<std::string> parts = WidgetParts(widget);
    // Points into parts, which therefore has to outlive the comparisons below.
    const char* kind = parts[0].c_str();
    *desc = t_key_property_desc();
    if (!strcasecmp(kind, "ui_spin_float")) {
        desc->kind = EKeyPropertyKind::Float;
        desc->float_min = -1e9f;
        desc->float_max = 1e9f;
    } else if (!strcasecmp(kind, "ui_spin_int")) {
        desc->kind = EKeyPropertyKind::Int;
        desc->int_min = -2147483647;
        desc->int_max = 2147483647;
    } else if (!strcasecmp(kind, "ui_color")) {
        desc->kind = EKeyPropertyKind::Color;
    } else if (!strcasecmp(kind, "ui_editbox")) {
        desc->kind = EKeyPropertyKind::String;
    } else if (!strcasecmp(kind, "ui_checkbox")) {
        desc->kind = EKeyPropertyKind::Bool;
    } else if (!strcasecmp(kind, "ui_editbox_picker") && parts.size() >= 2) {
        desc->kind = EKeyPropertyKind::StringPicker;
        // "ui_editbox_picker.a.b" gives the argument "a.b". Without a dot there is one part, the
        // size test fails and the text ends in the final else.
        desc->text = WidgetArgument(parts);
    } else if (!strcasecmp(kind, "ui_str_combo") && parts.size() >= 2) {
        desc->kind = EKeyPropertyKind::CustomStrSet;
        desc->text = WidgetArgument(parts);
    } else if (!strcasecmp(kind, "ui_enum")) {
        desc->kind = EKeyPropertyKind::Enum;
        return MakeEnumDesc(controller, param, desc);
    } else if (!strcasecmp(kind, "ui_strset")) {
        desc->kind = EKeyPropertyKind::StrSet;
        return MakeStrSetDesc(param, desc);
    } else {
        return false;
    }
    return true;
}
