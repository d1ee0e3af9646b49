// CMAnimNodeBipWalkDir ("manim_biped_walkdir"): walks a character in any
// direction relative to the way it faces. It owns six directional sources,
// normally biped blenders: three for the front half-circle of walking
// directions (slots 0, 1, 2) and three for the back one (slots 5, 4, 3, in
// the order the file lists them). Every frame it places the requested
// direction on the two half-circles, blends the two neighbouring sources of
// each half, cross-fades the halves, and drives all sources with one walk
// phase (CMAnimWalkPhase through the evaluation record) so the feet stay in
// step; the phase speed follows the ground speed asked for. The gait picks
// the biped blenders' selector from the node's "<gait>_maxt" annotations.
//
// The owner steers it through the per-instance CMAnimBipWalkDirCtx (found
// with CMetaAnimSequencer::FindRuntimeContext by the node's m_index): it sets
// enabled, dir_angle, speed, speed_ref, gait and fixed_step, and reads rate,
// the smoothed weights and which foot is down. Tunables are globals of the
// node's script part ("root_bone_id", "fw_weight_blend_speed",
// "dir_weight_damp_time"), which a "script" field of the block may set.
//
// Read → Link once (all six sources, the twelve gait annotations) → bound
// per sequencer → Main per frame, main thread only.
#pragma once

#include "anim/manim_blender.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

// The directional walk's per-instance record: owner inputs, the node's state and outputs. The
// fields the node does not use keep their places for the owners.
class CMAnimBipWalkDirCtx : public CMAnimRuntimeContext {
public:
    static constexpr float kNoStep = -1e9f;

    explicit CMAnimBipWalkDirCtx(CEngineCore* core) : CMAnimRuntimeContext(core) {}

    float phase = -1.0f;          // walk cycles; negative until the first evaluation
    float fixed_step = kNoStep;   // owner: a time step to use instead of the record's
    float rate = 1.0f;            // node: cycles per second
    float dir_angle = 0.0f;       // owner: walking direction relative to the body, radians
    float unused_a[3] = {};
    float speed_ref = 0.0f;       // owner: reference speed of speed_ease
    float speed = 0.0f;           // owner: ground speed to cover, units per second
    float unused_b[8] = {};
    int32_t gait = 2;             // owner: 0 crouch_walk .. 5 run_weapon (clamped)
    int32_t unused_gait = 2;
    float fb_weight = -1.0f;      // node: 0 front, 1 back
    float front_side = -1.0f;     // node: position on the front half-circle, 0..1
    float front_side_vel = 0.0f;
    float back_side = -1.0f;      // node: position on the back half-circle, 0..1
    float back_side_vel = 0.0f;
    float speed_ease = -1.0f;     // node: smoothstep of speed_ref / speed
    float unused_c = 0.0f;
    float unused_d = 1.0f;
    int32_t unused_e = -1;
    float prev_dir_angle = kNoStep;  // node: the direction of the last evaluation, in [0, 2π)
    int32_t left_down = 2;        // node: 1 when the left foot is down
    int32_t right_down = 2;
    uint32_t dir_flags = 0;       // owner: kSnapHalfTurnToBack, kSnapToBack
    int32_t enabled = 0;          // owner: the node writes nothing while 0

    // Within half a degree of π counts as π and back.
    static constexpr uint32_t kSnapHalfTurnToBack = 0x1;
    // Up to half a degree above 0 counts as 2π (back); within half a degree of π as π (front).
    static constexpr uint32_t kSnapToBack = 0x2;
};

class CMAnimNodeBipWalkDir : public CMAnimNodeBlender, public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kGaits = 6;
    static constexpr int32_t kDirections = 6;
    // Gait names in index order; "%s_mint" and "%s_maxt" name their annotations.
    static const char* const g_gait_names[kGaits];

    CMAnimNodeBipWalkDir();

    int GetType() const override { return MANIM_NODE_WALKDIR; }
    // "dir_sources" { forward { a b c } backward { d e f } } and "script" <file> (a load failure is
    // reported and the field still consumed); other names go to the base.
    int InitInputs(const char* name, CIStream* stream) override;
    // Once: the blender's Link, then all six directional sources, the twelve gait annotations and
    // the root bone (only reported when the skeleton lacks it) → 1; 0 (logged) when a slot is empty
    // or an annotation is missing.
    int Link(CMAnimLinkTarget* target) override;
    int GetSourceCount() const override { return kDirections; }
    CMAnimNode* GetSource(int index) const override;
    float GetDuration() const override { return CMAnimNode::GetDuration(); }
    // One frame of the instance (see the file comment) → 1, also with nothing written while the
    // context is disabled; 0 without a context, unlinked, or when a scratch frame does not fit.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return 1; }

    // All twelve values -1, then each from the annotations → 1 only when all twelve exist.
    int ReadGaitRanges();
    // Directional sources i and j blended by t (one alone at t ≤ 0.01 or t ≥ 0.99), with the
    // speed the record reports interpolated → 1; 0 when a source fails or a frame does not fit.
    int EvalPair(int32_t i, int32_t j, float t, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out);
    // The front pair at side sf, the back pair at side sb, cross-faded by fb (one half alone below
    // 0.05 or from 0.95), each half's rate and speed into the outputs (1, 1, 0, 0 when unreported).
    int EvalDirections(float sf, float sb, float fb, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out,
                       float* front_rate, float* back_rate, float* front_speed, float* back_speed);
    // The gait index clamped into 0..5 (the first clamp of the node logs one warning).
    int32_t ClampGait(int32_t gait);

    float m_gait_ranges[kGaits][2];           // "_mint", "_maxt"; -1 when absent
    CMAnimNode* m_dir_sources[kDirections] = {};
    int32_t m_walk_linked = 0;
    int32_t m_gait_warned = 0;
    CScriptGlobalVar m_root_bone_id;          // "root_bone_id", "PivotBIP"
    CScriptGlobalVar m_blend_speed;           // "fw_weight_blend_speed", 5 per second
    CScriptGlobalVar m_damp_time;             // "dir_weight_damp_time", 0.2 s

private:
    int ReadDirSources(CIStream* stream);
};
