/*
 * Turns a character's pelvis, spine and head towards a target on top of the current pose, within
 * limits set by script. Link and BuildBoneMapping resolve the same channel names, but the turning
 * code reads its bones from the binding's map. PostPose finds the runtime context, which carries
 * the yaw and head angles from frame to frame, and calls TurnBody before TurnHead so that the head
 * is measured after the spine has turned. With no target, PostPose eases the stored angles back to
 * zero and the same two methods apply them.
 */
#include "anim/controller_rot.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "anim/manim_world.h"
#include "anim/meta_sequencer.h"
#include "anim/rotate_axis.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

CRTTI CMAnimNodeHumanCtrl::ms_rtti("CMAnimNodeHumanCtrl", sizeof(CMAnimNodeHumanCtrl),
                                   &CMAnimNodeController::ms_rtti);

namespace {

// Handed out through the node part, which graphs take it for.
CFactoryObject* MakeHumanCtrl(CEngineCore*) { return static_cast<CMAnimNode*>(new CMAnimNodeHumanCtrl); }

[[maybe_unused]] const int g_manim_human_ctrl_kinds = AddMAnimGraphKind("manim_human_ctrl_lookat", MakeHumanCtrl);

// Radians per degree: the script limits and yaw_offset are in degrees, the angles kept in the
// context in radians.
constexpr float kDegrees = 0.017453292f;

// Row i belongs to channel i: the script variable's name, then the bone it defaults to. The rows
// must stay in the order of the channel enum, since TurnBody reaches bones by sums such as
// SPINE_BASE + i.
constexpr const char* kChannelGlobals[CMAnimNodeHumanCtrl::kChannels][2] = {
    {"bone_pivot_id", "PivotBIP"},          {"bone_pelvis_id", "Bip01 Pelvis"},
    {"bone_spine_base_id", "Bip01 Spine"},  {"bone_spine0_id", "Bip01 Spine1"},
    {"bone_spine1_id", "Bip01 Spine2"},     {"bone_spine2_id", "Bip01 Spine3"},
    {"bone_neck_id", "Bip01 Neck1"},        {"bone_head_id", "Bip01 Head"},
    {"bone_eye_l_id", "eye_L"},             {"bone_eye_r_id", "eye_R"},
    {"bone_thigh_l_id", "Bip01 L Thigh"},   {"bone_thigh_r_id", "Bip01 R Thigh"},
    {"bone_knee_l_id", "Bip01 L Calf"},     {"bone_knee_r_id", "Bip01 R Calf"},
};

// The column ±(1..3) of the matrix, negated for a negative number → 1; 0 for any other number.
int SignedColumn(const Matrix44& m, int axis, Vec3* out)
{
    if (axis == 0 || axis < -3 || axis > 3)
        return 0;
    const Vec3 column = m.GetColumn(std::abs(axis) - 1);
    *out = axis < 0 ? Vec3Negate(column) : column;
    return 1;
}

// value moved towards goal by at most step (step ≥ 0).
float MoveTowards(float value, float goal, float step)
{
    return value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
}

// value held in [lo, hi]; lo wins when the bounds cross.
float Hold(float value, float lo, float hi) { return std::max(lo, std::min(hi, value)); }

} // namespace

CMAnimNodeHumanCtrl::CMAnimNodeHumanCtrl() : CScriptObject(1)
{
    for (int i = 0; i < kChannels; ++i) {
        m_globals[i].BindString(kChannelGlobals[i][0], this, kChannelGlobals[i][1]);
        m_bone_index[i] = -1;
    }
    // Thigh axes count matrix columns from 0. The spine axes below count from 1 and may be
    // negative for a reversed column, so the two kinds of setting are not interchangeable.
    m_limits[THIGH_AXIS_L].BindInt("thigh_axis_l", this, 0);
    m_limits[THIGH_AXIS_R].BindInt("thigh_axis_r", this, 0);
    m_limits[SPINE_Z_AXIS].BindInt("spine_bone_z_axis", this, 3);
    m_limits[SPINE_Y_AXIS].BindInt("spine_bone_y_axis", this, 1);
    m_limits[SPINE_MAX_YAW].BindFloat("spine_max_yaw", this, 80.0f);
    m_limits[HEAD_MAX_YAW].BindFloat("head_max_yaw", this, 75.0f);
    m_limits[HEAD_MAX_PITCH].BindFloat("head_max_pitch", this, 30.0f);
    m_limits[HEAD_MAX_PITCH_AT_MAX_YAW].BindFloat("head_max_pitch_at_max_yaw", this, 10.0f);
    SetScript("CONFIG\\MANIM\\manim_human_ctrl.script");
}

