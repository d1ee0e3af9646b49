// The rope actuator: its build between world points and bodies (joint, callback, tube), lengths
// and the straight and sagging drawing with its bounds, the shot, the ray test, the counts that
// build or are refused, an end whose body goes, and a crate hung from a world point through the
// physics core.
#include "quorv_actuator_fixture.h"

#include "quorv/actuators/rope/actuator2_rope.h"
#include "quorv/joints/quorv_joint.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <cmath>
#include <memory>

namespace quorv_test {
namespace {

// Builds ropes in a scene with a recording render device and checks what each build leaves behind:
// a joint and a post-step callback when an end has a body, and a tube mesh in either case. A test
// sets the rope's properties first and then calls Rebuild, which turns them into those parts;
// hits, moved points and lost bodies change the result afterwards. Where a crate has to move, the
// test lists it as moving and steps the physics itself, because no whole context step runs here.
constexpr float kSubStep = 1.0f / 60;

// Adds the render device that ropes draw with to the actuator fixture. Each rope is handed the raw
// device pointer, so the device has to outlive the ropes.
class QuorvRopeActuatorTest : public QuorvActuatorTest {
protected:
    void SetUp() override
    {
        // The base comes first, as it provides the scene the ropes are made in. The device is
        // built on the files core, so the core has to exist before it.
        QuorvActuatorTest::SetUp();
        m_core = std::make_unique<CFilesCore>();
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        TakeLines();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base is torn down while the device its ropes were given still
        // exists, then the device goes, then the core it was built on.
        QuorvActuatorTest::TearDown();
        m_device.reset();
        m_core.reset();
    }
    // A rope from a to b of the length, end 0 bound to the node when given; not built.
    CActuator2_Rope* Rope(const Vec3& a, const Vec3& b, float length, CSceneObject* body0 = nullptr)
    {
        // The rope is left unbuilt so that a test can still change its properties. It is also
        // recorded in m_made, so tests do not delete it themselves.
        auto* rope = new CActuator2_Rope(m_scene.get(), m_device.get());
        m_made.push_back(rope);
        rope->SetBody(0, body0);
        rope->SetAttachPoint(0, a);
        rope->SetAttachPoint(1, b);
        rope->m_prop_rope_length = length;
        return rope;
    }
    // The world box of the rope's drawing.
    static void WorldBounds(CActuator2_Rope* rope, Vec3* low, Vec3* high)
    {
        // Adds only the node's translation to the local box, which is enough as long as the node
        // is neither turned nor scaled.
        rope->GetLocalBounds(low, high);
        const Vec3 at = rope->GetWorldTM().GetTranslation();
        *low = Vec3Add(*low, at);
        *high = Vec3Add(*high, at);
    }
    // A trace query of the segment from a to b with one hit record.
    struct t_ray {
        // The query points at members of this same object, so a copy would still refer to the
        // original's points and hit record. Use it as a local and do not copy it.
        t_ray(const Vec3& a, const Vec3& b) : from(a), to(b)
        {
            query.start = &from;
            query.end = &to;
            query.hits = &hit;
        }
        Vec3 from, to;
        t_trace_hit hit;
        t_trace_query query;
    };

