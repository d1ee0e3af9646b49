/*
 * Gives native code typed access to one named global variable of an object's script, with a native
 * default behind it. A Bind call stores object, name and default; every getter and setter then
 * goes through Resolve, which keeps the record found in the object's global block and compares
 * block serials to notice that it went stale. Getters use the record first and the default second,
 * while setters write only to the record, so they never change a default.
 */
#include "script/object/script_global_var.h"

#include "script/compile/global_block.h"
#include "script/object/script_object.h"
#include "script/tree/script_arith.h"

CScriptGlobalVar::~CScriptGlobalVar()
{
    m_object = nullptr;
    m_var = nullptr;
    m_tried = 0;
}

void CScriptGlobalVar::Bind(const char* name, CScriptObject* object, int32_t type)
{
    // Compares addresses, not text: the assignment is left out only when the caller passes the
    // very buffer m_name holds, while an equal name stored elsewhere is assigned again.
    if (name != m_name.GetText())
        m_name = name;
    m_object = object;
    m_has_default = 1;
    m_default_type = type;
    m_var = nullptr;
    m_tried = 0;
}

void CScriptGlobalVar::BindInt(const char* name, CScriptObject* object, int32_t value)
{
    Bind(name, object, SVT_INT);
    m_default.p = nullptr;
    m_default.i = value;
}

void CScriptGlobalVar::BindFloat(const char* name, CScriptObject* object, float value)
{
    Bind(name, object, SVT_FLOAT);
    m_default.p = nullptr;
    m_default.f = value;
}

void CScriptGlobalVar::BindString(const char* name, CScriptObject* object, const char* value)
{
    Bind(name, object, SVT_STRING);
    m_default.s = value;
}

void CScriptGlobalVar::Reset()
{
    m_var = nullptr;
    m_tried = 0;
    m_has_default = 0;
}

int CScriptGlobalVar::Resolve()
{
    CGlobalBlock* globals = m_object ? m_object->GetGlobalBlock() : nullptr;
    // The kept record while its block stays: every access but the first.
    if (m_var && globals && globals->GetSerial() == m_serial) [[likely]]
        return 1;
    // A failed lookup is remembered through m_tried just as a found record is through m_var, so
    // both are dropped here when the block is gone or its serial differs.
    if ((m_var || m_tried) && (!globals || globals->GetSerial() != m_serial)) {
        // The object's script or its variables changed since the lookup.
        m_var = nullptr;
        m_tried = 0;
    }
    if (m_var)
        return 1;
    if (!m_tried) {
        // Without a block nothing is marked as tried, so the lookup takes place once a block
        // arrives; a missing default gives 0 here with no report.
        if (!globals)
            return m_has_default;
        m_var = globals->FindVariable(m_name.GetTextOrEmpty());
        m_tried = 1;
        m_serial = globals->GetSerial();
    }
    if (m_var || m_has_default)
        return 1;
    // m_object cannot be null here: a null object gives no block, and without a block the function
    // has already returned.
    m_object->Error("Access of undefined global variable (\"%s\") in script \"%s\", no default value defined",
                    m_name.GetTextOrEmpty(), m_object->GetScriptName());
    return 0;
}

void CScriptGlobalVar::ReportIncompatible()
{
    m_object->Error("Incompatible global variable (\"%s\") type in script \"%s\"", m_name.GetTextOrEmpty(),
                    m_object->GetScriptName());
}

void CScriptGlobalVar::ReportDefaultMismatch()
{
    // A default also applies with no object bound, so unlike in ReportIncompatible the pointer may
    // be null here.
    if (m_object)
        m_object->Error("Global variable (\"%s\") default value type mismatch", m_name.GetTextOrEmpty());
}

