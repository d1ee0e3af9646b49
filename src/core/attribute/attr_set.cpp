/*
 * Resolves backslash paths to typed attributes in a tree of sets, and creates, copies, measures
 * and logs that tree. Lookups peel off one part of the path at a time and recurse into the child
 * of that name. The Add functions pack their arguments into a t_attr_values and share AddValue,
 * which checks the path before it creates sets and returns the address of value 1. A set owns its
 * attributes through a map by name, while m_list holds plain pointers to the same objects in the
 * order they were added, so the two must change together.
 */
#include "core/attribute/attr_set.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/float_to_int.h"
#include "foundation/ntuple/ntuple.h"

#include <cstring>

int32_t CAttributeSet::s_live_count = 0;

namespace {

// Splits at the first backslash: true with the first part and the rest, false without one.
bool SplitFirst(const char* path, std::string& first, const char** rest)
{
    // "Render core\Debug\max TMUs" gives "Render core" and a rest of "Debug\max TMUs". Without a
    // backslash neither output is touched, which AddValue relies on: its rest then still points at
    // the attribute's name.
    const char* slash = strchr(path, '\\');
    if (!slash)
        return false;
    first.assign(path, size_t(slash - path));
    *rest = slash + 1;
    return true;
}

// Type codes serve as bit positions, so one mask test covers several types; a code must stay
// within 0 to 31 for the shift to be defined.
constexpr uint32_t TypeBit(int32_t type) { return 1u << type; }
// The kinds the number getters read.
constexpr uint32_t kNumberTypes = TypeBit(aINT) | TypeBit(aFLOAT) | TypeBit(aBOOL);

// An Add operation's result: true with the address of value 1 through out (when given), or false.
template <typename T>
bool HandOut(t_attr_word* word, T t_attr_word::*member, T** out)
{
    // A refused Add leaves the caller's pointer as it was, so the return value has to be tested
    // before the pointer is used.
    if (word && out)
        *out = &(word->*member);
    return word != nullptr;
}

} // namespace

CAttributeSet::CAttributeSet(CBaseObject* owner, CAttributeSet* parent, const char* name, uint32_t value)
    : m_owner(owner), m_parent(parent), m_value(value), m_name(name ? name : "")
{
    // Copying is deleted, so this constructor and the destructor are the two places where the
    // count changes, and they balance.
    ++s_live_count;
}

CAttributeSet::~CAttributeSet()
{
    // A virtual call inside a destructor runs this class's own Clear, not an override in a derived
    // class.
    Clear();
    --s_live_count;
}

int32_t CAttributeSet::GetMemorySize() const
{
    // A name of 4 characters with two listed attributes gives 44 + 4 + 20 + 24 = 92, plus twice
    // sizeof(CAttribute), plus the children's own totals.
    int32_t size = 44 + int32_t(m_name.size());
    if (!m_list.empty())
        size += 20 + 12 * int32_t(m_list.size());
    size += int32_t(m_attributes.size() * sizeof(CAttribute));
    for (const auto& child : m_children)
        size += child.second->GetMemorySize();
    return size;
}

void CAttributeSet::ClearContents()
{
    // The list does not own what it points to; it has to be emptied along with the map, or it
    // would keep pointers to destroyed attributes. Addresses handed out by the Add functions or
    // GetValueAddress end here too.
    m_list.clear();
    m_attributes.clear();
    m_children.clear();
}

void CAttributeSet::Clear()
{
    ClearContents();
    m_name.clear();
}

bool CAttributeSet::CopyFrom(const CAttributeSet& other)
{
    // Clearing comes first below, so copying a set onto itself would destroy the source before it
    // was read.
    if (&other == this)
        return true;
    ClearContents();
    // Walks the list, not the map, because the map would yield name order and lose the order of
    // adding. The set was just emptied, so NewAttribute meets no existing name.
    for (const CAttribute* attribute : other.m_list)
        NewAttribute(attribute->m_name.GetTextOrEmpty(), attribute->m_type)->CopyFrom(*attribute);
    for (const auto& [name, child] : other.m_children) {
        // The copy takes its owner and parent from this set, not from the source. Name and value
        // word are passed here because the recursive CopyFrom transfers neither.
        auto copy = std::make_unique<CAttributeSet>(m_owner, this, name.c_str(), child->m_value);
        copy->CopyFrom(*child);
        m_children[name] = std::move(copy);
    }
    return true;
}

