// The ragdoll on the generated demo soldier: its bodies and joints from the tables, the hits'
// scaling, the controller's start and release, the bones' write-back and a drop onto a floor.
#include "quorv_model_fixture.h"

#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace quorv_test {
namespace {

class RagdollTest : public QuorvModelTest {
protected:
    void SetUp() override
    {
        QuorvModelTest::SetUp();
        m_soldier = SoldierSkeletonBlock(CORVANE_DEMO_GENERATED);
        ASSERT_FALSE(m_soldier.empty());
    }
    void TearDown() override
    {
        if (m_ragdoll)
            Ctx().DestroyPhysObj(m_ragdoll);
        QuorvModelTest::TearDown();
    }
    // The soldier's ragdoll at the placement (a test failure when it is not made).
    CQuorvInterface_Ragdoll* Ragdoll(const Matrix44& world = Placement(1, 0, Vec3(0, 10, 0)))
    {
        CTestAnimModel* model = Model(m_soldier, "soldier.skeleton");
        model->SetLocalTM(world, 0);
        m_ragdoll = static_cast<CQuorvInterface_Ragdoll*>(Ctx().CreateRagdoll(model));
        EXPECT_NE(m_ragdoll, nullptr) << TakeLines();
        return m_ragdoll;
    }
    CQuorvModelInterface& Parts() { return m_ragdoll->GetModelInterface(); }
    // The force every body received since the last call (each body's accumulator emptied).
    float TakeForce()
    {
        float total = 0.0f;
        for (int i = 0; i < Parts().GetBodyCount(); ++i) {
            total += Vec3Length(Parts().GetBody(i)->physBody->m_force);
            Parts().GetBody(i)->physBody->m_force = Vec3(0, 0, 0);
        }
        return total;
    }
    // A hit through the soldier's chest from behind at the time.
    void Hit(float magnitude, float time = -1.0f)
    {
        const Vec3 at = Parts().GetBody(2)->worldTM.GetTranslation();
        const Vec3 from(at.x, at.y, at.z - 20.0f), dir(0, 0, 1);
        m_ragdoll->ApplyHit(&from, &dir, magnitude, -1.0f, 0, time);
    }

    std::string m_soldier;
    CQuorvInterface_Ragdoll* m_ragdoll = nullptr;
};

TEST_F(RagdollTest, TheSoldierGetsTwelveBodiesAndElevenJointsAsTheTablesSay)
{
    ASSERT_NE(Ragdoll(), nullptr);
    EXPECT_EQ(m_ragdoll->GetPhysType(), PHT_RAGDOLL);
    ASSERT_EQ(Parts().GetBodyCount(), 12);
    ASSERT_EQ(Parts().GetJointCount(), 11);
    EXPECT_EQ(Parts().m_bones.size(), 17u);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);
    EXPECT_TRUE(Parts().m_flags & CQuorvModelInterface::FLAG_GROUNDED);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const CQuorvRBody* body = Parts().GetBody(i);
        const int32_t code = PrimCodeKind(body->GetPrimitiveRoot()[1]);
        EXPECT_EQ(code, i < 3 ? CDS_BOX : i == 3 ? CDS_SPHERE : CDP_CAPSULE);
        EXPECT_EQ(body->categoryFlags, 0x1040u);
        EXPECT_EQ(body->bodyFlags & 0xa000000u, 0xa000000u);
        EXPECT_EQ(body->GetMaxLinearVelocity(), 200.0f);
        EXPECT_EQ(body->GetMaxAngularVelocity(), 20.0f);
        EXPECT_EQ(body->linearDamping, 0.0f);
        EXPECT_EQ(body->angularDamping, 0.05f);
        EXPECT_EQ(body->GetMassScale(), 10.0f);
        EXPECT_EQ(body->friction, CQuorvInterface_Ragdoll::kBodyTable[i].friction);
        EXPECT_EQ(body->composite, m_ragdoll);
        ASSERT_NE(body->physBody, nullptr);
        EXPECT_EQ(body->physBody->m_sleep_steps, 60);
        EXPECT_EQ(body->physBody->m_sleep_threshold, 1.0f);
        EXPECT_TRUE(body->physBody->m_flags & PHYSICS::PH_OBJ_FLAGGED);
    }
    // Ten times what the shapes weigh: a twin of the pelvis weighed with the scale 1.
    CQuorvRBody* pelvis = Parts().GetBody(0);
    auto* twin = static_cast<CQuorvRBody*>(pelvis->Clone(&Ctx(), nullptr));
    twin->physBody->m_local.mass = 0.0f;
    twin->SetMassScale(1.0f);
    twin->SyncPhysObject();
    EXPECT_NEAR(pelvis->physBody->m_local.mass, 10.0f * twin->physBody->m_local.mass, 1e-6f * pelvis->physBody->m_local.mass);
    EXPECT_GT(twin->physBody->m_local.mass, 0.0f);
    Ctx().DestroyPhysObj(twin);
}

