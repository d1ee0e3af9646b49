/*
 * Forwards requests of the kernel and the script library to the core and adapts the types on the
 * way: single items are wrapped as tuples of one, and objects are asked for the interface the
 * caller expects. The links hold nothing but a reference to the core, which therefore has to
 * outlive them.
 */
#include "core/server/core_links.h"

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/source_f.h"

int CCoreKernelLink::ReadIntVar(const char* path, int32_t* value)
{
    CAttributeSet* set = m_core.GetAttributes();
    const CAttribute* attribute = set && path ? set->FindAttributeByPath(path) : nullptr;
    // Both accepted types are read from the integer member of the value. For any other key the
    // caller's value is left as it was.
    if (!attribute || (attribute->m_type != aINT && attribute->m_type != aBOOL))
        return 0;
    *value = attribute->m_value[0].i;
    return 1;
}

IGameConsole* CCoreKernelLink::GetGame() { return QueryCoreIface<CGameIface>(m_core.GetGame()); }

IDisplayDevice* CCoreKernelLink::GetDisplayDevice()
{
    CRenderDeviceIface* device = m_core.GetRenderDevice();
    return device ? device->GetDisplayDevice() : nullptr;
}

std::unique_ptr<CSource> CCoreScriptLink::OpenScriptSource(const char* path)
{
    CMultiFileSystem* fs = m_core.GetFileSystem();
    if (!fs || !path)
        return nullptr;
    auto source = std::make_unique<CSourceF>(fs);
    if (!source->Open(path, 0))
        return nullptr;
    return source;
}

CScriptServer* CCoreScriptLink::GetScriptServer() { return m_core.GetScriptServer(); }

CBaseObject* CCoreScriptLink::GetErrorOutput() { return &m_core; }

int CCoreScriptLink::ReadCVarValue(const CNTuple& path, CNTuple::t_item& out)
{
    // The tuple is laid over the caller's item, so what the core stores in it arrives in out.
    CNTuple value(&out, 1);
    return m_core.ReadCVarValue(path, value);
}

int CCoreScriptLink::WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject* start)
{
    CNTuple values(&value, 1);
    return m_core.WriteCVarValue(path, values, start);
}

int CCoreScriptLink::CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out)
{
    CNTuple result(&out, 1);
    return m_core.CoreCVarCall(path, args, result);
}

int32_t CCoreScriptLink::GetScriptVarInt(const char* name)
{
    CScriptGlobalVar* var = m_core.FindScriptVar(name);
    int32_t value = 0;
    // A missing variable, one that gives no int and a true zero all look the same to the caller.
    return var && var->GetInt(&value) ? value : 0;
}

CScriptObject* CCoreScriptLink::GetCoreScriptObject() { return &m_core; }

IScriptScene* CCoreScriptLink::GetCurrentScene() { return QueryCoreIface<CSceneIface>(m_core.GetScene()); }
