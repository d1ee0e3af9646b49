// The rope of capsule bodies and its actuator: the chain and its joint numbering, the segments'
// mass factor, coincident ends, anchors that follow moved ends, the shot and the hit, the ray
// test, counts that build or are refused, an end whose body goes, a rope drawn or not, and a crate
// hung from a world point through the real step.
#include "quorv_actuator_fixture.h"
#include "quorv_glass_fixture.h"

#include "foundation/memory/malloc_wrap.h"
#include "mesh/render_atom.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "quorv/actuators/ropeex/actuator2_ropeex.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <cmath>
#include <memory>
#include <vector>

namespace quorv_test {
namespace {

// The settling test runs 900 steps of this length, which makes 15 simulated seconds.
constexpr float kRopeExStep = 1.0f / 60.0f;

// Tests build ropes through RopeEx and end nodes through Node. The fixture owns both and hands out
// raw pointers, and most checks call UpdateAnchors by hand, because only the last test runs the
// real step.
class RopeExActuatorTest : public QuorvGlassTest {
protected:
    void SetUp() override
    {
        QuorvGlassTest::SetUp();
        // Written before a test can build a rope, so that the drawing half of Rebuild finds a
        // shader file.
        Write("DATA/SHADERS/actuator_ropeex.shader", kSolid);
        TakeLines();
    }
    void TearDown() override
    {
        // Ropes go first because they refer to their end nodes, and both go before the base
        // teardown because they were made on its scene, device and physics context. Left to the
        // destructor, they would outlive that teardown.
        m_ropes.clear();
        m_nodes.clear();
        QuorvGlassTest::TearDown();
    }
    // A rope-ex of n segments from a to b (in the frames of the nodes when given), not built.
    CActuator2_RopeEx* RopeEx(const Vec3& a, const Vec3& b, float length, int32_t n, CSceneObject* node0 = nullptr,
                              CSceneObject* node1 = nullptr)
    {
        // The vector holds pointers, so an actuator returned earlier stays valid when a later
        // push_back makes the vector grow. It ends with pop_back or clear.
        m_ropes.push_back(std::make_unique<CActuator2_RopeEx>(m_scene.get(), m_device.get()));
        CActuator2_RopeEx* rope = m_ropes.back().get();
        // The nodes are bound before the points are set, since a point is passed in world space
        // and kept relative to its node. With a node at (20, 0, 0), the point (20, 1, 0) is stored
        // as (0, 1, 0).
        rope->SetBody(0, node0);
        rope->SetBody(1, node1);
        rope->SetAttachPoint(0, a);
        rope->SetAttachPoint(1, b);
        // These are plain properties that take effect at Rebuild, so a test may still change them,
        // or others such as the point count, after this call.
        rope->m_prop_ropeex_length = length;
        rope->m_prop_ropeex_nsegments = n;
        return rope;
    }
    // A scene node at the position, with a driven box of the mass (half extent 1) when mass > 0.
    CBodyNode* Node(const Vec3& at, float mass = 0.0f)
    {
        m_nodes.push_back(std::unique_ptr<CBodyNode>(NewSceneObject<CBodyNode>(m_scene.get())));
        CBodyNode* node = m_nodes.back().get();
        // The node is placed before the body is made, because the body copies its start position
        // from the node's world matrix below.
        node->SetLocalTM(Placement(1, 0, at), 0);
        if (mass > 0.0f) {
            auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
            body->SetMass(mass);
            body->SetPrimitiveBox(Vec3(1, 1, 1));
            body->SetWorldTM(node->GetWorldTM());
            // Body and node point at each other. A test that destroys the body itself must clear
            // m_phys first, or the node keeps a dangling pointer.
            body->m_owner = node;
            node->m_phys = body;
        }
        return node;
    }
    // The cast is unchecked and meant for nodes made with a mass; the others were given no box
    // here.
    static CQuorvRBody* Crate(CBodyNode* node) { return static_cast<CQuorvRBody*>(node->m_phys); }
    // The world frame of the second side of a joint (its body's frame, or the world).
    static Vec3 SecondSide(CQuorvRopeEx::CBallJoint* joint)
    {
        // With no body the frame already holds a world point. With one, the frame is local to the
        // body and goes through the body's matrix: (0, 1, 0) on a body at (20, 0, 0) gives (20, 1,
        // 0).
        PHYSICS::CPhBody* body = nullptr;
        Matrix44* frame = nullptr;
        joint->GetBody1FrameRef(&body, &frame);
        return body ? body->m_tm.TransformPoint(frame->GetTranslation()) : frame->GetTranslation();
    }
    static bool AnySegmentMoving(CQuorvRopeEx* rope)
    {
        for (int i = 0; i < rope->GetSegmentCount(); ++i)
            if (rope->GetSegment(i)->IsMoving())
                return true;
        return false;
    }
    // Clears the moving state left by the build, so that a later AnySegmentMoving shows whether
    // the call under test woke the chain.
    static void SleepSegments(CQuorvRopeEx* rope)
    {
        for (int i = 0; i < rope->GetSegmentCount(); ++i)
            rope->GetSegment(i)->ClearMoving();
    }