TEST_F(RagdollTest, TheJointsTakeTheTablesLimitsAndFlags)
{
    ASSERT_NE(Ragdoll(), nullptr);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const CQuorvModelInterface::t_bone_joint& row = CQuorvInterface_Ragdoll::kJointTable[i];
        PHYSICS::CPhJoint<float>* joint = Parts().GetJoint(i);
        PHYSICS::CPhJointParams params;
        joint->GetParamBlock(params);
        EXPECT_TRUE(params.flags & PHYSICS::PH_JF_NEW);
        EXPECT_EQ(joint->m_body0, Parts().GetBody(row.body0)->physBody);
        EXPECT_EQ(joint->m_body1, Parts().GetBody(row.body1)->physBody);
        int enabled = 0;
        PHYSICS::CPhJointLimit limit{};
        if (row.kind == 1) {
            ASSERT_EQ(joint->GetType(), PHYSICS::PH_JOINT_RAGDOLL);
            EXPECT_EQ(params.errred, row.errred);
            EXPECT_TRUE(params.flags & PHYSICS::PH_JF_OWN_ERRRED);
            ASSERT_EQ(joint->GetLimit(2, &enabled, &limit), 1);
            EXPECT_EQ(enabled, 1);
            EXPECT_EQ(limit.upper, row.limits[5]);
            float friction = 0.0f, extra = 0.0f;
            joint->GetFriction(&enabled, &friction, &extra);
            EXPECT_EQ(friction, row.friction);
        } else {
            ASSERT_EQ(joint->GetType(), PHYSICS::PH_JOINT_HINGE2);
            ASSERT_EQ(joint->GetLimit(0, &enabled, &limit), 1);
            EXPECT_EQ(enabled, 1);
            EXPECT_EQ(limit.lower, -2.617994f);
            EXPECT_EQ(limit.upper, 0.0f);
        }
    }
}

TEST_F(RagdollTest, ASkeletonWithoutTheLeftFootGivesNoRagdollAndRegistersNothing)
{
    std::string block = m_soldier;
    block.replace(block.find("\"Bip01 L Foot\""), 14, "\"Bip01 L Toes\"");
    CTestAnimModel* model = Model(block, "footless.skeleton");
    EXPECT_EQ(Ctx().CreateRagdoll(model), nullptr);
    EXPECT_THAT(TakeLines(), testing::HasSubstr("no bone \"Bip01 L Foot\""));
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 0);
}