bool CAttributeSet::SetName(const char* name)
{
    m_name = name ? name : "";
    return true;
}

int CAttributeSet::NotifySet(uintptr_t argument) { return m_callback ? m_callback(argument, 0, 0) : 0; }

void CAttributeSet::ListAttributes(std::vector<CAttribute*>& list) const
{
    list.insert(list.end(), m_list.begin(), m_list.end());
}

void CAttributeSet::ListSets(std::vector<std::string>& list) const
{
    for (const auto& child : m_children)
        list.push_back(child.first);
}

void CAttributeSet::ListAllAttributes(std::vector<CAttribute*>& list) const
{
    for (const auto& child : m_children)
        child.second->ListAllAttributes(list);
    ListAttributes(list);
}

void CAttributeSet::GetAttributePath(const CAttribute* attribute, std::string& out) const
{
    // Built from the end: "max TMUs", then "Debug\max TMUs", then "Render core\Debug\max TMUs".
    // The walk starts at the attribute's own set and stops at the set without a parent, so the
    // root's name is left out.
    out = attribute->m_name.GetTextOrEmpty();
    for (const CAttributeSet* set = attribute->m_set; set && set->m_parent; set = set->m_parent)
        out = set->m_name + "\\" + out;
}

CAttributeSet* CAttributeSet::FindSetByPath(const char* path)
{
    std::string first;
    const char* rest = nullptr;
    if (!SplitFirst(path, first, &rest))
        return FindSet(path);
    // A set missing on the way asserts, whereas a missing last part quietly gives null through
    // FindSet above.
    CAttributeSet* child = FindSet(first.c_str());
    if (!child) {
        AssertFailed("kernel/attribute/attr_set", __LINE__);
        return nullptr;
    }
    return child->FindSetByPath(rest);
}

CAttributeSet* CAttributeSet::ObtainSet(const std::string& name)
{
    // The lookup inserts an empty slot for a new name, and the null test then tells a new child
    // from an existing one. The reference lets the slot be filled without a second search.
    std::unique_ptr<CAttributeSet>& child = m_children[name];
    if (!child)
        child = std::make_unique<CAttributeSet>(m_owner, this, name.c_str(), 0);
    return child.get();
}

CAttribute* CAttributeSet::NewAttribute(const std::string& name, int32_t type)
{
    // The name must not be present yet: assigning over an existing map entry would destroy the old
    // attribute while m_list still pointed at it. Callers look the name up or clear the set first.
    auto attribute = std::make_unique<CAttribute>(this, name.c_str(), type);
    CAttribute* raw = attribute.get();
    m_attributes[name] = std::move(attribute);
    m_list.push_back(raw);
    return raw;
}

t_attr_word* CAttributeSet::AddValue(const char* path, int32_t type, const t_attr_values& values)
{
    // Check the whole path first, so that a refused key creates no set.
    int depth = 0;
    // Each backslash ends one set name, so "a\b\c" counts 2 levels, measured from this set and not
    // from the root. A backslash right at the start of a part means an empty set name and is
    // refused.
    for (const char* p = path; const char* slash = strchr(p, '\\'); p = slash + 1) {
        if (slash == p || ++depth > kMaxDepth)
            return nullptr;
    }
    CAttributeSet* set = this;
    std::string first;
    const char* rest = path;
    // Ends with rest at the part after the last backslash, the attribute's name, and set at the
    // set that holds it.
    while (SplitFirst(rest, first, &rest))
        set = set->ObtainSet(first);
    if (CAttribute* existing = set->FindAttribute(rest)) {
        // Refusing this late still changes nothing: an attribute found here means its sets already
        // existed, so the loop above created none.
        if (existing->m_type != type)
            return nullptr;
        // A null provider counts as "", so it matches an attribute whose provider class is empty.
        if (CAttribute::HasProvider(type) && strcmp(existing->GetProvider(), values.provider ? values.provider : "") != 0)
            return nullptr;
        if (type == aINT || type == aFLOAT)
            existing->SetValues(values);
        else
            existing->SetValue1(values);
        // The update happens in place, so addresses handed out by earlier Add calls remain valid.
        return &existing->m_value[0];
    }
    CAttribute* attribute = set->NewAttribute(rest, type);
    attribute->SetValues(values);
    return &attribute->m_value[0];
}

bool CAttributeSet::AddInt(const char* path, int32_t value, int32_t minimum, int32_t maximum, int32_t** out)
{
    t_attr_values values;
    values.v[0].i = value;
    values.v[1].i = minimum;
    values.v[2].i = maximum;
    return HandOut(AddValue(path, aINT, values), &t_attr_word::i, out);
}

