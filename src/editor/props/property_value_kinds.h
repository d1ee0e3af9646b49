// The kinds of editor property values: a clamped integer or real, a text, a
// text chosen through a picker, a flag, a colour and one of named integer
// choices. Each kind stores its own type through SetValue; the binding
// subclass still supplies SetValue and GetValue.
#pragma once

#include "editor/props/property_value.h"

#include <string>
#include <utility>
#include <vector>

class CPropertyValueInt : public CPropertyValueBase {
public:
    CPropertyValueInt(const char* name, const char* text_b, int32_t min, int32_t max);
    // Clamps to [min, max] before storing.
    void SetInt(int32_t value) override;
    int32_t GetMin() const { return m_min; }
    int32_t GetMax() const { return m_max; }

private:
    int32_t m_min;
    int32_t m_max;
};

class CPropertyValueFloat : public CPropertyValueBase {
public:
    CPropertyValueFloat(const char* name, const char* text_b, float min, float max);
    // Clamps to [min, max] before storing; NaN is refused (an Error, nothing stored).
    void SetFloat(float value) override;
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }

private:
    float m_min;
    float m_max;
};

class CPropertyValueString : public CPropertyValueBase {
public:
    CPropertyValueString(const char* name, const char* text_b);
    // Copies the text (null as "") into the value's own buffer and stores that copy.
    void SetString(const char* text) override;

private:
    std::string m_text_value;
};

class CPropertyValueStringPicker : public CPropertyValueString {
public:
    // picker: the pick dialog's source text (a pick dialog's factory name).
    CPropertyValueStringPicker(const char* picker, const char* name, const char* text_b);
    const char* GetPickerName() const { return m_picker.GetText(); }

private:
    CSharedStr m_picker;
};

class CPropertyValueBool : public CPropertyValueBase {
public:
    CPropertyValueBool(const char* name, const char* text_b);
    void SetBool(bool value) override;
};

class CPropertyValueColor : public CPropertyValueBase {
public:
    CPropertyValueColor(const char* name, const char* text_b);
    // The 32-bit colour word as an integer item.
    void SetColor(int32_t value) override;
};

class CPropertyValueEnum : public CPropertyValueBase {
public:
    using t_choice = std::pair<std::string, int32_t>;
    // Copies every (name, value) choice.
    CPropertyValueEnum(const std::vector<t_choice>& choices, int32_t enum_data, const char* name,
                       const char* text_b);
    // Stores the value as an integer item; the first argument is not used.
    void SetEnum(int32_t spare, int32_t value) override;
    int32_t GetChoiceCount() const { return int32_t(m_choices.size()); }
    // The choice's name or value; null or 0 outside [0, count).
    const char* GetChoiceName(int32_t i) const;
    int32_t GetChoiceValue(int32_t i) const;
    int32_t GetEnumData() const { return m_enum_data; }

private:
    std::vector<t_choice> m_choices;
    int32_t m_enum_data;
};
