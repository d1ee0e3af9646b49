/*
 * Stores attribute values in three words whose meaning depends on the type: word 0 may be an owned
 * text, word 1 an owned provider name. Setters replace these with fresh copies, while GetValues
 * lends out the stored pointers, so a view can dangle after a later set. Texts must be freed while
 * the type that describes them is still in place.
 */
#include "core/attribute/attribute.h"

#include "foundation/memory/malloc_wrap.h"

const char* AttributeTypeName(int32_t type)
{
    // Indexed by type, so the order must follow EAttributeType.
    static const char* const kNames[] = {"aINT", "aFLOAT", "aSTRING", "aCOLOR", "aENUM", "aSTRENUM", "aBOOL"};
    return type >= aINT && type <= aBOOL ? kNames[type] : nullptr;
}

CAttribute::CAttribute(CAttributeSet* set, const char* name, int32_t type) : m_set(set), m_name(name), m_type(type) {}

CAttribute::~CAttribute() { FreeTexts(); }

void CAttribute::FreeTexts()
{
    if (HasText(m_type)) {
        delete[] m_value[0].s;
        m_value[0].s = nullptr;
    }
    if (HasProvider(m_type)) {
        delete[] m_value[1].s;
        m_value[1].s = nullptr;
    }
}

void CAttribute::SetValues(const t_attr_values& values)
{
    FreeTexts();
    for (int i = 0; i < 3; ++i)
        m_value[i] = values.v[i];
    if (HasText(m_type))
        m_value[0].s = StrDup(values.text ? values.text : "");
    if (HasProvider(m_type))
        m_value[1].s = StrDup(values.provider ? values.provider : "");
}

void CAttribute::SetValue1(const t_attr_values& values)
{
    if (!HasText(m_type)) {
        m_value[0] = values.v[0];
        return;
    }
    // Copied before the old text is freed, so a text borrowed from this attribute's own GetValues
    // stays readable.
    char* text = StrDup(values.text ? values.text : "");
    delete[] m_value[0].s;
    m_value[0].s = text;
}

t_attr_values CAttribute::GetValues() const
{
    t_attr_values values;
    for (int i = 0; i < 3; ++i)
        values.v[i] = m_value[i];
    if (HasText(m_type))
        values.text = m_value[0].s;
    if (HasProvider(m_type))
        values.provider = m_value[1].s;
    return values;
}

const char* CAttribute::GetProvider() const { return HasProvider(m_type) && m_value[1].s ? m_value[1].s : ""; }

void CAttribute::CopyFrom(const CAttribute& other)
{
    FreeTexts();
    // SetValues frees again under the new type: going from aFLOAT to aSTRING, leftover float bits
    // in word 0 would reach delete[] as a pointer.
    for (t_attr_word& word : m_value)
        word.s = nullptr;
    m_type = other.m_type;
    SetValues(other.GetValues());
    m_callback = other.m_callback;
    m_callback_data = other.m_callback_data;
    m_reserved = other.m_reserved;
    m_tag = 0;
    m_tag_set = false;
}
