// CCustomHelicopter ("co_helicopter"): the armed helicopter of the game-play
// layer. On top of the flying helicopter it carries the sensation-and-damage
// part, one script-tunable front gun (mount 0) and a fight machine: once a
// fight has begun (BeginFight) it swings the gun's aim onto the target,
// checks range, field of fire and line of sight, and fires bursts of three
// instant-hit bullets. Damage lowers its health and raises C_OnTakeDamage and,
// once, C_OnDeathBegin; death does not stop the fight machine. Shots that hit
// the player mark the attack time for the rules game's music.
//
// The shots of a burst are delayed game events (code 40000, gun index in
// payload word 0) to a target the helicopter owns: shots due after the
// helicopter is gone are dropped, shots due after EndFight or deactivation
// still fire. Command lists start and stop the fight with "BeginFire" and
// "EndFire" (custom_helicopter_cmds.cpp); other commands are the flying
// helicopter's. Main thread only.
#pragma once

#include "foundation/object/event_queue.h"
#include "foundation/object/scene_object_refs.h"
#include "gameobjects/vehicles/helicopter.h"
#include "gameplay/object/custom_object.h"

#include <memory>

class CCustomHelicopter : public CHelicopter {
    CV_DECLARE_RTTI()

public:
    // The fight state: saved with the helicopter, every member in this order.
    class t_heli_state_ctx : public CSerializableObject {
        CV_DECLARE_RTTI()

    public:
        t_heli_state_ctx();
        int32_t mode = 0;               // 1: fighting is on
        int32_t fight_substate = 0;     // 0 check, 1 start, 2 first window, 3 bursts, 4 wait
        CSceneObjectRef fight_target;
        float fight_start_time = 0.0f;
        float fight_duration = 0.0f;
        int32_t look_at_state = 0;      // the swing: 0 none, 1 start, 2 sliding, 3 on the target
        float look_at_start = 0.0f;
        float look_at_state_timeout = 0.0f;
        float look_at_state_dist = 0.0f;
        float fire_start_time = 0.0f;
        float fire_duration = 0.0f;
    };
    // The script globals in binding order.
    enum EHeliGlobal : int32_t {
        HG_GUN_AI_ID, HG_GUN_FOV, HG_GUN_SHOT_SND, HG_GUN_SHOT_DURATION, HG_GUN_CONE_ANGLE, HG_GUN_MAGNITUDE,
        HG_GUN_DAMAGE_MULTIPLICATOR, HG_GUN_MAGNITUDE_FALL, HG_GUN_DAMAGE_FALL, HG_IGNORE_DAMAGE, HG_VIEW_RADIUS,
        HG_COUNT
    };
    static constexpr int kClassId = 100004;
    static constexpr int32_t kShotEvent = 40000;
    // The swing's aim point slides onto the target at this speed (units per second).
    static constexpr float kSwingSpeed = 50.0f;
    // The wait of state 4 before the next check (seconds).
    static constexpr float kRecheckWait = 0.5f;
    static constexpr float kShotSpacing = 0.1f;
    static constexpr uint32_t kDebugColour = 0xff82419f;

    CCustomHelicopter(CGameBase* game, CSceneObject* scene_object);
    ~CCustomHelicopter() override;

    const char* GetClassId() const override { return "co_helicopter"; }
    int GameRTTI() override { return kClassId; }
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CCustomObject& Part() { return m_part; }
    CScriptGlobalVar& Global(EHeliGlobal which) { return m_globals[which]; }

    // A scene object that is not static and is an animated model.
    int IsCompatible(CBaseObject* scene_object) override;
    // Logs the fatal message for an incompatible scene object → false.
    bool Validate(CBaseObject* log) override;
    // The helicopter's start, the part's, then the AI-scene registration → 0 when either start fails.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The part's update, the helicopter's, then one step of the fight while active and fighting → 1.
    int OnUpdate(float time, float step) override;
    // Damage (24) while alive and not ignored, consumed either way; other events as the game object.
    int OnEvent(const CGameObjectEvent& event) override;
    int GetDebugText(std::string* text, uint32_t* colour) override;

    // ---- fight control ----
    // Fighting on against the target; the swing takes the approach time.
    void BeginFight(CSceneObject* target, float approach_time);
    // Fighting off and the gun's aim cleared.
    void EndFight();
    // The gun's aim cleared and the swing stopped.
    void StopLookAt();
    // Range, horizontal field of fire and line of sight; a target that is gone → false.
    bool CanFireAt(CSceneObject* target);
    // Sets activated_flag and switches the engine sound.
    void Activate(bool on);
    CSceneObject* GetFightTarget() const;

    // ---- the gun ----
    void UpdateFight(float now);
    void UpdateLookAt(int32_t gun, float now);
    // Three shots 0.1 s apart from now + 0.1, and the burst's sound.
    void FireBurst(float now);
    // One instant-hit bullet from the gun's muzzle (what the shot event does).
    void FireShot(int32_t gun);

    // ---- the fire commands: "BeginFire" (target name, optional approach time, default 2 s) and
    // "EndFire"; other names go to the flying helicopter ----
    // The command's id and wait flag (0) with the helicopter's fire-command handler (made on the
    // first lookup).
    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    // The parameter counts and kinds and the named object in the scene, each refusal reported
    // through the log object (the helicopter without one) → 1 when the command is valid.
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

    // Reflected and saved.
    t_heli_state_ctx m_state;

private:
    // Runs a fire command once, on its first step (later steps of the same command do nothing):
    // "BeginFire" fights the named object when the scene still holds it, else changes nothing;
    // "EndFire" ends the fight. Never waits.
    class CFireCmdExecutor : public ICmdExecutor {
    public:
        explicit CFireCmdExecutor(CCustomHelicopter* heli) : m_heli(heli) {}
        int Step(t_cmd_step& step) override;
        void SetWaitFlag(int32_t* wait) { m_wait = wait; }

    private:
        CCustomHelicopter* m_heli;
        int32_t* m_wait = nullptr;
    };

    // Receives the helicopter's shot events while the helicopter lives.
    class CHeliShotTarget : public CEventTarget {
    public:
        explicit CHeliShotTarget(CCustomHelicopter* heli) : m_heli(heli) {}
        int OnEvent(int32_t kind, void* payload, float event_time, float now) override;

    private:
        CCustomHelicopter* m_heli;
    };

    float GameTime();
    // The swing's aim point at the target's height, towards the helicopter: the remaining time × 50
    // units from the target, at most half the horizontal distance.
    void AimSwingPoint(int32_t gun, CSceneObject* target, float remaining);
    void TakeDamage(const CGameObjectEvent& event);

    CCustomObject m_part;
    CScriptGlobalVar m_globals[HG_COUNT];
    t_sfunc m_on_death_begin;
    CHeliShotTarget m_shot_target{this};
    std::unique_ptr<CFireCmdExecutor> m_fire_commands;
};
