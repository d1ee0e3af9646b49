// The helicopter: the rig on the rotor bone ("vrtula", else "vrtule", else none), the backward path
// search, the anchor's flight (arrival in both path modes, hovering, the unclamped target speed),
// the dampening, the yaw law, the vertical nose, the ignored echo of its own write-back, the nose
// turned onto the look as the world steps, path planning on a waypoint graph, and a flight over a
// three-point graph to the end of it.
#include "quorv_model_fixture.h"

#include "navigation/waypoint_data.h"
#include "quorv/helicopter/quorv_helicopter.h"

#include <cmath>
#include <string>
#include <vector>

namespace quorv_test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// A skeleton of a root and the named bones, each at its height above the root.
std::string RotorSkeleton(const std::vector<std::pair<const char*, float>>& bones)
{
    // The number after a bone's rows is its child count: the root gets the size of the list, the
    // children get 0. One bone therefore gives a root with one nested block. Ids follow the list
    // order from 1, the root having 0, so a caller picks which bone comes first in the skeleton.
    std::string block = "1 SKELETON \"root\" 1 { \"root\" 0 " + BoneRows(0, 0, 0) + " " + std::to_string(bones.size());
    int id = 1;
    for (const auto& [name, height] : bones)
        block += " { \"" + std::string(name) + "\" " + std::to_string(id++) + " " + BoneRows(0, height, 0) + " 0 }";
    return block + " } 0\n";
}

// Helicopters live in the context and graphs in this fixture. A test makes both through the
// helpers, which record them for TearDown, and then drives the anchor directly with Update or
// FlightStep, or the whole world with Step.
class QuorvHelicopterTest : public QuorvModelTest {
protected:
    void TearDown() override
    {
        // The objects are given back through Ctx(), so this has to run before the base TearDown. A
        // helicopter that a test builds itself must not be in this list, or it would be destroyed
        // twice.
        for (CPhysObjBase* object : m_made)
            Ctx().DestroyPhysObj(object);
        m_sets.clear();
        QuorvModelTest::TearDown();
    }
    // A helicopter on a model with "vrtula" 30 above its root, at the placement.
    CQuorvHelicopter* Helicopter(const Matrix44& at = Placement(1, 0))
    {
        // With the root at height 0 the anchor starts at y = 30 and the body at y = 10, numbers
        // the tests below rely on.
        CTestAnimModel* model = Model(RotorSkeleton({{"vrtula", 30.0f}}), "heli.mdl");
        model->SetLocalTM(at, 0);
        auto* helicopter = static_cast<CQuorvHelicopter*>(Ctx().CreateHelicopterFor(model));
        EXPECT_NE(helicopter, nullptr);
        m_made.push_back(helicopter);
        return helicopter;
    }
    static Vec3 Spin(CQuorvHelicopter* helicopter)
    {
        Vec3 linear, angular;
        helicopter->GetBody()->GetVelocity(&linear, &angular);
        return angular;
    }
    static void SetSpin(CQuorvHelicopter* helicopter, const Vec3& w)
    {
        helicopter->GetBody()->SetVelocity(nullptr, &w);
    }
    // The body turned by quarter turns about y (keeping its place).
    static void TurnBody(CQuorvHelicopter* helicopter, int axis, int quarter_turns)
    {
        // The place is read first because SetWorldTM replaces the whole matrix. The axis is the
        // caller's choice: the yaw cases pass 1 (y), the vertical nose passes 0 (x). The anchor is
        // not set here, so body and anchor may disagree until the next step.
        const Vec3 at = helicopter->GetBody()->GetWorldTM().GetTranslation();
        helicopter->GetBody()->SetWorldTM(Placement(axis, quarter_turns, at));
    }
    // A waypoint graph of the scene with the points joined in a chain.
    CWaypointData* Graph(const char* name, const std::vector<Vec3>& points)
    {
        // The points must not be empty, since the box starts from points[0]. The set belongs to
        // m_sets from here on; the returned pointer is good until TearDown.
        auto* set = NewSceneObject<CWaypointData>(&m_scene);
        set->SetName(name);
        m_sets.emplace_back(set);
        Vec3 lo = points[0], hi = points[0];
        for (size_t i = 0; i < points.size(); ++i) {
            // Waypoint ids count from 1, while AddEdge below takes indices from 0: the first point
            // has id 1 and index 0.
            EXPECT_EQ(set->AddWaypoint(points[i], int32_t(i) + 1), int32_t(i) + 1);
            lo = Vec3(std::fmin(lo.x, points[i].x), std::fmin(lo.y, points[i].y), std::fmin(lo.z, points[i].z));
            hi = Vec3(std::fmax(hi.x, points[i].x), std::fmax(hi.y, points[i].y), std::fmax(hi.z, points[i].z));
        }
        // The margin of 1 gives the grid a thickness where the points share a coordinate: points
        // that all lie at y = 30 get a box from 29 to 31 instead of a flat one.
        set->LayGrid(Vec3Sub(lo, Vec3(1, 1, 1)), Vec3Add(hi, Vec3(1, 1, 1)));
        // Three points give the edges 0-1 and 1-2, a single point gives none. The neighbour lists
        // and groups are built after this loop, once every edge is in.
        for (int32_t i = 0; i + 1 < int32_t(points.size()); ++i)
            set->AddEdge(i, i + 1);
        set->BuildNeighbourLists();
        set->BuildGroups(50.0f, 0);
        return m_scene.Store(set);
    }

