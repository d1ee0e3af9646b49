// CAgentControlled ("game_agent_ctrl"): the agent steered by input instead of
// AI, the body of the player. It owns a player mover of the scene's physics
// context (CPhysAgentPlayer, made at OnCreate, given back at OnDestroy), listens
// to the game's input (actions 11 / 12 and device events 13 arrive through
// OnEvent) and turns held keys into a movement command, which PhysicsUpdate
// turns every physics step into mover commands, jumps, falls, rolls and dives,
// idle requests and walker values (agent_controlled_move.cpp). Its 41 tunables
// are script globals of its own script. A scene without a physics context is
// not supported: OnCreate fails. Main thread only.
#pragma once

#include "gameobjects/agent/agent.h"

#include <array>

class CPhysAgentPlayer;

class CAgentControlled : public CAgent {
    CV_DECLARE_RTTI()

public:
    // Movement-command bits.
    static constexpr uint32_t kCmdForward = 0x1, kCmdBackward = 0x2, kCmdLeft = 0x4, kCmdRight = 0x8;
    static constexpr uint32_t kCmdDirections = 0xF, kCmdJump = 0x40, kCmdDive = 0x400;
    // Movement states.
    enum EMoveState : int32_t { kGround = 1, kRunningJump = 2, kFalling = 3, kStandingJump = 4, kRoll = 5, kDive = 6 };
    // Input actions of the default bindings.
    enum EAction : int32_t {
        kActForward = 191, kActBackward = 192, kActLeft = 193, kActRight = 194, kActJump = 197, kActDive = 200,
        kActCrouchHold = 2030, kActCrouchToggle = 2035
    };
    // Idle rows of the walker's idle table.
    enum EIdleRow : int32_t {
        kIdleJumpStand = 32, kIdleJumpLeft = 33, kIdleJumpRight = 34, kIdleStand = 45, kIdleShootStand = 46,
        kIdleCrouch = 47, kIdleShootCrouch = 48
    };
    // The tunables, in binding order (kTunables holds their names and defaults).
    enum ETunable : int32_t {
        kForcedVelocity, kJumpSpeed, kJumpHeight, kGravity, kBeginFallTimeout, kCDRadius, kCDHeight,
        kCDRadiusCrouched, kCDHeightCrouched, kCDRadiusCrouchedMove, kCDHeightCrouchedMove, kDbgOutput,
        kIdleVelocityThreshold, kAcceleration, kNoCmdAccelerationScale, kFullCmdAccelerationScale,
        kMinFootSndVelocity, kMaxFootSndVelocity, kMinFootSndVolume, kMaxFootSndVolume, kAIFootSndRadius,
        kCamLookatMaxYawPrediction, kCamLookatYawPredictSensitivity, kCamLookatYawPredictCdampTime,
        kCamLookatHeadWeight, kCamLookatSpineWeight, kIdleLookatStartTimeout, kIdleLookatSpineWeight, kDodgeDeccel,
        kJumpTakeOffMinDuration, kJumpTakeOffMaxDuration, kJumpLandDuration, kJumpWHeightDampSpeed,
        kJumpWHeightLerpSpeed, kJumpWUpDownDampSpeed, kJumpWUpDownLerpSpeed, kBreakingAnimVelocity,
        kStrafeVelocityScale, kBackwardVelocityScale, kVelocityScale, kDbgDisplayVelocity, kTunableCount
    };
    struct t_tunable {
        const char* name;
        float value;
        int is_int;
    };
    static const t_tunable kTunables[kTunableCount];
    // A row of the direction table: the command's low four bits, its heading and its unit
    // direction (x right, z forward) in the agent's frame.
    struct t_direction {
        uint32_t bits;
        float heading;
        float x, z;
    };
    static const t_direction kDirections[8];
    // A push record (filled by derived classes or the mover; read by PushTouchedObjects).
    struct t_push_record {
        Vec3 direction;
        float values[3];
        float speed;
    };
    // The camera as it was cached for this update.
    struct t_camera_cache {
        Vec3 right, up, forward, position;
        int32_t valid = 0;
        int32_t third_person = 0;
    };
    static constexpr float kFar = 1e9f;
    static constexpr float kMaxLean = 1.2566371f;
    static constexpr float kLandingBobTime = 0.3f;
    static constexpr float kLandingBobLimit = 20.0f;
    static constexpr int32_t kRecordVersion = 2;