    // Declared before the device, so that even without TearDown the device would be destroyed
    // first.
    std::unique_ptr<CFilesCore> m_core;
    std::unique_ptr<CRecordingRendDevice> m_device;
};

// With no body at either end there is nothing to hold, so the build makes the mesh alone. Each
// step along the rope takes six indices, 300 in all with the default counts.
TEST_F(QuorvRopeActuatorTest, BetweenWorldPointsTheRopeIsDrawnWithoutJoint)
{
    CActuator2_Rope* rope = Rope(Vec3(0, 10, 0), Vec3(6, 10, 0), 10.0f);
    ASSERT_EQ(rope->Rebuild(0), 1);
    EXPECT_EQ(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetPostStepCallback(), nullptr);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(rope->GetMesh().GetUsedIndexCount(), 10 * 5 * 6) << "ten segments of five steps";
    EXPECT_EQ(TakeErrors().find("CQuorvJoint"), std::string::npos) << "no joint fault is reported";
    EXPECT_EQ(rope->GetWorldTM().GetTranslation().x, 0.0f) << "the node sits at end 0";
    EXPECT_EQ(rope->GetWorldTM().GetTranslation().y, 10.0f);
}

// The rope is given the scene node, not the body, and finds the crate through it, so the crate has
// to be made before Rebuild.
TEST_F(QuorvRopeActuatorTest, ACrateAtAnEndIsRopedToTheWorld)
{
    CBodyNode* node = Node("crate", Vec3(0, 0, 0));
    CQuorvRBody* crate = Crate(node);
    CActuator2_Rope* rope = Rope(Vec3(0, 1, 0), Vec3(0, 10, 0), 12.0f, node);
    rope->m_prop_correction = 0.3f;
    ASSERT_EQ(rope->Rebuild(0), 1);
    ASSERT_NE(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetJoint()->GetJointType(), 1);
    EXPECT_EQ(rope->GetJoint()->GetBody(0), crate);
    EXPECT_EQ(rope->GetJoint()->GetBody(1), nullptr) << "end 1 is the world";
    EXPECT_EQ(rope->GetEndBody(0), crate);
    ASSERT_NE(rope->GetPostStepCallback(), nullptr);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1);
    // If the old callback were kept, the count would grow to 2 and the rope would be updated twice
    // after each step.
    ASSERT_EQ(rope->Rebuild(1), 1);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1) << "a rebuild releases the last build's callback";
}

// The ends are 8 apart. For a length of 20 the lowest point is that of two straight halves of 10
// over a half span of 4: sqrt(100 - 16) = 9.17 below the ends, at a height of 0.83. The case with
// autolength starts from the same 20 but has its length overwritten with 8, so it hangs straight.
TEST_F(QuorvRopeActuatorTest, TheDrawingSagsOnlyWhileTheEndsAreCloserThanTheLength)
{
    const struct {
        float length;
        int autolength;
        float want_length;
        float want_low;  // lowest height of the drawing, before the radius
    } cases[] = {
        {4.0f, 0, 4.0f, 10.0f},    // farther apart than the length: straight
        {20.0f, 1, 8.0f, 10.0f},   // autolength: taut at the current distance
        {20.0f, 0, 20.0f, 10.0f - std::sqrt(20.0f * 20.0f - 8.0f * 8.0f) / 2.0f},
    };
    for (const auto& c : cases) {
        CActuator2_Rope* rope = Rope(Vec3(0, 10, 0), Vec3(8, 10, 0), c.length);
        rope->m_prop_rope_autolength = c.autolength;
        ASSERT_EQ(rope->Rebuild(0), 1);
        EXPECT_FLOAT_EQ(rope->m_prop_rope_length, c.want_length);
        Vec3 low, high;
        WorldBounds(rope, &low, &high);
        // The radius of 0.5 widens the box on every side. The lowest height gets a looser
        // tolerance than the other sides, which are fixed by the ends themselves.
        EXPECT_NEAR(low.y, c.want_low - 0.5f, 0.3f) << c.length;
        EXPECT_NEAR(high.y, 10.5f, 1e-4f);
        EXPECT_NEAR(low.x, -0.5f, 1e-4f);
        EXPECT_NEAR(high.x, 8.5f, 1e-4f);
    }
}