    std::vector<std::unique_ptr<CActuator2_RopeEx>> m_ropes;
    std::vector<std::unique_ptr<CBodyNode>> m_nodes;
};

TEST_F(RopeExActuatorTest, TheChainHasNBodiesAndNPlusOneJointsInItsNumbering)
{
    // Five segments over a length of 10 give a rest length of 2. Joints 0 to 3 link neighbours,
    // joint 4 holds end 0 and joint 5 holds end 1.
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(10, 10, 0), 10.0f, 5);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(actuator->GetPhysObject(), rope);
    EXPECT_EQ(rope->GetPhysType(), PHT_ROPE);
    EXPECT_EQ(rope->m_owner, actuator);
    ASSERT_EQ(rope->GetSegmentCount(), 5);
    ASSERT_EQ(rope->GetJointCount(), 6);
    EXPECT_EQ(m_ctx->GetBodyCount(), 5);
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 1) << "the rope's anchors";
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 2) << "the rope's notification and the drawing";
    EXPECT_FLOAT_EQ(rope->GetRestLength(), 2.0f);
    for (int i = 0; i < 5; ++i) {
        const Matrix44& tm = rope->GetSegment(i)->GetWorldTM();
        // A segment's origin is its end nearer to end 0, not its middle, so the origins lie at x =
        // 0, 2, 4, 6 and 8.
        EXPECT_NEAR(tm.GetTranslation().x, 2.0f * float(i), 1e-5f) << i;
        EXPECT_NEAR(tm.GetAxisZ().x, 1.0f, 1e-6f) << "the third axis runs towards end 1";
        EXPECT_NEAR(std::fabs(Vec3Dot(tm.GetAxisX(), tm.GetAxisY())), 0.0f, 1e-6f);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rope->GetJoint(i)->m_body0, rope->GetSegment(i)->physBody) << i;
        EXPECT_EQ(rope->GetJoint(i)->m_body1, rope->GetSegment(i + 1)->physBody) << i;
    }
    EXPECT_EQ(rope->GetJoint(4)->m_body0, rope->GetSegment(0)->physBody) << "joint n - 1 holds segment 0";
    EXPECT_EQ(rope->GetJoint(5)->m_body0, rope->GetSegment(4)->physBody) << "joint n holds segment n - 1";
    // The start values differ from the expected ones, so a GetFriction that wrote nothing would
    // fail the checks on enabled and friction.
    float friction = 0.0f, extra = 1.0f;
    int enabled = 0;
    rope->GetJoint(2)->GetFriction(&enabled, &friction, &extra);
    EXPECT_EQ(enabled, 1);
    EXPECT_FLOAT_EQ(friction, 0.1f);

    // No step runs in this test, so the anchors are brought up to date by hand before the world
    // side of the end joints is read.
    rope->UpdateAnchors();
    EXPECT_EQ(rope->GetJoint(4)->m_body1, nullptr) << "unbound ends are held in the world";
    EXPECT_EQ(SecondSide(rope->GetJoint(4)).x, 0.0f);
    EXPECT_EQ(SecondSide(rope->GetJoint(5)).x, 10.0f);
    Matrix44 far_end;
    // Index n is accepted although the last segment is n - 1: it gives the far end of the chain,
    // here 5 * 2 = 10 along x.
    ASSERT_EQ(rope->GetSegmentTM(5, &far_end), 1);
    EXPECT_NEAR(far_end.GetTranslation().x, 10.0f, 1e-5f);
    EXPECT_EQ(actuator->GetMesh().GetUsedVertexCount(), 6 * 6) << "a ring per joint of the chain";

    // The counts must equal those of the first build; higher ones would mean that the old bodies
    // or updaters were still registered.
    ASSERT_EQ(actuator->Rebuild(1), 1);
    EXPECT_EQ(m_ctx->GetBodyCount(), 5) << "a rebuild removes the last build's bodies";
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 2);
}