    // Plain pointers to objects of the context; nothing is freed by clearing this vector.
    std::vector<CPhysObjBase*> m_made;
    std::vector<std::unique_ptr<CWaypointData>> m_sets;
};

TEST_F(QuorvHelicopterTest, TheRigHangsAtVrtulaElseVrtuleAndWithNeitherThereIsNoHelicopter)
{
    const int32_t bodies = Ctx().GetBodyCount();
    CQuorvHelicopter* helicopter = Helicopter(Placement(1, 0, Vec3(5, 0, 0)));
    EXPECT_EQ(helicopter->GetPhysType(), PHT_HELICOPTER);
    EXPECT_EQ(helicopter->IsPhysicsEnabled(), 1);
    EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_HOVER);
    EXPECT_EQ(helicopter->GetPosition().y, 30.0f) << "the anchor at the rotor bone";
    EXPECT_EQ(helicopter->GetPosition().x, 5.0f);
    EXPECT_EQ(helicopter->GetBody()->GetWorldTM().m[7], 10.0f) << "the body 20 below it";
    EXPECT_EQ(Ctx().GetBodyCount(), bodies + 1);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);

    // The skeleton lists "vrtule" first, so a search that took the first match in bone order would
    // pick the wrong one. The value read is the bone's height less the 20 the body hangs below it:
    // 40 - 20 = 20 for "vrtula", where "vrtule" would give 50 - 20 = 30.
    auto* both = static_cast<CQuorvHelicopter*>(
        Ctx().CreateHelicopterFor(Model(RotorSkeleton({{"vrtule", 50.0f}, {"vrtula", 40.0f}}), "both.mdl")));
    ASSERT_NE(both, nullptr);
    m_made.push_back(both);
    EXPECT_EQ(both->GetRotorBoneTM().m[7], 20.0f) << "vrtula first";
    auto* alt = static_cast<CQuorvHelicopter*>(
        Ctx().CreateHelicopterFor(Model(RotorSkeleton({{"vrtule", 50.0f}}), "alt.mdl")));
    ASSERT_NE(alt, nullptr);
    m_made.push_back(alt);
    EXPECT_EQ(alt->GetRotorBoneTM().m[7], 30.0f);

    // Counted again because three helicopters now exist, each with a body. The refused creations
    // must leave this number alone, and disabling the first helicopter must take exactly its one
    // body away.
    const int32_t before = Ctx().GetBodyCount();
    EXPECT_EQ(Ctx().CreateHelicopterFor(Model(RotorSkeleton({{"tail", 5.0f}}), "none.mdl")), nullptr);
    EXPECT_EQ(Ctx().CreateHelicopterFor(nullptr), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), before);
    helicopter->SetEnabled(0);
    EXPECT_EQ(helicopter->IsPhysicsEnabled(), 0);
    EXPECT_EQ(helicopter->GetBody(), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), before - 1);
}

