/*
 * Forwards the configuration and command calls made on one scene object to the sound system of the
 * scene's core. The proxy keeps no pointer to that sound system: each forwarded call looks it up
 * again through the core. Entity hooks take a second way in: CreateEntity hands the proxy's scene
 * to a CSndSysEntity, whose ScriptObject makes the same lookup from there.
 */
#include "scene/helper/sndsys_proxy.h"

#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/sound/scene_snd_mgr.h"
#include "sound/system/sound_system.h"

CRTTI CProxySndSys::ms_rtti("CProxySndSys", sizeof(CProxySndSys), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_sndsys_proxy_registered = AddSceneLink(RegisterSceneClassFactory<CProxySndSys>);

CSoundSystem* SoundSystemOf(CSceneObject* object) { return GetCoreSoundSystem(object->GetCore()); }

}  // namespace

CScriptObject* CSndSysEntity::ScriptObject() const
{
    return GetCoreSoundSystem(m_scene ? m_scene->GetCore() : nullptr);
}

const char* CSndSysEntity::GetScriptName()
{
    CSceneObject* proxy = GetSceneObject();
    return proxy ? proxy->GetScriptName() : nullptr;
}

CProxySndSys::CProxySndSys(CScene* scene) : CHelperObject(scene)
{
    SetSysFlags(GetSysFlags() | SCENE_OBJECT_LOCK_TRANSFORM | SCENE_OBJECT_DONT_SAVE);
    SetName(kName);
    // Without a scene and a core the proxy stays unbound: it has its name and flags but no entity
    // class.
    if (scene && scene->GetCore())
        CSceneObject::SetEntity(kEntityClass);
}

CEntity* CProxySndSys::CreateEntity(CEntityDef* def, CSceneObject* owner)
{
    return new CSndSysEntity(def, owner, GetScene());
}

CBaseObject* CProxySndSys::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    CSoundSystem* sound = SoundSystemOf(this);
    // Zero tells the caller that no part of the path was taken.
    if (!sound) {
        *consumed = 0;
        return nullptr;
    }
    return sound->GetSubObject(path, consumed);
}

bool CProxySndSys::ReadCVar(const CNTuple& path, CNTuple& value)
{
    CSoundSystem* sound = SoundSystemOf(this);
    return sound && sound->ReadCVar(path, value);
}

bool CProxySndSys::WriteCVar(const CNTuple& path, CNTuple& value)
{
    CSoundSystem* sound = SoundSystemOf(this);
    return sound && sound->WriteCVar(path, value);
}

bool CProxySndSys::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    CSoundSystem* sound = SoundSystemOf(this);
    return sound && sound->CVarCall(path, args, result);
}