bool CAttributeSet::AddFloat(const char* path, float value, float minimum, float maximum, float** out)
{
    t_attr_values values;
    values.v[0].f = value;
    values.v[1].f = minimum;
    values.v[2].f = maximum;
    return HandOut(AddValue(path, aFLOAT, values), &t_attr_word::f, out);
}

bool CAttributeSet::AddString(const char* path, const char* text, char*** out)
{
    // The caller receives the address of the word that holds the text pointer, not the text
    // itself, hence the third level of indirection.
    t_attr_values values;
    values.text = text;
    return HandOut(AddValue(path, aSTRING, values), &t_attr_word::s, out);
}

bool CAttributeSet::AddColor(const char* path, uint32_t argb, uint32_t** out)
{
    t_attr_values values;
    values.v[0].u = argb;
    return HandOut(AddValue(path, aCOLOR, values), &t_attr_word::u, out);
}

bool CAttributeSet::AddEnum(const char* path, const char* provider, int32_t index, int32_t** out)
{
    t_attr_values values;
    // The index goes into value 1; the provider class travels separately and is what AddValue
    // compares on an update.
    values.v[0].i = index;
    values.provider = provider;
    return HandOut(AddValue(path, aENUM, values), &t_attr_word::i, out);
}

bool CAttributeSet::AddStrEnum(const char* path, const char* provider, const char* text, char*** out)
{
    t_attr_values values;
    values.text = text;
    values.provider = provider;
    return HandOut(AddValue(path, aSTRENUM, values), &t_attr_word::s, out);
}

bool CAttributeSet::AddBool(const char* path, int32_t value, int32_t** out)
{
    t_attr_values values;
    values.v[0].i = value;
    return HandOut(AddValue(path, aBOOL, values), &t_attr_word::i, out);
}

bool CAttributeSet::SetTag(const char* path, uint32_t tag)
{
    CAttribute* attribute = FindAttributeByPath(path);
    if (!attribute)
        return false;
    // A separate flag records the setting, so a tag of 0 also counts as set and blocks a second
    // one.
    if (attribute->m_tag_set) {
        AssertFailed("kernel/attribute/attr_set", __LINE__);
        return false;
    }
    attribute->m_tag = tag;
    attribute->m_tag_set = true;
    return true;
}

bool CAttributeSet::SetCallback(const char* path, AttributeChangeCallback callback, uintptr_t data)
{
    CAttribute* attribute = FindAttributeByPath(path);
    if (!attribute)
        return false;
    // Replaces any earlier callback. Null switches the notification off, since ReadRecord tests
    // the pointer before calling.
    attribute->m_callback = callback;
    attribute->m_callback_data = data;
    return true;
}

CAttribute* CAttributeSet::FindAttributeByPath(const char* path) const
{
    if (!path)
        return nullptr;
    std::string first;
    const char* rest = nullptr;
    if (!SplitFirst(path, first, &rest))
        return FindAttribute(path);
    const CAttributeSet* child = FindSet(first.c_str());
    // Unlike FindSetByPath, a set missing on the way is an ordinary miss here and raises no
    // assertion.
    return child ? child->FindAttributeByPath(rest) : nullptr;
}

void* CAttributeSet::GetValueAddress(const char* path) const
{
    CAttribute* attribute = FindAttributeByPath(path);
    return attribute ? &attribute->m_value[0] : nullptr;
}

const t_attr_word* CAttributeSet::FindValue(const char* path, uint32_t type_mask) const
{
    const CAttribute* attribute = FindAttributeByPath(path);
    // An attribute of another type looks the same to the caller as a missing one.
    return attribute && (type_mask & TypeBit(attribute->m_type)) ? &attribute->m_value[0] : nullptr;
}

int32_t CAttributeSet::GetInt(const char* path) const
{
    const CAttribute* attribute = FindAttributeByPath(path);
    if (!attribute || !(kNumberTypes & TypeBit(attribute->m_type)))
        return 0;
    const t_attr_word& value = attribute->m_value[0];
    // Only aFLOAT needs converting, -2.7 to -2 for instance; aINT and aBOOL both keep their value
    // in the int member.
    return attribute->m_type == aFLOAT ? TruncToInt32(value.f) : value.i;
}

