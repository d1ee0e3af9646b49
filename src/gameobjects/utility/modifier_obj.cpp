// CModifierGameObj: the handle of the modified object, its script functions
// and its factory.
#include "gameobjects/utility/modifier_obj.h"

#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

// Ties a script to the object it modifies through a handle rather than a pointer. SetModObject
// stores the handle, and GetModObject resolves it anew on each call, so both script functions give
// null once the object is gone. OnCreate has to run before GetOnModDeleted can give a block.
CRTTI CModifierGameObj::ms_rtti("CModifierGameObj", sizeof(CModifierGameObj), &CGameObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_modifier_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CModifierGameObj>(game, "game_modifier"); });

int GetModObjHandleScriptFunc(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CGameSimObjectIface* modified = static_cast<CModifierGameObj*>(object)->GetModObject();
    result->value.handle = modified ? modified->GetObject() : nullptr;
    return 1;
}

int GetModObjIdScriptFunc(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CGameSimObjectIface* modified = static_cast<CModifierGameObj*>(object)->GetModObject();
    // The id is the scene object's name; a modified object without a scene object gives null, just
    // as having no modified object does.
    CBaseObject* placed = modified ? modified->GetSceneObject() : nullptr;
    result->value.s = placed ? placed->GetSceneObjectName() : nullptr;
    return 1;
}

}  // namespace

CModifierGameObj::CModifierGameObj(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
{
    RegisterExportFunc("GetModObjHandle", GetModObjHandleScriptFunc, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("GetModObjId", GetModObjIdScriptFunc, SV_STRING, SV_PARAMS_FIXED);
}

int CModifierGameObj::OnCreate(CGameBase* game)
{
    const int started = CGameObject::OnCreate(game);
    m_on_mod_deleted = GetScriptFuncHandle("OnModObjectDeleted");
    return started;
}

void CModifierGameObj::SetModObject(CGameSimObjectIface* object) { m_mod_obj = object ? object->GetHandle() : CObjRef(); }

CGameSimObjectIface* CModifierGameObj::GetModObject() const
{
    // The unchecked cast holds because SetModObject is the one writer of m_mod_obj and takes
    // nothing but a CGameSimObjectIface.
    return static_cast<CGameSimObjectIface*>(m_mod_obj.Get());
}