// The cases share one helicopter and depend on their order, because the segment index carries over
// from one search to the next. The fourth case repeats the first one's sphere, yet gets the point
// at 200 instead of 0, since the second case raised the index to 2.
TEST_F(QuorvHelicopterTest, ThePathSearchRunsBackwardAndNeverLowersTheSegmentIndex)
{
    CQuorvHelicopter* helicopter = Helicopter();
    const Vec3 path[] = {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0), Vec3(300, 0, 0)};
    ASSERT_EQ(helicopter->SetPath(path, 4, 0), 1);
    struct t_case {
        const char* what;
        Vec3 centre;
        float radius;
        Vec3 target;
        float remaining;
        int arrived;
        int32_t segment;
    };
    // With a crossing, the remaining length counts from the sphere's centre: 60 to the target at
    // 210 plus 90 to the end gives 150. With the fallback to a segment's first point it counts
    // from that point: 300 - 200 = 100. In the third case the sphere crosses at 110, on segment 1,
    // which is below the current index 2 and so is passed over.
    const t_case cases[] = {
        {"off the path: the current segment's first point", Vec3(150, 500, 0), 60, Vec3(0, 0, 0), 300, 0, 0},
        {"the farthest crossing", Vec3(150, 0, 0), 60, Vec3(210, 0, 0), 150, 0, 2},
        {"an earlier crossing is not gone back to", Vec3(50, 0, 0), 60, Vec3(200, 0, 0), 100, 0, 2},
        {"off the path again: the segment's first point", Vec3(150, 500, 0), 60, Vec3(200, 0, 0), 100, 0, 2},
        {"the end inside the sphere", Vec3(290, 0, 0), 60, Vec3(300, 0, 0), 10, 1, 2},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 target;
        // Neither output can rightly be -1, so a search that leaves one unwritten fails the
        // comparison.
        float remaining = -1;
        int arrived = -1;
        helicopter->FindPathTarget(c.centre, c.radius, &target, &remaining, &arrived);
        EXPECT_NEAR(target.x, c.target.x, 1e-3f);
        EXPECT_EQ(target.y, c.target.y);
        EXPECT_NEAR(remaining, c.remaining, 1e-3f);
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(helicopter->GetSegmentIndex(), c.segment);
    }
}

TEST_F(QuorvHelicopterTest, ArrivalEndsBothPathModesAndAHoveringAnchorNeverMoves)
{
    for (int through : {0, 1}) {
        SCOPED_TRACE(through ? "fly-through" : "stop at the end");
        CQuorvHelicopter* helicopter = Helicopter();
        const Vec3 start = helicopter->GetPosition();
        // The end is 0.5 away, within the reach of 2 computed below, so the first Update already
        // counts as arrival.
        const Vec3 path[] = {start, Vec3Add(start, Vec3(0.5f, 0, 0))};
        ASSERT_EQ(helicopter->SetPath(path, 2, through), 1);
        EXPECT_EQ(helicopter->GetMoveMode(), through ? 2u : 1u);
        helicopter->m_anchor_velocity = Vec3(60, 0, 0);  // 2 |v| dt = 2 covers the end
        helicopter->Update(kDt);
        EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_HOVER);
        EXPECT_EQ(helicopter->GetPosition().x, start.x) << "the anchor stays where it is";
        // The two modes differ here: stopping clears the velocity, flying through keeps it. The
        // kept 60 would carry the anchor 1 unit in the next Update if hovering still integrated
        // it.
        EXPECT_EQ(helicopter->m_anchor_velocity.x, through ? 60.0f : 0.0f);
        helicopter->Update(kDt);
        EXPECT_EQ(helicopter->GetPosition().x, start.x) << "hovering ignores the stored velocity";
    }
    // A path mode left without points hovers; SetPath refuses it and keeps the mode.
    CQuorvHelicopter* helicopter = Helicopter();
    const Vec3 start = helicopter->GetPosition();
    const Vec3 path[] = {start, Vec3Add(start, Vec3(500, 0, 0))};
    ASSERT_EQ(helicopter->SetPath(path, 2, 0), 1);
    // The refusal still has an effect: the two old points are dropped, while the mode stays 1 and
    // the fly-through flag is not taken over. Update must therefore cope with a path mode and an
    // empty path; moving by the velocity set below would shift the anchor by 30 / 60 = 0.5.
    EXPECT_EQ(helicopter->SetPath(path, 0, 1), 0);
    EXPECT_TRUE(helicopter->GetPath().empty());
    EXPECT_EQ(helicopter->GetMoveMode(), 1u);
    helicopter->m_anchor_velocity = Vec3(30, 0, 0);
    helicopter->Update(kDt);
    EXPECT_EQ(helicopter->GetPosition().x, start.x);
}

