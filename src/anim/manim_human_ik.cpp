/*
 * Bends an arm to bring its hand towards a target point. Link and BuildBoneMapping resolve the
 * limb names; Main takes the bones from the binding's map, updates the hand chains and gives the
 * left arm to SolveTwoJoint. The solver edits the model-space matrices in place, alternating
 * between elbow and shoulder, and asks RotationBetween for each turn.
 */
#include "anim/controller_rot.h"
#include "anim/manim_kinds.h"
#include "anim/manim_world.h"
#include "anim/meta_sequencer.h"

#include <algorithm>
#include <cmath>

CRTTI CMAnimHumanIK::ms_rtti("CMAnimHumanIK", sizeof(CMAnimHumanIK), &CMAnimNodeController::ms_rtti);

namespace {

// Handed out through the node part, which graphs take it for.
CFactoryObject* MakeHumanIK(CEngineCore*) { return static_cast<CMAnimNode*>(new CMAnimHumanIK); }

[[maybe_unused]] const int g_manim_human_ik_kinds = AddMAnimGraphKind("manim_human_ik", MakeHumanIK);

struct t_limb_name {
    const char* global;
    const char* bone;
};
constexpr t_limb_name kLimbs[CMAnimHumanIK::kChannels] = {
    {"bone_id_upper_leg_l", "Bip01 L Thigh"},   {"bone_id_upper_leg_r", "Bip01 R Thigh"},
    {"bone_id_lower_leg_l", "Bip01 L Calf"},    {"bone_id_lower_leg_r", "Bip01 R Calf"},
    {"bone_id_foot_l", "Bip01 L Foot"},         {"bone_id_foot_r", "Bip01 R Foot"},
    {"bone_id_upper_arm_l", "Bip01 L UpperArm"}, {"bone_id_upper_arm_r", "Bip01 R UpperArm"},
    {"bone_id_lower_arm_l", "Bip01 L Forearm"}, {"bone_id_lower_arm_r", "Bip01 R Forearm"},
    {"bone_id_hand_l", "Bip01 L Hand"},         {"bone_id_hand_r", "Bip01 R Hand"},
};

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

CMAnimHumanIK::CMAnimHumanIK() : CScriptObject(1)
{
    for (int i = 0; i < kChannels; ++i)
        m_globals[i].BindString(kLimbs[i].global, this, kLimbs[i].bone);
    SetScript("CONFIG\\MANIM\\manim_human_ctrl.script");
    // The table points into this object's own m_globals, so a node copied member by member would
    // still read its names from the source object.
    for (int i = 0; i < kChannels; ++i) {
        m_channel_table[i] = &m_globals[i];
        m_bone_index[i] = -1;
    }
}

const char* CMAnimHumanIK::GetChannelName(int i) const
{
    return i >= 0 && i < kChannels ? m_channel_table[i]->AsString() : nullptr;
}

int CMAnimHumanIK::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    binding->m_bone_map.assign(kChannels, int16_t(-1));
    for (int i = 0; i < kChannels; ++i) {
        const char* name = GetChannelName(i);
        binding->m_bone_map[size_t(i)] = int16_t(target && name ? target->FindBoneIndex(name) : -1);
    }
    return 1;
}

// A missing bone is reported but does not fail the link; Main checks for the bones it needs before
// it solves.
int CMAnimHumanIK::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    for (int i = 0; i < kChannels; ++i) {
        const char* name = GetChannelName(i);
        m_bone_index[i] = target && name ? target->FindBoneIndex(name) : -1;
        if (m_bone_index[i] < 0)
            CMAnimNode::Error("%s: cannot bind \"%s\"", "CMAnimHumanIK::Link", name ? name : "");
    }
    return CMAnimNodeController::Link(target);
}