TEST_F(RagdollTest, HitsAreScaledByTheTimeSinceTheLastAndClamped)
{
    ASSERT_NE(Ragdoll(), nullptr);
    struct t_case {
        float now;
        float magnitude;
        float force;
    } cases[] = {
        {10.0f, 1.0f, 1.0f},     // the first hit: factor 1
        {10.05f, 1.0f, 0.1f},    // 0.05 s later: 0.1
        {10.55f, 1.0f, 0.501f},  // about 0.5 s after that (the stamp kept 0.001 early): 0.5
        {12.55f, 1.0f, 1.0f},    // 2 s later: 1
        {14.0f, 5.0f, 1.5f},     // clamped above
        {14.05f, 0.5f, 0.1f},    // 0.1 x 0.5 clamped below
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.now);
        Ctx().m_time = c.now;
        TakeForce();
        Hit(c.magnitude);
        EXPECT_NEAR(TakeForce(), c.force, 1e-3f);
    }
    Ctx().m_time = 20.0f;
    Hit(1.0f, 19.7f);
    EXPECT_EQ(TakeForce(), 0.0f) << "0.3 s old: ignored";
    EXPECT_NEAR(m_ragdoll->GetLastHitTime(), 14.049f, 1e-4f);
    Hit(1.0f, 19.8f);
    EXPECT_NEAR(TakeForce(), 1.0f, 1e-3f) << "0.2 s old: applied";
    EXPECT_EQ(m_ragdoll->GetLastHitTime(), 19.8f);
}

TEST_F(RagdollTest, AReadyControllerStartsWithThePoseOfTheTorsoOnlyWhileTheBodiesAreSlow)
{
    ASSERT_NE(Ragdoll(), nullptr);
    CRecordingController controller;
    controller.m_ragdoll = m_ragdoll;
    m_ragdoll->SetController(&controller);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    CQuorvRBody* torso = Parts().GetBody(2);
    // The torso's z axis up, down, level: pose kinds 1, 2, 3.
    struct t_case {
        Matrix44 tm;
        int kind;
    } cases[] = {{Placement(0, 3, Vec3(0, 10, 0)), 1}, {Placement(0, 1, Vec3(0, 10, 0)), 2}, {Placement(0, 0), 3}};
    for (const t_case& c : cases) {
        controller.m_state = 0;
        torso->worldTM = c.tm;
        m_ragdoll->UpdateController(1.0f / 60);
        ASSERT_FALSE(controller.m_started.empty());
        EXPECT_EQ(controller.m_started.back(), c.kind);
    }
    controller.m_started.clear();
    controller.m_state = 0;
    Parts().GetBody(7)->physBody->m_vel = Vec3(0, 3.01f, 0);
    m_ragdoll->UpdateController(1.0f / 60);
    EXPECT_TRUE(controller.m_started.empty()) << "a body faster than 3: not started";
    Parts().GetBody(7)->physBody->m_vel = Vec3(0, 2.99f, 0);
    controller.m_accept = 0;
    m_ragdoll->UpdateController(1.0f / 60);
    EXPECT_EQ(controller.m_started.size(), 1u);
    EXPECT_EQ(controller.m_state, CQuorvRagdollController::STATE_FINISHED);
    EXPECT_EQ(controller.m_released, 1) << "a refused start is released in the same sub-step";
    EXPECT_EQ(Parts().m_controller, nullptr);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 0);
}

TEST_F(RagdollTest, TheTargetPoseIsTheAnimatedPoseAndDrivesEveryJoint)
{
    ASSERT_NE(Ragdoll(), nullptr);
    CRecordingController controller;
    controller.m_ragdoll = m_ragdoll;
    controller.m_want_drive = 1;
    std::vector<Matrix44> targets;
    int built = 0;
    controller.m_pose = [&](Matrix44* out, int32_t count, t_anim_bone* bones, int32_t bone_count) {
        built = controller.BuildTargetPose(out, count, bones, bone_count);
        targets.assign(out, out + count);
    };
    m_ragdoll->SetController(&controller);
    m_ragdoll->UpdateController(1.0f / 60);
    ASSERT_EQ(built, 1);
    ASSERT_EQ(targets.size(), 12u);
    // Nothing plays: the animated pose is the bind pose the bodies were built on (the capsules of
    // the thighs start 0.3 along the bone, their targets at the bone).
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const Vec3 along = Vec3Scale(targets[size_t(i)].GetAxisZ(), i == 8 || i == 10 ? 0.3f : 0.0f);
        const Vec3 want = Vec3Sub(Parts().GetBody(i)->worldTM.GetTranslation(), along);
        EXPECT_LT(Vec3Length(Vec3Sub(targets[size_t(i)].GetTranslation(), want)), 1e-4f);
    }
    EXPECT_TRUE(Parts().GetSequencer()->GetFlags() & CAnimSequencer::kFlagFrozen) << "frozen again";
    EXPECT_EQ(Parts().m_drive_joints.size(), 11u);
    m_ragdoll->SetController(nullptr);
    EXPECT_TRUE(Parts().m_drive_joints.empty());
}

