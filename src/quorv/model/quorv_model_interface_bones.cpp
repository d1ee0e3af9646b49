// CQuorvModelInterface: bodies and joints built around the bound model's bones (the ragdoll's).
#include "quorv/model/quorv_model_interface.h"

#include "foundation/math/matrix_utils.h"
#include "physics/core/ph_joint_framed.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/iface/phys_types.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

namespace {

// A frame whose axes are the given columns, at the given origin.
Matrix44 FrameOf(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin)
{
    Matrix44 frame;
    frame.SetIdentity();
    frame.SetColumn(0, x);
    frame.SetColumn(1, y);
    frame.SetColumn(2, z);
    frame.SetTranslation(origin);
    return frame;
}

// A left-handed frame made right-handed by negating its second axis.
Matrix44 FixFrameHandedness(Matrix44 frame)
{
    // The triple product is negative for a mirrored frame, and negating a single axis flips its
    // sign. With x (1,0,0), y (0,1,0) and z (0,0,-1) it is -1; y becomes (0,-1,0) and the product
    // becomes 1.
    if (Vec3Dot(Vec3Cross(frame.GetAxisX(), frame.GetAxisY()), frame.GetAxisZ()) < 0.0f)
        frame.SetColumn(1, Vec3Negate(frame.GetAxisY()));
    return frame;
}

// A joint frame re-oriented by the variant; S is the bone's side, else the parent's.
Matrix44 OrientJointFrame(const Matrix44& frame, int variant, bool bone_side)
{
    const Vec3 x = frame.GetAxisX(), y = frame.GetAxisY(), z = frame.GetAxisZ();
    const Vec3 at = frame.GetTranslation();
    // Each arrangement below is a pure rotation of the input axes, so the handedness of the frame
    // is kept, and the origin is passed through unchanged. Only variants 1 and 2 treat the two
    // sides differently; an arrangement added here should keep the handedness too.
    switch (variant) {
    case 1:
        return bone_side ? FrameOf(y, z, x, at) : FrameOf(Vec3Negate(z), y, x, at);
    case 2:
        return bone_side ? FrameOf(Vec3Negate(z), y, x, at) : FrameOf(Vec3Negate(z), Vec3Negate(y), Vec3Negate(x), at);
    case 4:
        return FrameOf(Vec3Negate(z), x, Vec3Negate(y), at);
    default:
        return FrameOf(Vec3Negate(z), y, x, at);
    }
}

}  // namespace

// Builds the body's world frame from the bone's axes and origin, by kind. It returns 0 and leaves
// the output untouched when a bone that the kind needs is missing or the kind is unknown.
int CQuorvModelInterface::ComputeBoneBodyTM(const t_bone_body& row, Matrix44* out) const
{
    Matrix44 a_frame, b_frame;
    if (!GetBoneWorldTM(row.bone, &a_frame))
        return 0;
    // A missing second bone is not an error yet: kind 3 works without it, while kinds 1, 2 and 4
    // check for it themselves.
    const bool has_second = GetBoneWorldTM(row.second_bone, &b_frame);
    const Vec3 x = a_frame.GetAxisX(), y = a_frame.GetAxisY(), z = a_frame.GetAxisZ();
    const Vec3 a = a_frame.GetTranslation();
    switch (row.kind) {
    case 1:
        // The cyclic order y, z, x puts the bone's own x axis on the body's third axis without
        // changing the handedness.
        if (!has_second)
            return 0;
        *out = FrameOf(y, z, x, a);
        return 1;
    case 2: {
        if (!has_second)
            return 0;
        // Half the distance to the second bone, measured along the first bone's x axis. If that
        // bone lies 0.4 further along x, h is 0.2, and with p[3] to p[5] at zero the origin lands
        // halfway between the two.
        const float h = Vec3Dot(Vec3Sub(b_frame.GetTranslation(), a), x) * 0.5f;
        Vec3 origin = Vec3Add(a, Vec3Scale(x, row.p[3] + h));
        origin = Vec3Add(origin, Vec3Add(Vec3Scale(y, row.p[4]), Vec3Scale(z, row.p[5])));
        *out = FrameOf(x, y, z, origin);
        return 1;
    }
    case 3:
        *out = FixFrameHandedness(FrameOf(x, y, z, Vec3Add(a, Vec3Scale(x, row.p[0]))));
        return 1;
    case 4:
        if (!has_second)
            return 0;
        *out = FixFrameHandedness(b_frame);
        return 1;
    default:
        return 0;
    }
}