TEST_F(QuorvRopeActuatorTest, ARopeWhoseBoxGrowsWhereItStandsIsMappedWithTheNewBox)
{
    // As in a level's load: the node stands at its first end (where its record placed it) and is
    // mapped before the subdivision's build; the rope it then makes hangs 6 below that end and is
    // 4 thick, while the node does not move.
    CDAABBSubdiv subdivision{nullptr};
    // The scene's own subdivision is put back at the end, because the local one is gone when this
    // test returns while the scene lives on.
    CSceneSubdivision* const kept = m_scene->m_subdivision;
    m_scene->m_subdivision = &subdivision;
    CActuator2_Rope* rope = Rope(Vec3(0, 10, 0), Vec3(0, 4, 0), 6.0f);
    rope->m_prop_rope_r = 2.0f;
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(0, 10, 0));
    // Puts the node where Rebuild would place it anyway. The build then changes only the box, so a
    // remapping triggered by movement alone would miss it.
    rope->SetLocalTM(at, 0);
    ASSERT_EQ(rope->EstablishSceneLinks(), 1);
    subdivision.Build();
    ASSERT_EQ(rope->Rebuild(0), 1);
    EXPECT_EQ(rope->GetWorldTM().GetTranslation().y, 10.0f) << "the node did not move";
    EXPECT_TRUE(subdivision.Validate()) << TakeLines();
    Vec3 min, max;
    subdivision.GetBounds(&min, &max);
    // The rope runs from y = 10 down to y = 4, and the radius of 2 carries its box to 12 and 2.
    // Bounds still taken from the box before the build would fail here.
    EXPECT_GE(max.y, 12.0f);
    EXPECT_LE(min.y, 2.0f);
    // The rope outlives this test's subdivision, so it has to leave it before the scene gets its
    // own back.
    rope->UnmapFromSubdivision(rope);
    m_scene->m_subdivision = kept;
}

// No Rebuild is called: moving the point is enough to replace the length of 50 by the new
// distance, sqrt(3 * 3 + 4 * 4) = 5. The rope has two points, 0 and 1, so an index of 2 answers
// -1.
TEST_F(QuorvRopeActuatorTest, AutolengthFollowsAMovedPoint)
{
    CActuator2_Rope* rope = Rope(Vec3(0, 0, 0), Vec3(3, 0, 0), 50.0f);
    rope->m_prop_rope_autolength = 1;
    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vec3(3, 4, 0));
    ASSERT_EQ(rope->SetPointTM(1, moved), 1);
    EXPECT_FLOAT_EQ(rope->m_prop_rope_length, 5.0f);
    Matrix44 point;
    rope->GetPointTM(1, &point);
    EXPECT_EQ(point.GetTranslation().y, 4.0f);
    EXPECT_EQ(rope->GetPointEnd(1), 1);
    EXPECT_EQ(rope->GetPointEnd(2), -1);
}

// Whether the rope may be cut is looked up at the moment of the hit, so setting the property on a
// rope already built takes effect. A cut removes joint, mesh and callback together, and later
// changes do not bring them back.
TEST_F(QuorvRopeActuatorTest, OnlyAShootableRopeIsCutForGood)
{
    CBodyNode* node = Node("crate", Vec3(0, 0, 0));
    CQuorvRBody* crate = Crate(node);
    CActuator2_Rope* rope = Rope(Vec3(0, 1, 0), Vec3(0, 10, 0), 12.0f, node);
    ASSERT_EQ(rope->Rebuild(0), 1);
    EXPECT_EQ(rope->Activate(), 1);
    EXPECT_NE(rope->GetJoint(), nullptr) << "not shootable: nothing changes";
    EXPECT_EQ(rope->m_prop_rope_shot, 0);

    rope->m_prop_rope_shootable = 1;
    // The crate is put to sleep first, so that its moving afterwards can only come from the cut. A
    // sleeping crate left alone would hang in the air with nothing holding it.
    crate->Sleep();
    ASSERT_FALSE(crate->IsMoving());
    rope->ApplyHit(Vec3(0, 5, 0), Vec3(1, 0, 0), 1.0f);
    EXPECT_EQ(rope->m_prop_rope_shot, 1);
    EXPECT_EQ(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetMesh().GetUsedIndexCount(), 0);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
    EXPECT_TRUE(crate->IsMoving()) << "the body at the end is woken";

    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vec3(0, 20, 0));
    // The move itself is still accepted and answers 1; only the build behind it is skipped.
    EXPECT_EQ(rope->SetPointTM(1, moved), 1);
    EXPECT_EQ(rope->GetJoint(), nullptr) << "a shot rope builds nothing";
    EXPECT_EQ(rope->GetMesh().GetUsedIndexCount(), 0);
    t_ray ray(Vec3(4, 10, -5), Vec3(4, 10, 5));
    EXPECT_EQ(rope->RayPick(ray.query), 0) << "nothing is left to hit";
}

