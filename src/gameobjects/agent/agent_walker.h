// CAgentWalkerDummy: the walking, aiming layer between the base model and
// the agent. It runs one instance of the biped node "biped" of the graph
// "MOVEMENTEXT\biped_movement_ext_16.manim" on the model's sequencer, picks
// idle nodes from the idle table by weapon kind (the biped plays the idle
// instance), plays custom actions, keeps a look-at and an aim-at target with
// timed blends, and once per walker update writes the character's placement,
// movement, crouch, tilt, lean, aim points and weapon kind into the running
// biped's context (CMAnimBipedCtx). The agent attaches it at its OnCreate and
// detaches it at its OnDestroy; the character controllers of the scene
// animation drive it through MakeCharacterWalker (walker_character_link.cpp).
//
// Without a graph or a "biped" node the walker is inert: updates answer 0,
// biped setters do nothing and biped getters answer their defaults. Custom
// action records belong to the walker until ReleaseAction or Detach. Main
// thread only.
#pragma once

#include "anim/biped.h"
#include "cinematics/characters/aim_params.h"
#include "gameobjects/model/base_model.h"

#include <memory>
#include <vector>

class CAgentWalkerDummy : public CBaseModel {
public:
    static constexpr const char* kBipedGraph = "MOVEMENTEXT\\biped_movement_ext_16.manim";
    static constexpr float kUnset = -1e9f;
    // m_walker_flags: blends running.
    static constexpr uint32_t kLookBlend = 0x1, kAimBlend = 0x2, kCrouchBlend = 0x4;
    // m_aim_flags.
    static constexpr uint32_t kLookOn = 0x1, kAimOn = 0x2, kActionWaiting = 0x4;
    // The biped's flag-word bits the walker reads and writes.
    static constexpr uint32_t kBipedPlayer = 0x10, kBipedLeanA = 0x40, kBipedLeanB = 0x80, kBipedManoeuvre = 0x4;
    // The biped's action state while it runs none.
    static constexpr int32_t kNoAction = 16;

    // A custom action PlayActionSpec started: its graph, instance and weight.
    struct t_custom_action {
        CMetaAnimSequencer::t_loaded_manim* graph = nullptr;
        CMetaAnimSequencer::t_instance_handle instance = nullptr;
        float weight = 1.0f;
    };

    CAgentWalkerDummy(CGameBase* game, CSceneObject* scene_object);
    ~CAgentWalkerDummy() override;

    // Resets the aim record and the walker's values beside it to their initial state.
    void InitAimState();

    // ---- life ----
    // Loads the biped graph on the model's sequencer, starts "biped" (priority 100) and idle entry 0
    // → 1; 0 (inert) without the graph or its "biped" node, or without an animated model.
    int Attach();
    // Releases actions, idle and biped instance, and the graph.
    void Detach();
    // A new biped instance and idle entry 0 (nothing without the graph).
    void RestartBiped();
    int IsAttached() const { return m_biped_inst != nullptr; }

    // ---- idles and actions ----
    // Entry index of the idle table with the weight (-1 stops the idle); a node the graph lacks
    // leaves nothing running.
    void SelectIdle(int32_t index, float weight);
    // The action instance goes to the running biped at once, else at the next walker update.
    void SetActionInstance(CMetaAnimSequencer::t_instance_handle instance, float weight);
    // Stops the idle and makes the instance the biped's action.
    void ReplaceAction(CMetaAnimSequencer::t_instance_handle instance, float weight);
    // "\"graph\", \"node\", weight" (names shorter than 256 characters; a text that does not parse is
    // the biped graph's "idle_stand_1" at 0.5). An idle identifier as node selects that idle → null;
    // else the started action (the walker's until ReleaseAction), or null when nothing could start.
    t_custom_action* PlayActionSpec(const char* spec);
    void ReleaseAction(t_custom_action* action);
    // A change re-selects the running idle entry in the new column.
    void SetWeaponKind(int32_t kind);
    int32_t GetWeaponKind() const { return m_weapon_kind; }
    int32_t GetIdleIndex() const { return m_idle_index; }
    CMetaAnimSequencer::t_instance_handle GetIdleInstance() const { return m_idle_inst; }
    // The name of the node the idle instance plays, or null.
    const char* GetIdleNodeName() const;

