#include "script/object/script_object.h"

#include "script/compile/global_block.h"

#include <cstdarg>

CRTTI CScriptObject::ms_rtti("CScriptObject", sizeof(CScriptObject), &CBaseObject::ms_rtti);

CScriptObject::CScriptObject()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"status_read_cvar", 0, CV_MEMBER_OFFSET(status_read_cvar), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"status_write_cvar", 0, CV_MEMBER_OFFSET(status_write_cvar), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "script/object/script_object");
}

CScriptObject::~CScriptObject() = default;

int CScriptObject::RegisterExportFunc(const char* name, ScriptExportHandler handler, int32_t result, ...)
{
    if (m_exports.count(name)) {
        Error("Redefinition of script exported function \"%s\"", name);
        return 1;
    }
    t_script_export& entry = m_exports[name];
    entry.handler = handler;
    entry.result = result;
    entry.name = name;
    va_list args;
    va_start(args, result);
    for (;;) {
        int32_t kind = va_arg(args, int32_t);
        if (kind == SV_PARAMS_FIXED || kind == SV_PARAMS_VARIADIC) {
            entry.variadic = kind == SV_PARAMS_VARIADIC;
            break;
        }
        entry.params.push_back(kind);
    }
    va_end(args);
    return 1;
}

const t_script_export* CScriptObject::GetExportedFuncHandle(const char* name) const
{
    auto it = m_exports.find(name);
    return it == m_exports.end() ? nullptr : &it->second;
}

const t_script_export* CScriptObject::GetExportedFuncHandle2(const char* name, const int32_t** params, int32_t* count,
                                                             int32_t* result, int32_t* variadic) const
{
    const t_script_export* entry = GetExportedFuncHandle(name);
    if (!entry)
        return nullptr;
    *params = entry->params.data();
    *count = int32_t(entry->params.size());
    *result = entry->result;
    if (variadic)
        *variadic = entry->variadic;
    return entry;
}

int CScriptObject::RegisterFSMTransition(const t_script_export*, t_script_params*, CScriptBlock*, CScriptBlock*)
{
    return 1;
}

void CScriptObject::SetGlobalBlock(std::unique_ptr<CGlobalBlock> globals) { m_globals = std::move(globals); }