TEST_F(RopeExActuatorTest, TheSegmentsMassFactorIsClampedToTenAndOneHundredThousand)
{
    // The mass of one segment unscaled (radius 0.5, rest length 2, density 0.1).
    CActuator2_RopeEx* probe = RopeEx(Vec3(0, 10, 0), Vec3(10, 10, 0), 10.0f, 5);
    ASSERT_EQ(probe->Rebuild(0), 1);
    CQuorvRBody* segment = probe->GetRope()->GetSegment(0);
    // Dividing by the scale takes the factor out again, leaving the segment's own mass as the base
    // for the expected ratios.
    const float unscaled = segment->GetMass() / segment->GetMassScale();
    ASSERT_GT(unscaled, 0.0f);
    EXPECT_FLOAT_EQ(segment->GetMassScale(), 10.0f) << "no bodies at the ends";

    // The rows aim below, inside and above the clamp, which holds only while the unscaled segment
    // mass lies between 0.1 and 10. At 0.1 the first ratio is 1 / 0.1 = 10, and at 10 the second
    // is 100 / 10 = 10. Check this range when changing radius, density or length.
    const struct {
        float mass0, mass1;
        float factor;  // 0: the ratio of the ends' masses to the segment's
    } cases[] = {{1.0f, 0.0f, 10.0f}, {60.0f, 40.0f, 0.0f}, {1e9f, 0.0f, 100000.0f}};
    for (const auto& c : cases) {
        CBodyNode* end0 = Node(Vec3(0, 0, 0), c.mass0);
        CBodyNode* end1 = Node(Vec3(10, 0, 0), c.mass1);
        // An end without mass is passed as null, so the rope is held in the world there and that
        // end adds nothing to the ratio.
        CActuator2_RopeEx* rope = RopeEx(Vec3(0, 1, 0), Vec3(10, 1, 0), 10.0f, 5, end0, c.mass1 > 0 ? end1 : nullptr);
        ASSERT_EQ(rope->Rebuild(0), 1);
        // The masses are read back from the bodies, so the expected ratio uses what the bodies
        // really hold.
        const float ends = Crate(end0)->GetMass() + (c.mass1 > 0 ? Crate(end1)->GetMass() : 0.0f);
        const float want = c.factor > 0.0f ? c.factor : ends / unscaled;
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(rope->GetRope()->GetSegment(i)->GetMassScale(), want, want * 1e-5f) << c.mass0;
    }
}

TEST_F(RopeExActuatorTest, CoincidentEndsStartEverySegmentAtTheFirstEndUnturned)
{
    // The ends are about 0.000001 apart rather than equal, so this covers a distance too short to
    // give a direction, not just an exact zero. The segments then keep the identity axes and are
    // not spread out.
    CActuator2_RopeEx* actuator = RopeEx(Vec3(3, 7, 1), Vec3(3, 7, 1.000001f), 6.0f, 3);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    for (int i = 0; i < 3; ++i) {
        const Matrix44& tm = actuator->GetRope()->GetSegment(i)->GetWorldTM();
        EXPECT_EQ(tm.GetTranslation().x, 3.0f);
        EXPECT_EQ(tm.GetTranslation().y, 7.0f);
        EXPECT_EQ(tm.GetTranslation().z, 1.0f);
        EXPECT_EQ(tm.GetAxisX().x, 1.0f);
        EXPECT_EQ(tm.GetAxisZ().z, 1.0f);
    }
}

