// The model interface on a small test skeleton with bodies made by hand: the bones' write-back,
// whole-model moves, pushes, the saved state and the clone into another context.
#include "quorv_model_fixture.h"

#include "foundation/math/matrix_utils.h"
#include "physics/core/ph_joint_ragdoll.h"

#include <gmock/gmock.h>

#include <cstring>

namespace quorv_test {
namespace {

// Tests a model interface that ties an animation skeleton to physics bodies, from empty models up
// to saved states and clones. Bodies move the bones through SyncBonesFromBodies, SetTransform
// moves the bodies with the model frame, and explosions and ray impulses add forces to the core
// bodies. The fixtures build on each other: a root body and an arm body first, then a joint and
// two actions for the state tests. Positions are compared to within 1e-4 on each axis, and forces
// are read before any physics step could use them up.
void ExpectNear(const Vec3& got, const Vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Pushes add to m_force, so a test that pushes more than once has to zero it in between.
float ForceOn(const CQuorvRBody* body) { return Vec3Length(body->physBody->m_force); }

using ModelInterfaceTest = QuorvModelTest;

TEST_F(ModelInterfaceTest, AModelWithoutBodiesHasAnIdentityRootOffsetNoMassNoNearestBodyAndNoPushes)
{
    CQuorvModelInterface model(&Ctx());
    ASSERT_EQ(model.BindModel(Model()), 1);
    // An offset other than the identity is planted first, so the check below shows that
    // FinishBuild replaced it.
    model.m_root_offset = Placement(1, 1, Vec3(1, 2, 3));
    ASSERT_EQ(model.FinishBuild(), 1);
    // In a 4x4 matrix the indexes divisible by 5 (0, 5, 10 and 15) are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(model.m_root_offset.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(model.GetTotalMass(), 0.0f);
    EXPECT_EQ(model.FindNearestBody(Vec3(0, 0, 0)), nullptr);
    EXPECT_EQ(model.ApplyExplosion(Vec3(0, 0, 0), 5.0f, 10.0f, 0.0f), 0);
    model.ApplyRayImpulse(Vec3(0, 0, 0), Vec3(1, 0, 0), 1.0f, -1.0f, 0);
    EXPECT_EQ(model.SyncBonesFromBodies(1), 1);
    // The bind pose covers the skeleton's bones, root, arm, hand and leg, whether or not a body
    // drives them.
    EXPECT_EQ(model.m_bind_pose_count, 4);
}

// Body 0 drives the root at the origin, body 1 the arm; the hand and the leg have no body.
class ModelSyncTest : public QuorvModelTest {
protected:
    void SetUp() override
    {
        QuorvModelTest::SetUp();
        m_model = RootAndArm();
        ASSERT_EQ(m_model->FinishBuild(), 1);
    }
    void TearDown() override
    {
        // Released while the context that holds its bodies still exists; the base TearDown
        // destroys that context.
        m_model.reset();
        QuorvModelTest::TearDown();
    }
    CQuorvRBody* BodyAt(int i) { return m_model->GetBody(i); }
    // The body moved without the moving flag.
    void Shift(int i, const Vec3& by)
    {
        // Only worldTM is written, so the core body keeps its old placement and nothing marks the
        // body as moving.
        Matrix44& tm = BodyAt(i)->worldTM;
        tm.SetTranslation(Vec3Add(tm.GetTranslation(), by));
    }

    std::unique_ptr<CQuorvModelInterface> m_model;
};

TEST_F(ModelSyncTest, DrivenBonesFollowMovingBodiesAndUndrivenOnesTheirParents)
{
    Shift(1, Vec3(0, 3, 0));
    ASSERT_EQ(m_model->SyncBonesFromBodies(1), 1);
    ExpectNear(BonePosition(*m_model, "arm"), Vec3(2, 0, 0), "no body moves: the bones stay");
    // The arm's body has stood at y = 3 since the shift; the flag alone makes the next sync write
    // it to the bones.
    BodyAt(1)->SetMoving();
    ASSERT_EQ(m_model->SyncBonesFromBodies(1), 1);
    ExpectNear(BonePosition(*m_model, "arm"), Vec3(2, 3, 0), "the driven arm");
    // The hand has no body and keeps its bind offset of (2, 0, 0) from the arm: (2, 3, 0) becomes
    // (4, 3, 0).
    ExpectNear(BonePosition(*m_model, "hand"), Vec3(4, 3, 0), "the hand follows the arm");
    ExpectNear(BonePosition(*m_model, "leg"), Vec3(0, -2, 0), "the leg follows the unmoved root");
    m_model->m_bodies[1].bone_lock = 1;
    // The body is now at y = 4, yet the locked arm goes back to y = 0 instead of following it or
    // staying at 3.
    Shift(1, Vec3(0, 1, 0));
    ASSERT_EQ(m_model->SyncBonesFromBodies(1), 1);
    ExpectNear(BonePosition(*m_model, "arm"), Vec3(2, 0, 0), "a locked bone keeps its bind pose");
    ExpectNear(BonePosition(*m_model, "hand"), Vec3(4, 0, 0), "and its child with it");
}

TEST_F(ModelSyncTest, SetTransformMovesBodiesAndWorldAnchorsAndClearsTheMovingFlags)
{
    // Body index -1 ties the joint to the world, so its second frame is a world placement that no
    // body carries along.
    const int joint = AddJoint(*m_model, 1, -1, Vec3(3, 0, 0));
    for (int i = 0; i < 2; ++i)
        BodyAt(i)->SetMoving();
    // Bodies move by the change from the old model frame to the new one; passing the current frame
    // is no change, but it still clears the moving flags.
    ASSERT_EQ(m_model->SetTransform(m_model->m_tm), 1);
    ExpectNear(BodyAt(1)->worldTM.GetTranslation(), Vec3(2, 0, 0), "the same frame leaves the body");
    EXPECT_EQ(m_model->AreAllBodiesInactive(), 1);
    const Matrix44 frame = Placement(1, 1, Vec3(10, 0, 0));
    ASSERT_EQ(m_model->SetTransform(frame), 1);
    ExpectNear(BodyAt(1)->worldTM.GetTranslation(), frame.TransformPoint(Vec3(2, 0, 0)), "the arm's body");
    PHYSICS::CPhBody* anchor = nullptr;
    Matrix44 world;
    // Side 1 reports a null body because it is the world. If its frame stayed at (3, 0, 0), the
    // joint would pull the moved arm back toward the old place.
    ASSERT_EQ(m_model->GetJoint(joint)->GetWorldFrame(1, &anchor, &world), 1);
    EXPECT_EQ(anchor, nullptr);
    ExpectNear(world.GetTranslation(), frame.TransformPoint(Vec3(3, 0, 0)), "the world anchor moves with the model");
    ExpectNear(m_model->m_tm.GetTranslation(), Vec3(10, 0, 0), "the model frame");
}

TEST_F(ModelSyncTest, DisablingDetachesTheJointsAndTakesTheBodiesOutOfThePhysicsCore)
{
    const int joint = AddJoint(*m_model, 0, 1, Vec3(1, 0, 0));
    ASSERT_EQ(m_model->SetEnabled(0), 1);
    EXPECT_EQ(m_model->GetJoint(joint)->m_body0_link, -1);
    EXPECT_EQ(BodyAt(0)->IsEnabled(), 0);
    EXPECT_EQ(BodyAt(0)->HasPhysBody(), 0);
    ASSERT_EQ(m_model->SetEnabled(1), 1);
    EXPECT_EQ(BodyAt(0)->IsEnabled(), 1);
    ASSERT_NE(BodyAt(1)->physBody, nullptr);
    // Disabling removed the core bodies, so a joint that kept its old pointer would not match the
    // body made on enabling.
    EXPECT_EQ(m_model->GetJoint(joint)->m_body1, BodyAt(1)->physBody) << "attached to the new core bodies";
    EXPECT_NE(m_model->GetJoint(joint)->m_body1_link, -1);
}

TEST_F(ModelSyncTest, RestNearestBodyAndPointVelocityQueries)
{
    // At rest: every core body counting quiet steps, none asleep.
    for (int i = 0; i < 2; ++i)
        BodyAt(i)->physBody->m_flags = PHYSICS::PH_OBJ_AUTOSLEEP | 3;
    EXPECT_EQ(m_model->IsAtRest(), 1);
    BodyAt(1)->physBody->m_flags |= PHYSICS::PH_OBJ_SLEEPING;
    EXPECT_EQ(m_model->IsAtRest(), 0) << "asleep is not at rest";
    BodyAt(1)->physBody->m_flags = PHYSICS::PH_OBJ_AUTOSLEEP;
    EXPECT_EQ(m_model->IsAtRest(), 0) << "no quiet step yet";
    m_model->WakeAllAndClearRest();
    EXPECT_EQ(BodyAt(0)->physBody->m_flags & (PHYSICS::PH_OBJ_QUIET_MASK | PHYSICS::PH_OBJ_SLEEPING), 0u);
    // The point is 1.6 from body 0 and 0.4 from body 1; at x = 1 below, both are 1 away.
    EXPECT_EQ(m_model->FindNearestBody(Vec3(1.6f, 0, 0)), BodyAt(1));
    EXPECT_EQ(m_model->FindNearestBody(Vec3(1.0f, 0, 0)), BodyAt(0)) << "a tie keeps the earlier body";
    BodyAt(1)->physBody->m_vel = Vec3(1, 0, 0);
    BodyAt(1)->physBody->m_avel = Vec3(0, 0, 2);
    Vec3 velocity;
    const Vec3 point(2, 1, 0);
    m_model->GetPointVelocity(1, &point, &velocity);
    // The point lies (0, 1, 0) from the body's origin, and (0, 0, 2) x (0, 1, 0) = (-2, 0, 0),
    // which added to the velocity (1, 0, 0) gives (-1, 0, 0).
    ExpectNear(velocity, Vec3(1 - 2, 0, 0), "v + w x (p - origin)");
    m_model->GetPointVelocity(1, nullptr, &velocity);
    ExpectNear(velocity, Vec3(1, 0, 0), "without a point");
}

TEST_F(ModelSyncTest, AnExplosionPushesByTheSquareFalloffAndNotAtABodysOrigin)
{
    // Centre on body 0; body 1 is 2 away. Strength 10: radius 4 gives 0.75 x 10 at half the radius,
    // radius 2.0001 nearly nothing, radius 1.9 nothing; body 0's soft surface gives 0.45 of it.
    struct t_case {
        // The push is strength * (1 - (distance / radius)^2): at distance 2 and radius 4, 10 * (1
        // - 0.25) = 7.5. The soft case scales that to 3.375, although the category is set on body
        // 0 and the force is read on body 1.
        float radius;
        uint32_t category0;
        float force1;
    } cases[] = {{4.0f, 0x600, 7.5f}, {2.0001f, 0x600, 0.0001f}, {1.9f, 0x600, 0.0f}, {4.0f, QBC_SOFT, 7.5f * 0.45f}};
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.radius);
        for (int i = 0; i < 2; ++i)
            BodyAt(i)->physBody->m_force = Vec3(0, 0, 0);
        BodyAt(0)->categoryFlags = c.category0;
        // The result counts the model's bodies, not the pushes: it is 2 even for radius 1.9, where
        // neither body receives a force.
        EXPECT_EQ(m_model->ApplyExplosion(Vec3(0, 0, 0), c.radius, 10.0f, 0.0f), 2);
        // A body whose origin is the centre has no direction to be pushed in, so it gets no force.
        EXPECT_EQ(ForceOn(BodyAt(0)), 0.0f) << "the body at the centre";
        EXPECT_NEAR(ForceOn(BodyAt(1)), c.force1, 1e-3f);
        // The direction is the force divided by its expected size, which works only where that
        // size is well above zero.
        if (c.force1 > 0.1f)
            ExpectNear(Vec3Scale(BodyAt(1)->physBody->m_force, 1.0f / c.force1), Vec3(1, 0, 0), "away from the centre");
    }
}

TEST_F(ModelSyncTest, ARayImpulsePushesTheNearestBodyItHitsAndElseTheOneNearestTheSegment)
{
    // Along +x from -5: body 0 (at 0) is nearer than body 1 (at 2), though later bodies come after.
    m_model->ApplyRayImpulse(Vec3(-5, 0, 0), Vec3(1, 0, 0), 3.0f, -1.0f, 0);
    EXPECT_NEAR(ForceOn(BodyAt(0)), 3.0f, 1e-5f);
    EXPECT_EQ(ForceOn(BodyAt(1)), 0.0f);
    EXPECT_EQ(m_model->AreAllBodiesInactive(), 0) << "every body woken";
    BodyAt(0)->physBody->m_force = Vec3(0, 0, 0);
    // From the far side the arm's body is the nearer.
    m_model->ApplyRayImpulse(Vec3(9, 0, 0), Vec3(-1, 0, 0), 3.0f, -1.0f, 0);
    EXPECT_NEAR(ForceOn(BodyAt(1)), 3.0f, 1e-5f);
    EXPECT_EQ(ForceOn(BodyAt(0)), 0.0f);
    BodyAt(1)->physBody->m_force = Vec3(0, 0, 0);
    // A miss above both: the body nearest the segment from (1.8, 5, 0) to (1.8, 6, 0).
    m_model->ApplyRayImpulse(Vec3(1.8f, 5, 0), Vec3(0, 1, 0), 2.0f, -1.0f, 0);
    // Both bodies lie below the segment's start, offset by 0.2 in x for body 1 and 1.8 for body 0,
    // so body 1 is nearer: about 5.00 against 5.31.
    EXPECT_NEAR(ForceOn(BodyAt(1)), 2.0f, 1e-5f);
    EXPECT_EQ(ForceOn(BodyAt(0)), 0.0f);
}

// Two bodies, one joint between them, two actions.
class ModelStateTest : public ModelSyncTest {
protected:
    void SetUp() override
    {
        ModelSyncTest::SetUp();
        AddJoint(*m_model, 0, 1, Vec3(1, 0, 0));
        // Two different times, so that swapped or dropped actions show up after a load or a clone.
        for (float time : {-1.0f, 0.5f}) {
            auto* action = new CQuorvModelInterface::t_action;
            action->time = time;
            m_model->m_actions.Append(action);
        }
    }
    std::vector<uint8_t> Save()
    {
        // The block is exactly as long as GetStateSize says; SaveState gets no length, so that
        // size has to cover all it writes.
        std::vector<uint8_t> block(size_t(m_model->GetStateSize()));
        EXPECT_EQ(m_model->SaveState(block.data()), 1);
        return block;
    }
};

TEST_F(ModelStateTest, SaveAndLoadRestoreBodiesJointsAndActionTimesInABlockOfGetStateSize)
{
    // 312 bytes: an 8-byte header, three section tags and an end tag of 4 each, two body states of
    // 136, one joint record of 8 and two action times of 4.
    EXPECT_EQ(m_model->GetStateSize(), 24 + 2 * 136 + 8 + 2 * 4);
    const std::vector<uint8_t> saved = Save();
    const Vec3 arm = BodyAt(1)->worldTM.GetTranslation();
    BodyAt(1)->SetWorldTM(Placement(1, 0, Vec3(7, 7, 7)));
    BodyAt(1)->SyncPhysObject();
    m_model->m_actions.tail->time = 3.0f;
    ASSERT_EQ(m_model->LoadState(saved.data(), int32_t(saved.size())), 1) << TakeLines();
    ExpectNear(BodyAt(1)->worldTM.GetTranslation(), arm, "the body");
    EXPECT_EQ(m_model->m_actions.head->time, -1.0f);
    EXPECT_EQ(m_model->m_actions.tail->time, 0.5f);
    // Saving again must give the same bytes, which also covers the state that the single checks
    // above do not look at.
    EXPECT_EQ(Save(), saved);
    // A joint's record carries its broken state.
    m_model->GetJoint(0)->Break();
    const std::vector<uint8_t> broken = Save();
    // Byte 292: header 8, bodies' tag 4, two bodies 272, joints' tag 4, then the first word of the
    // joint's record 4.
    EXPECT_EQ(broken[size_t(8 + 4 + 2 * 136 + 4 + 4)], 1);
}

TEST_F(ModelStateTest, ABlockThatDoesNotFitTheModelIsRefusedWithAnErrorAndChangesNothing)
{
    const std::vector<uint8_t> good = Save();
    auto put = [](std::vector<uint8_t>& block, size_t at, uint32_t word) { std::memcpy(&block[at], &word, 4); };
    // Section starts in the 312-byte block: bodies 8, joints 284, actions 296, end tag 308.
    const size_t bodies = 8, joints = bodies + 4 + 2 * 136, actions = joints + 4 + 8, end = actions + 4 + 8;
    std::vector<std::vector<uint8_t>> bad;
    bad.emplace_back(good.begin(), good.begin() + 6);            // shorter than its header
    bad.emplace_back(good.begin(), good.end() - 4);              // no end tag
    bad.emplace_back(good.begin(), good.begin() + long(bodies) + 100);  // a section cut short
    bad.push_back(good);
    bad.back().insert(bad.back().end(), {0, 0, 0, 0});           // longer than the model's
    bad.push_back(good);
    put(bad.back(), actions, 1);                                 // the bodies' tag twice
    bad.push_back(good);
    put(bad.back(), joints, 9);                                  // the joints' section missing
    bad.push_back(good);
    put(bad.back(), bodies + 4 + 136 + 4, 0x7fc00000u);          // a NaN in the arm's body state
    bad.push_back(good);
    put(bad.back(), actions + 4, 0x7f800000u);                   // an infinite action time
    bad.push_back(good);
    put(bad.back(), bodies + 4 + 136 + 48, 0x40000000u);         // the arm's body stretched twice along x
    ASSERT_EQ(good.size(), end + 4);
    // The model is moved away from the saved state first. Most of each bad block still holds good
    // values, so a load that applied some of them before refusing would bring the arm or an action
    // time back and show up.
    BodyAt(1)->SetWorldTM(Placement(1, 0, Vec3(7, 7, 7)));
    BodyAt(1)->SyncPhysObject();
    m_model->m_actions.head->time = 2.0f;
    const std::vector<uint8_t> before = Save();
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_model->LoadState(bad[i].data(), int32_t(bad[i].size())), 0);
        // Taking the lines also empties them, so each bad block has to log its own error.
        EXPECT_THAT(TakeLines(), testing::HasSubstr("LoadState: a state block"));
        // Some faults sit late in the block, such as the infinite action time, so the whole block
        // has to be checked before the first body is written.
        EXPECT_EQ(Save(), before);
    }
}