TEST_F(QuorvHelicopterTest, BrakingIsUnclampedBelowZeroAndTheVelocityChangeIsLimited)
{
    CQuorvHelicopter* helicopter = Helicopter();
    const Vec3 p = helicopter->GetPosition();
    helicopter->m_anchor_velocity = Vec3(50, 0, 0);
    EXPECT_EQ(helicopter->FlightStep(kDt, Vec3Sub(p, Vec3(100, 0, 0)), 1.0f, 0), 1);
    // The target lies behind the motion. The change is held to 5 x 10 / 60 = 0.833, so the speed
    // falls from 50 to about 49.167 rather than turning round at once.
    EXPECT_NEAR(helicopter->m_anchor_velocity.x, 50.0f - 5.0f * 10.0f * kDt, 1e-4f);
    // The position moves by the velocity after the change: 49.167 / 60 = 0.8194. Using the old
    // velocity would give 0.8333, well outside the tolerance.
    EXPECT_NEAR(helicopter->GetPosition().x - p.x, helicopter->m_anchor_velocity.x * kDt, 1e-4f);

    helicopter->m_anchor_velocity = Vec3(0.1f, 0, 0);
    // Read again because the step above moved the anchor.
    const Vec3 q = helicopter->GetPosition();
    EXPECT_EQ(helicopter->FlightStep(kDt, Vec3Add(q, Vec3(100, 0, 0)), 0.0f, 0), 1);
    // The speed goes from 0.1 to 0.1 - 0.1667 = -0.0667, away from the target. A target speed
    // clamped at 0 would have left it at 0, as that needs a change of just 0.1, which is within
    // the limit.
    EXPECT_NEAR(helicopter->m_anchor_velocity.x, 0.1f - 10.0f * kDt, 1e-5f) << "a negative target speed";
}

TEST_F(QuorvHelicopterTest, DampeningScalesPitchAndRollAndTheYawLawTurnsMinusZTowardTheLook)
{
    for (float k : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(k);
        CQuorvHelicopter* helicopter = Helicopter();
        helicopter->SetDampening(k);
        // The spin about y is left at 0 because yaw has its own law; the dampening is checked on x
        // and z.
        SetSpin(helicopter, Vec3(1, 0, 1));
        helicopter->Update(kDt);
        const Vec3 w = Spin(helicopter);
        // For k = 2 an unclamped factor would be 1 - 2 = -1 and would reverse the spin instead of
        // stopping it.
        const float kept = k > 1.0f ? 0.0f : 1.0f - k;  // stored as 1 above 1
        EXPECT_NEAR(w.x, kept, 1e-5f);
        EXPECT_NEAR(w.z, kept, 1e-5f);
    }
    struct t_case {
        const char* what;
        int quarter_turns;  // about y
        float yaw_sign;
    };
    // The law turns about the cross product of look and nose, which vanishes when they are
    // parallel, so a nose exactly opposite the look gets no rate either. These cases check the
    // rate that one FlightStep sets, without integrating it; which end of the model comes round is
    // settled by the test that steps the world.
    const t_case cases[] = {
        {"+z along the look: theta 0 holds", 0, 0.0f},
        {"-z along the look: theta pi holds", 2, 0.0f},
        {"nose +x turns -z toward +z", 1, 1.0f},
        {"nose -x the other way", -1, -1.0f},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorvHelicopter* helicopter = Helicopter();
        TurnBody(helicopter, 1, c.quarter_turns);
        helicopter->FlightStep(kDt, helicopter->GetPosition(), 0.0f, 0);
        EXPECT_NEAR(helicopter->m_body_rates.y, c.yaw_sign * 3.14159274f * kDt, 1e-5f) << "limited by the yaw acceleration";
    }
    // A stored heading at the current position is no direction: it faces world +z too.
    CQuorvHelicopter* facing = Helicopter();
    const Vec3 here = facing->GetPosition();
    // Look point minus position is the zero vector here, which has no direction to normalise.
    // Falling back to world +z gives the same rate as the quarter-turn case above, pi / 60 =
    // 0.0524.
    facing->SetHeading(CQuorvHelicopter::LOOK_HEADING, &here);
    EXPECT_EQ(facing->GetLookMode(), CQuorvHelicopter::LOOK_HEADING);
    TurnBody(facing, 1, 1);
    facing->FlightStep(kDt, here, 0.0f, 0);
    EXPECT_NEAR(facing->m_body_rates.y, 3.14159274f * kDt, 1e-5f);
    // A vertical nose keeps the anchor's heading, finite.
    CQuorvHelicopter* helicopter = Helicopter();
    // A quarter turn about x stands the nose upright, so its horizontal part has no length and no
    // heading can be derived from it.
    TurnBody(helicopter, 0, 1);
    helicopter->FlightStep(kDt, helicopter->GetPosition(), 0.0f, 0);
    const Matrix44 anchor = helicopter->GetAnchorTM();
    for (float value : anchor.m)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(anchor.m[9], 1.0f) << "the heading stays world +z (stored as column 1)";
}