TEST_F(RopeExActuatorTest, EndsMovedFartherThanAHundredthReanchorAndWakeTheChain)
{
    // Neither hook has a mass, so there is no body to hold the end joints and their second sides
    // are world points that UpdateAnchors must move.
    CBodyNode* hook0 = Node(Vec3(0, 10, 0));
    CBodyNode* hook1 = Node(Vec3(8, 10, 0));
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4, hook0, hook1);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    rope->UpdateAnchors();
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).x, 0.0f);
    EXPECT_EQ(SecondSide(rope->GetJoint(4)).x, 8.0f);

    SleepSegments(rope);
    // A move of 0.005 is under the 0.01 threshold, so the anchor keeps its old x of exactly 0 and
    // the chain stays asleep.
    hook0->SetLocalTM(Placement(1, 0, Vec3(0.005f, 10, 0)), 0);
    rope->UpdateAnchors();
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).x, 0.0f) << "within 0.01: kept";
    EXPECT_FALSE(AnySegmentMoving(rope));

    // Both ends moved in one step are both re-anchored.
    hook0->SetLocalTM(Placement(1, 0, Vec3(0, 12, 0)), 0);
    // Ends 0 and 1 both move up by 2 before a single update, so an update that stopped at the
    // first moved end would leave joint 4 at y = 10.
    hook1->SetLocalTM(Placement(1, 0, Vec3(8, 12, 0)), 0);
    rope->UpdateAnchors();
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).y, 12.0f);
    EXPECT_EQ(SecondSide(rope->GetJoint(4)).y, 12.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rope->GetSegment(i)->IsMoving()) << i;

    // A crate at an end holds the joint in its own frame: its moves re-anchor nothing.
    CBodyNode* crate = Node(Vec3(20, 0, 0), 1.0f);
    CActuator2_RopeEx* hung = RopeEx(Vec3(20, 10, 0), Vec3(20, 1, 0), 9.0f, 3, nullptr, crate);
    ASSERT_EQ(hung->Rebuild(0), 1);
    CQuorvRopeEx* chain = hung->GetRope();
    chain->UpdateAnchors();
    EXPECT_EQ(chain->GetJoint(3)->m_body1, Crate(crate)->physBody);
    Matrix44 moved = Placement(1, 0, Vec3(21, 0, 0));
    // Body and node are moved together so that they agree. The move of 1 is far above 0.01, so a
    // chain that stays asleep shows that the threshold is not applied to an end held by a body.
    Crate(crate)->physBody->m_tm.SetTranslation(Vec3(21, 0, 0));
    crate->SetLocalTM(moved, 0);
    SleepSegments(chain);
    chain->UpdateAnchors();
    EXPECT_FALSE(AnySegmentMoving(chain));
}

TEST_F(RopeExActuatorTest, OnlyAShootableRopeIsCutAtEndOne)
{
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4);
    actuator->m_prop_ropeex_shootable = 0;
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    // Activate returns 1 whether or not it cuts, so the joint has to be checked, not the result.
    EXPECT_EQ(actuator->Activate(), 1);
    EXPECT_NE(rope->GetJoint(4), nullptr) << "not shootable: nothing changes";

    // Set after the build and without a rebuild: Activate reads the property at the time of the
    // shot.
    actuator->m_prop_ropeex_shootable = 1;
    SleepSegments(rope);
    EXPECT_EQ(actuator->Activate(), 1);
    EXPECT_EQ(rope->GetJoint(4), nullptr) << "joint n goes";
    EXPECT_NE(rope->GetJoint(3), nullptr) << "the rope hangs from end 0";
    EXPECT_TRUE(AnySegmentMoving(rope)) << "the chain is woken to fall";
    EXPECT_EQ(actuator->Activate(), 1);
    EXPECT_NE(rope->GetJoint(3), nullptr) << "a second shot cuts nothing more";
    EXPECT_EQ(actuator->GetRope()->GetSegmentCount(), 4);
}