// A shot on a rope that holds (not shootable) pushes the crate hanging on it at the rope's end:
// the crate swings along the shot and stays on the rope, which keeps its joint.
TEST_F(QuorvRopeActuatorTest, AShotOnARopeThatHoldsSwingsTheCrateOnIt)
{
    // The rope is fixed to the crate's top at (0, 1, 0), 9 below the hook, and is 9 long, so it is
    // taut from the start and a sideways push has to become a swing.
    CBodyNode* node = Node("crate", Vec3(0, 0, 0));
    CQuorvRBody* crate = Crate(node);
    const Vec3 hook(0, 10, 0);
    CActuator2_Rope* rope = Rope(Vec3(0, 1, 0), hook, 9.0f, node);
    ASSERT_EQ(rope->Rebuild(0), 1);
    crate->Sleep();
    rope->ApplyHit(Vec3(0, 5, 0), Vec3(1, 0, 0), 0.003f);
    EXPECT_NE(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->m_prop_rope_shot, 0);
    float farthest_x = 0.0f, farthest = 0.0f;
    for (int step = 0; step < 30; ++step) {
        // The physics step works on the context's moving list, so the crate is listed anew for
        // each step.
        m_ctx->ClearMovingList();
        m_ctx->ListMovingBody(crate);
        ASSERT_EQ(m_ctx->StepPhysics(kSubStep, 0, 1), 1);
        // Follows the attach point, not the crate's centre, since that is the point the rope keeps
        // within 9 of the hook.
        const Vec3 top = crate->worldTM.TransformPoint(Vec3(0, 1, 0));
        farthest_x = std::max(farthest_x, top.x);
        farthest = std::max(farthest, Vec3Length(Vec3Sub(top, hook)));
    }
    EXPECT_GT(farthest_x, 0.5f) << "the crate did not swing along the shot";
    EXPECT_LT(farthest, 9.5f) << "held at the rope's length";
}

// The ray test must follow the drawn curve. The first ray passes 0.3 above the centre line's
// lowest point, inside the radius of 0.5. The second runs at the height of the ends, about 9 above
// the curve there, and must miss.
TEST_F(QuorvRopeActuatorTest, ARayNearTheSaggingCurveHitsOnTheRay)
{
    CActuator2_Rope* rope = Rope(Vec3(0, 10, 0), Vec3(8, 10, 0), 20.0f);
    ASSERT_EQ(rope->Rebuild(0), 1);
    Vec3 low, high;
    WorldBounds(rope, &low, &high);
    // The box includes the radius, so 0.5 is added back to get the height of the centre line.
    const float bottom = low.y + 0.5f;  // the curve's lowest height, under the middle
    t_ray through(Vec3(4, bottom + 0.3f, -5), Vec3(4, bottom + 0.3f, 5));
    ASSERT_EQ(rope->RayPick(through.query), 1);
    EXPECT_EQ(through.hit.object, rope);
    EXPECT_NEAR(through.hit.mesh_hit.point.x, 4.0f, 1e-4f) << "on the ray";
    EXPECT_NEAR(through.hit.mesh_hit.point.y, bottom + 0.3f, 1e-4f);
    EXPECT_LE(std::fabs(through.hit.mesh_hit.point.z), 0.5f) << "within the radius of the curve";

    t_ray chord(Vec3(4, 10, -5), Vec3(4, 10, 5));
    EXPECT_EQ(rope->RayPick(chord.query), 0) << "the straight line between the ends is empty";
}

