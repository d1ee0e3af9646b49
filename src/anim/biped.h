// CMAnimNodeBiped ("manim_biped"): the procedural character node of the
// meta-animation graph. One node drives a whole two-legged character: it
// walks and idles by blending directional walk cycles, turns in place, plays
// dodges, upper-body actions and deaths, and corrects the blended pose. The
// owner of the animated object steers it through the per-instance record
// CMAnimBipedCtx, which it finds with CMetaAnimSequencer::FindRuntimeContext
// by the node's m_index, writes every frame (speed, direction, requests) and
// reads results from.
//
// The node addresses the skeleton through 25 fixed bone roles; every context
// maps them to its skeleton's bone indices by name on its first evaluated
// frame (BuildRoleMap). A skeleton that lacks a role bone is refused there,
// with one logged error per context.
//
// Read (the blender's block reader, then the biped's own fields) → Link once
// (every source; the largest channel count) → BuildBoneMapping per sequencer
// (the union of the sources' channel names) → per-frame work through the
// runtime context: Main (the instance's context, SetCurrent with the role
// map, the walk sets and actions measured on the node's first frame, the
// clock and continuity, then a death or the dodge state machine over the
// locomotion pose, the aim state machine with PostProcess — smoothing,
// bending, the weapon aim and look-at, hits, the arms and the leg solve — and
// the upper-body action). Hits and recoil are effect entries the owner posts on the
// context (AddImpact, AddRecoil); every context's entries live in one
// process-wide pool, used on the main thread only like the pose buffer.
#pragma once

#include "anim/manim_blender.h"
#include "foundation/math/matrix44.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <functional>
#include <vector>

class CMAnimBipedCtx;

// The fixed bone roles of a biped skeleton.
enum EBipedRole : int32_t {
    BIPED_ROOT = 0,
    BIPED_PELVIS = 1,
    BIPED_SPINE = 2,
    BIPED_SPINE1 = 3,
    BIPED_SPINE2 = 4,
    BIPED_SPINE3 = 5,
    BIPED_NECK = 6,
    BIPED_NECK1 = 7,
    BIPED_HEAD = 8,
    BIPED_L_THIGH = 9,
    BIPED_L_CALF = 10,
    BIPED_L_FOOT = 11,
    BIPED_L_TOE = 12,
    BIPED_R_THIGH = 13,
    BIPED_R_CALF = 14,
    BIPED_R_FOOT = 15,
    BIPED_R_TOE = 16,
    BIPED_L_CLAVICLE = 17,
    BIPED_L_UPPERARM = 18,
    BIPED_L_FOREARM = 19,
    BIPED_L_HAND = 20,
    BIPED_R_CLAVICLE = 21,
    BIPED_R_UPPERARM = 22,
    BIPED_R_FOREARM = 23,
    BIPED_R_HAND = 24,
    BIPED_ROLE_COUNT = 25,
};

// The script part carries no functions; the factory hands the node out through its node part, and
// the node's own messages go through that part's Error and Log.
class CMAnimNodeBiped : public CMAnimNodeBlender, public CScriptObject {
    CV_DECLARE_RTTI()

public:
    // Dodge manoeuvre variants: the base kind 1-4 plus one of these.
    static constexpr int32_t kDodgeAK47 = 0x8000;
    static constexpr int32_t kDodgeDrev = 0x10000;
    // Action flags.
    static constexpr uint32_t kGrenadeLeft = 0x1;
    static constexpr uint32_t kGrenadeRight = 0x2;
    static constexpr uint32_t kNoFeet = 0x4;
    static constexpr int32_t kMaxCrouchRows = 10;
    static constexpr int32_t kUsedCrouchRows = 9;

