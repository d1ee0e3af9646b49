#include "script/compile/script_variable.h"

#include "foundation/memory/malloc_wrap.h"
#include "script/types/script_cust_type.h"

CScriptVariable* CScriptVariable::Clone() const
{
    auto* copy = new CScriptVariable(m_type, m_name.GetText());
    copy->m_index = m_index;
    if (m_type == SVT_STRING)
        copy->m_value.s = StrDup(m_value.s);
    else if (m_type == SVT_CUSTOM)
        copy->m_value.custom = m_value.custom ? m_value.custom->MakeClone() : nullptr;
    else
        copy->m_value = m_value;
    return copy;
}

void CScriptVariable::ClearValue()
{
    if (m_type == SVT_STRING)
        delete[] m_value.s;
    else if (m_type == SVT_CUSTOM)
        delete m_value.custom;
    m_value.p = nullptr;
}

void CScriptVariable::SetString(const char* text) { TakeString(StrDup(text)); }

void CScriptVariable::TakeString(char* text)
{
    delete[] m_value.s;
    m_value.s = text;
}

void CScriptVariable::SetCustom(CScriptCustType* value)
{
    if (value != m_value.custom)
        delete m_value.custom;
    m_value.custom = value;
}