    CAgentControlled(CGameBase* game, CSceneObject* scene_object);
    ~CAgentControlled() override;

    // ---- game object ----
    const char* GetClassId() const override { return "game_agent_ctrl"; }
    int RTTI() override { return 2; }
    // A scene object that is not static and is an animated model.
    int IsCompatible(CBaseObject* scene_object) override;
    // The base model's update, the mover's placement (unless in manoeuvre mode), the walker and
    // the feet.
    int OnUpdate(float time, float step) override;
    // CAgent's creation, then the mover (0 with an Error without a physics context), input
    // listening and the start idles → 1.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The movement update; → 1.
    int PhysicsUpdate(float time, float step) override;
    // The input handler; the game object's handling last (its result).
    int OnEvent(const CGameObjectEvent& event) override;
    bool WriteObject(COStream* stream, void* context) override;
    // Fails on a version of 0 or less or a value of the wrong kind; values read before stay applied.
    bool ReadObject(CIStream* stream, void* context) override;

    // ---- CGameAgentIface ----
    int IsControlled() override { return 1; }
    void UpdatePlacement(float time) override { AdvanceMover(time); }
    void SetAimPoint(const Vec3& point) override { SetAimAtTarget(nullptr, point); }
    void UpdateAim(float time) override { UpdateWalker(time, 0, nullptr); }

    // ---- the agent's operations over the mover ----
    CPhysAgentPlayer* GetPlayerMover() const { return m_mover; }
    // "forced_velocity" of 0 or more replaces the speed (km/h to units per second).
    void SetVelocity(float speed) override;
    void GetMoveVelocity(Vec3* out) override;
    float GetVelocity() override { return m_max_velocity; }
    void GetCollisionSize(float* height, float* radius) override;
    bool SetCollisionSize(float height, float radius) override;
    // The cached camera position while a third-person controller is current → 1; else 0.
    int GetAimReferencePoint(Vec3* out) override;
    int IsReadyForAction() override { return m_move_state == kRoll ? 0 : CAgent::IsReadyForAction(); }
    int CanTurnFreely() override { return m_move_state != kRoll; }
    int CanAim() override { return m_move_state == 0 || m_move_state == kGround; }
    int SetRotation(const Matrix44& rotation) override;
    int SetPhysTM(const Matrix44& tm) override;
    void GetTM(Matrix44* out) override;

    // ---- added operations ----
    virtual void SetControlsEnabled(int enabled);
    virtual int GetControlsEnabled() { return m_controls_enabled; }
    virtual void SetMovementEnabled(int enabled);
    virtual int GetMovementEnabled() { return m_movement_enabled; }
    // To the game's bullet time (IGameTimeScale); nothing when the game has none.
    virtual void SetBulletTimeScale(float scale);
    virtual int CanDive() { return 1; }
    virtual int CanJump() { return 1; }
    virtual int OnLanded(float /*impact_speed*/) { return 1; }

    // ---- movement helpers ----
    // The direction-table row of the command's low four bits → 1; 0 (outputs untouched) for none.
    static int DirectionFromCommand(uint32_t command, float* heading, float* x, float* z);
    // The speed factor of SelectGroundSpeed's step 3 for the state and command (k: the side factor).
    float SpeedFactor(int32_t state, uint32_t command, float k);
    // Falling detection, the target speed and the acceleration handed to the mover.
    void SelectGroundSpeed(float time);
    // The mover brought to the time: its transform becomes the scene object's when it moved.
    void AdvanceMover(float time);
    void StartLandingBob(float speed);
    float LandingBobOffset();
    // Caches the client game's camera once per update → 1 with what the outputs ask; 0 without one.
    int CacheCameraFrame(Vec3* right, Vec3* up, Vec3* forward, Vec3* position);
    void PushTouchedObjects();
    void SetStandIdle(int32_t row, float blend);
    void SetShootStance(int on, float blend);
    // Requests the idle row unless it is the current one.
    void RequestIdle(int32_t row, float blend);