    // One foot's window as normalised clip times: plant, lift, release (lift > plant, release > lift
    // after reading).
    struct t_foot_window {
        float plant = 0.0f;
        float lift = 0.0f;
        float release = 0.0f;
    };
    // One directional walk cycle of a walk set.
    struct t_walk_source {
        CMAnimNode* source = nullptr;
        float cycle_dist = 0.0f;  // replaced by the measured distance when that exceeds 0.1
        float phase_q3 = 0.0f;    // clip times of walk phases 0.75 and 0.25
        float phase_q1 = 0.0f;
        t_foot_window left_foot;
        t_foot_window right_foot;
        float start_offset = -1e9f;  // clip travel at time 0; -1e9 unset
        // Measured by PrepareWalkSets: the windows of the mirrored timing, the toes' positions along
        // the ground direction at their plants (left, left mirrored, right, right mirrored), and the
        // rotations of roles 3-6 and 17-24 at walk phase 0.25.
        t_foot_window left_mirror;
        t_foot_window right_mirror;
        float toe_sample[4] = {};
        Quat upper_rot[12];
    };
    // A walk set: forward, backward, sideways towards +x, sideways towards -x.
    struct t_walk {
        t_walk_source src[4];
    };
    // A dodge manoeuvre: five directional clips (0, 1, 3 and 4 are played; 2 is linked and mapped only).
    struct t_dodge {
        int32_t kind = 0;  // base kind 1-4 plus kDodgeAK47 or kDodgeDrev
        CMAnimNode* source[5] = {};
        float dist[5] = {};
        float duration[5] = {};  // each source's GetDuration when the record was read
        float phase[4] = {};
    };
    // An upper-body action; the second stream is the variant for weapon styles 1, 2 and 6.
    struct t_action {
        CMAnimNode* stream[2] = {};
        float angle = 0.0f;  // kept, not used by the node
        float t_in = 0.1f;
        float t_out = 0.9f;
        uint32_t flags = 0;  // kGrenadeLeft, kGrenadeRight, kNoFeet
        float throw_time = 0.7f;
        Vec3 hand_pos_stand;
        Vec3 hand_pos_crouch;
        CMAnimBonePose root_key[2];  // each stream's root role key at time 0, stored on the first frame
    };
    // A death animation: kind 1 "grenade", 2 "anim".
    struct t_death {
        CMAnimNode* stream = nullptr;
        int32_t kind = 0;
        float pass_time = 0.0f;  // the file's number, or the stream's duration when that is negative
    };

    // A leg (or arm) target in model space: the foot's matrix, the direction the knee points and
    // the toe position.
    struct t_leg {
        Matrix44 foot_tm;
        Vec3 knee_dir;
        Vec3 toe_pos;
        float spare[3] = {};
    };
    // The biped pose record passed down the frame: the output frame, the root's translation added
    // after the solve, its angles (a twist about the vertical, a forward bend, an unused third) and
    // the two leg targets, left then right.
    struct t_pose {
        CManimBuffer::t_frame* frame = nullptr;
        float root_offset[3] = {};
        float root_rot[3] = {};
        t_leg legs[2];
    };
    // What one walking frame measures besides the pose: the cycle distance, the feet's windows
    // (left, right) and the toes' positions along the walking direction at their plants.
    struct t_walk_out {
        float cycle_dist = 0.0f;
        t_foot_window windows[2];
        float toe[2] = {};
    };
    // One foot's stop step: walk phases from now of its final plant, its last leave and the other
    // foot's leave after it, and how far the final plant falls short of the stance.
    struct t_stop_step {
        float final_plant = 0.0f;
        float last_leave = 0.0f;
        float other_leave = 0.0f;
        float remainder = 0.0f;
    };
    // One entry of a root-first bone path: the bone and its model matrix.
    struct t_path_entry {
        int32_t bone = -1;
        Matrix44 tm;
    };
    static constexpr int32_t kPathCapacity = 32;
    // A hit or recoil effect posted on a context.
    struct t_effect {
        static constexpr int32_t kRecoil = 1;
        static constexpr int32_t kHit = 2;
        static constexpr int32_t kFollowUp = 3;
        float start = 0.0f;    // the context time when posted
        float end = -1e9f;     // -1e9 until first processed
        int32_t kind = 0;
        int32_t role = -1;     // hit and follow-up: the role hit
        float strength = 0.0f; // recoil: set on first processing
        int32_t part = 0;      // recoil: 0 right weapon, 1 left, other both
        Vec3 point;            // hit and follow-up: the model-space hit point
        Vec3 dir;              // hit and follow-up: the push direction
        float amp = 0.0f;      // hit: set on first processing; follow-up: when made
        int32_t row = 0;       // the m_impact row, 0-3
    };

    // The bone names of the roles, and each role's parent role (-1 for the root).
    static const char* const g_role_names[BIPED_ROLE_COUNT];
    static const int8_t g_role_parents[BIPED_ROLE_COUNT];

    CMAnimNodeBiped();
    ~CMAnimNodeBiped() override = default;

