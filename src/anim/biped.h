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
// runtime context.
#pragma once

#include "anim/manim_blender.h"
#include "foundation/math/matrix44.h"

#include <cstdint>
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

class CMAnimNodeBiped : public CMAnimNodeBlender {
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
    };
    // A death animation: kind 1 "grenade", 2 "anim".
    struct t_death {
        CMAnimNode* stream = nullptr;
        int32_t kind = 0;
        float pass_time = 0.0f;  // the file's number, or the stream's duration when that is negative
    };

    // The bone names of the roles, and each role's parent role (-1 for the root).
    static const char* const g_role_names[BIPED_ROLE_COUNT];
    static const int8_t g_role_parents[BIPED_ROLE_COUNT];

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

private:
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

    void SetEnabled(int on) { m_enabled = on; }
    // The target and blend time are written only when on.
    void SetAim(int on, const Vec3& target, float blend_time);
    // Every field to its default; the role table unbuilt.
    void Reset();

    // ---- clock and placement ----
    float m_time;
    float m_time_in;  // -1e9: the evaluation time is used
    float m_dt;
    int32_t m_frame_no;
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

    // ---- internal state ----
    int32_t m_dodge_state;
    int32_t m_aim_state;
    int32_t m_walk_state;
    int32_t m_look_state;
    float m_dodge_state_time;
    float m_aim_state_time;
    float m_walk_state_time;
    float m_look_state_time;
    Vec3 m_prev_root_delta;  // x -1e9: none
    float m_prev_root_yaw;   // -1e9: none
    int16_t m_roles[BIPED_ROLE_COUNT];
    int32_t m_roles_built;
    int32_t m_roles_failed;  // the missing bone was reported
};

// The knee of a two-bone chain from the hip towards the target: with d = target - hip of length D
// and e = (L1² + D² - L2²) / 2D, the midpoint of hip and target when L1 < e (out of reach), else
// hip + e d/D + sqrt(L1² - e²) n, n the unit d × (d × knee_dir).
Vec3 SolveKneePosition(const Vec3& hip, const Vec3& target, const Vec3& knee_dir, float thigh_len, float shin_len);