TEST_F(RopeExActuatorTest, AHitGoesToTheSegmentItMeetsAndCutsJointN)
{
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    // Segments are 2 long, so x = 5 falls in segment 2, which spans 4 to 6. From z = -3 the vector
    // of 4 ends at z = 1, past the rope's axis at z = 0, while the other vector leads away from
    // it.
    const Vec3 beside(5, 10, -3), away(0, 0, -1), towards(0, 0, 4);
    rope->ApplyImpulse(&beside, &away, 50.0f, -1.0f, 0);
    EXPECT_NE(rope->GetJoint(4), nullptr) << "a miss cuts nothing";

    rope->ApplyImpulse(&beside, &towards, 50.0f, -1.0f, 0);
    EXPECT_EQ(rope->GetJoint(4), nullptr);
    EXPECT_NE(rope->GetJoint(3), nullptr);
    // No step has run, so the push is still in the body's force and can be read there. Segment 0
    // shows that it was not spread over the chain.
    EXPECT_GT(rope->GetSegment(2)->physBody->m_force.z, 0.0f) << "segment 2 took the push";
    EXPECT_EQ(rope->GetSegment(0)->physBody->m_force.z, 0.0f);
}

TEST_F(RopeExActuatorTest, ARayAcrossTheRopeHitsOnTheRayWithinTheSegment)
{
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    // x = 3 lies in segment 1, which spans 2 to 4. The radius of 0.5 puts the surface at z = -0.5,
    // so the short ray, ending at z = -2, stops 1.5 before it.
    Vec3 from(3, 10, -5), to(3, 10, 5), short_end(3, 10, -2);
    t_trace_hit hit;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.hits = &hit;
    ASSERT_EQ(actuator->RayPick(query), 1);
    EXPECT_EQ(hit.object, actuator);
    EXPECT_EQ(hit.mesh_hit.point.x, 3.0f);
    EXPECT_NEAR(hit.mesh_hit.point.z, -0.5f, 1e-3f) << "on the capsule's surface";
    Vec3 normal;
    CQuorvRBody* segment = nullptr;
    EXPECT_GT(actuator->GetRope()->RayTest(from, to, &normal, &segment), 0.0f);
    EXPECT_EQ(segment, actuator->GetRope()->GetSegment(1));
    // The reported normal points up, although the ray meets the side of the capsule that faces -z;
    // it is not the surface normal at the hit.
    EXPECT_EQ(normal.y, 1.0f);
    query.end = &short_end;
    EXPECT_EQ(actuator->RayPick(query), 0) << "a segment that stops short misses";
}

TEST_F(RopeExActuatorTest, CountsBuildOrAreRefusedCleanly)
{
    // Building and simulating are separate results. In the last row zero points refuse the
    // drawing, so Rebuild returns 0 while the five bodies exist; a refused segment count leaves
    // neither.
    const struct {
        int32_t segments, points;
        int built;
        int simulated;
    } cases[] = {{1, 5, 1, 1}, {10000, 3, 1, 1}, {0, 5, 0, 0}, {-3, 5, 0, 0}, {40000, 5, 0, 0}, {5, 0, 0, 1}};
    for (const auto& c : cases) {
        CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 0, 0), Vec3(5, 0, 0), 8.0f, c.segments);
        actuator->m_prop_ropeex_npoints = c.points;
        EXPECT_EQ(actuator->Rebuild(0), c.built) << c.segments << " x " << c.points;
        EXPECT_EQ(actuator->GetRope() != nullptr, c.simulated == 1) << c.segments;
        EXPECT_EQ(m_ctx->GetBodyCount(), c.simulated ? c.segments : 0) << c.segments;
        if (!c.simulated) {
            EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 0) << "a refused rope leaves no records";
            EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
        }
        // Called for the refused rows too: updating the mesh must be harmless when there is no
        // rope or no drawing.
        actuator->UpdateMesh();
        // Destroys the actuator with its bodies and updaters, so each row counts from zero. The
        // pointer above is dead after this.
        m_ropes.pop_back();
    }
    EXPECT_NE(TakeErrors().find("CQuorvRopeEx: a rope takes 1 to 32767 segments"), std::string::npos);
    EXPECT_EQ(m_ctx->GetBodyCount(), 0);
}

