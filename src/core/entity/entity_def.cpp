/*
 * Turns the text of an entity definition into lookup tables and uses them to check wired events
 * and to save and load property values. ReadBody collects the declaration blocks first and builds
 * the property and event tables from them only once the whole body has parsed. Lookups then go two
 * ways: the tables serve calls that need a ready record or path, while the raw blocks answer
 * questions about optional keys such as parameter types or renamed events. Property values are not
 * stored here; they are read from and written to the owner through g_EngineCore at the property's
 * path. WriteProperties and ReadProperties are a pair and must agree on the token layout.
 */
#include "core/entity/entity_def.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/common/text_helpers.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/strings/crc32.h"
#include "script/object/script_value.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

CRTTI CEntityDef::ms_rtti("CEntityDef", sizeof(CEntityDef), &CBaseObject::ms_rtti);

namespace {

// Longest accepted field name, in characters without the terminator; a longer one is a syntax
// error in ReadBody.
constexpr int kMaxFieldName = 511;

struct t_type_name {
    const char* text;
    int32_t type;
};
// PropertyType compares these without regard to letter case, so "Float" and "FLOAT" both give
// PT_FLOAT.
const t_type_name kPropertyTypes[] = {
    {"INT", CEntityDef::PT_INT},     {"FLOAT", CEntityDef::PT_FLOAT}, {"STRING", CEntityDef::PT_STRING},
    {"COLOR", CEntityDef::PT_COLOR}, {"ENUM", CEntityDef::PT_ENUM},   {"BOOL", CEntityDef::PT_BOOL},
};

int32_t PropertyType(const char* text)
{
    for (const t_type_name& entry : kPropertyTypes) {
        if (text && !strcasecmp(text, entry.text))
            return entry.type;
    }
    // An unknown or null type is not rejected: the property still gets a record, but
    // WriteProperties saves it as unreadable and ReadProperties refuses its value.
    return CEntityDef::PT_OTHER;
}

// The entry's value text, or null when the block has no such entry or it is empty.
const char* ValueOf(CCIDValuePair& block, const char* key)
{
    const char* value = nullptr;
    return block.Get(key, &value, nullptr) ? value : nullptr;
}

// A null on either side never matches, not even another null, so declarations without the compared
// key are passed over and a null name finds nothing.
bool EqualNoCase(const char* a, const char* b) { return a && b && !strcasecmp(a, b); }

// The next token; its text is dropped.
int NextKind(CIStream* stream, int32_t* integer = nullptr)
{
    CToken token = stream->NextToken();
    // The integer is copied without looking at the kind, so callers may use it only after checking
    // that the result is TK_INTEGER.
    if (integer)
        *integer = token.value.i;
    token.Clear();
    return token.kind;
}

// The owner's name for messages: its scene-object name, "?" for other owners.
const char* OwnerName(CBaseObject* owner)
{
    const char* name = owner ? owner->GetSceneObjectName() : nullptr;
    return name ? name : "?";
}

}  // namespace

bool CEntityPath::Set(const char* text)
{
    // The old path goes first, so every failure below leaves an empty path rather than the
    // previous one.
    m_elements.clear();
    m_items.reset();
    if (!text)
        return false;
    constexpr size_t kBufferSize = kMaxElementLength + 1;
    // One flat block of 64 slots with 256 bytes each, the last byte of a slot being for the
    // terminator. Element i starts at i * 256, so "a.b.c" puts its parts at offsets 0, 256 and
    // 512. It lives on the heap because it takes 16384 bytes.
    std::vector<char> buffers(size_t(kMaxElements) * kBufferSize);
    int count = 0;
    if (!SplitString(text, buffers.data(), '.', kBufferSize, kMaxElements, &count) || count <= 0)
        return false;
    m_items = std::make_unique<CNTuple::t_item[]>(size_t(count));
    for (int i = 0; i < count; ++i) {
        m_elements.emplace_back(buffers.data() + size_t(i) * kBufferSize);
        m_items[size_t(i)].tag = CNTuple::TAG_STRING;
        // The item borrows its text from m_elements, which therefore has to live as long as the
        // items. The pointer is taken while the vector is still growing, so it relies on
        // CSharedStr keeping its characters outside the object itself.
        m_items[size_t(i)].value.s = m_elements.back().GetTextOrEmpty();
    }
    return true;
}

// ---- reading a body ----