TEST_F(QuorvHelicopterTest, TheEchoOfItsOwnWriteBackChangesNothing)
{
    // A helicopter whose write-back echoes at once into SetTM, as a moved model does.
    class CEchoHelicopter : public CQuorvHelicopter {
    public:
        using CQuorvHelicopter::CQuorvHelicopter;
        void ChangeTM(const Matrix44* tm) override
        {
            // The shift of 1000 in x makes an obeyed echo plain: the model would end near 1003
            // instead of 3.
            Matrix44 elsewhere = *tm;
            elsewhere.m[3] += 1000.0f;
            echoed = SetTM(&elsewhere);
        }
        // What the nested SetTM returned. It is 0 until the write-back has run, so a 1 after the
        // first PullTransform shows that ChangeTM was called and that the echo was accepted,
        // although it moved nothing.
        int echoed = 0;
    };
    // Constructed directly because the override needs this derived type. It dies at the end of the
    // test body, before TearDown, and so stays out of m_made.
    CEchoHelicopter helicopter(&Ctx(), 0);
    ASSERT_EQ(helicopter.AttachToSceneObject(Model(RotorSkeleton({{"vrtula", 30.0f}}), "echo.mdl")), 1);
    // Moves the body 3 along x at its resting height of 10, leaving the anchor behind, so the
    // checks can tell which of the two the model follows.
    helicopter.GetBody()->SetWorldTM(Placement(1, 0, Vec3(3, 10, 0)));
    const Vec3 anchor = helicopter.GetPosition();
    helicopter.PullTransform(kDt, 1);
    EXPECT_EQ(helicopter.echoed, 1);
    Matrix44 model;
    helicopter.GetTM(&model);
    EXPECT_EQ(model.m[3], 3.0f) << "the model follows the body, not the echo";
    EXPECT_EQ(helicopter.GetBody()->GetWorldTM().m[3], 3.0f);
    EXPECT_EQ(helicopter.GetPosition().x, anchor.x);
    helicopter.PullTransform(kDt, 0);
    EXPECT_EQ(helicopter.echoed, 1) << "only on the last sub-step";
}

TEST_F(QuorvHelicopterTest, FlyToPlansOnTheNamedGraphAndFailsWithoutOne)
{
    CQuorvHelicopter* helicopter = Helicopter();
    const Vec3 target(400, 30, 0);
    EXPECT_EQ(helicopter->FlyTo(&m_scene, target, 0), 0) << "no graph of the name";
    EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_HOVER);
    // The name a helicopter searches for when none has been set; the same FlyTo failed a moment
    // ago without this graph.
    Graph("ai_helicopters", {Vec3(0, 30, 0), Vec3(200, 30, 0), Vec3(400, 30, 0)});
    EXPECT_EQ(helicopter->FlyTo(&m_scene, target, 1), 1);
    EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_THROUGH);
    ASSERT_GE(helicopter->GetPath().size(), 2u);
    EXPECT_EQ(helicopter->GetPath().back().x, 400.0f);
    EXPECT_EQ(helicopter->FlyTo(&m_scene, Vec3(5000, 30, 0), 0), 0) << "beyond the lookup radius";
    EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_THROUGH) << "the path and mode as they were";
    EXPECT_EQ(helicopter->FollowTo(&m_scene, target), 1);
    EXPECT_EQ(helicopter->GetMoveMode(), CQuorvHelicopter::MOVE_FOLLOW);
    helicopter->SetPathWaypoints("other");
    EXPECT_EQ(helicopter->FollowTo(&m_scene, target), 0);
    // Hands the getter's own pointer back to the setter, which must not let go of the old name
    // before it has read the new one.
    helicopter->SetPathWaypoints(helicopter->GetPathWaypoints());
    EXPECT_STREQ(helicopter->GetPathWaypoints(), "other");
    helicopter->SetPathWaypoints(nullptr);
    EXPECT_EQ(helicopter->GetPathWaypoints(), nullptr);
    // The "ai_helicopters" graph is still in the scene, so a null name means no planning and not a
    // return to the default name.
    EXPECT_EQ(helicopter->FlyTo(&m_scene, target, 0), 0);
}