    int GetType() const override { return MANIM_NODE_BIPED; }
    // The blender's block with the biped's fields → 1; 0 at the first error (the fields read so far
    // stay).
    int Init(CIStream* stream) override;
    // Once: the blender, then every source (0 at the first failure); the largest channel count.
    int Link(CMAnimLinkTarget* target) override;
    int GetSourceCount() const override { return m_walk_src ? 1 : 0; }
    CMAnimNode* GetSource(int index) const override { return index == 0 ? m_walk_src : nullptr; }
    int GetChannelCount() const override { return m_channel_count < 0 ? 0 : m_channel_count; }
    // The union of every source's channel names, in byte order, each mapped by name → 1.
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    // A new CMAnimBipedCtx.
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return 1; }
    // One frame of the instance: its context, the clock, continuity after a gap, then the death or
    // the dodge and locomotion chain → 1 (also for a disabled instance, whose frame is untouched);
    // 0 without a context, role map or idle instance, or when a step failed.
    int Main(CMAnimEvalCtx* eval, CManimBuffer::t_frame* out) override;

    // ---- frame evaluation, dodges and deaths ----
    // How a dodge at normalised time t mixes with the locomotion: DODGE_LOCOMOTION once it has ended
    // (or before it starts), DODGE_BLEND with the dodge's *weight inside the blend-in and blend-out
    // windows (the first phase long), else DODGE_ONLY.
    enum : int32_t { DODGE_LOCOMOTION = 0, DODGE_BLEND = 1, DODGE_ONLY = 2 };
    static int DodgeMix(const t_dodge& dodge, float t, float* weight);
    // The dodge state machine over the locomotion chain → 0 when a step failed.
    int Evaluate(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose);
    // The current dodge into the frame when its kind is 1-4 → PlayDodge's answer (1 otherwise).
    int EvalDodge(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame);
    // The dodge clock advanced, the axis chosen, the two sources of the direction blended, the
    // root moved and turned, the next frame's rate → 0 when a source fails.
    int PlayDodge(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_dodge& dodge, CManimBuffer::t_frame& frame);
    // Death n at the fraction into the frame (the record cached on the context) → 0 when there is
    // no such death, it has no stream, its kind is unknown or the stream fails.
    int PlayDeath(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, int n, float fraction, CManimBuffer::t_frame& frame);
    // Unless idle turning is off: the idle turn in progress ended, the reference heading forgotten.
    static void ResetContinuity(CMAnimBipedCtx& ctx);
    // m_sample_points by the m_flags mode.
    void UpdateSamplePoints(CMAnimBipedCtx& ctx, const CManimBuffer::t_frame& frame);
    // The locomotion chain: walk or idle, the aim state machine with its post-processing, m_head_pos,
    // the upper-body action → 0 when the walk or idle fails.
    int UpdateAim(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose);

    // The first dodge of the kind in the weapon style's variant (+0x8000 for styles 1, 2 and 6,
    // +0x10000 for style 4), or null.
    const t_dodge* FindActionByFlags(const CMAnimBipedCtx& ctx, int32_t kind) const;
    // The n-th action, or null (also before the first frame has prepared the node).
    const t_action* GetAction(int n) const;
    // The duration of action n's stream (its variant for weapon styles 1, 2 and 6), or -1.
    float GetActionDuration(int n, const CMAnimBipedCtx& ctx) const;
    // Maps the 25 roles to the target's bones by name into the context once → 1; 0 (one logged
    // error per context, naming the first missing bone) when a role bone is missing.
    int BuildRoleMap(CMAnimLinkTarget* target, CMAnimBipedCtx& ctx);
    // The sequencer and context of this evaluation (the node is shared by every object that runs
    // the graph), then the role map → BuildRoleMap's answer.
    int SetCurrent(CMAnimLinkTarget* target, CMAnimBipedCtx* ctx);

    // ---- model-space matrices of the current context's roles (the skeleton's own parents) ----
    // The role bone's model matrix from the frame's keys (scale ignored; a bone without a valid
    // key stands in its bind pose) and, when asked, its parent's → 1; 0 (identities) without a
    // current role map or for a bone outside the frame.
    int GetAccumulatedNode(int role, const CManimBuffer::t_frame& frame, Matrix44* out,
                           Matrix44* parent_out = nullptr) const;
    // The root-first path from the skeleton root to the role's bone → its length; 0 when there is
    // none, -1 when it is longer than the capacity (nothing read beyond it).
    int AccumulatePath(int role, const CManimBuffer::t_frame& frame, t_path_entry* out, int capacity) const;

    // ---- post-processing ----
    // The leg of the thigh role (9 left, 13 right) as it is posed → 1; 0 without a path.
    int ExtractLeg(int thigh_role, const CManimBuffer::t_frame& frame, t_leg* out) const;
    // The direction a leg's knee points from model-space positions and the calf's matrix: the knee's
    // offset from the hip-to-foot line folded onto the side the foot points to, leaning that way by
    // kKneeLean of the leg's length, as a unit vector. Continuous while the leg straightens and bends
    // again. A leg of no length, or whose foot and calf give no way across it, gets what is left
    // (possibly zero, which the leg solve treats as no direction).
    static Vec3 KneeDirection(const Vec3& hip, const Matrix44& calf, const Vec3& foot, const Vec3& toe);
    static constexpr float kKneeLean = 0.05f;
    // The leg carried by m (the foot's matrix whole, the knee direction and toe rotated only).
    static void TransformLeg(t_leg& leg, const Matrix44& m);
    // The finishing chain of one pose record: root smoothing, aiming and look-at angles, the
    // weight, spine bending and twist, the root shift, the head, hits, the arms and the feet.
    void PostProcess(float speed, CMAnimBipedCtx& ctx, t_pose& pose, int standing, int skip_arms, float walk_weight);
    // The forward bend spread over the spine and the arms.
    void BendSpine(CMAnimBipedCtx& ctx, t_pose& pose, float walk_weight, float weight);
    // The twist spread over the root and the spine, the head's counter-turn and the feet's share.
    void TwistSpine(CMAnimBipedCtx& ctx, t_pose& pose, float walk_weight, float weight);
    // TwistSpine's body and legs for a turned walk: the angle alone, full weight, no head.
    void TwistForTurn(float angle, t_pose& pose);
    // The root moved by the pose's root offset and m_forward_offset; m_facing measured.
    void AlignRoot(CMAnimBipedCtx& ctx, t_pose& pose);
    // Crouch and tilt on the leg targets and the root, then both legs solved.
    void PlaceFeet(CMAnimBipedCtx& ctx, t_pose& pose);
    // Two-bone solve of foot (or hand), calf and thigh onto the target with the knee direction;
    // with a toe role the foot turns about the toe below the limit (degrees) → 1. Skipped (0,
    // nothing written) when the three bones are not one chain on the path to the end bone or the
    // path is longer than kPathCapacity.
    int SolveLeg(CManimBuffer::t_frame& frame, int foot, int calf, int thigh, Matrix44 target, const Vec3& knee_dir,
                 int orient_foot, int toe_role, float toe_limit_degrees);

    // ---- walking, idling and stopping ----
    // The walk/idle state machine of one frame into the pose record and *walk_weight (smoothed)
    // → 1; 0 when the walk or the idle pose fails (no walk set, no idle instance).
    int UpdateWalkIdle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float* walk_weight);
    // One walking frame: the cycle, legs, crouch, stop-factor scaling, foot locks, the stop plan.
    int EvalWalk(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, int plan_stop);
    // One idle frame: the idle instance, its restart cross-fade from the snapshot, turns on the spot.
    int EvalIdle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, const t_pose& snapshot, int valid);
    // The cycle advanced by the distance rate, the walk direction turned, the sides blended.
    int EvalWalkCycle(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float rate);
    // The gait's walk sets for the side (0 turned forward clip, 1 directional blend) → 1; 0 without
    // a current set.
    int EvalWalkGait(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, int side, t_walk_out* out);
    int EvalWalkTurned(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_walk& set, float dir, int side, t_pose& pose,
                       t_walk_out* out);
    // The set's two directional sources around the direction, blended into the frame → 1; 0 when a
    // frame does not fit.
    int EvalWalkDirection(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, const t_walk& set, float dir, int side,
                          CManimBuffer::t_frame& frame, t_walk_out* out);
    // The walk set of the weapon style and gait (null past the list) and the next gait's (or null).
    const t_walk* SelectWalkSet(const CMAnimBipedCtx& ctx, const t_walk** next) const;
    // Measures every walk set once, in a frame pushed like the given one (mirrored windows, travel,
    // toe samples, upper-body rotations); the record's time fields are kept.
    void PrepareWalkSets(CMAnimEvalCtx* eval, const CManimBuffer::t_frame& like);
    // Keeps the foot's toe on its world point between plant and lift, fading out to the release.
    void LockFoot(CMAnimBipedCtx& ctx, t_leg& leg, int foot, float phase, const t_foot_window& window);
    // One step of a turn on the spot at progress t: the feet from the start legs to the targets.
    void BlendTurnStep(CMAnimBipedCtx& ctx, const t_leg* start, t_leg* legs, float t);
    // The idle stance the stop planner aims at (the context's own frame) → 1; 0 without an idle.
    int EvalIdleTarget(CMAnimBipedCtx& ctx, t_pose* target);
    // Cycles left to the stopping point, or 1e9.
    static float GetStepsToStop(const CMAnimBipedCtx& ctx);
    // A walk cycle started at the move direction (phase 0 or 0.5), the locks released.
    static void StartWalkCycle(CMAnimBipedCtx& ctx);
    // The idle's crouch offsets from the settings (high x, y, z, bend, low x, y, z, bend).
    void GetCrouchOffset(const CMAnimBipedCtx& ctx, const float* settings, t_pose& pose) const;
    // The crouched-walk offsets of the amount at the speed, added to the pose.
    void GetWalkCrouchOffset(float amount, float speed, t_pose& pose) const;
    // The crouch settings from the instance's root annotations, defaults where absent.
    void ReadCrouchSettings(void* instance, float* out) const;

    // ---- upper-body actions ----
    // The running action laid over the output (a new request is taken only when none runs) → 1
    // when an action was applied; outside its window the action ends.
    int EvalAction(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose);
    // The action's stream at the action time laid over the pose by the weight: the root kept
    // upright and on the locomotion's placement plus the action's own root motion, the body
    // twisted back to the locomotion heading, the feet re-planted (or the action's legs with
    // "nofeet") → 0 when the frame does not fit or the stream fails.
    int ApplyActionPose(CMAnimEvalCtx* eval, CMAnimBipedCtx& ctx, t_pose& pose, float weight, float time,
                        const t_action& action, int stream);
    // Each action stream's root key at time 0, and the grenade actions' hand positions at their
    // throw time over the idle standing and crouched, in frames pushed like the given one; the
    // record's time fields and m_crouch are kept.
    void PrepareActions(CMAnimEvalCtx* eval, const CManimBuffer::t_frame& like);
    // The action's weight at progress d of its window: rising to t_in, falling after t_out.
    static float ActionWeight(const t_action& action, float d);
    // Where a grenade action releases its projectile at the crouch amount.
    static Vec3 GetReleasePoint(const t_action& action, float crouch);

    // ---- aiming, look-at and arms ----
    // The weapon aim's spine angles, look vector and head share (the aim yaw turned at most 9.42
    // rad/s and held in the style's limits, the aim target turned back by the overshoot for other
    // characters) → 1 when a weapon style 1-6 is set.
    int UpdateWeaponAim(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float* angles, Vec3* look, float* head_share);
    // The look-at state machine, its spine angles, look vector, head share and weight → 0 while not
    // looking.
    int UpdateLookAt(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float* angles, Vec3* look, float* head_share,
                     float* weight);
    // Turns the head towards the look vector (model space) by the share.
    void TurnHead(CMAnimBipedCtx& ctx, t_pose& pose, const Vec3& look, float share);
    // Both arms onto the weapon of the style, aimed or carried, with the recoil.
    void SolveArms(int aiming, CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, float walk_weight);

    // ---- hits and recoil ----
    // Pass 1 the follow-up pushes, pass 0 the hits of the context, each bending the chain above the
    // role hit; expired entries leave the list.
    void ApplyImpacts(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, int pass);
    // The recoil entries of the context: first processing (strength, end, the follow-up push after
    // rows 0 and 1), expiry, and each entry's envelope times strength added to sums[0] (right
    // weapon), sums[1] (left) or to all three (both).
    void CollectRecoil(CMAnimBipedCtx& ctx, const CManimBuffer::t_frame& frame, float sums[3]);

    CMAnimNode* m_walk_src = nullptr;                      // "walksrc"
    std::vector<t_dodge> m_dodges;                         // "dodge", file order
    std::vector<t_walk> m_walks;                           // "walk", file order
    std::vector<t_action> m_actions;                       // "action", file order
    std::vector<t_death> m_deaths;                         // "deaths", file order
    float m_bend_xz[9] = {};                               // roles 0-8; zero when not given
    float m_bend_y[7] = {};                                // roles 2-8, other characters
    float m_bend_y_player[7] = {};                         // roles 2-8, the player
    float m_walk_crouch[kMaxCrouchRows][4] = {};           // speed, height, forward, bend (degrees)
    int32_t m_walk_crouch_rows = 0;                        // at most kUsedCrouchRows
    float m_impact[4][6] = {};                             // zero when not given
    int32_t m_biped_linked = 0;
    int32_t m_prepared = 0;  // set by the first evaluated frame
    CMAnimLinkTarget* m_cur_seq = nullptr;  // of the evaluation running now
    CMAnimBipedCtx* m_cur_ctx = nullptr;