int CEntityDef::ReadBody(CIStream* stream, const char* file)
{
    const char* who = GetRTTI()->GetName();
    int ok = NextKind(stream) == TK_LBRACE;
    // Fields may come in any order and may repeat: a second list of the same kind appends to the
    // first, while a second annotations block replaces the earlier one.
    while (ok) {
        CToken token = stream->NextToken();
        if (token.kind == TK_RBRACE)
            break;
        if (!token.HasText() || std::strlen(token.text) > kMaxFieldName) {
            token.Clear();
            ok = 0;
            break;
        }
        // The name is copied because the token's text is dropped before the field's contents are
        // read, yet the name is still needed for the comparisons and the message.
        const std::string field = token.text;
        token.Clear();
        if (!strcasecmp(field.c_str(), "properties")) {
            ok = ReadDeclList(stream, file, m_property_decls);
        } else if (!strcasecmp(field.c_str(), "events")) {
            ok = ReadDeclList(stream, file, m_event_decls);
        } else if (!strcasecmp(field.c_str(), "commands")) {
            ok = ReadDeclList(stream, file, m_command_decls);
        } else if (!strcasecmp(field.c_str(), "annotations")) {
            m_annotations = std::make_unique<CCIDValuePair>();
            ok = m_annotations->ReadPairs(stream);
        } else {
            Error("%s: unknown field \"%s\" in \"%s\" on line %d", who, field.c_str(), file, stream->GetLine());
            ok = 0;
        }
    }
    // This message comes on top of the more specific one that an unknown field or a broken list
    // has already reported. Declarations read before the error stay in their lists, but the tables
    // are not built from them.
    if (!ok) {
        Error("%s: syntax error in \"%s\" on line %d", who, file, stream->GetLine());
        return 0;
    }
    BuildPropertyTable();
    BuildEventTable();
    return 1;
}

int CEntityDef::ReadDeclList(CIStream* stream, const char* file, t_decls& list)
{
    if (NextKind(stream) != TK_LBRACE)
        return 0;
    for (;;) {
        CToken token = stream->NextToken();
        if (token.kind == TK_LBRACE) {
            // The brace was taken only to see what follows. It goes back to the lexer because
            // ReadPairs reads the block from its opening brace.
            stream->GetLexer()->UngetToken(token);
            auto block = std::make_unique<CCIDValuePair>();
            if (!block->ReadPairs(stream))
                break;
            // Only a completely read block joins the list; a broken one is freed with its
            // unique_ptr when the loop ends.
            list.push_back(std::move(block));
            continue;
        }
        token.Clear();
        if (token.kind == TK_RBRACE)
            return 1;
        break;
    }
    Error("%s: syntax error in \"%s\" on %d", GetRTTI()->GetName(), file, stream->GetLine());
    return 0;
}

void CEntityDef::BuildPropertyTable()
{
    // Both tables are rebuilt from nothing out of all declarations collected so far, so the unique
    // count has to restart with them.
    m_properties.clear();
    m_unique_count = 0;
    for (const auto& decl : m_property_decls) {
        const char* id = ValueOf(*decl, "property_id");
        const char* type = ValueOf(*decl, "property_type");
        const char* path = ValueOf(*decl, "property_ntuple");
        // A declaration without id, type or path gets no record, and neither does one whose path
        // does not split. FindPropertyDecl and ListPropertyIds still see it, as they work on the
        // declarations.
        if (!id || !type || !path)
            continue;
        auto record = std::make_unique<t_property>();
        if (!record->m_path.Set(path))
            continue;
        record->m_name = id;
        record->m_type = PropertyType(type);
        if (decl->Has("property_unique")) {
            record->m_flags |= kPropertyUnique;
            // Counted before a duplicate is detected. Two unique declarations of one name take the
            // count to 1, then 2, and the correction below brings it back to 1. The count must
            // match the flagged records in the table, because WriteProperties writes it ahead of
            // them.
            ++m_unique_count;
        }
        // The subscript creates an empty slot for a new key, so a filled slot means that the key
        // was already taken. The later declaration wins.
        auto& slot = m_properties[NameCrc(id)];
        if (slot) {
            const char* script = GetScript();
            Error("Redefinition of property \"%s\" in \"%s\"", id, script ? script : "");
            // The replaced record no longer counts among the unique ones.
            m_unique_count -= (slot->m_flags & kPropertyUnique) ? 1 : 0;
        }
        slot = std::move(record);
    }
}