int CQuorvModelInterface::CreateBoneBody(const t_bone_body& row)
{
    Matrix44 frame;
    // This runs before the body is created, so a missing bone leaves nothing to clean up. Kinds
    // outside 1 to 4 skip it, because they take their frame from the new body further down.
    if (row.kind >= 1 && row.kind <= 4 && !ComputeBoneBodyTM(row, &frame))
        return 0;
    auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    if (!body)
        return 0;
    Matrix44 a_frame, b_frame;
    GetBoneWorldTM(row.bone, &a_frame);
    // The result can be ignored: only kinds 1 and 2 read this frame below, and for them
    // ComputeBoneBodyTM has already failed if the second bone is missing.
    GetBoneWorldTM(row.second_bone, &b_frame);
    const Vec3 a = a_frame.GetTranslation();
    switch (row.kind) {
    case 1:
        // The capsule starts p1 along the bone and ends at the second bone.
        frame.SetTranslation(Vec3Add(a, Vec3Scale(a_frame.GetAxisX(), row.p[1])));
        // Only the orientation of the computed frame is kept for this kind, as its origin was just
        // replaced. With the bones 0.5 apart and p[1] at 0.1, the length passed is 0.4.
        body->SetPrimitiveCode2(row.p[0], Vec3Length(Vec3Sub(b_frame.GetTranslation(), a)) - row.p[1], 0.0f);
        break;
    case 2: {
        // This must stay the same formula as in ComputeBoneBodyTM, which used h to place the
        // centre of the box.
        const float h = Vec3Dot(Vec3Sub(b_frame.GetTranslation(), a), a_frame.GetAxisX()) * 0.5f;
        body->SetPrimitiveBox(Vec3(h, row.p[1], row.p[2]));
        break;
    }
    case 3:
    case 4:
        body->SetPrimitiveSphere(row.p[0]);
        break;
    default:
        // Any other kind gets no primitive here and keeps the transform it was created with, so
        // the SetWorldTM below writes back the same frame.
        frame = body->worldTM;
        break;
    }
    body->SetWorldTM(frame);
    body->SetDensity(row.density);
    body->SetFrictionElasticity(0.002f, 0.0f);
    body->SetMassScale(1.0f);
    body->SyncPhysObject();
    t_body record;
    record.body = body;
    record.bone = row.bone;
    record.tag = row.tag;
    record.bone_offset.SetIdentity();
    m_bodies.push_back(record);
    return 1;
}

// Joins two existing bodies at a bone's origin. All lookups and checks come before the joint is
// allocated, so each early return leaves the model unchanged.
int CQuorvModelInterface::CreateBoneJoint(const t_bone_joint& row)
{
    Matrix44 bone_frame, parent_frame;
    if (!GetBoneWorldTM(row.bone, &bone_frame) || !GetParentBoneWorldTM(row.bone, &parent_frame))
        return 0;
    // Moving the parent's frame to the bone's origin gives both joint frames the same pivot, so
    // they differ in orientation only.
    parent_frame.SetTranslation(bone_frame.GetTranslation());
    const Matrix44 s = OrientJointFrame(bone_frame, row.variant, true);
    const Matrix44 p = OrientJointFrame(parent_frame, row.variant, false);
    const CQuorvRBody* body0 = GetBody(row.body0);
    const CQuorvRBody* body1 = GetBody(row.body1);
    PHYSICS::CPhManager* manager = m_ctx->GetPhysManager();
    if (!body0 || !body1 || !body0->physBody || !body1->physBody || !manager || (row.kind != 1 && row.kind != 2))
        return 0;
    // Each frame in its body's core frame (centred at the centre of mass).
    const Matrix44 frame0 = PHYSICS::RigidInverse(body0->physBody->m_tm).Multiply(s);
    // The inverse takes the world frame into the body's own space: for an unrotated body centred
    // at x = 1, a pivot at x = 1.5 becomes 0.5. Both frames come from the current pose, so their
    // origins coincide in the world when the joint is made.
    const Matrix44 frame1 = PHYSICS::RigidInverse(body1->physBody->m_tm).Multiply(p);
    CPhJointF* joint = nullptr;
    if (row.kind == 1) {
        auto* ragdoll = new PHYSICS::CPhJointRagdoll<float>(manager);
        ragdoll->Attach(body0->physBody, frame0, body1->physBody, frame1);
        PHYSICS::CPhJointParams params;
        // The block is read, changed and written back so that the fields not named here keep their
        // values. The flags are combined with OR for the same reason.
        ragdoll->GetParamBlock(params);
        params.errred = row.errred;
        params.softmix = row.softmix;
        params.flags |= PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX;
        ragdoll->SetParamBlock(params);
        ragdoll->SetLimits(row.limit_switch, row.limits, row.limit_values[0], row.limit_values[1]);
        // A friction of zero switches the friction off, whatever friction2 holds.
        ragdoll->SetFriction(row.friction != 0.0f, row.friction, row.friction2);
        joint = ragdoll;
    } else {
        auto* hinge = new PHYSICS::CPhJointHinge2<float>(manager);
        hinge->Attach(body0->physBody, frame0, body1->physBody, frame1);
        hinge->SetLimits(row.limit_switch, row.limits[0], row.limits[1], row.limits[2]);
        // In the hinge case the fifth limit value feeds the motor and is not a limit; zero leaves
        // the motor off.
        hinge->SetMotor(row.limits[4] != 0.0f, 0.0f, row.limits[4]);
        joint = hinge;
    }
    PHYSICS::CPhJointParams params;
    // Read afresh for both kinds, so that the ragdoll's errred, softmix and flags set above
    // survive adding this bit.
    joint->GetParamBlock(params);
    params.flags |= PHYSICS::PH_JF_NEW;
    joint->SetParamBlock(params);
    t_joint record;
    record.joint = joint;
    record.body0 = row.body0;
    record.body1 = row.body1;
    // The position in this list is the index that GetJoint and the script actions use. A row that
    // fails adds no entry, so the joints after it take lower indices.
    m_joints.push_back(record);
    return 1;
}
