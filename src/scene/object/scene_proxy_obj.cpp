/*
 * Stands in for the scene wherever a scene object with an entity is needed. The constructor
 * attaches the entity defined as "scene", CreateEntity makes it a CSceneEntity, and ScriptObject
 * turns that entity's hooks to the scene. Variable reads and writes go to the scene, while calls
 * on "entity" stay with CHelperObject.
 */
#include "scene/object/scene_proxy_obj.h"

#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "scene/graph/scene.h"

CScriptObject* CSceneEntity::ScriptObject() const { return m_scene; }

CSceneProxyObj::CSceneProxyObj(CScene* scene) : CHelperObject(scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    // A null scene, a missing core or a missing entity manager ends in the same error as a missing
    // definition.
    CEntityDef* def = core && core->GetEntityMgr() ? core->GetEntityMgr()->FindDef("scene") : nullptr;
    if (def)
        SetEntity(def);
    else
        Error("Entity class \"scene\" not defined !");
}

CEntity* CSceneProxyObj::CreateEntity(CEntityDef* def, CSceneObject* owner)
{
    return new CSceneEntity(def, owner, GetScene());
}

CBaseObject* CSceneProxyObj::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    if (path.GetSize() >= 1 && path.IsString(0, "entity")) {
        *consumed = 1;
        return GetEntity();
    }
    if (path.GetSize() >= 1 && path.IsString(0, "sky")) {
        *consumed = 1;
        return GetScene()->GetSkyDome();
    }
    *consumed = 0;
    return GetScene();
}

bool CSceneProxyObj::ReadCVar(const CNTuple& path, CNTuple& value) { return GetScene()->ReadCVar(path, value); }

bool CSceneProxyObj::WriteCVar(const CNTuple& path, CNTuple& value) { return GetScene()->WriteCVar(path, value); }

bool CSceneProxyObj::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    // The size is tested first, so an empty path goes to the scene.
    if (path.GetSize() >= 1 && path.IsString(0, "entity"))
        return CHelperObject::CVarCall(path, args, result);
    return GetScene()->CVarCall(path, args, result);
}

const char* CSceneProxyObj::GetScriptName() { return GetScene()->GetSettingText(CScene::kScriptSetting); }