// A count of 10000 is accepted on either side when the other is 3, but 10000 by 10000, a hundred
// million steps, is refused, as is a zero on either side. A refused build answers 0 and leaves the
// mesh empty.
TEST_F(QuorvRopeActuatorTest, CountsBuildOrAreRefusedCleanly)
{
    const struct {
        int32_t segments, steps;
        int built;
    } cases[] = {{1, 1, 1}, {10000, 3, 1}, {3, 10000, 1}, {0, 5, 0}, {5, 0, 0}, {10000, 10000, 0}};
    for (const auto& c : cases) {
        CActuator2_Rope* rope = Rope(Vec3(0, 0, 0), Vec3(5, 0, 0), 8.0f);
        rope->m_prop_rope_nsegments = c.segments;
        rope->m_prop_rope_npoints = c.steps;
        EXPECT_EQ(rope->Rebuild(0), c.built) << c.segments << " x " << c.steps;
        EXPECT_EQ(rope->GetMesh().GetUsedIndexCount() > 0, c.built == 1);
        t_ray ray(Vec3(2, -1, -5), Vec3(2, -1, 5));
        // The results are not checked: the ray test and the mesh update only have to cope with a
        // rope whose build was refused.
        rope->RayPick(ray.query);
        rope->UpdateMesh();
    }
    TakeLines();
}

// The rope learns of the loss in its post-step callback, not when the body is destroyed. It then
// drops the end and the joint, and draws end 0 from its attach point at y = 1.
TEST_F(QuorvRopeActuatorTest, AnEndWhoseBodyWentIsUnboundAndTheJointGoes)
{
    CBodyNode* node = Node("crate", Vec3(0, 0, 0));
    CQuorvRBody* crate = Crate(node);
    CActuator2_Rope* rope = Rope(Vec3(0, 1, 0), Vec3(0, 10, 0), 12.0f, node);
    ASSERT_EQ(rope->Rebuild(0), 1);
    ASSERT_NE(rope->GetJoint(), nullptr);
    // Clears the node's pointer before the body is destroyed, so the rope cannot reach the dead
    // body through the node.
    node->m_phys = nullptr;
    ASSERT_EQ(m_ctx->DestroyPhysObj(crate), 1);
    rope->GetPostStepCallback()->OnStep(kSubStep, 1);
    EXPECT_EQ(rope->GetEndBody(0), nullptr);
    EXPECT_EQ(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetWorldTM().GetTranslation().y, 1.0f) << "drawn from the attach point";
}

// The crate starts sqrt(6 * 6 + 8 * 8) = 10 from the hook, exactly the rope's length. Of the
// downward push of 5, a part of 4 points straight away from the hook and has to be taken up by the
// joint, and a part of 3 goes into the swing.
TEST_F(QuorvRopeActuatorTest, ACrateHungFromAWorldPointSwingsWithinTheLength)
{
    CBodyNode* node = Node("crate", Vec3(0, 0, 0));
    CQuorvRBody* crate = Crate(node);
    const Vec3 hook(6, 8, 0);
    CActuator2_Rope* rope = Rope(Vec3(0, 0, 0), hook, 10.0f, node);
    ASSERT_EQ(rope->Rebuild(0), 1);
    // Started with a push: a body woken without motion tries one step and sleeps again.
    const Vec3 push(0, -5.0f, 0);
    crate->Wake();
    crate->SetVelocity(&push, nullptr);
    float lowest = 0.0f, farthest = 0.0f;
    for (int step = 0; step < 240; ++step) {
        m_ctx->ClearMovingList();
        m_ctx->ListMovingBody(crate);
        ASSERT_EQ(m_ctx->StepPhysics(kSubStep, 0, 1), 1);
        // Called by hand after the physics step, so that the drawing takes up the crate's new
        // place; the last check below depends on it.
        rope->GetPostStepCallback()->OnStep(kSubStep, 1);
        const Vec3 at = crate->worldTM.GetTranslation();
        lowest = std::min(lowest, at.y);
        farthest = std::max(farthest, Vec3Length(Vec3Sub(at, hook)));
    }
    // The lowest point the rope allows is 8 - 10 = -2, straight under the hook, so -1 shows a real
    // swing without asking for the full depth.
    EXPECT_LT(lowest, -1.0f) << "it swung below its start";
    EXPECT_LT(farthest, 10.5f) << "held at the rope's length";
    EXPECT_NEAR(rope->GetWorldTM().GetTranslation().y, crate->worldTM.GetTranslation().y, 1e-3f)
        << "the drawing follows the crate";
}

} // namespace
} // namespace quorv_test