const char* CMAnimNodeHumanCtrl::GetChannelName(int i) const
{
    return i >= 0 && i < kChannels ? m_globals[i].AsString() : nullptr;
}

int CMAnimNodeHumanCtrl::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    binding->m_bone_map.assign(kChannels, int16_t(-1));
    for (int i = 0; i < kChannels; ++i) {
        const char* name = GetChannelName(i);
        binding->m_bone_map[size_t(i)] = int16_t(target && name ? target->FindBoneIndex(name) : -1);
    }
    return 1;
}

CMAnimRuntimeContext* CMAnimNodeHumanCtrl::CreateRuntimeContext()
{
    return new CMAnimHumanCtrlCtx(m_ctx ? m_ctx->GetCore() : nullptr);
}

int CMAnimNodeHumanCtrl::InitInputs(const char* name, CIStream* stream)
{
    // An input name → it, or null (reported when the graph has none of that name); 0 for another token.
    auto read_input = [&](CMAnimInput** out) -> int {
        std::string input;
        if (!ReadManimName(stream, &input))
            return 0;
        *out = m_ctx ? m_ctx->FindInput(input.c_str()) : nullptr;
        if (!*out)
            CMAnimNode::Error("unknown input \"%s\" in \"%s\" on line %d", input.c_str(), ManimStreamName(stream),
                              stream->GetLine());
        return 1;
    };
    if (strcasecmp(name, "target") == 0)
        return read_input(&m_target_input);
    if (strcasecmp(name, "weights") == 0) {
        std::string group;
        if (!ReadManimName(stream, &group))
            return 0;
        static const char* const kGroups[] = {"s0s1s2", "s3he", "params"};
        for (int g = 0; g < 3; ++g)
            if (strcasecmp(group.c_str(), kGroups[g]) == 0)
                return read_input(&m_weight_inputs[g]);
        return 1;
    }
    if (strcasecmp(name, "output_state") == 0) {
        const t_manim_token index = ReadManimToken(stream);
        if (!index.Is(TK_INTEGER) || index.integer < 0 || index.integer > 7) {
            CMAnimNode::Error("invalid variable index in \"%s\" on line %d", ManimStreamName(stream), stream->GetLine());
            return -1;
        }
        m_output_state = index.integer;
        return 1;
    }
    return CMAnimNodeController::InitInputs(name, stream);
}

// The eyes may be missing: an unbound channel is reported, but only the others turn the result to
// 0. The base Link runs in either case.
int CMAnimNodeHumanCtrl::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    int bound = 1;
    for (int i = 0; i < kChannels; ++i) {
        const char* name = GetChannelName(i);
        m_bone_index[i] = target && name ? target->FindBoneIndex(name) : -1;
        if (m_bone_index[i] >= 0)
            continue;
        CMAnimNode::Error("%s: cannot bind \"%s\"", "CMAnimNodeHumanCtrl::Link", name ? name : "");
        if (i != EYE_L && i != EYE_R)
            bound = 0;
    }
    const int linked = CMAnimNodeController::Link(target);
    return bound && linked;
}

int CMAnimNodeHumanCtrl::PostPose(CMAnimEvalCtx* ctx, float w)
{
    if (w < 0.0001f)
        return 1;
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    auto* c = sequencer ? dynamic_cast<CMAnimHumanCtrlCtx*>(sequencer->FindRuntimeContext(ctx, m_index)) : nullptr;
    if (!c)
        return 1;
    const float dt = ctx->m_time_step;
    if (ctx->m_report_rate)
        *ctx->m_report_rate = 1.0f;
    if (ctx->m_report_speed)
        *ctx->m_report_speed = 1.0f;
    if (c->HasTarget()) {
        // Copied to the node because TurnBody reads m_shares, and because the no-target branch
        // below goes on with the last shares and weights while the pose returns.
        std::copy(c->spine_shares, c->spine_shares + 4, m_shares);
        m_head_weight = c->head_weight;
        m_body_weight = c->body_weight;
        c->yaw_error = c->yaw_overflow = 0.0f;
        if (m_body_weight > 0.0f)
            TurnBody(ctx, *c, c->target, w, c->yaw_offset * kDegrees, dt, c->body_speed, false);
        if (m_head_weight > 0.0f)
            TurnHead(ctx, *c, c->target, w, dt, c->head_speed, false);
        return 1;
    }
    if (m_body_weight > 0.0f) {
        // Eased here because TurnBody skips its own move when there is no target and just applies
        // the yaw that remains.
        c->body_yaw = MoveTowards(c->body_yaw, 0.0f, c->body_speed * dt);
        TurnBody(ctx, *c, c->target, w, 0.0f, dt, c->body_speed, true);
    }
    if (m_head_weight > 0.0f) {
        // Each step is scaled by the angle's size over the largest, so the angles reach zero
        // together. For angles 0.4 and 0.2 with speed times dt at 0.1, the steps are about 0.1 and
        // 0.05. The small addend keeps the division valid when all are zero.
        float largest = 0.0f;
        for (float angle : c->head_angles)
            largest = std::max(largest, std::fabs(angle));
        for (float& angle : c->head_angles)
            angle = MoveTowards(angle, 0.0f, c->head_speed * dt * std::fabs(angle) / (largest + 0.00001f));
        TurnHead(ctx, *c, c->target, w, dt, c->head_speed, true);
    }
    c->yaw_error = c->yaw_overflow = -1e9f;
    return 1;
}

