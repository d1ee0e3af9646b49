// The rope joint a context makes on request: its two ends with and without the swap, anchors in
// the ends' frames checked in world space after a step, re-attachment, and ropes that get no core
// joint.
#include "quorv_port_fixture.h"

#include "quorv/joints/quorv_joint_rope.h"
#include "scene/object/scene_object.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <string>

namespace quorv_test {
namespace {

// Each component may differ by 1e-3, because the compared points have gone through float
// transforms and at least one world step.
void ExpectPointNear(const Vec3& got, const Vec3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// The fixture owns the ropes its tests make, so a test may drop them early by clearing the list,
// and whatever is left goes at teardown.
class QuorvRopeTest : public QuorvPortTest {
protected:
    // A rope made by the context between a and b.
    CQuorvJointRope* Rope(CQuorvRBody* a, CQuorvRBody* b)
    {
        // The cast below is valid only because the type asked for here is the rope's own.
        CPhysSimJoint* joint = Ctx().CreateJoint(CQuorvJointRope::kJointType, a, b);
        // The returned raw pointer stays good when the vector grows, since only the owning
        // pointers move. It dangles once m_ropes is cleared.
        m_ropes.emplace_back(static_cast<CQuorvJointRope*>(joint));
        return m_ropes.back().get();
    }
    void TearDown() override
    {
        // Deleting a rope also removes its core joint from the manager, so the ropes must go
        // before the base fixture is taken down.
        m_ropes.clear();
        QuorvPortTest::TearDown();
    }
    // The tests compare this count with one taken beforehand and assume no absolute number.
    int32_t CoreJoints() { return Manager().l_joints.count; }
    // The core rope's anchors in world space.
    static void WorldAnchors(CQuorvJointRope* rope, Vec3* a0, Vec3* a1) { rope->GetCoreJoint()->GetWorldAnchors(*a0, *a1); }

    std::vector<std::unique_ptr<CQuorvJointRope>> m_ropes;
};

TEST_F(QuorvRopeTest, ABodyRopedToAStaticBodyHangsFromTheWorld)
{
    CQuorvRBody* box = Box(Vec3(0, 10, 0));
    CQuorvRBody* hook = Floor();
    hook->SetWorldTM(Placement(1, 1, Vec3(0, 20, 0)));
    CQuorvJointRope* rope = Rope(box, hook);
    ASSERT_NE(rope->GetCoreJoint(), nullptr);
    EXPECT_EQ(rope->IsSwapped(), 0);
    EXPECT_EQ(rope->GetJointType(), 1);
    EXPECT_EQ(rope->GetBody(0), box);
    EXPECT_EQ(rope->GetBody(1), hook);
    EXPECT_EQ(rope->GetCoreJoint()->m_body0, box->physBody);
    EXPECT_EQ(rope->GetCoreJoint()->m_body1, nullptr) << "the static end is the world";
    EXPECT_EQ(rope->SetAnchor(0, Vec3(0, 1, 0)), 1);
    EXPECT_EQ(rope->SetAnchor(1, Vec3(2, 0, 0)), 1);
    // The anchors start at (0, 11, 0) and (0, 20, -2), about 9.2 apart. With a length of 12 the
    // rope is slack and leaves the box room to fall.
    EXPECT_EQ(rope->SetLength(12.0f), 1);
    EXPECT_EQ(rope->GetCoreJoint()->GetLength(), 12.0f);

    SetVelocity(box, Vec3(0, -0.01f, 0));
    for (int i = 0; i < 3; ++i) {
        ListOnly(box);
        ASSERT_EQ(Step(), 1);
    }
    Vec3 a0, a1;
    WorldAnchors(rope, &a0, &a1);
    // Matrices are row by row with the translation in elements 3, 7 and 11, so m[7] is the height.
    EXPECT_LT(box->worldTM.m[7], 10.0f) << "the box fell";
    ExpectPointNear(a0, box->worldTM.TransformPoint(Vec3(0, 1, 0)));
    // The turn sends the hook's x axis to -z, so its anchor (2, 0, 0) becomes (0, 0, -2), and the
    // hook's position adds 20 to y.
    ExpectPointNear(a1, Vec3(0, 20, -2));  // q in the hook's frame: a quarter turn about y
}

TEST_F(QuorvRopeTest, AStaticFirstBodySwapsTheEnds)
{
    CQuorvRBody* hook = Floor();
    hook->SetWorldTM(Placement(1, 0, Vec3(5, 20, 0)));
    CQuorvRBody* box = Box(Vec3(0, 10, 0));
    CQuorvJointRope* rope = Rope(hook, box);
    ASSERT_NE(rope->GetCoreJoint(), nullptr);
    // The core joint needs the moving body first and the world second, so the rope exchanges the
    // ends it was given.
    EXPECT_EQ(rope->IsSwapped(), 1);
    EXPECT_EQ(rope->GetBody(0), box);
    EXPECT_EQ(rope->GetBody(1), hook);
    EXPECT_EQ(rope->GetCoreJoint()->m_body0, box->physBody);
    EXPECT_EQ(rope->GetCoreJoint()->m_body1, nullptr);
    // Anchor indices follow the ends after the swap, as GetBody does: 0 is the box and 1 the hook,
    // although the hook was passed first.
    ASSERT_EQ(rope->SetAnchor(0, Vec3(1, 0, 0)), 1);
    ASSERT_EQ(rope->SetAnchor(1, Vec3(0, -1, 0)), 1);
    const Vec3 push(3, 0, 0);
    box->SetVelocity(&push, nullptr);
    ListOnly(box);
    ASSERT_EQ(Step(), 1);
    Vec3 a0, a1;
    WorldAnchors(rope, &a0, &a1);
    EXPECT_GT(box->worldTM.m[3], 0.0f) << "the box moved";
    ExpectPointNear(a0, box->worldTM.TransformPoint(Vec3(1, 0, 0)));
    // The hook is not turned, so its anchor is just the sum (5, 20, 0) + (0, -1, 0).
    ExpectPointNear(a1, Vec3(5, 19, 0));
}

TEST_F(QuorvRopeTest, AttachingAgainReplacesTheCoreJointAndOtherTypesMakeNothing)
{
    CQuorvRBody* a = Box(Vec3(0, 10, 0));
    CQuorvRBody* b = Box(Vec3(0, 5, 0));
    const int32_t before = CoreJoints();
    EXPECT_EQ(Ctx().CreateJoint(2, a, b), nullptr);
    EXPECT_EQ(CoreJoints(), before);
    CQuorvJointRope* rope = Rope(a, b);
    EXPECT_EQ(CoreJoints(), before + 1);
    EXPECT_EQ(rope->GetCoreJoint()->m_body1, b->physBody);
    // The bodies come in reverse order here, so the changed m_body0 below proves that the core
    // joint was really made anew.
    EXPECT_EQ(rope->Attach(b, a), 1);
    EXPECT_EQ(CoreJoints(), before + 1) << "one core joint for the rope, not two";
    EXPECT_EQ(rope->GetCoreJoint()->m_body0, b->physBody);
    m_ropes.clear();
    EXPECT_EQ(CoreJoints(), before) << "deleting the rope deletes its core joint";
}

// Two bodies without physics-core bodies (data: two static objects) get a rope without core joint:
// an Error naming both, and the rope answers 0.
TEST_F(QuorvRopeTest, ARopeBetweenBodiesWithoutPhysicsHasNoCoreJoint)
{
    scene_support::CTestScene scene;
    CSceneObject wall(&scene), post(&scene);
    wall.SetName("wall");
    post.SetName("post");
    CQuorvRBody* a = Floor();
    CQuorvRBody* b = Floor();
    a->m_owner = &wall;
    b->m_owner = &post;
    const int32_t before = CoreJoints();
    CQuorvJointRope* rope = Rope(a, b);
    ASSERT_NE(rope, nullptr) << "the context still answers the rope";
    // Taken before the calls below, so this text comes from making the rope and not from the
    // second Attach.
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("\"wall\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"post\""), std::string::npos) << errors;
    EXPECT_EQ(rope->GetCoreJoint(), nullptr);
    EXPECT_EQ(CoreJoints(), before);
    EXPECT_EQ(rope->Attach(a, b), 0);
    EXPECT_EQ(rope->SetAnchor(0, Vec3(0, 0, 0)), 0);
    EXPECT_EQ(rope->SetLength(2.0f), 0);
    TakeErrors();
}

} // namespace
} // namespace quorv_test
