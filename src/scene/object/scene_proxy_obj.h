// CSceneProxyObj: the helper "scene" through which the scene itself takes
// part in the entity system and in configuration paths. It carries the
// scene's entity (entity class "scene", fixed for its life), whose script
// hooks run on the scene's script (CSceneEntity); path steps other than
// "entity" and "sky" fall through to the scene; its record is the scene
// file's "scene_proxy_obj" section. It is never copied or cloned and has no
// class name of its own (it answers CHelperObject's).
//
// Lifecycle: made by the scene's set-up, named "scene" and held by the scene
// until its tear-down; its entity goes with it. Main thread only.
#pragma once

#include "scene/object/helper_object.h"
#include "scene/object/scene_object_entity.h"

// The scene's entity: its owner's hooks (script functions, blocks, conditions, script name) run
// on the scene instead of a game object.
class CSceneEntity : public CSceneObjectEntity {
public:
    CSceneEntity(CEntityDef* def, CSceneObject* proxy, CScene* scene) : CSceneObjectEntity(def, proxy), m_scene(scene) {}

protected:
    CScriptObject* ScriptObject() const override;

private:
    CScene* m_scene;
};

class CSceneProxyObj : public CHelperObject {
public:
    // The helper part for the scene, with the entity of the definition "scene"; without that
    // definition "Entity class \"scene\" not defined !" and no entity.
    explicit CSceneProxyObj(CScene* scene);

    // "entity": the entity; "sky": the scene's sky dome (one step each); else the scene itself
    // with nothing consumed.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // Handed to the scene.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    // "entity": the entity's call with the rest of the path; else the scene's call.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // Never copied: null and 0.
    CSceneObject* Clone(CScene*, int) override { return nullptr; }
    int CopyFrom(CSceneObject*) override { return 0; }
    // The scene's script is the setting "Scripts\script"; naming another is ignored (→ 1).
    int SetScriptName(const char*) override { return 1; }
    const char* GetScriptName() override;
    // The entity is fixed: ignored → 1.
    int SetEntity(const char*) override { return 1; }
    using CSceneObject::SetEntity;
    CEntity* CreateEntity(CEntityDef* def, CSceneObject* owner) override;
};