// Works in three stages: find the yaw, spread it over the pelvis and spine by m_shares, then fit
// the thighs to the turned pelvis. A missing bone other than an eye ends it before anything
// changes.
void CMAnimNodeHumanCtrl::TurnBody(CMAnimEvalCtx* ctx, CMAnimHumanCtrlCtx& c, const Vec3& target, float w,
                                   float offset, float dt, float rate, bool no_target)
{
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    if (!sequencer || !binding || binding->m_bone_map.size() < size_t(kChannels))
        return;
    CAnimSequencer::t_bone* bones[kChannels] = {};
    for (int i = 0; i < kChannels; ++i) {
        const int b = binding->m_bone_map[size_t(i)];
        bones[i] = b >= 0 && b < sequencer->GetBoneCount() ? &sequencer->GetBones()[b] : nullptr;
        if (!bones[i] && i != EYE_L && i != EYE_R)
            return;
    }
    // The pivot too: its columns are read as model-space axes.
    for (int channel : {PIVOT, SPINE2, KNEE_L, KNEE_R})
        sequencer->UpdateChainFromValidAncestor(bones[channel]);

    float wanted = 0.0f;
    if (!no_target) {
        // The target's height is dropped so that only its heading counts. With the pivot's columns
        // along the model axes, a target at (1, 0, 1) gives atan2(-0.71, 0.71), which is -45
        // degrees before the offset.
        Vec3 flat(target.x, 0.0f, target.z);
        Vec3Normalize(flat);
        const Matrix44& pivot = bones[PIVOT]->tm;
        wanted = std::atan2(-Vec3Dot(flat, pivot.GetColumn(0)), Vec3Dot(flat, pivot.GetColumn(2))) + offset;
        c.yaw_error = wanted - c.body_yaw;
        c.body_yaw = MoveTowards(c.body_yaw, wanted, rate * dt);
    }
    const float limit = m_limits[SPINE_MAX_YAW].AsFloat() * kDegrees;
    // A positive offset narrows the range from both sides: a limit of 80 degrees and an offset of
    // 20 leave -70 to 70. If the yaw then passes 70 with 100 wanted, the overflow is 30, the part
    // the body cannot cover.
    const float hi = limit - offset / 2.0f, lo = -limit + offset / 2.0f;
    float overflow = 0.0f;
    if (c.body_yaw > hi) {
        overflow = wanted - hi;
        c.body_yaw = hi;
    } else if (c.body_yaw < lo) {
        overflow = wanted - lo;
        c.body_yaw = lo;
    }
    if (!no_target)
        c.yaw_overflow = overflow;

    const int forward_axis = m_limits[SPINE_Z_AXIS].AsInt(), turn_axis = m_limits[SPINE_Y_AXIS].AsInt();
    // The shares add up because the matrices are in model space, where a bone does not inherit the
    // turn of the one before it. A yaw of 60 degrees with shares 0, 0.2, 0.3 and 0.5 gives the
    // three spine bones 12, 30 and 60.
    float sum = 0.0f;
    Matrix44 pelvis_turn;
    bool pelvis_turned = false;
    for (int i = 0; i < 4; ++i) {
        if (i == 0 && m_shares[0] == 0.0f)
            continue;
        CAnimSequencer::t_bone* bone = bones[i == 0 ? PELVIS : SPINE_BASE + i];
        sum += c.body_yaw * m_shares[i];
        Vec3 forward, axis;
        // The two axis settings are the same for the whole loop, so a bad one is caught on the
        // first bone, before any has turned.
        if (!SignedColumn(bone->tm, forward_axis, &forward) || !SignedColumn(bone->tm, turn_axis, &axis))
            return;
        Vec3 flat(forward.x, 0.0f, forward.z);
        Vec3Normalize(flat);
        // The heading the bone already has. Adding it to the angle makes the turn cancel it, so
        // with an upright axis and w at 1 the result depends on sum and not on the animated
        // heading.
        const float theta = std::atan2(flat.x, flat.z);
        const Matrix44 turn = ControllerAboutPoint(ControllerRotAxis(axis, w * (theta + sum)), bone->tm.GetTranslation());
        bone->tm = turn.Multiply(bone->tm);
        if (i == 0) {
            // The loop does not visit SPINE_BASE by itself, so it is carried along with the pelvis
            // here.
            bones[SPINE_BASE]->tm = turn.Multiply(bones[SPINE_BASE]->tm);
            pelvis_turn = turn;
            pelvis_turned = true;
        }
    }
    if (!pelvis_turned || m_shares[0] <= 0.0f)
        return;
    const int thigh_axes[2] = {m_limits[THIGH_AXIS_L].AsInt(), m_limits[THIGH_AXIS_R].AsInt()};
    for (int side = 0; side < 2; ++side) {
        if (thigh_axes[side] < 0 || thigh_axes[side] > 2)
            continue;
        Matrix44& thigh = bones[THIGH_L + side]->tm;
        // The knee is not turned. The thigh follows the pelvis and is then swung so that its
        // chosen axis points at the knee's unchanged position, which keeps the lower leg where it
        // was.
        const Vec3 knee = bones[KNEE_L + side]->tm.GetTranslation();
        thigh = pelvis_turn.Multiply(thigh);
        RotateAxisToward(thigh, thigh_axes[side], knee);
    }
}

