// CCustomSentryGun ("co_sentry_gun"): a stationary gun of a level. Its
// turning joint follows the fire target, it fires bursts of instant bullets
// (or rockets) from up to four muzzles in turn, runs out of ammunition (then
// switches itself off), dies by damage or when knocked over by more than 60
// degrees, and drags the physics body of its gun along with the turned bone.
// Scripts start and stop it (BeginFire, StopFire, SetPreferedFireTarget).
//
// The shots of a burst are delayed game events (code 37000) to a target the
// gun owns: shots due after the gun is gone are dropped, shots due after
// StopFire still fire. Main thread only.
#pragma once

#include "foundation/object/event_queue.h"
#include "foundation/object/scene_object_refs.h"
#include "gameplay/active/custom_active_object.h"

#include <memory>

class CBoneInterface;
class CQuorvModelInterface;
class CTurningJointCtrl;
struct t_ray_hit;

class CCustomSentryGun : public CCustomActiveObject {
    CV_DECLARE_RTTI()

public:
    // The fire state machine: 0 idle, 1 start, 2 check the target, 3 fire a burst, 4 pause.
    class t_fire_fsm_state : public CSerializableObject {
        CV_DECLARE_RTTI()

    public:
        t_fire_fsm_state();
        int32_t state = 0;
        float start_time = 0.0f;
        float timeout = 0.0f;
    };
    // The script globals in binding order.
    enum EGunGlobal : int32_t {
        SG_JOINT_BONE, SG_JOINT_DUMMY_BONE, SG_YAW_SPEED, SG_PITCH_SPEED, SG_GUN_TYPE_ID, SG_CONE_ANGLE,
        SG_MAGNITUDE, SG_DAMAGE_MULTIPLICATOR, SG_INFINITY_AMMO, SG_AMMO_COUNT, SG_BURST_TIMEOUT,
        SG_SHOTS_IN_BURST, SG_SHOT_IN_BURST_TIMEOUT, SG_SOUND_BURST, SG_SOUND_SINGLE, SG_SOUND_EMPTY, SG_MUZZLE_0,
        SG_MUZZLE_1, SG_MUZZLE_2, SG_MUZZLE_3, SG_ROCKET, SG_TARGET_MISS_OFFSET_Y, SG_COUNT
    };
    static constexpr int kClassId = 100008;
    static constexpr int32_t kShotEvent = 37000;
    static constexpr int32_t kMuzzleCount = 4;
    // A shot leaves only while the aim is within this cosine of the muzzle axis.
    static constexpr float kAimCosine = 0.9f;
    // A gun whose up axis keeps less than this height is knocked over.
    static constexpr float kUprightMin = 0.5f;
    // An agent target the memory has not seen for this long is dropped (seconds).
    static constexpr float kSeenTimeout = 1.0f;

    CCustomSentryGun(CGameBase* game, CSceneObject* scene_object);
    ~CCustomSentryGun() override;

    const char* GetClassId() const override { return "co_sentry_gun"; }
    int GameRTTI() override { return kClassId; }
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CScriptGlobalVar& Global(EGunGlobal which) { return m_globals[which]; }

    // Only an animated model is compatible; Validate logs the fatal message for anything else.
    int IsCompatible(CBaseObject* scene_object) override;
    bool Validate(CBaseObject* log) override;
    // The active object's start, the joint, its limits and speeds, the muzzles, vision only, a
    // full magazine and the gun-body link.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The active object's update, death and tilt checks, the gun body, the joint, then one step of
    // the fire machine while firing → 1.
    int OnUpdate(float time, float step) override;
    // Damage (24) while alive, consumed either way; other events as the active object.
    int OnEvent(const CGameObjectEvent& event) override;
    int GetDebugText(std::string* text, uint32_t* colour) override;

    // ---- fire control ----
    // The target, tracked by the joint → false without a joint.
    bool BeginFireAt(CSceneObject* target);
    // Empty or null: no preferred target, firing off, the joint to rest. Else the scene object of
    // that name (none: empty) and, when it exists, BeginFireAt it.
    void SetPreferedTarget(const char* name);
    void StopFire();
    // A living gun dies (C_OnDeathBegin with an empty name); then StopFire.
    void Kill();
    // One shot of a burst at the time (what the shot event does).
    void Shoot(float time);

    CTurningJointCtrl* GetJoint() const { return m_joint.get(); }
    CBoneInterface* GetMuzzle(int32_t slot) const { return m_muzzles[slot].get(); }
    CSceneObject* GetFightTarget() const;
    int32_t GetBodyIndex() const { return m_body_index; }

    // Reflected and saved, in this order.
    CSceneObjectRef m_prefered_target;
    uint32_t m_fire_flag = 0;
    t_fire_fsm_state m_fire_fsm_state;
    CSceneObjectRef m_fight_target;
    uint32_t m_use_target_miss_offset = 0;
    int32_t m_ammo = 0;
    int32_t m_muzzles_cnt = 0;
    int32_t m_shot_cnt = 0;

protected:
    // When the gun's memory last saw the target → false when it never did (tests replace it).
    virtual bool LastSeenTime(CSceneObject* target, float* time);
    // The scripted physics model of the gun's scene object, or null (tests replace it).
    virtual CQuorvModelInterface* GetGunBodyModel();

private:
    // Receives the gun's shot events while the gun lives.
    class CShotTarget : public CEventTarget {
    public:
        explicit CShotTarget(CCustomSentryGun* gun) : m_gun(gun) {}
        int OnEvent(int32_t kind, void* payload, float event_time, float now) override;

    private:
        CCustomSentryGun* m_gun;
    };

    void BindMuzzles();
    void SetupGunBody();
    void UpdateGunBody();
    void StepFireMachine(float time);
    // The check of state 2 → false when firing stopped.
    bool CheckFireTarget(float time);
    // The muzzle's world transform → false (logged) for an empty slot.
    bool MuzzleTM(int32_t slot, Matrix44* out);
    void FireBullet(int32_t slot, float time);
    void FireRocket(int32_t slot);
    void RaiseDeathBegin(const char* author);
    void SetMissOffsetTarget();

    CScriptGlobalVar m_globals[SG_COUNT];
    t_sfunc m_on_death_begin;
    std::unique_ptr<CTurningJointCtrl> m_joint;
    std::unique_ptr<CBoneInterface> m_muzzles[kMuzzleCount];
    CShotTarget m_shot_target{this};
    // The gun-body link: the body of the joint bone's name in the scripted physics model.
    CQuorvModelInterface* m_body_model = nullptr;
    int32_t m_body_index = -1;
    std::unique_ptr<CBoneInterface> m_body_dummy;
};