TEST_F(RagdollTest, TheBonesAreWrittenOnTheLastSubStepOfAFrameOnly)
{
    StaticBox(Vec3(50, 1, 50), Vec3(0, 0, 0));
    ASSERT_EQ(Ctx().Prepare(), 1);
    ASSERT_NE(Ragdoll(), nullptr);
    TakeLines();
    const t_anim_bone* head = Parts().GetSequencer()->FindBone("Bip01 Head");
    const Matrix44 start = head->tm;
    Parts().WakeAllAndClearRest();
    const Vec3 push(0, 0, 30);
    Parts().GetBody(3)->SetVelocity(&push, nullptr);
    ASSERT_EQ(Ctx().Update(1.0f / 60, 0, 1, 0), 1);
    EXPECT_EQ(std::memcmp(head->tm.m, start.m, sizeof(start.m)), 0) << "not the last sub-step";
    ASSERT_EQ(Ctx().Update(1.0f / 60, 0, 0, 1), 1);
    EXPECT_NE(std::memcmp(head->tm.m, start.m, sizeof(start.m)), 0) << "the last sub-step";
}

// The tables size the bodies for a figure about 18 units tall, the generated soldier's size: it
// drops here as the demo ships it. Dropped 20 units (landing at about 60 units per second),
// upright, turned and on its side, it comes to rest within 600 sub-steps: every body asleep,
// without velocity, none below the floor, the head lower than at the start. Limbs lying on the floor and joints resting on their limits
// hold still there; before, each was pushed clear, fell back for a sub-step and never slept.
TEST_F(RagdollTest, DroppedOntoAFloorAtFullSizeItFallsAsleepAboveItWithItsHeadLower)
{
    StaticBox(Vec3(60, 1, 60), Vec3(0, 0, 0));  // top at 1
    m_subdiv.m_hi.y = 60.0f;
    ASSERT_EQ(Ctx().Prepare(), 1);
    const struct {
        const char* name;
        int axis, quarter_turns;
    } drops[] = {{"upright", 1, 0}, {"turned", 1, 1}, {"on its side", 2, 1}};
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        if (m_ragdoll)
            Ctx().DestroyPhysObj(m_ragdoll);
        ASSERT_NE(Ragdoll(Placement(drop.axis, drop.quarter_turns, Vec3(0, 21, 0))), nullptr);
        TakeLines();
        Matrix44 head;
        ASSERT_EQ(Parts().GetBoneTM("Bip01 Head", &head), 1);
        const float head_start = Parts().m_tm.TransformPoint(head.GetTranslation()).y;
        Parts().WakeAllAndClearRest();
        int asleep_at = -1;
        for (int step = 0; step < 600; ++step) {
            ASSERT_EQ(Ctx().Update(1.0f / 60, 0, step == 0, 1), 1);
            if (asleep_at < 0 && m_ragdoll->IsAsleep())
                asleep_at = step;
        }
        EXPECT_GE(asleep_at, 0) << "at rest within 600 sub-steps";
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            CQuorvRBody* body = Parts().GetBody(i);
            EXPECT_TRUE(body->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING) << "asleep at the end";
            EXPECT_GT(body->worldTM.GetTranslation().y, 1.0f) << "no body below the floor";
            Vec3 linear, angular;
            body->GetVelocity(&linear, &angular);
            EXPECT_EQ(Vec3LengthSq(linear) + Vec3LengthSq(angular), 0.0f);
        }
        ASSERT_EQ(Parts().GetBoneTM("Bip01 Head", &head), 1);
        EXPECT_LT(Parts().m_tm.TransformPoint(head.GetTranslation()).y, head_start - 10.0f);
        EXPECT_EQ(TakeLines(), "");
    }
}

}  // namespace
}  // namespace quorv_test