private:
    // The bone of the role in the current context, or -1.
    int RoleBone(int role) const;
    // Bone indices from the bone up to the skeleton root (at most capacity) → the count; -1 when
    // the chain is longer or a bone lies outside the frame.
    int ChainToRoot(int bone, int frame_count, int* out, int capacity) const;
    // The role bone's key when it holds a value, or null.
    CMAnimBonePose* KeyOf(CManimBuffer::t_frame& frame, int role) const;
    // The bone's local matrix from its key; the bind pose (the identity without one) for a key that
    // holds no value.
    Matrix44 LocalOf(int bone, const CMAnimBonePose& pose) const;
    // The spine twist: root and roles 1 to last_role, the head's counter-turn when asked, the legs.
    void Twist(t_pose& pose, float x, float spine_yaw, float weight, int last_role, float head_turn);
    // The pose of the role bone when it holds a valid key, or null (reported once per context).
    CMAnimBonePose* PoseOf(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, int role);
    // One hit or follow-up entry at its envelope value.
    void ApplyHit(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, const t_effect& effect, float envelope);
    // First processing and expiry of the entry → its envelope, or -1 when it left the list (*next
    // is the entry after it either way).
    float StepEffect(CMAnimBipedCtx& ctx, int32_t index, int32_t* next);
    // The second walk evaluated into a pushed frame and blended into the pose, its legs, root
    // offsets and walk measures by w → 0 when the frame does not fit or the second walk fails.
    int BlendSecondWalk(CMAnimEvalCtx* eval, t_pose& pose, t_walk_out* out, float w,
                        const std::function<int(t_pose&, t_walk_out*)>& second_walk);
    // The root key turned about the vertical axis by the angle (the keys' sense), its position too.
    void TurnRoot(CManimBuffer::t_frame& frame, float angle) const;
    // Both legs as posed (left, right).
    void ExtractLegs(const CManimBuffer::t_frame& frame, t_leg* legs) const;
    // The source evaluated at the clip time with no time step → Main's answer.
    int EvalSourceAt(CMAnimEvalCtx* eval, CMAnimNode* source, float time, CManimBuffer::t_frame& frame);
    // Blends b into a (the output) by x over the node's bones.
    void BlendFrames(CMAnimEvalCtx* eval, CManimBuffer::t_frame& out, const CManimBuffer::t_frame& b, float x) const;
    // The idle instance's pose at the idle time copied into the frame → 1; 0 without one.
    int EvalIdleInstance(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame);
    // The stop planner of a walking frame.
    void PlanStop(CMAnimBipedCtx& ctx, t_pose& pose);
    // The stop plan drawn as crosses.
    void DrawStopPlan(const CMAnimBipedCtx& ctx, const t_pose& target);
    // One biped field: 1 read, 0 failed, -1 not a biped field.
    int ReadBipedField(const char* name, CIStream* stream);
    int ReadWalk(CIStream* stream);
    int ReadDodge(CIStream* stream);
    int ReadAction(CIStream* stream);
    int ReadDeaths(CIStream* stream);
    // The named node of the graph, or null.
    CMAnimNode* FindSource(const std::string& name) const;
    // Every source the node links and maps, walk source first.
    std::vector<CMAnimNode*> GatherSources() const;
};

