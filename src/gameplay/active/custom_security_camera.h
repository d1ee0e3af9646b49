// CCustomSecurityCamera ("co_security_camera"): a camera head on a turning
// joint. Scripts make it follow one object (LockTarget), sweep along a chain
// of look-at dummies linked by their first reference targets, each looked at
// for a while (ObserveTarget), or rest. Its sensation part does the seeing;
// this class moves the head and handles damage and death (a dead camera
// keeps its head where it was). Main thread only.
#pragma once

#include "foundation/object/scene_object_refs.h"
#include "gameplay/active/custom_active_object.h"
#include "npc/agent/agent_records.h"

#include <memory>

class CBoneInterface;
class CTurningJointCtrl;

class CCustomSecurityCamera : public CCustomActiveObject {
    CV_DECLARE_RTTI()

public:
    enum ECameraGlobal : int32_t {
        SC_CAMERA_BONE, SC_DUMMY_BONE, SC_YAW_SPEED, SC_PITCH_SPEED, SC_ROTATE_ANGLE, SC_COUNT
    };
    static constexpr int kClassId = 100003;
    // The timeout that looks at the first dummy for ever.
    static constexpr float kForever = -1.0f;

    CCustomSecurityCamera(CGameBase* game, CSceneObject* scene_object);
    ~CCustomSecurityCamera() override;

    const char* GetClassId() const override { return "co_security_camera"; }
    int GameRTTI() override { return kClassId; }
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CScriptGlobalVar& Global(ECameraGlobal which) { return m_globals[which]; }

    // Only an animated model is compatible; Validate logs the fatal message for anything else.
    int IsCompatible(CBaseObject* scene_object) override;
    bool Validate(CBaseObject* log) override;
    // The active object's start, the joint with its limits and speeds, the lens, vision only.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The active object's update; while the head is driven the dummy chain and the joint → 1.
    int OnUpdate(float time, float step) override;
    // Damage (24) while alive, consumed either way; other events as the active object.
    int OnEvent(const CGameObjectEvent& event) override;
    int GetDebugText(std::string* text, uint32_t* colour) override;

    // Follows the object (observing ends) → the joint's answer; false for null or without a joint.
    bool LockAt(CGameObject* target);
    void Unlock();
    // Looks at the dummy of that name for the timeout, then along its chain → false when the
    // scene has no such object.
    bool Observe(const char* dummy, float timeout);
    void StopObserve();

    CTurningJointCtrl* GetJoint() const { return m_joint.get(); }
    CBoneInterface* GetLens() const { return m_lens.get(); }
    CSceneObject* GetObservedDummy() const;

    // Reflected and saved, in this order.
    uint32_t m_observing_flag = 0;
    CSceneObjectRef m_observing_dummy;
    float m_observing_timeout = kForever;
    float m_observing_time = 0.0f;
    uint32_t m_update_flag = 0;
    CGameObjectRef m_locked_target;

private:
    // Past the timeout the next dummy of the chain, or the end of observing.
    void FollowDummyChain(float time);

    CScriptGlobalVar m_globals[SC_COUNT];
    t_sfunc m_on_death_begin;
    std::unique_ptr<CTurningJointCtrl> m_joint;
    std::unique_ptr<CBoneInterface> m_lens;
};
