/*
 * Gives the empty typed setters of the base their effect. Each constructor records its kind code,
 * and the setter that fits the kind adjusts its argument where needed and hands it to a Store
 * helper of the base, which ends in the binding's SetValue. Setters of other kinds keep the empty
 * base body, so a caller has to pick the setter by GetKind.
 */
#include "editor/props/property_value_kinds.h"

#include <cmath>

CPropertyValueInt::CPropertyValueInt(const char* name, const char* text_b, int32_t min, int32_t max)
    : CPropertyValueBase(name, text_b), m_min(min), m_max(max)
{
    m_kind = KIND_INT;
}

void CPropertyValueInt::SetInt(int32_t value)
{
    // With a range of 0 to 10, 15 is stored as 10 and -3 as 0.
    StoreInt(value < m_min ? m_min : (value > m_max ? m_max : value));
}

CPropertyValueFloat::CPropertyValueFloat(const char* name, const char* text_b, float min, float max)
    : CPropertyValueBase(name, text_b), m_min(min), m_max(max)
{
    m_kind = KIND_FLOAT;
}

void CPropertyValueFloat::SetFloat(float value)
{
    // NaN passes both comparisons of the clamp: it would reach the edited member as it is.
    if (std::isnan(value)) {
        Error("Property \"%s\": not a number; the value stays", GetName() ? GetName() : "");
        return;
    }
    StoreFloat(value < m_min ? m_min : (value > m_max ? m_max : value));
}

CPropertyValueString::CPropertyValueString(const char* name, const char* text_b) : CPropertyValueBase(name, text_b)
{
    m_kind = KIND_STRING;
}

void CPropertyValueString::SetString(const char* text)
{
    // The copy sits in a member, so the pointer given to StoreText outlives this call, until the
    // next SetString.
    m_text_value.assign(text ? text : "");
    StoreText(m_text_value.c_str());
}

CPropertyValueStringPicker::CPropertyValueStringPicker(const char* picker, const char* name, const char* text_b)
    : CPropertyValueString(name, text_b), m_picker(picker)
{
    // Runs after the string constructor has set KIND_STRING, and replaces it.
    m_kind = KIND_STRING_PICKER;
}

CPropertyValueBool::CPropertyValueBool(const char* name, const char* text_b) : CPropertyValueBase(name, text_b)
{
    m_kind = KIND_BOOL;
}

void CPropertyValueBool::SetBool(bool value)
{
    StoreBool(value);
}

CPropertyValueColor::CPropertyValueColor(const char* name, const char* text_b) : CPropertyValueBase(name, text_b)
{
    m_kind = KIND_COLOR;
}

void CPropertyValueColor::SetColor(int32_t value)
{
    StoreInt(value);
}

CPropertyValueEnum::CPropertyValueEnum(const std::vector<t_choice>& choices, int32_t enum_data, const char* name,
                                       const char* text_b)
    : CPropertyValueBase(name, text_b), m_choices(choices), m_enum_data(enum_data)
{
    m_kind = KIND_ENUM;
}

void CPropertyValueEnum::SetEnum(int32_t, int32_t value)
{
    StoreInt(value);
}

const char* CPropertyValueEnum::GetChoiceName(int32_t i) const
{
    return i >= 0 && i < GetChoiceCount() ? m_choices[size_t(i)].first.c_str() : nullptr;
}

int32_t CPropertyValueEnum::GetChoiceValue(int32_t i) const
{
    // 0 can also be a real choice's value, so check the index against GetChoiceCount to tell them
    // apart.
    return i >= 0 && i < GetChoiceCount() ? m_choices[size_t(i)].second : 0;
}