TEST_F(ModelStateTest, CloneIntoASecondContextKeepsBonesBodiesJointsAndActionTimes)
{
    std::unique_ptr<CQuorvSimCtx> second(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
    TakeLines();
    // The clone needs a model of its own: bones are matched by name to this model's sequencer, not
    // shared with the source.
    CTestAnimModel* copy_model = Model();
    {
        // The inner scope destroys the copy while its context is still alive, so the body count
        // after it shows whether the copy removed its bodies.
        CQuorvModelInterface copy(second.get());
        ASSERT_EQ(copy.Clone(second.get(), m_model.get(), copy_model), 1);
        ASSERT_EQ(copy.m_bones.size(), 2u);
        EXPECT_STREQ(copy.m_bones[1]->name, "arm");
        EXPECT_EQ(copy.m_bones[1], copy_model->GetSequencer()->FindBone("arm")) << "the new model's bone";
        ASSERT_EQ(copy.GetBodyCount(), 2);
        EXPECT_EQ(copy.GetBody(1)->ctx, second.get());
        ExpectNear(copy.GetBody(1)->worldTM.GetTranslation(), Vec3(2, 0, 0), "the arm's body");
        ASSERT_EQ(copy.GetJointCount(), 1);
        // The joint must link the copy's own core bodies; pointers carried over from the source
        // would tie two contexts together.
        EXPECT_EQ(copy.GetJoint(0)->m_body0, copy.GetBody(0)->physBody);
        EXPECT_EQ(copy.GetJoint(0)->m_body1, copy.GetBody(1)->physBody);
        EXPECT_EQ(copy.GetJoint(0)->m_manager, second->GetPhysManager());
        ASSERT_EQ(copy.m_actions.count, 2);
        EXPECT_EQ(copy.m_actions.tail->time, 0.5f);
        EXPECT_EQ(copy.m_bind_pose_count, 4);
    }
    EXPECT_EQ(second->GetBodyCount(), 0) << "the copy's bodies went with it";
}

TEST_F(ModelInterfaceTest, TheGroundDropPutsTheModelFrameTwoAndAHalfAboveTheFloor)
{
    StaticBox(Vec3(50, 1, 50), Vec3(0, 4, 0));  // top at 5
    ASSERT_EQ(Ctx().Prepare(), 1);
    TakeLines();
    CQuorvModelInterface model(&Ctx());
    ASSERT_EQ(model.BindModel(Model()), 1);
    AddBody(model, "root", Vec3(0, 10, 0));
    ASSERT_EQ(model.FinishBuild(), 1);
    model.m_flags |= CQuorvModelInterface::FLAG_GROUNDED;
    // Without a moving body the sync would leave the bones alone, as the earlier sync test shows.
    model.GetBody(0)->SetMoving();
    ASSERT_EQ(model.SyncBonesFromBodies(1), 1);
    // The floor's top is at 4 + 1 = 5, and 2.5 above it is 7.5; the body's own height of 10 does
    // not set the result.
    EXPECT_NEAR(model.m_tm.m[7], 7.5f, 1e-4f);
    model.Clear();
}

}  // namespace
}  // namespace quorv_test