int CMAnimHumanIK::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame*)
{
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    if (!binding || !sequencer || binding->m_bone_map.size() < size_t(kChannels))
        return 1;
    auto bone = [&](int channel) -> CAnimSequencer::t_bone* {
        const int b = binding->m_bone_map[size_t(channel)];
        return b >= 0 && b < sequencer->GetBoneCount() ? &sequencer->GetBones()[b] : nullptr;
    };
    for (int channel : {HAND_L, HAND_R})
        if (CAnimSequencer::t_bone* hand = bone(channel))
            sequencer->UpdateChainFromValidAncestor(hand);
    CAnimSequencer::t_bone* upper = bone(UPPER_ARM_L);
    CAnimSequencer::t_bone* fore = bone(LOWER_ARM_L);
    CAnimSequencer::t_bone* hand = bone(HAND_L);
    if (upper && fore && hand)
        SolveTwoJoint(fore->tm, hand->tm, upper->tm, Vec3(0.0f, 0.0f, 0.0f), 1.0f);
    return 1;
}

// The axis is the cross product of target and end, in that order, and its length is the sine of
// the angle. An end along x and a target along y give 90 degrees and (0, 0, -1). The order must
// suit the turning direction of ControllerRotAxis. Returns 0 with both outputs untouched when
// either point lies within 0.0001 of the pivot, where no direction can be taken.
int CMAnimHumanIK::RotationBetween(const Vec3& pivot, const Vec3& target, const Vec3& end, float* angle, Vec3* axis)
{
    Vec3 e(end.x - pivot.x, end.y - pivot.y, end.z - pivot.z);
    Vec3 t(target.x - pivot.x, target.y - pivot.y, target.z - pivot.z);
    const float le = Length(e), lt = Length(t);
    if (le < 0.0001f || lt < 0.0001f)
        return 0;
    e = Vec3(e.x / le, e.y / le, e.z / le);
    // Rounding can push the dot product of two unit vectors just past 1, where acos has no value,
    // hence the clamp below.
    t = Vec3(t.x / lt, t.y / lt, t.z / lt);
    *angle = std::acos(std::clamp(e.x * t.x + e.y * t.y + e.z * t.z, -1.0f, 1.0f));
    *axis = Vec3(t.y * e.z - t.z * e.y, t.z * e.x - t.x * e.z, t.x * e.y - t.y * e.x);
    return 1;
}

// Runs at most six rounds of cyclic coordinate descent. It returns 1 whether the hand arrived, a
// turn became negligible or the rounds ran out. A 0 means that a joint coincided with the hand or
// the target; turns already made stay in the matrices.
int CMAnimHumanIK::SolveTwoJoint(Matrix44& forearm, Matrix44& hand, Matrix44& upper_arm, const Vec3& target,
                                 float weight)
{
    for (int round = 0; round < 6; ++round) {
        Vec3 end = hand.GetTranslation();
        const Vec3 miss(end.x - target.x, end.y - target.y, end.z - target.z);
        // The distance is compared squared, so 0.001 stops the solver at about 0.032 units.
        if (miss.x * miss.x + miss.y * miss.y + miss.z * miss.z < 0.001f)
            break;
        float angle = 0.0f;
        Vec3 axis;
        const Vec3 elbow = forearm.GetTranslation();
        if (!RotationBetween(elbow, target, end, &angle, &axis))
            return 0;
        if (std::fabs(angle) < 0.0005f)
            break;
        Matrix44 turn = ControllerAboutPoint(ControllerRotAxis(axis, angle * weight), elbow);
        hand = turn.Multiply(hand);
        forearm = turn.Multiply(forearm);
        // Read again because the elbow turn has just moved the hand, and the shoulder must aim
        // from its new place.
        end = hand.GetTranslation();
        const Vec3 shoulder = upper_arm.GetTranslation();
        if (!RotationBetween(shoulder, target, end, &angle, &axis))
            return 0;
        if (std::fabs(angle) < 0.0005f)
            break;
        turn = ControllerAboutPoint(ControllerRotAxis(axis, angle), shoulder);
        hand = turn.Multiply(hand);
        forearm = turn.Multiply(forearm);
        upper_arm = turn.Multiply(upper_arm);
    }
    return 1;
}