// The biped's per-instance record: the owner writes its inputs and reads its outputs directly; the
// node keeps its state here. The constructor runs Reset.
class CMAnimBipedCtx : public CMAnimRuntimeContext {
public:
    // m_flags bits.
    static constexpr uint32_t kNoFootLock = 0x1;
    static constexpr uint32_t kSamplePointsA = 0x2;
    static constexpr uint32_t kSamplePointsB = 0x4;
    static constexpr uint32_t kStopMode = 0x8;
    static constexpr uint32_t kPlayer = 0x10;
    static constexpr uint32_t kDrawSteps = 0x20;
    static constexpr uint32_t kWeightFalls = 0x40;
    static constexpr uint32_t kAimRightHand = 0x80;
    static constexpr uint32_t kDebug = 0x8000;

    explicit CMAnimBipedCtx(CEngineCore* core) : CMAnimRuntimeContext(core) { Reset(); }
    // Gives the context's effect entries back to the pool.
    ~CMAnimBipedCtx() override;
    CMAnimBipedCtx(const CMAnimBipedCtx&) = delete;
    CMAnimBipedCtx& operator=(const CMAnimBipedCtx&) = delete;

    void SetEnabled(int on) { m_enabled = on; }
    // The target and blend time are written only when on.
    void SetAim(int on, const Vec3& target, float blend_time);
    // Every field to its default; the role table unbuilt, the effect entries given back.
    void Reset();
    // The stop planner back to no plan (factor -1, smoothing 1, no progress, no leading foot).
    void ResetStopPlan();