void CEntityDef::BuildEventTable()
{
    m_events.clear();
    for (const auto& decl : m_event_decls) {
        const char* id = ValueOf(*decl, "event_id");
        if (!id)
            continue;
        auto record = std::make_unique<t_event>();
        record->m_name = id;
        record->m_script_handler = ValueOf(*decl, "script_handler");
        // Has is asked rather than ValueOf so that a key that is present but empty is not mistaken
        // for an absent one: it goes on to Set with a null text and fails there.
        if (decl->Has("ntuple_handler")) {
            const char* text = ValueOf(*decl, "ntuple_handler");
            record->m_ntuple_text = text;
            record->m_ntuple_handler = std::make_unique<CEntityPath>();
            // An unusable path drops the whole event, not just this handler. FindEvent then does
            // not return this record, while HasEvent still answers 1 from the declaration.
            if (!record->m_ntuple_handler->Set(text))
                continue;
        }
        // A later event of the same name replaces the earlier record without a message.
        m_events[id] = std::move(record);
    }
}

// ---- lookups ----

const char* CEntityDef::Annotation(const char* key) const
{
    return m_annotations ? ValueOf(*m_annotations, key) : nullptr;
}

const CEntityDef::t_event* CEntityDef::FindEvent(const char* name) const
{
    auto found = name ? m_events.find(name) : m_events.end();
    return found == m_events.end() ? nullptr : found->second.get();
}

CCIDValuePair* CEntityDef::FindEventDecl(const char* name) const
{
    // The scan runs to the end on purpose: the last declaration wins, as it does when
    // BuildEventTable overwrites a record, so parameter checks and handlers come from the same
    // declaration in the ordinary case.
    CCIDValuePair* found = nullptr;
    for (const auto& decl : m_event_decls) {
        if (EqualNoCase(ValueOf(*decl, "event_id"), name))
            found = decl.get();
    }
    return found;
}

int CEntityDef::IsEventUncallable(const char* name) const
{
    CCIDValuePair* decl = FindEventDecl(name);
    return decl && decl->Has("event_uncallable") ? 1 : 0;
}

int32_t CEntityDef::GetNumParams(const char* name) const
{
    CCIDValuePair* decl = FindEventDecl(name);
    int32_t count = -1;
    return decl && decl->GetInt("event_num_params", &count) ? count : -1;
}

int CEntityDef::MigrateEventName(CSharedStr& name) const
{
    // Follows one renaming per call; if the new name has a change_event_id of its own, another
    // call is needed to apply it.
    CCIDValuePair* decl = FindEventDecl(name.GetText());
    const char* renamed = decl ? ValueOf(*decl, "change_event_id") : nullptr;
    if (!renamed)
        return 0;
    name = renamed;
    return 1;
}

int CEntityDef::CheckParam(CBaseObject* log, const char* event, int32_t index, CScriptValue& value,
                           CEntity* checking, CEntity* source) const
{
    // An undeclared event, or one without a type for this index, passes unchecked. Index 0 looks
    // up "event_param_0", while the type message below counts from 1 and calls the same value
    // param '1'.
    CCIDValuePair* decl = FindEventDecl(event);
    char key[32];
    std::snprintf(key, sizeof(key), "event_param_%d", index);
    const char* type = decl ? ValueOf(*decl, key) : nullptr;
    if (!type)
        return 1;
    bool fits = false;
    if (!strcasecmp(type, "int") || !strcasecmp(type, "float")) {
        // The two numeric types are interchangeable here and the value keeps the type it came
        // with.
        fits = value.type == SV_INT || value.type == SV_FLOAT;
    } else if (!strcasecmp(type, "bool")) {
        if (value.type == SV_STRING && (EqualNoCase(value.value.s, "true") || EqualNoCase(value.value.s, "false"))) {
            // The truth is worked out before type and value are overwritten, since the comparison
            // still needs the text. A text other than "true" or "false" is left as it is and fails
            // the check.
            const int32_t truth = EqualNoCase(value.value.s, "true") ? 1 : 0;
            value.type = SV_BOOL;
            value.value.i = truth;
        }
        fits = value.type == SV_BOOL;
    } else if (!strcasecmp(type, "string")) {
        fits = value.type == SV_STRING;
    } else if (!strcasecmp(type, "cmd_list_id")) {
        fits = value.type == SV_STRING;
        // The list is looked up in the source entity, the one that fires the output, not in the
        // entity being checked. Without a source the name cannot be resolved and the check fails.
        if (fits && (!source || !source->FindCmdList(value.value.s))) {
            log->Error("Entity \"%s\" : input event \"%s\" - call of unknown cmd_list \"%s\"", checking->GetName(),
                       event, value.value.s ? value.value.s : "");
            return 0;
        }
    } else {
        log->Error("Entity definition \"%s\" : unknown type of parameter \"%s\" - \"%s\"", GetName(), key, type);
        return 0;
    }
    if (!fits) {
        log->Error("Entity \"%s\" : input event \"%s\" - param '%d' - type '%s' expected", checking->GetName(), event,
                   index + 1, type);
        return 0;
    }
    return 1;
}