float CAttributeSet::GetFloat(const char* path) const
{
    const CAttribute* attribute = FindAttributeByPath(path);
    if (!attribute || !(kNumberTypes & TypeBit(attribute->m_type)))
        return 0.0f;
    const t_attr_word& value = attribute->m_value[0];
    // A float holds integers exactly up to 16777216, so larger ints may come back rounded:
    // 16777217 reads as 16777216.
    return attribute->m_type == aFLOAT ? value.f : float(value.i);
}

int32_t CAttributeSet::GetBool(const char* path) const
{
    // The number is not reduced to 0 or 1: a stored 5 returns 5, and a float of 0.5 returns 0.
    return GetInt(path);
}

uint32_t CAttributeSet::GetColor(const char* path) const
{
    const t_attr_word* value = FindValue(path, TypeBit(aCOLOR));
    // Black with zero alpha is also 0, so this result alone does not show whether the attribute
    // exists.
    return value ? value->u : 0;
}

int32_t CAttributeSet::GetEnum(const char* path) const
{
    const t_attr_word* value = FindValue(path, TypeBit(aENUM));
    return value ? value->i : 0;
}

const char* CAttributeSet::GetString(const char* path) const
{
    const t_attr_word* value = FindValue(path, TypeBit(aSTRING) | TypeBit(aSTRENUM));
    return value ? value->s : nullptr;
}

bool CAttributeSet::GetValue(const CNTuple& path, CNTuple& value) const
{
    const char* key = nullptr;
    // All shape checks come before the lookup, so a malformed path or an empty value tuple fails
    // without anything being written.
    if (path.GetSize() != 1 || !path.GetString(0, &key) || value.GetSize() < 1)
        return false;
    const CAttribute* attribute = FindAttributeByPath(key);
    if (!attribute)
        return false;
    switch (attribute->m_type) {
    case aINT:
    case aCOLOR:
    case aENUM:
        // A colour leaves as a signed int with the same bits, so 0xFF000000 arrives as -16777216.
        return value.SetInt(0, attribute->m_value[0].i);
    case aFLOAT:
        return value.SetFloat(0, attribute->m_value[0].f);
    case aSTRING:
    case aSTRENUM:
        return value.SetString(0, attribute->m_value[0].s);
    case aBOOL:
        return value.SetBool(0, attribute->m_value[0].i);
    default:
        return false;
    }
}

CAttribute* CAttributeSet::FindAttribute(const char* name) const
{
    // A null name is looked up as "", because building a std::string from null is undefined.
    auto found = m_attributes.find(name ? name : "");
    return found == m_attributes.end() ? nullptr : found->second.get();
}

CAttributeSet* CAttributeSet::FindSet(const char* name) const
{
    auto found = m_children.find(name ? name : "");
    return found == m_children.end() ? nullptr : found->second.get();
}

void CAttributeSet::Dump()
{
    Log("CAttributeSet(\"%s\")", m_name.c_str());
    Log("{");
    // Children log their own braces before this set's attributes, without indentation, so nesting
    // shows only through the brace lines.
    for (auto& child : m_children)
        child.second->Dump();
    for (const auto& [name, attribute] : m_attributes) {
        // What follows value 1 depends on the type: aINT and aFLOAT keep their minimum and maximum
        // in v[1] and v[2], while the enumerations keep the provider class text in v[1].
        const t_attr_word* v = attribute->m_value;
        switch (attribute->m_type) {
        case aINT:
            Log("\"%s\" aINT %d, %d, %d", name.c_str(), v[0].i, v[1].i, v[2].i);
            break;
        case aFLOAT:
            Log("\"%s\" aFLOAT %3.3f, %3.3f, %3.3f", name.c_str(), double(v[0].f), double(v[1].f), double(v[2].f));
            break;
        case aSTRING:
            Log("\"%s\" aSTRING \"%s\"", name.c_str(), v[0].s);
            break;
        case aCOLOR:
            Log("\"%s\" aCOLOR 0x%08X", name.c_str(), v[0].u);
            break;
        case aENUM:
            Log("\"%s\" aENUM %d , provider class \"%s\"", name.c_str(), v[0].i, v[1].s);
            break;
        case aSTRENUM:
            Log("\"%s\" aSTRENUM \"%s\", provider class \"%s\"", name.c_str(), v[0].s, v[1].s);
            break;
        case aBOOL:
            Log("\"%s\" aBOOL %d", name.c_str(), v[0].i);
            break;
        default:
            break;
        }
    }
    Log("}");
}