    // A recoil entry of the m_impact row (0-3) for the part (0 right weapon, 1 left, other both),
    // starting now → its pool index; -1 for a row outside 0-3.
    int32_t AddRecoil(int32_t row, int32_t part);
    // A hit on the role whose bone is the skeleton bone, at the model-space point, pushed along the
    // direction, with the m_impact row → 1; 0 when no role has that bone (or the role map is not
    // built) or the row is outside 0-3.
    int AddImpact(int32_t bone, const Vec3& point, const Vec3& dir, int32_t row);

    // The context's effect list, in order (pool indices; -1 past the end).
    int32_t FirstEffect() const { return m_effect_head; }
    int32_t NextEffect(int32_t index) const;
    int32_t GetEffectCount() const { return m_effect_count; }
    CMAnimNodeBiped::t_effect& Effect(int32_t index);
    // Appends the entry at the tail, or inserts it right after the entry at (its list) → its index.
    int32_t AppendEffect(const CMAnimNodeBiped::t_effect& effect);
    int32_t InsertEffectAfter(int32_t at, const CMAnimNodeBiped::t_effect& effect);
    // Takes the entry out of the list and gives it back to the pool → the entry that followed it.
    int32_t RemoveEffect(int32_t index);

    // ---- clock and placement ----
    float m_time;
    float m_time_in;  // -1e9: the evaluation time is used
    float m_dt;
    int64_t m_frame_no;  // widened so that it compares with the 32-bit unsigned frame counter
    Matrix44 m_world_tm;
    Matrix44 m_prev_world_tm;  // m[0] -1e9: none
    Matrix44 m_owner_tm;       // kept for the owner
    int32_t m_enabled;
    uint32_t m_flags;