int CEntityDef::HandlerHasEventPattern(const char* handler) const
{
    for (const auto& decl : m_event_decls) {
        // The first declaration with this handler decides, even if a later one shares the handler
        // and has event_pattern.
        if (EqualNoCase(ValueOf(*decl, "script_handler"), handler))
            return decl->Has("event_pattern") ? 1 : 0;
    }
    return 0;
}

CCIDValuePair* CEntityDef::FindPropertyDecl(const char* name) const
{
    for (const auto& decl : m_property_decls) {
        if (EqualNoCase(ValueOf(*decl, "property_id"), name))
            return decl.get();
    }
    return nullptr;
}

void CEntityDef::ListPropertyIds(std::vector<std::string>& ids) const
{
    for (const auto& decl : m_property_decls) {
        // Works on declarations, so an id declared twice is listed twice, and ids without a table
        // record are listed too.
        if (const char* id = ValueOf(*decl, "property_id"))
            ids.emplace_back(id);
    }
}

int CEntityDef::GetEnumItems(const char* name, std::vector<t_enum_item>* items, const char** default_text,
                             int32_t* default_value) const
{
    CCIDValuePair* decl = FindPropertyDecl(name);
    if (!decl)
        return 0;
    int32_t count = 0;
    decl->GetInt("property_enum_items", &count);
    // Items are numbered from 0: a count of 3 reads property_enum_0 to property_enum_2. The
    // entry's value is the label and its comment holds the number; an item whose comment is not an
    // integer is left out.
    for (int32_t i = 0; items && i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "property_enum_%d", i);
        const char* label = nullptr;
        const char* comment = nullptr;
        int32_t value = 0;
        if (decl->Get(key, &label, &comment) && CCIDValuePair::ConvertInt(comment, &value))
            items->emplace_back(label ? label : "", value);
    }
    const char* text = ValueOf(*decl, "property_default");
    if (default_text)
        *default_text = text;
    int32_t value = 0;
    // The items and the default's text are already handed out at this point, so a result of 0
    // speaks only for the default's number; default_value is then left untouched.
    if (!CCIDValuePair::ConvertInt(text, &value))
        return 0;
    if (default_value)
        *default_value = value;
    return 1;
}

const CEntityDef::t_property* CEntityDef::FindProperty(const char* name) const
{
    auto found = name ? m_properties.find(NameCrc(name)) : m_properties.end();
    return found == m_properties.end() ? nullptr : found->second.get();
}

// ---- property access ----

int CEntityDef::ReadProperty(const char* name, CBaseObject* owner, CNTuple& value) const
{
    const t_property* property = FindProperty(name);
    return property && g_EngineCore ? g_EngineCore->ReadCVarValue(property->m_path.View(), value, owner) : 0;
}

int CEntityDef::WriteProperty(const char* name, CBaseObject* owner, CNTuple& value) const
{
    const t_property* property = FindProperty(name);
    return property && g_EngineCore ? g_EngineCore->WriteCVarValue(property->m_path.View(), value, owner) : 0;
}

