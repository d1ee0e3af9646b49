// CDebugObject: its update call, its reference and its factory.
#include "gameobjects/utility/debug_object.h"

#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

// Calls a script function at each update with fixed arguments of three types, and holds a handle
// to one other game object chosen by the script. The script's request passes through the exported
// function to ReferenceObject, which replaces the handle.
CRTTI CDebugObject::ms_rtti("CDebugObject", sizeof(CDebugObject), &CGameObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_debug_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CDebugObject>(game, "game_debug"); });

int DbgReferenceObjScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    static_cast<CDebugObject*>(object)->ReferenceObject(params->values[0].value.s);
    // Answers 1 even when the id matches nothing.
    result->value.i = 1;
    return 1;
}

}  // namespace

CDebugObject::CDebugObject(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
{
    m_on_debug_me.Bind("OnDebugMe", this);
    RegisterExportFunc("DbgReferenceObj", DbgReferenceObjScriptFunc, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
}

int CDebugObject::OnUpdate(float time, float step)
{
    m_on_debug_me.pcall(1, {CScriptValue::String("hovno"), CScriptValue::Int(1), CScriptValue::Float(3.14f)});
    return CGameObject::OnUpdate(time, step);
}

void CDebugObject::ReferenceObject(const char* id)
{
    CGameSimObjectIface* found = id ? FindGameObjectById(id) : nullptr;
    // An unknown or null id clears the earlier reference.
    m_dbg_obj = found ? found->GetHandle() : CObjRef();
}

CGameSimObjectIface* CDebugObject::GetReferencedObject() const
{
    // The static cast relies on ReferenceObject being the place where the handle is set, from a
    // CGameSimObjectIface.
    return static_cast<CGameSimObjectIface*>(m_dbg_obj.Get());
}
