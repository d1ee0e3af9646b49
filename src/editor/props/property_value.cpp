/*
 * Gives property values typed access on top of the generic GetValue and SetValue, which carry one
 * item in an n-tuple. The getters read that item and fall back to zero, false or empty text when
 * the read or conversion fails. The Store helpers do the reverse: they fill an item, hand it to
 * SetValue and then call OnValueChanged.
 */
#include "editor/props/property_value.h"

#include "foundation/ntuple/ntuple.h"

CRTTI CPropertyValueBase::ms_rtti("CPropertyValueBase", sizeof(CPropertyValueBase), &CBaseObject::ms_rtti);

CPropertyValueBase::CPropertyValueBase(const char* name, const char* text_b) : m_name(name), m_text_b(text_b) {}

int CPropertyValueBase::AssignText(CSharedStr& target, const char* text)
{
    // A pointer comparison that skips assigning a string to itself; equal text at another address
    // is still assigned.
    if (target.GetText() != text)
        target = text;
    return 1;
}

const char* CPropertyValueBase::GetString()
{
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    const char* text = nullptr;
    // Copied into the member because the tuple is local. The returned pointer holds only until the
    // next GetString on this value.
    m_read_text.assign(GetValue(value) && value.GetString(0, &text) && text ? text : "");
    return m_read_text.c_str();
}

int32_t CPropertyValueBase::GetInt()
{
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    int32_t read = 0;
    return GetValue(value) && value.GetInt(0, &read) ? read : 0;
}

int32_t CPropertyValueBase::GetColor()
{
    return GetInt();
}

float CPropertyValueBase::GetFloat()
{
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    float read = 0.0f;
    return GetValue(value) && value.GetFloat(0, &read) ? read : 0.0f;
}

bool CPropertyValueBase::GetBool()
{
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    int32_t read = 0;
    return GetValue(value) && value.GetBool(0, &read) && read != 0;
}

// The default setters do nothing and send no notice, so a class accepts only the types whose
// setters it overrides.
void CPropertyValueBase::SetEnum(int32_t, int32_t) {}
void CPropertyValueBase::SetColor(int32_t) {}
void CPropertyValueBase::SetBool(bool) {}
void CPropertyValueBase::SetFloat(float) {}
void CPropertyValueBase::SetInt(int32_t) {}
void CPropertyValueBase::SetString(const char*) {}

// One item made by fill, handed to SetValue, then the change reported.
template <typename Fill>
void CPropertyValueBase::StoreItem(Fill fill)
{
    // The item lives on the stack, so SetValue must not keep a reference to the tuple's storage.
    CNTuple::t_item item;
    CNTuple list(&item, 1);
    fill(list);
    // The write comes before the notice, so whoever handles OnValueChanged reads the new value.
    SetValue(list);
    OnValueChanged();
}

void CPropertyValueBase::StoreInt(int32_t value)
{
    StoreItem([&](CNTuple& list) { list.SetInt(0, value); });
}

void CPropertyValueBase::StoreFloat(float value)
{
    StoreItem([&](CNTuple& list) { list.SetFloat(0, value); });
}

void CPropertyValueBase::StoreBool(bool value)
{
    StoreItem([&](CNTuple& list) { list.SetBool(0, value ? 1 : 0); });
}

void CPropertyValueBase::StoreText(const char* text)
{
    StoreItem([&](CNTuple& list) { list.SetString(0, text); });
}
