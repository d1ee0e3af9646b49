// CActuatorMgr ("actuator_mgr"): the scene's actuator manager, made by the scene while it is set
// up (through the scene link list). After every load it replaces each first-generation actuator
// of kind 1, 5 or 7 by the second-generation node of the same job ("Actuator2_Rope",
// "Actuator2_RopeEx", "Actuator2_PushWarp") under the old name, then rebuilds every
// second-generation actuator of the store. Kinds 2, 3 and 4 stay first-generation nodes.
// Main thread only.
#pragma once

#include "core/core_imports.h"
#include "scene/scene_imports.h"

class CActuator;
class CScene;

class CActuatorMgr : public CBaseObject, public CActuatorMgrIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "actuator_mgr";

    explicit CActuatorMgr(CScene* scene) : m_scene(scene) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface(static_cast<CActuatorMgrIface*>(this), crc, code);
    }
    // The replacements, then Rebuild(0) of every CActuator2 of the scene's objects → 1; 0 without
    // a scene. A replacement that cannot be made leaves the old node in place.
    int ConvertLegacyActuators() override;
    // The second-generation node of a legacy node's job in place of it → the new node, or null
    // (the old node kept) for another kind or when the new node cannot be made.
    CSceneObject* Convert(CActuator* legacy);

private:
    CScene* m_scene;
};