int CEntityDef::WriteProperties(COStream* stream, CBaseObject* owner, int unique_only) const
{
    // The count covers unreadable properties as well, since each of them still writes one token.
    // Three properties with the second unreadable give: 3, key, value, -1, key, value.
    if (!stream->WriteInt(unique_only ? m_unique_count : int32_t(m_properties.size())))
        return 0;
    // The map is ordered by key, so records are saved in that order and not in the order of the
    // definition file. Loading does not depend on it, because each value carries its key.
    for (const auto& [key, property] : m_properties) {
        if (unique_only && !(property->m_flags & kPropertyUnique))
            continue;
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        int ok = property->m_type != PT_OTHER && g_EngineCore &&
                 g_EngineCore->ReadCVarValue(property->m_path.View(), value, owner);
        // What the value gets written as; a value of another kind counts as unreadable, so that
        // the block stays one value token per key.
        float number = 0.0f;
        int32_t integer = 0;
        const char* text = nullptr;
        if (ok) {
            switch (property->m_type) {
            case PT_FLOAT: ok = value.GetFloat(0, &number); break;
            case PT_STRING:
                ok = item.tag == CNTuple::TAG_OWNED_STRING || item.tag == CNTuple::TAG_STRING;
                text = ok ? item.value.s : nullptr;
                break;
            default: ok = value.GetInt(0, &integer); break;
            }
        }
        int written;
        if (!ok) {
            // Nothing has been written for this property yet, so -1 stands in place of its key and
            // no value follows.
            written = stream->WriteInt(-1);
        } else if (!stream->WriteInt(int32_t(key))) {
            written = 0;
        } else if (property->m_type == PT_FLOAT) {
            written = stream->WriteFloat(number);
        } else if (property->m_type == PT_STRING) {
            written = stream->WriteString(text ? text : "");
        } else {
            written = stream->WriteInt(integer);
        }
        // Comes after the write, because the text being written may belong to the item, and before
        // the return, so that a refused write does not leak it.
        item.Clear();
        if (!written)
            return 0;
    }
    return 1;
}

int CEntityDef::ReadProperties(CIStream* stream, CBaseObject* owner)
{
    const char* who = GetName() ? GetName() : "";
    int32_t count = 0;
    if (NextKind(stream, &count) != TK_INTEGER)
        return 0;
    int32_t verbose = 0;
    const bool chatty = g_EngineCore && g_EngineCore->GetScriptVar(CSV_VERBOSE).GetInt(&verbose) && verbose;
    // Only a count or key of the wrong kind stops the block. A value that does not fit or cannot
    // be written is reported and the remaining properties are still read. A count of zero or less
    // reads nothing and succeeds.
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        if (NextKind(stream, &key) != TK_INTEGER)
            return 0;
        if (key == -1)
            continue;
        auto found = m_properties.find(uint32_t(key));
        // The value is taken before the lookup result is examined, so a property that the
        // definition no longer has still uses up its value and the next token read is a key again.
        CToken token = stream->NextToken();
        if (found == m_properties.end()) {
            token.Clear();
            if (chatty)
                Error("%s: failed to initialize property 0x%08X", who, uint32_t(key));
            continue;
        }
        const t_property& property = *found->second;
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        bool fits = true;
        switch (property.m_type) {
        case PT_FLOAT:
            fits = token.kind == TK_INTEGER || token.kind == TK_REAL || token.kind == TK_REALD;
            // An integer token keeps its number in another member than a real one, so it is
            // converted separately: a saved 3 becomes 3.0.
            value.SetFloat(0, token.kind == TK_INTEGER ? float(token.value.i) : float(token.value.d));
            break;
        case PT_STRING:
            fits = token.HasText();
            value.SetString(0, token.text);
            break;
        case PT_BOOL:
            fits = token.kind == TK_INTEGER;
            value.SetBool(0, token.value.i);
            break;
        case PT_ENUM: {
            fits = token.kind == TK_INTEGER;
            int32_t chosen = token.value.i;
            std::vector<t_enum_item> items;
            int32_t fallback = 0;
            // A saved number that is no longer among the items falls back to the default: with
            // items 0, 1 and 2 and default 1, a saved 7 becomes 1. When the default is not an
            // integer there is nothing to fall back to, and the saved number is kept.
            if (GetEnumItems(property.m_name.GetText(), &items, nullptr, &fallback)) {
                bool listed = false;
                for (const t_enum_item& entry : items)
                    listed = listed || entry.second == chosen;
                if (!listed)
                    chosen = fallback;
            }
            value.SetInt(0, chosen);
            break;
        }
        default:
            // Covers the INT and COLOR types; a PT_OTHER record always ends up in the message
            // below, whatever the token is.
            fits = token.kind == TK_INTEGER && property.m_type != PT_OTHER;
            value.SetInt(0, token.value.i);
            break;
        }
        // Must be tested before writing, because the switch fills the value even from a token of
        // the wrong kind.
        if (!fits) {
            Error("%s: failed to initialize property 0x%08X", who, uint32_t(key));
        } else if (!g_EngineCore || !g_EngineCore->WriteCVarValue(property.m_path.View(), value, owner)) {
            Error("%s: failed to write to \"%s\"::\"%s\" property n-tuple", who, OwnerName(owner),
                  property.m_name.GetTextOrEmpty());
        }
        // Held back until after the write, as a text value was set from this token's text.
        token.Clear();
    }
    return 1;
}