    // ---- state for the game-play layer and tests ----
    CScriptGlobalVar& Tunable(ETunable which) { return m_tunables[size_t(which)]; }
    int32_t GetMoveState() const { return m_move_state; }
    uint32_t GetMoveCmd() const { return m_move_cmd; }
    uint32_t GetHeldDirs() const { return m_held_dirs; }
    float GetTargetSpeed() const { return m_target_speed; }
    float GetPendingYaw() const { return m_pending_yaw; }
    int GetFalling() const { return m_falling; }
    int GetCrouched() const { return m_crouched; }
    // The crouched flag as the game-play layer restores it (a change marks the stance changed).
    void SetCrouched(int on)
    {
        m_stance_dirty |= (m_crouched != 0) != (on != 0);
        m_crouched = on ? 1 : 0;
    }
    int32_t GetIdleId() const { return m_idle_id; }
    float GetJumpSpeed() const { return m_jump_speed; }
    float GetTakeoffTime() const { return m_takeoff_time; }
    float GetTurnLean() const { return m_lean; }
    void SetTurnMode(int mode, float fixed_yaw)
    {
        m_turn_mode = mode;
        m_fixed_yaw = fixed_yaw;
    }
    t_push_record& PushRecord(int i) { return m_push_records[i & 1]; }

protected:
    // The player mover of the context (a test's agent stands in for it) and its release.
    virtual CPhysAgentPlayer* MakeMover(CPhysSimCtx* context);
    virtual void ReleaseMover(CPhysSimCtx* context, CPhysAgentPlayer* mover);

private:
    void ResetPushRecords();
    void ReleaseOwnMover();
    void StopListening();
    // The steps of the movement update (agent_controlled_move.cpp).
    uint32_t StepState(float time, float step, uint32_t command, float yaw);
    void StepTurning(uint32_t command, float yaw);
    void StepLocomotion(uint32_t command);
    void StepLean(float time, uint32_t command, float yaw);
    void EnterFall(float time, int with_row);
    void LandingStep();
    void DiveDirectionStep(uint32_t command);
    void StartJump(float time, uint32_t command);
    // SetLean toward the jump's lean from the vertical speed.
    void ApproachJumpLean(float vy, float step);
    void OnActionPress(int32_t action);
    void OnActionRelease(int32_t action);
    void OnMouseTurn(const CGameObjectEvent& event);
    void EnterCrouch();
    // The mover's walking velocity / velocity (zero without a mover).
    Vec3 WalkVelocity() const;
    Vec3 MoverVelocity() const;
    // The command's direction turned into the world by the mover's transform.
    Vec3 WorldDirection(float x, float z) const;
    static float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

    CPhysAgentPlayer* m_mover = nullptr;
    CPhysSimCtx* m_mover_ctx = nullptr;  // the context that made m_mover
    int32_t m_listening = 0;              // added to the game's input listeners
    uint32_t m_move_cmd = 0;
    uint32_t m_prev_move_cmd = 0;
    uint32_t m_held_dirs = 0;
    uint32_t m_saved_move_cmd = 0;
    float m_last_mover_time = -1e9f;
    int32_t m_controls_enabled = 1;
    int32_t m_movement_enabled = 1;
    float m_pending_yaw = 0.0f;
    float m_yaw_rate = 0.0f;
    float m_lean_from = -1e9f, m_lean_to = -1e9f;
    float m_lean = 0.0f;
    float m_max_velocity = 0.0f;
    float m_target_speed = 0.0f;
    int32_t m_speed_reached = 0;
    int32_t m_move_state = kGround;
    int32_t m_turn_mode = 0;
    float m_fixed_yaw = kFar;
    t_camera_cache m_camera_cache;
    int32_t m_crouched = 0;
    int32_t m_stance_dirty = 0;
    int32_t m_falling = 0;
    int32_t m_shoot_stance = 0;
    float m_dive_dir[2] = {0.0f, 0.0f};
    float m_air_since = -1.0f;
    int32_t m_idle_id = -1;
    float m_state_time = 0.0f;
    float m_takeoff_time = kFar;
    float m_jump_speed = 0.0f;
    float m_land_speed = 0.0f;
    float m_land_bob_start = -1e9f, m_land_bob_end = -1e9f, m_land_bob_speed = 0.0f;
    t_push_record m_push_records[2];
    std::array<CScriptGlobalVar, kTunableCount> m_tunables;
};
