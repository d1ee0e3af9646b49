// The ragdoll on the generated demo soldier: its bodies and joints from the tables, the hits'
// scaling, the controller's start and release, the bones' write-back, a drop onto a floor, the
// elbows' and knees' limits and friction, and the soldier shot dead standing, coming to rest.
#include "quorv_model_fixture.h"

#include "foundation/math/look_at.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

// The elbows and knees are hinges that fold one way only, to 150 degrees. Folded 20 degrees beyond
// that (as a hard landing can drive them) with gravity off, each returns within its range and stops
// turning within a second, as the ball joints do: a hinge limit that only stopped the fold from
// growing left the calf folded into the thigh, rubbing on the pelvis, and a hinge without friction
// let a forearm or calf hanging off the body swing for many seconds.
TEST_F(RagdollTest, AnElbowOrKneeFoldedPastItsLimitReturnsAndStops)
{
    StaticBox(Vec3(60, 1, 60), Vec3(0, 0, 0));  // far below
    m_subdiv.m_hi.y = 60.0f;
    ASSERT_EQ(Ctx().Prepare(), 1);
    Ctx().GetPhysManager()->m_params.gravity_on = 0.0f;
    for (int joint : {4, 6, 8, 10}) {
        SCOPED_TRACE(joint);
        if (m_ragdoll)
            Ctx().DestroyPhysObj(m_ragdoll);
        ASSERT_NE(Ragdoll(Placement(1, 0, Vec3(0, 30, 0))), nullptr);
        TakeLines();
        auto* hinge = static_cast<PHYSICS::CPhJointHinge2<float>*>(Parts().GetJoint(joint));
        ASSERT_EQ(hinge->GetType(), PHYSICS::PH_JOINT_HINGE2);
        CQuorvRBody* limb = Parts().GetBody(CQuorvInterface_Ragdoll::kJointTable[joint].body0);
        CQuorvRBody* parent = Parts().GetBody(CQuorvInterface_Ragdoll::kJointTable[joint].body1);
        PHYSICS::CPhObject<float>* frame_body = nullptr;
        Matrix44 frame;
        ASSERT_EQ(hinge->GetWorldFrame(1, &frame_body, &frame), 1);
        // Turned 170 degrees about the hinge one way or the other: 20 degrees past the fold.
        const Matrix44 start = limb->worldTM;
        float violation = 0.0f;
        for (float angle : {2.96706f, -2.96706f}) {
            Matrix44 turn;
            MakeRotationAroundPivot(frame.GetTranslation(), frame.GetAxisY(), angle, turn);
            limb->SetWorldTM(turn.Multiply(start));
            limb->SyncPhysObject();
            hinge->PrepareRows();
            violation = hinge->m_violation;
            if (std::fabs(violation) < 1.0f)
                break;
        }
        ASSERT_NEAR(std::fabs(violation), 0.349f, 0.01f);
        Parts().WakeAllAndClearRest();
        for (int frame_index = 0; frame_index < 30; ++frame_index)
            ASSERT_EQ(Ctx().Step(1.0f / 30, nullptr), 1);
        hinge->PrepareRows();
        EXPECT_LT(std::fabs(hinge->m_violation), 0.05f) << "back within its range";
        Vec3 limb_spin, parent_spin, ignored;
        limb->GetVelocity(&ignored, &limb_spin);
        parent->GetVelocity(&ignored, &parent_spin);
        EXPECT_LT(Vec3Length(Vec3Sub(limb_spin, parent_spin)), 0.1f) << "no longer turning";
    }
}

// The soldier killed in play: standing on the floor, made a ragdoll and hit in the chest by a
// pistol round (its push 1, the game's default for a weapon that names none), from the front or
// from behind, facing each of eight ways, then left to gravity, the physics stepped as the game
// steps it (frames of 1/30 s). Within 5 s of game time, as the game asks, it comes to rest: a
// whole second in which every body is asleep or slower than the rest speed 3 at which a controller
// may start a get-up begins before then; it is at rest again in the last second watched (to 8 s),
// none below the floor. Most of these shots rest within about 1.5 s; which ones take longer varies
// with the order the step visits the bodies in, which follows their addresses (a soldier on its
// side rolling onto its back at 4 to 5 s, or a limb's bounce resting at 3.3 s). Before the elbows
// and knees pushed back from their limits and resisted turning, two or three of the sixteen kept a
// forearm or calf swinging above the rest speed until as late as 5.5 s.
TEST_F(RagdollTest, ShotDeadStandingOnTheFloorItComesToRestWithinFiveSeconds)
{
    StaticBox(Vec3(60, 1, 60), Vec3(0, 0, 0));  // top at 1
    m_subdiv.m_hi.y = 60.0f;
    ASSERT_EQ(Ctx().Prepare(), 1);
    const int frames_a_second = 30, rest_by = 5 * frames_a_second, watched = 8 * frames_a_second;
    const float rest_speed = 3.0f;
    for (int facing = 0; facing < 8; ++facing) {
        for (const float from : {-1.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "facing " << 45 * facing << " degrees, shot from " << from);
            if (m_ragdoll)
                Ctx().DestroyPhysObj(m_ragdoll);
            Matrix44 standing = Placement(1, 0, Vec3(0, 1, 0));
            const float angle = float(facing) * 0.785398f;
            standing.m[0] = standing.m[10] = std::cos(angle);
            standing.m[2] = std::sin(angle);
            standing.m[8] = -standing.m[2];
            ASSERT_NE(Ragdoll(standing), nullptr);
            TakeLines();
            const Vec3 chest = Parts().GetBody(2)->worldTM.GetTranslation(), along(0, 0, -from);
            const Vec3 muzzle = Vec3Sub(chest, Vec3Scale(along, 5.0f));
            m_ragdoll->ApplyHit(&muzzle, &along, 1.0f, -1.0f, 0, -1.0f);
            std::string speeds;  // the fastest moving body's speed at the end of each second
            int rested_from = -1, quiet = 0;  // the first quiet second's first frame; the frames quiet
            for (int frame = 0; frame < watched; ++frame) {
                ASSERT_EQ(Ctx().Step(1.0f / float(frames_a_second), nullptr), 1);
                float fastest = 0.0f;
                for (int i = 0; i < Parts().GetBodyCount(); ++i) {
                    const PHYSICS::CPhBody* body = Parts().GetBody(i)->physBody;
                    if (!(body->m_flags & PHYSICS::PH_OBJ_SLEEPING))
                        fastest = std::max(fastest, Vec3Length(body->m_vel));
                }
                quiet = fastest < rest_speed ? quiet + 1 : 0;
                if (quiet == frames_a_second && rested_from < 0)
                    rested_from = frame + 1 - frames_a_second;
                if (frame % frames_a_second == frames_a_second - 1)
                    speeds += std::to_string(fastest) + " ";
            }
            EXPECT_TRUE(rested_from >= 0 && rested_from < rest_by) << "rested from frame " << rested_from << "; the fastest body each second: " << speeds;
            EXPECT_GE(quiet, frames_a_second) << "at rest at the end; the fastest body each second: " << speeds;
            for (int i = 0; i < Parts().GetBodyCount(); ++i)
                EXPECT_GT(Parts().GetBody(i)->worldTM.GetTranslation().y, 1.0f) << "body " << i << " above the floor";
            EXPECT_EQ(TakeLines(), "");
        }
    }
}

}  // namespace
}  // namespace quorv_test