    // ---- look-at and aim-at ----
    void SetLookAt(int enable, CSceneObject* object, const Vec3& point, float value, const Vec3& weights);
    void SetLookAtTarget(CSceneObject* object, const Vec3& point);
    void GetLookAt(int* enable, CSceneObject** object, Vec3* point, float* value, Vec3* weights);
    void BlendLookAt(int enable, CSceneObject* object, const Vec3& point, float time, const Vec3& weights);
    void SetAimAt(int enable, CSceneObject* object, const Vec3& point, float value);
    void SetAimAtTarget(CSceneObject* object, const Vec3& point);
    void GetAimAt(int* enable, CSceneObject** object, Vec3* point, float* value);
    // Aims at the point (in the object's frame) blending over the time; a target more than about 70
    // degrees off the forward axis takes at least acos(cosine) / pi seconds. Disabling clears the
    // enable bit only.
    void ChangeAimAt(int enable, CSceneObject* object, const Vec3* point, float time);
    // The look-at (slot 0) or aim (1) text into the walker's record and values → 1; 0 when it does
    // not parse (nothing changes).
    int ParseAimParams(int32_t slot, const char* text);
    const WalkerAimState& GetAimState() const { return m_aim; }
    float GetAimBlendEnd() const { return m_aim_blend[1]; }
    float GetAimBlendStart() const { return m_aim_blend[0]; }

    // ---- updates ----
    // Advances the animated object to the time, runs the walker update and builds the pose.
    void UpdateWalkerAt(float time);
    // Writes the walker's values into the running biped (M = tm, or the world matrix without) → 1;
    // 0 without a running biped.
    int UpdateWalker(float time, int flag, const Matrix44* tm);
    float GetWalkerTime() const { return m_walker_time; }

    // ---- walker members ----
    void SetCrouch(float crouch);
    float GetCrouch();
    void BlendCrouch(float to, float time);
    void SetGaitTarget(float value) { m_gait_target = value; }
    float GetGaitTarget() const { return m_gait_target; }
    void SetWalkerParamA(float value) { m_param_a = value; }
    float GetWalkerParamA() const { return m_param_a; }
    void SetMoveSpeed(float speed) { m_move_speed = speed; }
    void SetMoveVelocity(const Vec3& velocity) { m_move_vel = velocity; }
    void SetMoveVelocity2(const Vec3& velocity) { m_move_vel2 = velocity; }
    void SetTurnAngleOverride(float angle) { m_turn_angle_override = angle; }
    void SetWalkerParamB(float value) { m_param_b = value; }
    void SetWalkerParamC(float value) { m_param_c = value; }
    float GetWalkerParamC() const { return m_param_c; }
    void SetWalkerParamD(float value) { m_param_d = value; }
    void SetTurnError(float value) { m_param_e = value; }
    void SetWalkerParamG(float value) { m_param_g = value; }
    float GetLeanAngle() const { return m_lean_angle; }
    // The speed thresholds T0 < T1 < T2 < T3 the speed queries use (four floats, not owned; null:
    // none).
    void SetSpeedThresholds(const float* thresholds) { m_speed_thresholds = thresholds; }

