/*
 * Forwards reads and writes of one key's value to the bound track at the stored key time, and
 * change notices to the property list.
 */
#include "cinematics/editview/anim_key_binding.h"

#include "cinematics/cinematics_imports.h"
#include "cinematics/params/anim_param.h"

CAnimKeyBinding::CAnimKeyBinding(CBaseObject* owner, CAnimatableBase* controller, CAnimatableParam* param,
                                 IPropertyList* list)
    : m_owner(owner), m_controller(controller), m_param(param), m_list(list)
{
}

int CAnimKeyBinding::ReadValue(CNTuple& value)
{
    if (m_key_time < 0.0f)
        return 0;
    return m_param->GetValue(m_key_time, value);
}

int CAnimKeyBinding::WriteValue(const CNTuple& value)
{
    if (m_key_time < 0.0f)
        return 0;
    return m_param->SetKeyValue(m_key_time, value);
}

void CAnimKeyBinding::NotifyChanging()
{
    // Without a list the notice is dropped; with one, the value passed is null until
    // SetPropertyValue has supplied it.
    if (m_list)
        m_list->OnValueChanging(m_value);
}

void CAnimKeyBinding::NotifyChanged()
{
    if (m_list)
        m_list->OnValueChanged(m_value);
}
