// The animated pose drive on a model of two bodies joined at the arm: six-axis joints in place of
// the model's joints while the controller wants them, re-anchored to its targets and softened over
// the first second.
#include "quorv_model_fixture.h"

#include "physics/core/ph_joint_6dof.h"

namespace quorv_test {
namespace {

// Drives a two-body model toward a controller's target poses and watches the joints that do it.
// Each UpdatePoseDrive asks m_controller for targets; while it wants the drive, a six-axis joint
// stands in for the model's joint, and when it stops wanting it, or another controller is set, the
// model's joint is linked again. The targets come from a callback that reads the bodies and
// m_shift at the time of the call, so a test changes the pull by setting m_shift before the next
// update. No physics step runs, so the bodies stay where they were put.
class ModelDriveTest : public QuorvModelTest {
protected:
    void SetUp() override
    {
        QuorvModelTest::SetUp();
        m_model = RootAndArm();
        AddJoint(*m_model, 0, 1, Vec3(1, 0, 0));
        ASSERT_EQ(m_model->FinishBuild(), 1);
        m_model->SetController(&m_controller);
        // Targets as the bodies stand, the second one shifted by m_shift.
        m_controller.m_pose = [this](Matrix44* targets, int32_t count, t_anim_bone*, int32_t) {
            for (int32_t i = 0; i < count; ++i)
                targets[i] = m_model->GetBody(i)->worldTM;
            targets[1].SetTranslation(Vec3Add(targets[1].GetTranslation(), m_shift));
        };
    }
    void TearDown() override
    {
        // The model goes first because its bodies and joints belong to the context that the base
        // fixture tears down.
        m_model.reset();
        QuorvModelTest::TearDown();
    }
    PHYSICS::CPhJoint<float>* ModelJoint() { return m_model->GetJoint(0); }
    float DriveErrRed(int i)
    {
        PHYSICS::CPhJointParams params;
        m_model->m_drive_joints[size_t(i)]->GetParamBlock(params);
        return params.errred;
    }

    std::unique_ptr<CQuorvModelInterface> m_model;
    CRecordingController m_controller;
    Vec3 m_shift{0, 0, 0};
};

TEST_F(ModelDriveTest, TheDriveReplacesEachModelJointByALockedSixAxisJointAndGivesTheJointsBack)
{
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    EXPECT_TRUE(m_model->m_drive_joints.empty()) << "not wanted: no drive";
    m_controller.m_want_drive = 1;
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    ASSERT_EQ(m_model->m_drive_joints.size(), 1u);
    const PHYSICS::CPhJoint6Dof<float>* drive = m_model->m_drive_joints[0];
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(drive->AxisMode(axis), PHYSICS::PH_6DOF_LOCKED) << axis;
    EXPECT_EQ(drive->m_body0, m_model->GetBody(0)->physBody);
    EXPECT_EQ(drive->m_body1, m_model->GetBody(1)->physBody);
    // Taken off the bodies' joint lists but with its body pointers kept, the joint can be linked
    // again later without a new description.
    EXPECT_EQ(ModelJoint()->m_body0_link, -1) << "the model joint unlinked";
    EXPECT_EQ(ModelJoint()->m_body1_link, -1);
    EXPECT_EQ(ModelJoint()->m_body1, m_model->GetBody(1)->physBody) << "its bodies kept";
    EXPECT_EQ(m_model->AreAllBodiesInactive(), 0) << "the drive wakes the model";
    m_controller.m_want_drive = 0;
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    EXPECT_TRUE(m_model->m_drive_joints.empty());
    EXPECT_EQ(m_model->m_drive_active, 0);
    EXPECT_NE(ModelJoint()->m_body0_link, -1) << "re-attached";
    EXPECT_NE(ModelJoint()->m_body1_link, -1);
    EXPECT_EQ(ModelJoint()->m_body0, m_model->GetBody(0)->physBody);
}

TEST_F(ModelDriveTest, TheErrorReductionFallsFromThreeTenthsToAFloorAndScalesWithTheStep)
{
    m_controller.m_want_drive = 1;
    // Set before the first update, so the drive starts at time 10 and each case's t is the time
    // since then.
    Ctx().m_time = 10.0f;
    // The values fit 0.3 * (1 - t), not below 0.05, times dt * 60. At t = 0.8 that is 0.06; at
    // 0.84 it would be 0.048, so the floor of 0.05 holds; a step of 1/30 at t = 0 doubles 0.3 to
    // 0.6.
    struct t_case {
        float dt;
        float t;
        float errred;
    } cases[] = {{1.0f / 60, 0.0f, 0.3f},  {1.0f / 60, 0.5f, 0.15f}, {1.0f / 60, 0.8f, 0.06f},
                 {1.0f / 60, 0.84f, 0.05f}, {1.0f / 60, 5.0f, 0.05f}, {1.0f / 30, 0.0f, 0.6f}};
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.t);
        Ctx().m_time = 10.0f + c.t;
        ASSERT_EQ(m_model->UpdatePoseDrive(c.dt), 1);
        ASSERT_EQ(m_model->m_drive_joints.size(), 1u);
        EXPECT_NEAR(DriveErrRed(0), c.errred, 1e-5f);
    }
}

TEST_F(ModelDriveTest, TargetsWhereTheBodiesStandPullNothingAndOthersDo)
{
    m_controller.m_want_drive = 1;
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    const PHYSICS::CPhJoint6Dof<float>* drive = m_model->m_drive_joints[0];
    Vec3 gap = Vec3Sub(drive->WorldFrame0().GetTranslation(), drive->WorldFrame1().GetTranslation());
    EXPECT_LT(Vec3Length(gap), 1e-5f) << "the lock holds as the bodies stand";
    m_shift = Vec3(0, 1, 0);
    // The second update must re-anchor the existing joint, since the pointer taken after the first
    // one is read again below.
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    gap = Vec3Sub(drive->WorldFrame0().GetTranslation(), drive->WorldFrame1().GetTranslation());
    EXPECT_NEAR(Vec3Length(gap), 1.0f, 1e-5f) << "a target moved a unit away pulls by that unit";
}

TEST_F(ModelDriveTest, ANewControllerRemovesTheDriveAtOnce)
{
    m_controller.m_want_drive = 1;
    ASSERT_EQ(m_model->UpdatePoseDrive(1.0f / 60), 1);
    ASSERT_EQ(m_model->m_drive_joints.size(), 1u);
    CRecordingController next;
    // No update runs between this call and the checks, so SetController itself has to take the
    // drive down and link the model's joint again.
    m_model->SetController(&next);
    EXPECT_TRUE(m_model->m_drive_joints.empty());
    EXPECT_EQ(m_model->m_drive_active, 0);
    EXPECT_NE(ModelJoint()->m_body0_link, -1);
    EXPECT_EQ(m_model->m_controller, &next);
}

}  // namespace
}  // namespace quorv_test
