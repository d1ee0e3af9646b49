// The biped's model-space matrices: role bones accumulated from the frame's
// keys along the skeleton's own parent links, root-first paths for the chain
// solves, and the leg targets taken from and carried with a pose.
#include "anim/biped.h"
#include "anim/biped_math.h"

#include "foundation/perf/perf_monitor.h"

#include <algorithm>

namespace {

// Deeper chains than this are not followed (a parent loop ends here too).
constexpr int kMaxDepth = 256;

} // namespace

int CMAnimNodeBiped::RoleBone(int role) const
{
    if (!m_cur_ctx || !m_cur_ctx->m_roles_built || role < 0 || role >= BIPED_ROLE_COUNT)
        return -1;
    return m_cur_ctx->m_roles[role];
}

Matrix44 CMAnimNodeBiped::LocalOf(int bone, const CMAnimBonePose& pose) const
{
    if (pose.flags & CMAnimBonePose::kValid)
        return BipedKeyMatrix(pose);
    // A bone no node animated shows its bind pose, as the sequencer draws it.
    CMAnimBonePose bind;
    bind.flags = CMAnimBonePose::kValid;
    if (m_cur_seq && m_cur_seq->GetBindKey(bone, &bind.position, &bind.rotation))
        return BipedKeyMatrix(bind);
    Matrix44 identity;
    identity.SetIdentity();
    return identity;
}

int CMAnimNodeBiped::ChainToRoot(int bone, int frame_count, int* out, int capacity) const
{
    int n = 0;
    for (int b = bone; b >= 0; b = m_cur_seq->GetBoneParentIndex(b)) {
        if (b >= frame_count)
            return 0;
        if (n == capacity)
            return -1;
        out[n++] = b;
    }
    return n;
}

int CMAnimNodeBiped::AccumulatePath(int role, const CManimBuffer::t_frame& frame, t_path_entry* out,
                                    int capacity) const
{
    CV_PERF_MONITOR("CMAnimNodeBiped_AccumulatePath", "Animation");
    const int bone = RoleBone(role);
    if (bone < 0 || !m_cur_seq || capacity <= 0)
        return 0;
    int chain[kMaxDepth];
    const int n = ChainToRoot(bone, frame.count, chain, std::min(capacity, kMaxDepth));
    if (n <= 0)
        return n;
    Matrix44 m;
    m.SetIdentity();
    for (int i = 0; i < n; ++i) {
        const int b = chain[n - 1 - i];
        m = m.Multiply(LocalOf(b, frame.poses[b]));
        out[i].bone = b;
        out[i].tm = m;
    }
    return n;
}

int CMAnimNodeBiped::GetAccumulatedNode(int role, const CManimBuffer::t_frame& frame, Matrix44* out,
                                        Matrix44* parent_out) const
{
    CV_PERF_MONITOR("CMAnimNodeBiped_GetAccumulatedNode", "Animation");
    out->SetIdentity();
    if (parent_out)
        parent_out->SetIdentity();
    const int bone = RoleBone(role);
    if (bone < 0 || !m_cur_seq)
        return 0;
    int chain[kMaxDepth];
    const int n = ChainToRoot(bone, frame.count, chain, kMaxDepth);
    if (n <= 0)
        return 0;
    for (int i = n - 1; i >= 0; --i) {
        if (i == 0 && parent_out)
            *parent_out = *out;
        *out = out->Multiply(LocalOf(chain[i], frame.poses[chain[i]]));
    }
    return 1;
}

Vec3 CMAnimNodeBiped::KneeDirection(const Vec3& hip, const Matrix44& calf, const Vec3& foot, const Vec3& toe)
{
    const Vec3 line = Vec3Sub(foot, hip);
    const float length = Vec3Length(line);
    if (length < 1e-6f)
        return Vec3Cross(Vec3Cross(calf.GetAxisZ(), line), line);
    const Vec3 axis = Vec3Scale(line, 1.0f / length);
    const auto across = [&axis](const Vec3& v) { return Vec3Sub(v, Vec3Scale(axis, Vec3Dot(v, axis))); };
    // The way the foot points, across the leg: the side a knee bends to. Without it (a foot along
    // the leg) the calf's third axis stands in.
    Vec3 ahead = across(Vec3Sub(toe, foot));
    if (Vec3LengthSq(ahead) < 1e-12f)
        ahead = across(calf.GetAxisZ());
    const float ahead_length = Vec3Length(ahead);
    if (ahead_length < 1e-6f)
        return across(Vec3Sub(calf.GetTranslation(), hip));
    ahead = Vec3Scale(ahead, 1.0f / ahead_length);
    // Where the knee sits off the hip-to-foot line, a knee bent backwards taken as bent forwards,
    // plus a share of the foot's way that keeps a straight leg's plane: the direction never passes
    // through zero, so the solved knee stays on its side from one frame to the next.
    Vec3 off = across(Vec3Sub(calf.GetTranslation(), hip));
    const float behind = Vec3Dot(off, ahead);
    if (behind < 0.0f)
        off = Vec3Sub(off, Vec3Scale(ahead, 2.0f * behind));
    return Vec3GetNormalized(Vec3Add(off, Vec3Scale(ahead, kKneeLean * length)));
}

int CMAnimNodeBiped::ExtractLeg(int thigh_role, const CManimBuffer::t_frame& frame, t_leg* out) const
{
    t_path_entry path[kPathCapacity];
    const int n = AccumulatePath(thigh_role + 3, frame, path, kPathCapacity);
    if (n <= 0)
        return 0;
    const int thigh_bone = RoleBone(thigh_role);
    int thigh = -1;
    for (int i = 0; i < n; ++i)
        if (path[i].bone == thigh_bone)
            thigh = i;
    // Thigh, calf, foot and toe follow one another on the path.
    if (thigh < 0 || thigh + 3 != n - 1)
        return 0;
    const Matrix44& calf = path[thigh + 1].tm;
    out->foot_tm = path[thigh + 2].tm;
    out->toe_pos = path[n - 1].tm.GetTranslation();
    out->knee_dir = KneeDirection(path[thigh].tm.GetTranslation(), calf, out->foot_tm.GetTranslation(), out->toe_pos);
    return 1;
}

void CMAnimNodeBiped::TransformLeg(t_leg& leg, const Matrix44& m)
{
    leg.foot_tm = m.Multiply(leg.foot_tm);
    leg.knee_dir = Mat34RotateVector(m, leg.knee_dir);
    leg.toe_pos = Mat34RotateVector(m, leg.toe_pos);
}
