// Saving and restoring a script object's global variables, and the addresses
// of its globals for "global" configuration paths.
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "script/compile/global_block.h"
#include "script/object/script_object.h"
#include "script/tree/run_ctx.h"

namespace {

// Reads the next token → true when it has the kind (its text is dropped).
bool ExpectToken(CIStream& in, int kind, int32_t* value = nullptr)
{
    CToken token = in.NextToken();
    const bool ok = token.kind == kind;
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

}  // namespace

bool CScriptObject::WriteObject(COStream* stream, void* context)
{
    stream->WriteInt(1);
    if (!CBaseObject::WriteObject(stream, context))
        return false;
    stream->WriteString(m_script ? GetScriptName() : "");
    if (!m_globals) {
        stream->WriteInt(0);
        return true;
    }
    stream->WriteInt(1);
    return m_globals->Write(*stream) != 0;
}

bool CScriptObject::ReadObject(CIStream* stream, void* context)
{
    if (!ExpectToken(*stream, TK_INTEGER) || !CBaseObject::ReadObject(stream, context))
        return false;
    // The saved script name: the object's script was set by whoever created it.
    int32_t has_globals = 0;
    if (!ExpectToken(*stream, TK_STRING) || !ExpectToken(*stream, TK_INTEGER, &has_globals))
        return false;
    if (!has_globals)
        return true;
    if (!m_globals) {
        Error("%.3f : \"%s\" : saved global variables but no script to restore them into",
              double(GetCurrentTime()), GetName());
        return false;
    }
    return m_globals->Init(*stream) != 0;
}

void* CScriptObject::GetCVarAddress(const CNTuple& path, int32_t* type)
{
    const char* first = nullptr;
    if (path.GetSize() < 2 || !path.GetString(0, &first) || !first || !ScriptEqualNoCase(first, "global"))
        return CBaseObject::GetCVarAddress(path, type);
    const char* name = nullptr;
    CScriptVariable* variable = m_globals && path.GetString(1, &name) && name ? m_globals->FindVariable(name) : nullptr;
    if (!variable)
        return nullptr;
    if (*type == MT_XO_OLD)
        return reinterpret_cast<void*>(intptr_t(-1));
    switch (variable->m_type) {
    case SVT_STRING: *type = MT_SP; break;
    case SVT_FLOAT: *type = MT_F4; break;
    case SVT_BOOL: *type = MT_B4; break;
    case SVT_INT: *type = MT_I; break;
    case SVT_CUSTOM: *type = MT_CT; break;
    default: *type = MT_UNKNOWN; break;
    }
    return &variable->m_value;
}