    // ---- biped values (defaults without a running biped) ----
    // The running biped's context, or null.
    CMAnimBipedCtx* GetBipedCtx();
    void SetBipedClock(float time);
    void SetYawChangeSpeed(float speed);
    void SetTurnDelta(float delta);
    void SetTurnAmount(float amount);
    float GetMoveAngle();
    void SetLean(float lean);
    float GetLean();
    void SetActionDirAngle(float angle);
    float GetActionDirAngle();
    void SetActionDirSpeed(float speed);
    void SetActionFlag1(int value);
    int32_t GetBipedFlags();
    void SetBipedFlags(int32_t flags);
    // The nine floats of the target points → 1 when the first is set; 0 without a biped.
    int GetTargetPoints(float out[9]);
    void GetFootContacts(int32_t* left, int32_t* right);
    float GetPhaseValue();
    int IsBipedActionRunning();
    // Sets the requested action → 1; 0 while one is requested or the action state is not 16.
    int RequestBipedAction(int32_t id);
    // The biped's record of the action (1-4) for the current weapon style, or null.
    const CMAnimNodeBiped::t_dodge* GetBipedActionRecord(int32_t id);
    int IsAboveTopBand();
    int GetSpeedBand();
    float GetRunFraction();
    float GetSpeedBlendFactor();
    void SetRemainingDistance(float distance);
    int IsActionWindowClosed();
    // Opens [walker time, + the action's duration] unless a window is open → 1; 0 for an action
    // without duration or a window already open.
    int OpenActionWindow(int32_t action);
    // The action's angle and its hand position between standing (x 0) and crouched (x 1) → 1; 0
    // for an action without a grenade flag.
    int GetActionPose(int32_t action, float x, float out[4]);
    // Re-synchronises the animated object with the walker time when it lags by more than 0.1 s or
    // the biped asks for it → 1; 0 without a biped.
    int ResyncAnimObject();
    // The held weapon's support vector, kept by the biped for its owner.
    void SetSupportVector(const Vec3& vector);
    // The action phase := whole + fraction; the action timer's elapsed time and done flag cleared.
    void SetActionPhase(int32_t whole, float fraction);
    void SetActionElapsed(float elapsed);
    // The action timer's done flag; 1 without a biped.
    int IsActionDone();
    // A hit at the model-space point pushed along the direction with the impact row (0-3), offered
    // to the biped for the named bone, then for each parent in turn until the biped takes it (its
    // bone plays a role) → 1; 0 for an unknown bone, a row outside 0-3, before the biped's first
    // frame or without a biped.
    int ApplyToBoneChain(const char* bone, const Vec3& point, const Vec3& dir, int32_t row);
    // A shot's recoil: the biped's impact row (the shot pose, 0-3) for the part (0 the right-hand
    // weapon, 1 the left, other both); nothing for a row outside 0-3 or without a biped.
    void ForwardToBiped(int32_t row, int32_t part);

private:
    CMetaAnimSequencer* Sequencer() const;
    void ReleaseIdle();
    void StopInstance(CMetaAnimSequencer::t_instance_handle& instance);
    // The slot's target in world space (the object's frame applied to the stored point).
    Vec3 SlotTarget(int slot);
    // The slot's point for this update: the target, or the blend toward it at the walker time.
    Vec3 EvaluateSlot(int slot, const Vec3& root);
    float BlendFactor(uint32_t flag, float start, float end);
    bool IsActionWindowOpenAt(CMAnimBipedCtx& ctx, float time);
    void UpdateLean(CMAnimBipedCtx& ctx, const Matrix44& m);

    CSceneObject* m_walker_obj;
    CAnimObject* m_anim_obj = nullptr;
    CMetaAnimSequencer* m_biped_seq = nullptr;  // the sequencer the graph was loaded on
    CMetaAnimSequencer::t_loaded_manim* m_biped_graph = nullptr;
    CMAnimNodeBiped* m_biped_node = nullptr;
    CMetaAnimSequencer::t_instance_handle m_biped_inst = nullptr;
    float m_walker_time = 0.0f;
    uint32_t m_walker_flags = 0;
    float m_look_blend[2] = {0.0f, 0.0f};
    float m_aim_blend[2] = {0.0f, 0.0f};
    float m_crouch_blend[2] = {0.0f, 0.0f};
    Vec3 m_aim_points[2];   // blend start, current
    Vec3 m_look_points[2];  // blend start, current
    float m_prev_look_weights[3] = {0.33f, 0.33f, 0.33f};
    float m_crouch_from = 0.0f;
    float m_look_weight_blend = 1.0f;  // smoothstep of the look-at blend for this update

    // The record the aim texts parse into, and the walker's values beside it.
    WalkerAimState m_aim;
    float m_look_value = 0.5f;
    float m_aim_value = 0.5f;
    float m_crouch = 0.0f;
    float m_gait_target = 0.0f;
    float m_param_a = 0.0f;
    // The path-following agent's speed. The biped's walk cycle runs at its ground speed over the
    // cycle's length, at its own rate factor (1): a factor of this speed would square the speed,
    // and the player's cycle, which never gets one, would stand still.
    float m_move_speed = 0.0f;
    Vec3 m_move_vel;
    float m_turn_angle_override = kUnset;
    Vec3 m_move_vel2;
    float m_param_b = 0.0f, m_param_c = 0.0f, m_param_d = 0.0f, m_param_e = 0.0f;
    float m_param_g = 1.0f;
    uint32_t m_aim_flags = 0;
    float m_lean_angle = kUnset;
    CMetaAnimSequencer::t_instance_handle m_action_inst = nullptr;
    float m_action_weight = 1.0f;
    int32_t m_idle_index = -1;
    float m_idle_weight = 1.0f;
    CMetaAnimSequencer::t_instance_handle m_idle_inst = nullptr;
    CMAnimNode* m_idle_node = nullptr;
    int32_t m_weapon_kind = 0;
    const float* m_speed_thresholds = nullptr;
    std::vector<std::unique_ptr<t_custom_action>> m_actions;
};