TEST_F(RopeExActuatorTest, AnEndWhoseBodyWentIsHeldInTheWorld)
{
    CBodyNode* crate = Node(Vec3(0, 0, 0), 1.0f);
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(0, 1, 0), 9.0f, 3, nullptr, crate);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    rope->UpdateAnchors();
    ASSERT_EQ(rope->GetEndBody(1), Crate(crate));
    CQuorvRBody* body = Crate(crate);
    // The node must let go of the body before it is destroyed, since the next update looks at the
    // node for the end's body.
    crate->m_phys = nullptr;
    ASSERT_EQ(m_ctx->DestroyPhysObj(body), 1);
    rope->UpdateAnchors();
    EXPECT_EQ(rope->GetEndBody(1), nullptr);
    EXPECT_EQ(rope->GetJoint(3)->m_body1, nullptr);
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).y, 1.0f) << "at the node's attach point, in the world";
}

TEST_F(RopeExActuatorTest, AnEndWhoseSceneObjectIsDeletedStaysAtItsLastWorldPoint)
{
    // Without a mass the end is tied to the scene node alone, so deleting the node takes away the
    // matrix that turned the stored point into a world point.
    CBodyNode* crate = Node(Vec3(20, 0, 0));
    CActuator2_RopeEx* actuator = RopeEx(Vec3(10, 10, 0), Vec3(20, 1, 0), 12.0f, 3, nullptr, crate);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    CQuorvRopeEx* rope = actuator->GetRope();
    rope->UpdateAnchors();
    ASSERT_EQ(SecondSide(rope->GetJoint(3)).x, 20.0f);
    m_nodes.clear();  // the crate's scene object goes
    rope->UpdateAnchors();
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).x, 20.0f) << "not its stored (0, 1, 0) taken as a world point";
    EXPECT_EQ(SecondSide(rope->GetJoint(3)).y, 1.0f);
    Vec3 point;
    actuator->GetAttachPointWorld(1, &point);
    EXPECT_EQ(point.x, 20.0f) << "the actuator keeps the same point";
}

TEST_F(RopeExActuatorTest, AnEmptyShaderSimulatesTheRopeWithoutDrawingIt)
{
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4);
    // The property owns a heap string, so the old one is released and a fresh copy put in its
    // place, not a literal.
    delete[] actuator->m_prop_ropeex_shader;
    actuator->m_prop_ropeex_shader = StrDup("");
    ASSERT_EQ(actuator->Rebuild(0), 1);
    EXPECT_EQ(actuator->GetRope()->GetSegmentCount(), 4);
    EXPECT_EQ(actuator->GetMesh().GetUsedIndexCount(), 0);
    CRenderAtomRequest request;
    CRenderAtom atom;
    request.out = &atom;
    request.capacity = 1;
    // Success and the number of atoms are separate: the call returns 1 with a count of 0, so a
    // caller must read the count.
    EXPECT_EQ(actuator->GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, 0);
}

TEST_F(RopeExActuatorTest, AMappedRopeIsMappedAgainWithTheBoxItGrewTo)
{
    // As in a level's load: the node is mapped with its first box before the subdivision's build,
    // and the rope it then makes reaches 8 units farther.
    CDAABBSubdiv subdivision{nullptr};
    // The local subdivision stands in for the fixture's. The rope must be unmapped from it and the
    // scene's pointer put back before it goes out of scope, because TearDown destroys the rope
    // later.
    m_scene->m_subdivision = &subdivision;
    CActuator2_RopeEx* actuator = RopeEx(Vec3(0, 10, 0), Vec3(8, 10, 0), 8.0f, 4);
    // The order is the point of the test: map with the small box, grow in Rebuild, then Build. The
    // bounds reach x = 8 only if the rope was mapped again with its new box.
    ASSERT_EQ(actuator->EstablishSceneLinks(), 1);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    subdivision.Build();
    EXPECT_TRUE(subdivision.Validate());
    Vec3 min, max;
    subdivision.GetBounds(&min, &max);
    EXPECT_GE(max.x, 8.0f);
    actuator->UnmapFromSubdivision(actuator);
    m_scene->m_subdivision = &m_subdiv;
}

