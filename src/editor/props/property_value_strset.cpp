/*
 * Builds the list of texts offered for a string value, while the value itself is still stored
 * through the inherited SetString. The items are filled once, in the constructor, either from a
 * given list or from an enumerator, and are then read by index.
 */
#include "editor/props/property_value_strset.h"

#include "editor/enums/str_enum.h"

CPropertyValueStrSet::CPropertyValueStrSet(const char*, const char* name, const char* text_b)
    : CPropertyValueString(name, text_b), m_set_name(name)
{
    m_kind = KIND_STR_SET;
}

CPropertyValueStrSet::CPropertyValueStrSet(const std::vector<std::string>& items, const char* set_name,
                                           const char* name, const char* text_b)
    : CPropertyValueString(name, text_b), m_set_name(set_name)
{
    m_kind = KIND_STR_SET;
    m_items.reserve(items.size());
    for (const std::string& item : items)
        m_items.emplace_back(item.c_str());
}

const char* CPropertyValueStrSet::GetItem(int32_t i) const
{
    return i >= 0 && i < GetItemCount() ? m_items[size_t(i)].GetText() : nullptr;
}

// The set text goes to the plain form, which drops it, so GetSetName answers the value's name.
CPropertyValueCustomStrSet::CPropertyValueCustomStrSet(CEngineCore* core, const char* source, const char* set_text,
                                                       const char* name, const char* text_b)
    : CPropertyValueStrSet(set_text, name, text_b)
{
    std::string factory;
    std::string filter;
    if (!SplitStrEnumSpec(source, factory, filter))
        return;
    std::unique_ptr<CStrEnumBase> enumerator = CreateStrEnumerator(core, factory.c_str());
    // Collected in a local first, so an enumeration that fails halfway adds nothing to the items.
    std::vector<std::string> strings;
    if (!enumerator || !enumerator->Enumerate(filter.c_str(), strings))
        return;
    m_items.reserve(strings.size());
    for (const std::string& text : strings)
        m_items.emplace_back(text.c_str());
}
