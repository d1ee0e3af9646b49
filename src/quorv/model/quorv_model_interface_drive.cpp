// CQuorvModelInterface: the animated pose drive. While a controller wants it, every model joint is
// replaced by a locked six-axis joint, re-anchored each step so that it holds when the two bodies
// stand as the controller's targets do, and softened over the first second.
#include "quorv/model/quorv_model_interface.h"

#include "physics/core/ph_joint_6dof.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/ragdoll/quorv_ragdoll_controller.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <vector>

namespace {

// Six locked axes.
constexpr uint32_t kDriveModes = 0x9249;
// The drive starts at this error reduction and fades towards the minimum; both are per reference
// step of 1/60 second.
constexpr float kDriveErrRed = 0.3f;
constexpr float kDriveMinErrRed = 0.05f;
constexpr float kDriveReferenceStep = 0.016666668f;
// Targets of models up to this many bodies live on the stack.
constexpr int32_t kLocalTargets = 32;

}  // namespace

// Drive joints are removed before the controller changes, which also links the model's own joints
// again. Clearing the active flag lets UpdatePoseDrive build a new set once the new controller
// asks for one.
void CQuorvModelInterface::SetController(CQuorvRagdollController* controller)
{
    if (m_controller)
        DestroyDriveJoints();
    m_controller = controller;
    m_drive_active = 0;
}

int CQuorvModelInterface::DestroyDriveJoints()
{
    // Entries may be null after CreateDriveJoints gave up halfway; deleting a null pointer does
    // nothing.
    for (CPhJoint6DofF* joint : m_drive_joints)
        delete joint;
    m_drive_joints.clear();
    for (int i = 0; i < GetJointCount(); ++i) {
        const t_joint& record = m_joints[size_t(i)];
        // A broken joint must stay unlinked, or ending the drive would join the two bodies again.
        if (IsJointBroken(record.joint))
            continue;
        if (const CQuorvRBody* body = GetBody(record.body0))
            record.joint->SetBody0(body->physBody);
        if (const CQuorvRBody* body = GetBody(record.body1))
            record.joint->SetBody1(body->physBody);
    }
    return 1;
}

int CQuorvModelInterface::CreateDriveJoints()
{
    PHYSICS::CPhManager* manager = m_ctx->GetPhysManager();
    if (GetBodyCount() <= 1 || m_joints.empty() || !manager)
        return 0;
    // The model's joints are detached but kept, so they do not work against the drive joints on
    // the same bodies and DestroyDriveJoints can attach them again.
    for (t_joint& record : m_joints)
        if (!IsJointBroken(record.joint))
            record.joint->UnlinkBodies();
    m_drive_start_time = m_ctx->GetTime();
    // One slot per model joint, at the same index, because UpdatePoseDrive reads the bodies from
    // m_joints[i]. Filling with null first lets a partial set be destroyed.
    m_drive_joints.assign(m_joints.size(), nullptr);
    for (size_t i = 0; i < m_joints.size(); ++i) {
        CPhJoint6DofF* joint = CPhJoint6DofF::Create(manager, kDriveModes);
        const CQuorvRBody* body0 = GetBody(m_joints[i].body0);
        const CQuorvRBody* body1 = GetBody(m_joints[i].body1);
        if (!joint || !body0 || !body1 || !body0->physBody || !body1->physBody) {
            // This joint is not in the list yet, so DestroyDriveJoints would not delete it.
            delete joint;
            DestroyDriveJoints();
            return 0;
        }
        joint->SetBody0(body0->physBody);
        joint->SetBody1(body1->physBody);
        const PHYSICS::CPhJointParams params{kDriveErrRed, 0.0f, 2e21f, 2e21f,
                                             PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX};
        joint->SetParamBlock(params);
        m_drive_joints[i] = joint;
    }
    return 1;
}

int CQuorvModelInterface::UpdatePoseDrive(float dt)
{
    if (!m_controller || m_bind_pose_count == 0)
        return 1;
    const int32_t count = GetBodyCount();
    Matrix44 local_targets[kLocalTargets];
    std::vector<Matrix44> heap_targets;
    Matrix44* targets = local_targets;
    if (count > kLocalTargets) {
        heap_targets.resize(size_t(count));
        targets = heap_targets.data();
    }
    const int wanted = m_controller->GetTargetPose(targets, count, m_bind_pose.get(), m_bind_pose_count);
    // Joints are built or removed only when the controller's answer changes. While it keeps
    // asking, the same joints and start time are used, so the softening below is not restarted.
    if (wanted && !m_drive_active) {
        CreateDriveJoints();
        m_drive_active = 1;
    } else if (!wanted && m_drive_active) {
        DestroyDriveJoints();
        m_drive_active = 0;
    }
    if (!m_drive_active)
        return 1;
    WakeAll();
    const float scale = dt / kDriveReferenceStep;
    const float t = m_ctx->GetTime() - m_drive_start_time;
    for (size_t i = 0; i < m_drive_joints.size(); ++i) {
        CPhJoint6DofF* joint = m_drive_joints[i];
        const int32_t b0 = m_joints[i].body0, b1 = m_joints[i].body1;
        // The lock holds when body 0 stands to body 1 as target b0 stands to target b1.
        const CQuorvRBody* body0 = GetBody(b0);
        const CQuorvRBody* body1 = GetBody(b1);
        // Target b0 is expressed relative to target b1 and then carried over to where body 1
        // really is. Without rotation, targets at x = 3 for b0 and x = 2 for b1 with body 1 at x =
        // 10 give x = 11, and the joint pulls body 0 there.
        const Matrix44 frame1 = body1->worldTM.Multiply(InverseOrIdentity(targets[b1]).Multiply(targets[b0]));
        joint->SetBodyWorld(0, body0->physBody, body0->worldTM);
        joint->SetBodyWorld(1, body1->physBody, frame1);
        PHYSICS::CPhJointParams params;
        joint->GetParamBlock(params);
        // Falls linearly with the time since the drive began and grows with the step. At a step of
        // 1/60 second it is 0.3 at the start and 0.15 after half a second.
        params.errred = (kDriveErrRed - kDriveErrRed * t) * scale;
        // Without this floor the value would reach zero after one second and then turn negative.
        // At the reference step the floor takes over after about 0.83 seconds.
        if (params.errred < kDriveMinErrRed)
            params.errred = kDriveMinErrRed;
        joint->SetParamBlock(params);
    }
    return 1;
}