int CScriptGlobalVar::GetInt(int32_t* out)
{
    *out = 0;
    if (!Resolve())
        return 0;
    if (m_var) {
        switch (m_var->m_type) {
        case SVT_FLOAT: *out = TruncToInt32(m_var->m_value.f); return 1;
        case SVT_BOOL:
        case SVT_INT: *out = m_var->m_value.i; return 1;
        // A variable of the wrong kind fails the read; the default does not step in. After BindInt
        // with 5, a script string of that name gives 0 and *out stays 0.
        default: ReportIncompatible(); return 0;
        }
    }
    if (!m_has_default)
        return 0;
    switch (m_default_type) {
    case SVT_INT: *out = m_default.i; return 1;
    case SVT_FLOAT: *out = TruncToInt32(m_default.f); return 1;
    default: ReportDefaultMismatch(); return 0;
    }
}

int CScriptGlobalVar::GetFloat(float* out)
{
    *out = 0.0f;
    if (!Resolve())
        return 0;
    if (m_var) {
        switch (m_var->m_type) {
        case SVT_FLOAT: *out = m_var->m_value.f; return 1;
        case SVT_BOOL:
        case SVT_INT: *out = float(m_var->m_value.i); return 1;
        default: ReportIncompatible(); return 0;
        }
    }
    if (!m_has_default)
        return 0;
    switch (m_default_type) {
    case SVT_INT: *out = float(m_default.i); return 1;
    case SVT_FLOAT: *out = m_default.f; return 1;
    default: ReportDefaultMismatch(); return 0;
    }
}

int CScriptGlobalVar::GetString(const char** out)
{
    *out = nullptr;
    if (!Resolve())
        return 0;
    if (m_var) {
        if (m_var->m_type != SVT_STRING) {
            ReportIncompatible();
            return 0;
        }
        *out = m_var->m_value.s;
        return 1;
    }
    if (!m_has_default)
        return 0;
    if (m_default_type != SVT_STRING) {
        ReportDefaultMismatch();
        return 0;
    }
    *out = m_default.s;
    return 1;
}

void CScriptGlobalVar::SetInt(int32_t value)
{
    // Resolve also succeeds on a default alone, hence the separate test of m_var before it is
    // written through.
    if (!Resolve() || !m_var)
        return;
    switch (m_var->m_type) {
    case SVT_INT: m_var->m_value.i = value; break;
    case SVT_FLOAT: m_var->m_value.f = float(value); break;
    // Any nonzero value is stored as 1, so 5 becomes 1.
    case SVT_BOOL: m_var->m_value.i = value ? 1 : 0; break;
    default: ReportIncompatible(); break;
    }
}

void CScriptGlobalVar::SetFloat(float value)
{
    if (!Resolve() || !m_var)
        return;
    switch (m_var->m_type) {
    case SVT_INT: m_var->m_value.i = TruncToInt32(value); break;
    case SVT_FLOAT: m_var->m_value.f = value; break;
    // Bool variables land here too, although SetInt accepts them.
    default: ReportIncompatible(); break;
    }
}

void CScriptGlobalVar::SetString(const char* text)
{
    if (!Resolve() || !m_var)
        return;
    if (m_var->m_type != SVT_STRING) {
        ReportIncompatible();
        return;
    }
    m_var->SetString(text);
}

void CScriptGlobalVar::AppendString(const char* text)
{
    if (!Resolve() || !m_var)
        return;
    if (m_var->m_type != SVT_STRING) {
        ReportIncompatible();
        return;
    }
    m_var->AppendString(text);
}

int32_t CScriptGlobalVar::AsInt()
{
    int32_t value = 0;
    return GetInt(&value) ? value : -1;
}

float CScriptGlobalVar::AsFloat()
{
    float value = 0.0f;
    return GetFloat(&value) ? value : -1.0f;
}

const char* CScriptGlobalVar::AsString()
{
    const char* value = nullptr;
    return GetString(&value) ? value : nullptr;
}

int CScriptGlobalVar::IsAtLeast(int32_t limit)
{
    int32_t value = 0;
    // Tests GetInt's own result rather than using AsInt, whose -1 for a failed read would pass a
    // limit such as -5.
    return GetInt(&value) && value >= limit;
}

int CScriptGlobalVar::IsNonZero()
{
    int32_t value = 0;
    return GetInt(&value) && value != 0;
}