    // ---- locomotion inputs ----
    float m_move_dir;
    float m_max_turn_rate;
    float m_speed;
    float m_stop_dist;  // -1e9: none
    float m_speed_scale;
    float m_gait;    // 0..2
    float m_crouch;  // 0 standing .. 1 crouched
    float m_body_twist;
    float m_pose_yaw;
    float m_turn_angle;
    float m_turn_time;
    void* m_idle_instance;  // the idle's graph instance handle, or null
    float m_idle_time;      // negative: the idle clock runs
    uint32_t m_idle_flags;  // bit 0 restart, bit 1 no idle turning
    float m_spine_yaw;
    float m_forward_offset;
    float m_tilt;

    // ---- upper body inputs ----
    int32_t m_weapon_style;  // 0-6
    int32_t m_aim_on;
    Vec3 m_aim_target;
    float m_aim_blend;
    int32_t m_look_on;
    float m_look_blend;
    Vec3 m_look_target;
    float m_look_weights[3];
    Vec3 m_aim_offset;
    float m_blend_time;
    float m_weight;

    // ---- requests ----
    int32_t m_dodge_request;  // 0 none, 1-4 the manoeuvre kind
    float m_dodge_dir;
    float m_dodge_speed;
    float m_death;  // -1e9 none; else death index plus a fraction
    float m_death_time;
    int32_t m_action_request;  // -1 none
    float m_action_start;
    float m_action_end;

    // ---- owner hand-overs (kept here for the owner; the node does not read them) ----
    Vec3 m_support_vec;       // the held weapon's support vector
    float m_walker_param_g;   // the walker's parameter G
    float m_action_phase;     // a whole variant number plus a fraction
    float m_action_elapsed;   // the action timer's elapsed time
    int32_t m_action_done;    // the action timer's done flag: set by the node when its action ends

    // ---- outputs ----
    float m_facing;
    Vec3 m_head_pos;      // y -1e9 until measured
    Vec3 m_shoulder_ref;  // -1 until measured
    float m_shoulder_yaw;
    float m_sample_points[9];  // [0] -1e9: invalid
    int32_t m_step_side;       // 1 left foot leads, 2 right
    float m_stop_progress;     // -1 none
    int32_t m_death_passed;
    float m_dodge_time;
    const CMAnimNodeBiped::t_dodge* m_dodge;
    const CMAnimNodeBiped::t_death* m_death_record;  // cached by the first death frame; the owner clears it
    const CMAnimNodeBiped::t_action* m_action;  // the running action, or null
    int32_t m_action_stream;                    // its stream, 0 or 1

