// Property values whose text is one of a set: a set given by the creator, or
// one that a string enumerator fills from a source text
// "enumerator-factory.filter parts".
#pragma once

#include "editor/props/property_value_kinds.h"

#include <string>
#include <vector>

class CEngineCore;

class CPropertyValueStrSet : public CPropertyValueString {
public:
    // The plain form: the set name is the value's name (the set_name text is not kept).
    CPropertyValueStrSet(const char* set_name, const char* name, const char* text_b);
    // The list form: every text becomes an item; the set name is kept.
    CPropertyValueStrSet(const std::vector<std::string>& items, const char* set_name, const char* name,
                         const char* text_b);
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    // The item's text, or null outside [0, count).
    const char* GetItem(int32_t i) const;
    const char* GetSetName() const { return m_set_name.GetText(); }

protected:
    std::vector<CSharedStr> m_items;

private:
    CSharedStr m_set_name;
};

class CPropertyValueCustomStrSet : public CPropertyValueStrSet {
public:
    // Fills the items from the enumerator the source text names, made through the core; an
    // unknown or non-enumerator factory, a null core or a failing enumeration leaves no items.
    CPropertyValueCustomStrSet(CEngineCore* core, const char* source, const char* set_text, const char* name,
                               const char* text_b);
};
