// CProxySndSys: the helper "sndsys" that stands for the sound system inside
// its scene ("sndsys_proxy"). Configuration paths and commands that reach it
// go to the sound system, and its entity (class "sys_sndsys", CSndSysEntity)
// runs its script hooks on the sound system's script object, so entity
// events and scripts address the sound system like any scene object. Its
// transform is locked and it is never saved.
//
// Lifecycle: made by the scene's set-up through its factory and stored with
// the scene's objects; deleted with them. Main thread only.
#pragma once

#include "scene/object/helper_object.h"
#include "scene/object/scene_object_entity.h"

// The sound system's entity: the owner's hooks run on the sound system of the scene's core.
class CSndSysEntity : public CSceneObjectEntity {
public:
    CSndSysEntity(CEntityDef* def, CSceneObject* proxy, CScene* scene)
        : CSceneObjectEntity(def, proxy), m_scene(scene)
    {
    }
    // The proxy's script name (its entity definition's "script"), or null.
    const char* GetScriptName() override;

protected:
    // The sound system, or null without one.
    CScriptObject* ScriptObject() const override;

private:
    CScene* m_scene;
};

class CProxySndSys : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "sndsys_proxy";
    static constexpr const char* kName = "sndsys";
    static constexpr const char* kEntityClass = "sys_sndsys";

    // Locked transform, never saved, named "sndsys", bound to the entity class "sys_sndsys".
    explicit CProxySndSys(CScene* scene);

    // Handed to the sound system's operation of the same kind; 0 (null) without a sound system.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CSceneObject::ReadCVar;
    using CSceneObject::WriteCVar;
    CEntity* CreateEntity(CEntityDef* def, CSceneObject* owner) override;
};