    // ---- internal state ----
    int32_t m_dodge_state;
    int32_t m_aim_state;
    int32_t m_walk_state;
    int32_t m_look_state;
    float m_dodge_state_time;
    float m_aim_state_time;
    float m_walk_state_time;
    float m_look_state_time;
    int32_t m_dodge_kind;  // the request taken, 1-4
    float m_dodge_rate;    // normalised dodge time per second
    float m_dodge_axis;    // the snapped direction; -1 while not chosen
    float m_aim_start;     // the aim transition window
    float m_aim_end;
    int32_t m_aim_side;    // 0 none, 1 the last aim yaw was negative, 2 not negative
    float m_aim_yaw_prev;  // -1e9: none
    float m_aim_yaw_new;
    float m_look_start;  // the look transition window
    float m_look_end;
    float m_look_yaw_prev;  // -1e9: none
    float m_look_yaw_new;
    Vec3 m_prev_root_delta;  // x -1e9: none
    float m_prev_root_bend;  // the previous forward bend; -1e9: none
    int16_t m_roles[BIPED_ROLE_COUNT];
    int32_t m_roles_built;
    int32_t m_roles_failed;   // the missing bone was reported
    int32_t m_pose_missing;   // a hit chain's missing key was reported

    // ---- walking and idling ----
    struct t_foot_lock {
        float x = -1e9f;  // the locked toe's world x and z; -1e9 none
        float z = 0.0f;
        int32_t state = 0;  // 0 free, 1 holding, 2 releasing
        float start = 0.0f; // walk phase at the lock
        float plant = 0.0f; // window plant phase at the lock
        float dx = 0.0f;    // the correction stored at the release
        float dz = 0.0f;
        int32_t restart = 0;
    };
    float m_trans_start;
    float m_trans_end;
    float m_phase;
    float m_cycle_phase;
    float m_step_len;
    float m_walk_dir;
    float m_half_phase;  // -1e9 until the first cycle frame
    int32_t m_side_bits;
    float m_side_dirs[2];  // walk directions at the last two half-cycle points, latest first
    float m_last_speed;
    float m_last_stop_dist;
    float m_walk_weight;  // -1e9 until first set
    int32_t m_restart_walk;
    float m_idle_clock;
    float m_idle_crouch[8];    // high x, y, z, bend, low x, y, z, bend
    float m_target_crouch[8];  // the same for the stop planner's idle target
    float m_restart_start;     // -1e9: no restart blend
    float m_restart_end;
    float m_restart_reached;
    float m_turn_start;  // -1e9: no turn
    float m_turn_end;
    float m_turn_target;  // -1e9 unset
    float m_turn_ref;     // the reference heading; -1e9 unset
    CMAnimNodeBiped::t_leg m_turn_legs[2];
    int32_t m_turn_lead;
    CMAnimNodeBiped::t_pose m_snapshot;  // its frame is m_snapshot_poses
    CManimBuffer::t_frame m_snapshot_poses;
    int32_t m_snapshot_valid;
    t_foot_lock m_locks[2];
    CMAnimNodeBiped::t_walk_out m_walk_out;

    // ---- stop planner ----
    float m_stop_factor;  // -1: none
    float m_stop_factor_smooth;
    int32_t m_stop_lead;  // -1: not chosen
    float m_step_start[2];
    CMAnimNodeBiped::t_stop_step m_stop_steps[2];
    CManimBuffer::t_frame m_target_poses;  // the idle target stance
    CMAnimNodeBiped::t_leg m_target_legs[2];
    int32_t m_target_valid;
    int32_t m_stop_clamps;  // stop blend weights brought back into [0, 1]
    int32_t m_stop_clamp_warned;

private:
    int32_t m_effect_head = -1;
    int32_t m_effect_tail = -1;
    int32_t m_effect_count = 0;
};

// The knee of a two-bone chain from the hip towards the target: with d = target - hip of length D
// and e = (L1² + D² - L2²) / 2D, the midpoint of hip and target when L1 < e (out of reach), else
// hip + e d/D + sqrt(L1² - e²) n, n the unit (d × knee_dir) × d: the knee bends towards knee_dir.
Vec3 SolveKneePosition(const Vec3& hip, const Vec3& target, const Vec3& knee_dir, float thigh_len, float shin_len);
