// The biped's model-space matrices: role bones accumulated from the frame's
// keys along the skeleton's own parent links, root-first paths for the chain
// solves, and the leg targets taken from and carried with a pose.
#include "anim/biped.h"
#include "anim/biped_math.h"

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
        m = m.Multiply(BipedKeyMatrix(frame.poses[b]));
        out[i].bone = b;
        out[i].tm = m;
    }
    return n;
}

int CMAnimNodeBiped::GetAccumulatedNode(int role, const CManimBuffer::t_frame& frame, Matrix44* out,
                                        Matrix44* parent_out) const
{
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
        *out = out->Multiply(BipedKeyMatrix(frame.poses[chain[i]]));
    }
    return 1;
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
    const Vec3 hip = path[thigh].tm.GetTranslation();
    const Vec3 line = Vec3Sub(out->foot_tm.GetTranslation(), hip);
    // The knee points where it sits off the hip-to-foot line; a straight leg takes the calf's third
    // axis, which the leg solve turns towards the knee.
    out->knee_dir = Vec3Cross(line, Vec3Cross(Vec3Sub(calf.GetTranslation(), hip), line));
    if (Vec3LengthSq(out->knee_dir) < 1e-12f)
        out->knee_dir = Vec3Cross(line, Vec3Cross(calf.GetAxisZ(), line));
    return 1;
}

void CMAnimNodeBiped::TransformLeg(t_leg& leg, const Matrix44& m)
{
    leg.foot_tm = m.Multiply(leg.foot_tm);
    leg.knee_dir = Mat34RotateVector(m, leg.knee_dir);
    leg.toe_pos = Mat34RotateVector(m, leg.toe_pos);
}