TEST_F(QuorvHelicopterTest, HoveringItTurnsTheModelsPlusZOntoItsLook)
{
    // The body's spin is integrated in the physics core's sense of rotation (a point's velocity is
    // v + r x w), in which the yaw law's turn about look x z carries +z onto the look: the model's
    // nose (+z) comes to face where the helicopter looks from a quarter turn either side, where -z
    // would be half a turn off.
    for (int quarter_turns : {1, -1}) {
        SCOPED_TRACE(quarter_turns);
        CQuorvHelicopter* helicopter = Helicopter(Placement(1, quarter_turns, Vec3(0, 0, 0)));
        StaticBox(Vec3(1, 1, 1), Vec3(-90, 35, -90));  // the grids need a static body; out of the way
        ASSERT_EQ(Ctx().Prepare(), 1);
        // A fixed point 100 ahead of the anchor along +z. The helicopter hovers, so the direction
        // to it stays the same throughout.
        const Vec3 look = Vec3Add(helicopter->GetPosition(), Vec3(0, 0, 100));
        helicopter->SetHeading(CQuorvHelicopter::LOOK_HEADING, &look);
        // Six seconds. At a yaw acceleration of pi, a quarter turn from rest to rest needs at
        // least 2 x sqrt(0.5) = 1.41 seconds, which leaves time for the swing to settle.
        for (int frame = 0; frame < 360; ++frame) {
            int stepped = 0;
            ASSERT_EQ(Ctx().Step(kDt, &stepped), 1);
        }
        Matrix44 model;
        helicopter->GetTM(&model);
        const Vec3 nose = model.GetAxisZ();
        // The angle off +z to either side, leaving out the height part so that pitch does not
        // count. Because z keeps its sign, a nose on -z reads as pi and fails the limit of 15
        // degrees.
        EXPECT_LT(std::atan2(std::fabs(nose.x), nose.z), 15.0f / 57.29578f) << nose.x << " " << nose.z;
    }
}

TEST_F(QuorvHelicopterTest, AHelicopterOnAThreePointGraphReachesTheTargetAndHovers)
{
    CQuorvHelicopter* helicopter = Helicopter(Placement(1, 0, Vec3(0, 0, 0)));
    Graph("ai_helicopters", {Vec3(0, 30, 0), Vec3(60, 30, 0), Vec3(60, 30, 60)});
    StaticBox(Vec3(1, 1, 1), Vec3(-90, 35, -90));  // the grids need a static body; out of the way
    ASSERT_EQ(Ctx().Prepare(), 1);
    // The anchor starts on the first waypoint, and the route bends by a right angle at the second,
    // 120 units in all. The last argument 0 asks for a stop at the end, which is why the velocity
    // must be zero below.
    ASSERT_EQ(helicopter->FlyTo(&m_scene, Vec3(60, 30, 60), 0), 1);
    int frames = 0;
    // Ends on arrival, when the mode returns to hovering, or after 1200 frames (20 seconds); the
    // check after the loop tells the two apart.
    for (; frames < 1200 && helicopter->GetMoveMode() != CQuorvHelicopter::MOVE_HOVER; ++frames) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(kDt, &stepped), 1);
    }
    EXPECT_LT(frames, 1200);
    const Vec3 end = helicopter->GetPosition();
    // Arrival is declared as soon as the end is within reach, and the anchor stays where it is
    // instead of being set onto the end, hence the tolerance of 2.
    EXPECT_NEAR(Vec3Length(Vec3Sub(end, Vec3(60, 30, 60))), 0.0f, 2.0f);
    EXPECT_EQ(Vec3LengthSq(helicopter->m_anchor_velocity), 0.0f);
    for (int frame = 0; frame < 60; ++frame) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(kDt, &stepped), 1);
    }
    EXPECT_EQ(helicopter->GetPosition().x, end.x) << "hovering";
    Matrix44 model;
    helicopter->GetTM(&model);
    // The body swings on its joint below the anchor, so the model may be off to the side by up to
    // 15. Height is not compared, since the model's root sits well below the anchor.
    EXPECT_NEAR(model.m[3], end.x, 15.0f) << "the model follows the body on its joint";
    EXPECT_NEAR(model.m[11], end.z, 15.0f);
}

} // namespace
} // namespace quorv_test
