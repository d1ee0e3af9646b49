// CGameObject: script functions of other objects, and sounds played at the
// object.
#include "gameobjects/object/game_object.h"

#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "gameobjects/object/snd_spatial_handler.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

// Runs a script function of another game object found by id, and starts sounds that have this
// object as their source. Both give up quietly, with 0 or null, when the target, its script, the
// function, the sound name or the sound system is missing.
int CGameObject::ExecuteScriptFunction(const char* object_id, const char* function)
{
    CGameSimObjectIface* target = FindGameObjectById(object_id);
    CScriptObject* script = target ? target->GetScriptObject() : nullptr;
    CScriptBlock* block = script && function ? script->GetScriptFuncHandle(function) : nullptr;
    if (!block)
        return 0;
    script->ExecuteScriptFunc(block, script, 1);
    return 1;
}

CObjSndSpatialReqHandler* CGameObject::GetSndSpatialReqHandler() { return m_snd_handler.get(); }

CSoundEmitter* CGameObject::PlayVSound(const char* name)
{
    CSoundSystemIface* sound = GetCore() ? GetCore()->GetSoundSystem() : nullptr;
    if (!sound || !name)
        return nullptr;
    CScene* scene = m_scene_obj ? m_scene_obj->GetScene() : nullptr;
    // The handler and this object are passed as a pair: the handler keeps no object of its own and
    // works out channel positions from the context it is given.
    return sound->PlaySoundShader(name, GetSndSpatialReqHandler(), this, 1.0f, 0.0f, 0,
                                  scene ? scene->GetVisitorContext() : nullptr);
}