TEST_F(RopeExActuatorTest, AFiveSegmentRopeBetweenAWorldPointAndACrateSettles)
{
    // The floor spans 75 to 85 in x and z, far out of reach of a crate on a rope of 10 from x = 0,
    // so the rope alone can hold the crate.
    auto* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetPrimitiveBox(Vec3(5, 1, 5));
    floor->SetWorldTM(Placement(1, 0, Vec3(80, 1, 80)));
    ASSERT_EQ(m_ctx->Prepare(), 1);
    const Vec3 hook(0, 30, 0);
    CBodyNode* node = Node(Vec3(2, 20, 0), 1.0f);
    CQuorvRBody* crate = Crate(node);
    // The rope is tied to the top of the crate, whose centre is at y = 20 and half extent 1. Hook
    // and tie are about 9.2 apart, the root of 4 + 81, so the rope of 10 starts slightly slack.
    CActuator2_RopeEx* actuator = RopeEx(hook, Vec3(2, 21, 0), 10.0f, 5, nullptr, node);
    ASSERT_EQ(actuator->Rebuild(0), 1);
    // Started with a push: a body woken without motion tries one step and sleeps again.
    const Vec3 push(8.0f, -5.0f, 0);
    crate->WakeUp();
    crate->SetVelocity(&push, nullptr);
    actuator->GetRope()->Wake();
    float farthest = 0.0f;
    Vec3 last = crate->worldTM.GetTranslation();
    float last_move = 0.0f;
    for (int frame = 0; frame < 900; ++frame) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(kRopeExStep, &stepped), 1);
        const Vec3 top = crate->worldTM.TransformPoint(Vec3(0, 1, 0));
        // The largest distance over all frames is kept, so a brief overstretch during the fall
        // also counts; the limit below allows 0.5 beyond the length of 10.
        farthest = std::max(farthest, Vec3Length(Vec3Sub(top, hook)));
        // Overwritten each frame, so after the loop it holds the last step's move alone. The limit
        // of 0.01 per step is 0.6 units per second.
        last_move = Vec3Length(Vec3Sub(crate->worldTM.GetTranslation(), last));
        last = crate->worldTM.GetTranslation();
    }
    EXPECT_LT(farthest, 10.5f) << "the crate stays within the rope's length";
    EXPECT_LT(last_move, 0.01f) << "it has come to rest";
    EXPECT_NEAR(last.x, 0.0f, 1.0f) << "near the vertical under the hook (the joints' friction holds it)";
    // Hanging straight down, the centre would be at 30 - 10 - 1 = 19; the bound of 21 leaves room
    // for a rope that friction keeps from straightening.
    EXPECT_LT(last.y, 30.0f - 9.0f) << "hanging on the rope";
    Matrix44 ring;
    // Index 5 is the far end of the last segment, which should meet the crate's top face; the 0.3
    // allows for give in the joint.
    actuator->GetRope()->GetSegmentTM(5, &ring);
    EXPECT_NEAR(Vec3Length(Vec3Sub(ring.GetTranslation(), crate->worldTM.TransformPoint(Vec3(0, 1, 0)))), 0.0f, 0.3f)
        << "the chain's far end holds the crate";
    EXPECT_NEAR(actuator->GetWorldTM().GetTranslation().y, actuator->GetRope()->GetSegment(0)->worldTM.GetTranslation().y,
                1e-4f)
        << "the drawing follows the chain";
    EXPECT_EQ(TakeErrors().find("CQuorv"), std::string::npos);
}

} // namespace
} // namespace quorv_test