void CMAnimNodeHumanCtrl::TurnHead(CMAnimEvalCtx* ctx, CMAnimHumanCtrlCtx& c, const Vec3& target, float w, float dt,
                                   float speed, bool no_target)
{
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    if (!sequencer || !binding || binding->m_bone_map.size() < size_t(kChannels))
        return;
    const int b = binding->m_bone_map[HEAD];
    if (b < 0 || b >= sequencer->GetBoneCount())
        return;
    CAnimSequencer::t_bone& head = sequencer->GetBones()[b];
    sequencer->UpdateChainFromValidAncestor(&head);
    if (!no_target) {
        // The head frame remapped (-2, 1, 3): forward is its z, up its x, the side its negated y.
        Vec3 d = Vec3Sub(target, head.tm.GetTranslation());
        Vec3Normalize(d);
        const float lx = -Vec3Dot(d, head.tm.GetColumn(1));
        const float ly = Vec3Dot(d, head.tm.GetColumn(0));
        const float lz = Vec3Dot(d, head.tm.GetColumn(2));
        const float max_yaw = m_limits[HEAD_MAX_YAW].AsFloat() * kDegrees;
        const float max_pitch = m_limits[HEAD_MAX_PITCH].AsFloat() * kDegrees;
        const float pitch_at_max = m_limits[HEAD_MAX_PITCH_AT_MAX_YAW].AsFloat() * kDegrees;
        const float yaw = Hold(std::atan2(-lx, lz), -max_yaw, max_yaw);
        // The pitch allowance changes linearly with yaw. With the defaults of 75, 30 and 10
        // degrees, a yaw of 37.5 allows 20 degrees of pitch. A yaw limit of 0 cannot be divided
        // by, so it keeps the full pitch.
        const float pitch_limit =
            max_yaw > 0.0f ? max_pitch + (pitch_at_max - max_pitch) * std::fabs(yaw) / max_yaw : max_pitch;
        const float pitch = Hold(std::atan2(ly, std::sqrt(lx * lx + lz * lz)), -pitch_limit, pitch_limit);
        const float goal[2] = {w * yaw, w * -pitch};
        const float diff[2] = {std::fabs(goal[0] - c.head_angles[0]), std::fabs(goal[1] - c.head_angles[1])};
        const float larger = std::max(diff[0], diff[1]) + 0.00001f;
        // Yaw and pitch arrive together, as each step follows that angle's share of the larger
        // difference.
        for (int k = 0; k < 2; ++k)
            c.head_angles[k] = MoveTowards(c.head_angles[k], goal[k], speed * dt * diff[k] / larger);
        c.head_angles[2] = 0.0f;
    }
    const Matrix44 turn = ControllerRotY(c.head_angles[1])
                              .Multiply(ControllerRotX(c.head_angles[0]).Multiply(ControllerRotZ(c.head_angles[2])));
    // Multiplying on the right applies the turn in the head's own frame, unlike the spine's
    // model-space turns, which multiply on the left.
    head.tm = head.tm.Multiply(turn);
}
