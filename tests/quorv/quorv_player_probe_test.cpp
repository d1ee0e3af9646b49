// The player mover's ground probe on the sensor's cached primitive pairs: standing, sinking and
// falling, slopes and ledges, the jump guard, agents kept away, the override box, and the support
// contacts it writes (depth + 200) with their guards.
#include "quorv_player_fixture.h"

#include "collide/fast_math.h"
#include "quorv/trace/quorv_ray_primitive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

using M = CQuorvPlayerMover;

class QuorvPlayerProbeTest : public QuorvPlayerTest {
protected:
    // The one support contact with the body (depth with its offset).
    CollisionContact Support(const CQuorvRBody* ground)
    {
        const std::vector<CollisionContact> contacts = ContactsWith(ground);
        EXPECT_EQ(contacts.size(), 1u);
        return contacts.empty() ? CollisionContact() : contacts[0];
    }
    // A static body of one triangle whose plane through the point has the unnormalised normal n
    // (n.y > 0; about 40 units across).
    CQuorvRBody* Slope(const Vec3& at, const Vec3& n)
    {
        Vec3 u = Vec3Cross(n, Vec3(0, 0, 1));
        u = Vec3Scale(u, 1.0f / Vec3Length(u));
        Vec3 w = Vec3Cross(u, n);
        w = Vec3Scale(w, 1.0f / Vec3Length(w));
        const Vec3 a = Vec3Add(at, Vec3Scale(Vec3Add(u, w), 20.0f));
        const Vec3 b = Vec3Add(at, Vec3Scale(Vec3Sub(w, u), 20.0f));
        const Vec3 c = Vec3Sub(at, Vec3Scale(w, 28.0f));
        // Wound so that (b - a) x (c - a) points along n.
        const Vec3 winding = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
        const Vec3 corners[3] = {a, Vec3Dot(winding, n) > 0.0f ? b : c, Vec3Dot(winding, n) > 0.0f ? c : b};
        static constexpr int32_t kIndices[3] = {0, 1, 2};
        CQuorvCDShapeRigid& shape = NewShape();
        EXPECT_GE(shape.AddMesh(corners, 3, 8, kIndices, 3, nullptr, 0), 0);
        return StaticShape(shape, Vec3());
    }
};

TEST_F(QuorvPlayerProbeTest, OnAFlatFloorThePlayerStandsAtHalfItsHeight)
{
    CQuorvRBody* floor = Floor();
    Place(Vec3(3, 0, 4));
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    const CollisionContact support = Support(floor);
    EXPECT_NEAR(support.depth, 200.0f, 1e-4f) << "depth 0 with the support offset";
    EXPECT_NEAR(support.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(support.position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(support.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(support.position.z, 4.0f, 1e-5f);
    EXPECT_EQ(Mover().GetLastGroundPoint().y, support.position.y);
}

// A floor 2 below the feet holds a standing player of height 20 (10 <= 1.2 x 10) and drops one of
// height 18 (11 > 10.8).
TEST_F(QuorvPlayerProbeTest, AStandingPlayerKeepsGroundWithinOnePointTwoOfHalfItsHeight)
{
    CQuorvRBody* floor = Floor(-2.0f);
    struct t_case {
        float height;
        uint32_t ground;
    };
    for (const t_case& c : {t_case{20.0f, M::kStanding}, t_case{18.0f, M::kAirborne}}) {
        Mover().SetHeight(c.height);
        Mover().SetGroundState(M::kStanding);
        Probe();
        EXPECT_EQ(Mover().GetGroundState(), c.ground) << c.height;
        if (c.ground == M::kStanding) {
            EXPECT_NEAR(Support(floor).depth, 200.0f, 1e-4f) << "no negative depth";
        } else {
            EXPECT_TRUE(ContactsWith(floor).empty());
        }
    }
    Mover().SetGroundState(M::kAirborne);
    Mover().SetHeight(20.0f);
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kAirborne) << "landing needs 1.05 x half the height";
}

TEST_F(QuorvPlayerProbeTest, ASlopeIsGroundUpToANormalOfOneHalf)
{
    struct t_case {
        Vec3 normal;
        uint32_t ground;
    };
    // 1.7320 and 1.7796 leave normal y just above 0.5 and at 0.49 after the fast normalisation.
    for (const t_case& c : {t_case{Vec3(1.7320f, 1, 0), M::kStanding}, t_case{Vec3(1.7796f, 1, 0), M::kAirborne},
                            t_case{Vec3(0, 1, 1), M::kStanding}}) {
        const float y = c.normal.y * FastInvSqrt2(Vec3LengthSq(c.normal));
        ASSERT_EQ(y >= 0.5f, c.ground == M::kStanding) << y;
        CQuorvRBody* slope = Slope(Vec3(0, 0, 0), c.normal);
        Mover().SetGroundState(M::kAirborne);
        Probe();
        EXPECT_EQ(Mover().GetGroundState(), c.ground) << y;
        if (c.ground == M::kStanding) {
            EXPECT_NEAR(Support(slope).normal.y, y, 1e-5f);
        }
        Ctx().DestroyPhysObj(slope);
    }
}

// Over an edge the feet carry the player: their mean distance and the flattest normal, against
// the last foot's body, as on dynamic ground (depth limit 1).
TEST_F(QuorvPlayerProbeTest, OverALedgeTheFeetGiveTheMeanDistanceAndTheFlattestNormal)
{
    // Facing +z without a move: foot 1 at z = +2.8, foot 2 at z = -2.8, feet 3 and 4 at x = -+2.8.
    Floor(0.0f, 20.0f, 0.0f, 21.0f);  // z from 1 on, top at 0: under foot 1 only
    // The plane y = 3.8 - (z + 22) / 4, reaching up to z = -2.6: under foot 2 only, at y = -1.
    CQuorvRBody* tilted = Slope(Vec3(0, 3.8f, -22.0f), Vec3(0, 4, 1));
    Mover().SetGroundState(M::kStanding);
    Probe();
    ASSERT_EQ(Mover().GetGroundState(), M::kStanding) << "the mean 9.5 is within 1.2 x 9";
    const CollisionContact support = Support(tilted);
    EXPECT_NEAR(support.position.y, -0.5f, 1e-3f);
    EXPECT_NEAR(support.normal.y, 1.0f, 1e-5f) << "the floor's normal, the flatter one";
    EXPECT_NEAR(support.depth, 200.0f, 1e-4f) << "clamped at 0";
}

TEST_F(QuorvPlayerProbeTest, DuringTheJumpGuardARisingPlayerFindsNoGround)
{
    Floor();
    Mover().SetGroundState(M::kStanding);
    ASSERT_EQ(Mover().Jump(80.0f), 1);
    EXPECT_EQ(Mover().GetWalkVelocity().y, 80.0f);
    EXPECT_NEAR(Mover().GetJumpGuardTime(), Ctx().GetTime() + 0.3f, 1e-6f);
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kAirborne) << "rising: the floor at half the height is no ground";
    Ctx().m_time += 0.31f;
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding) << "after the guard";
}

// A crate 0.5 above the feet sinks the player (depth above 0.3 on dynamic ground); a static floor
// as high keeps it standing. Depths are clamped to 1 on dynamic and 2 on static ground.
TEST_F(QuorvPlayerProbeTest, DynamicGroundTooHighSinksThePlayerStaticGroundDoesNot)
{
    struct t_case {
        bool dynamic;
        float top;
        uint32_t ground;
        float depth;
    };
    for (const t_case& c : {t_case{true, 0.5f, M::kSunk, 0.5f}, t_case{true, 0.2f, M::kStanding, 0.2f},
                            t_case{false, 0.5f, M::kStanding, 0.5f}, t_case{true, 1.5f, M::kSunk, 1.0f},
                            t_case{false, 1.5f, M::kStanding, 1.5f}}) {
        CQuorvRBody* ground =
            c.dynamic ? Crate(Vec3(0, c.top - 2.0f, 0), Vec3(10, 1, 10), 1 | QBC_WALKABLE) : Floor(c.top, 10.0f);
        Mover().SetGroundState(M::kStanding);
        Probe();
        EXPECT_EQ(Mover().GetGroundState(), c.ground) << c.dynamic << " " << c.top;
        EXPECT_NEAR(Support(ground).depth, 200.0f + c.depth, 1e-4f) << c.dynamic << " " << c.top;
        Ctx().DestroyPhysObj(ground);
    }
}

TEST_F(QuorvPlayerProbeTest, AgentsAxesAreKeptSevenUnitsAway)
{
    Floor();
    struct t_case {
        float x;
        float depth;  // -1: no contact
    };
    for (const t_case& c : {t_case{5.0f, 1.0f}, t_case{6.5f, 0.5f}, t_case{8.0f, -1.0f}}) {
        // An upright capsule: the record runs along the body's z axis, turned up.
        CQuorvRBody* agent = Body(1);
        agent->SetPrimitiveCapsule(3.0f, 12.0f);
        agent->SetWorldTM(Placement(0, 3, Vec3(c.x, 3, 0)));
        agent->SetCategoryMask(QBC_AGENT);
        Probe();
        const std::vector<CollisionContact> contacts = ContactsWith(agent);
        if (c.depth < 0.0f) {
            EXPECT_TRUE(contacts.empty()) << c.x;
            EXPECT_FALSE(Mover().GetFlags() & M::kAgentContact);
        } else {
            ASSERT_EQ(contacts.size(), 1u) << c.x;
            EXPECT_NEAR(contacts[0].depth, c.depth, 1e-4f) << "no support offset";
            EXPECT_NEAR(contacts[0].normal.x, -1.0f, 1e-4f) << "away from the agent";
            EXPECT_NEAR(contacts[0].position.x, c.x, 1e-4f);
            EXPECT_NEAR(contacts[0].position.y, 9.0f, 1e-4f) << "on the axis, level with the body's centre";
            EXPECT_TRUE(Mover().GetFlags() & M::kAgentContact);
        }
        EXPECT_EQ(Mover().GetGroundState(), M::kStanding) << "no rays against agents";
        Ctx().DestroyPhysObj(agent);
    }
}

TEST_F(QuorvPlayerProbeTest, WithNothingBelowThePlayerIsAirborneAndForgetsItsGround)
{
    Floor();
    Probe();
    ASSERT_EQ(Mover().GetLastGroundPoint().y, 0.0f);
    Place(Vec3(0, 50, 0));
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kAirborne);
    const Vec3 unset(M::kUnset, M::kUnset, M::kUnset);
    EXPECT_EQ(Mover().GetLastGroundPoint().x, unset.x);
    EXPECT_EQ(Mover().GetLastGroundPoint().y, unset.y);
    EXPECT_EQ(Mover().GetLastGroundPoint().z, unset.z);
}

// The override box (points (-1, 4, -1) and (1, 6, 1): its midpoint 5 above the feet, h 15): for
// the first second the player stands on the world body whatever is below; afterwards only while
// the ground lies within the box height t + 0.1 (t = 5 + 7.5).
TEST_F(QuorvPlayerProbeTest, TheOverrideBoxStandsForASecondThenNeedsGroundWithinItsHeight)
{
    CQuorvRBody* world = Floor(-100.0f, 5.0f);  // far below every ray: the world body only
    const float box[9] = {-1, 4, -1, 1, 6, 1, 0, 0, 0};
    ASSERT_EQ(Mover().SetOrientationOverride(box), 1);
    Probe();
    EXPECT_EQ(Mover().GetCurrentHeight(), 15.0f);
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    EXPECT_NEAR(Mover().GetOverrideDeadline(), Ctx().GetTime() + 1.0f, 1e-6f);
    const CollisionContact held = Support(world);
    EXPECT_NEAR(held.depth, 200.0f, 1e-4f) << "best capped at t > hh: depth 0";
    EXPECT_EQ(held.position.y, 0.0f) << "at the feet";

    Ctx().m_time += 1.01f;
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kAirborne) << "after the second nothing holds it";

    // Ground 12.55 below the centre (within t + 0.1, beyond t): standing without a contact.
    CQuorvRBody* floor = Floor(-0.05f, 10.0f);
    Mover().SetGroundState(M::kStanding);
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    EXPECT_TRUE(ContactsWith(world).empty());
    Ctx().DestroyPhysObj(floor);
    // Ground 6 below the centre, within half the height: held with depth 1.5, clamped to 1.
    floor = Floor(6.5f, 10.0f);
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    EXPECT_NEAR(Support(world).depth, 201.0f, 1e-4f);

    ASSERT_EQ(Mover().SetOrientationOverride(nullptr), 1);
    Mover().PreStep(kDt, 1);
    EXPECT_EQ(Mover().GetCurrentHeight(), 18.0f);
}

TEST_F(QuorvPlayerProbeTest, OverrideBoxSupportWithoutAWorldBodyIsSkippedWithOneLine)
{
    const float box[9] = {-1, 4, -1, 1, 6, 1, 0, 0, 0};
    Mover().SetOrientationOverride(box);
    Probe();
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("no static world body"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("no static world body"), lines.rfind("no static world body")) << "one line per mover";
    EXPECT_EQ(Ctx().GetColCache()->FirstContactPair(), -1) << "no contact with a missing body";

    const float far[9] = {1e6f, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Mover().SetOrientationOverride(far), 0) << "points beyond +-99999 are refused";
    EXPECT_FALSE(Mover().HasOverrideBox());
    EXPECT_NE(TakeErrors().find("override box"), std::string::npos);
}

TEST_F(QuorvPlayerProbeTest, AContactOutOfRangeIsDroppedWithOneError)
{
    CQuorvRBody* floor = Floor();
    CollisionContact bad;
    bad.position = Vec3(0, std::nanf(""), 0);
    bad.normal = Vec3(0, 1, 0);
    EXPECT_EQ(Mover().AddCacheContact(bad, floor, 1), 0);
    bad.position = Vec3(0, 0, 0);
    bad.depth = 99900.0f;  // beyond the range once the support offset is added
    EXPECT_EQ(Mover().AddCacheContact(bad, floor, 1), 0);
    EXPECT_EQ(Mover().AddCacheContact(bad, floor, 0), 1);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("out of range"), std::string::npos);
    EXPECT_EQ(errors.find("out of range"), errors.rfind("out of range")) << "one Error per mover";
}

// A primitive without a normal direction (a sphere of no radius, met through its centre) is no
// ground and hides nothing: the static floor under it holds the player from the centre ray (depth
// limit 2), not from the feet as dynamic ground would (limit 1, sunk).
TEST_F(QuorvPlayerProbeTest, AHitWithoutANormalIsNoGround)
{
    Vec3 n(7, 7, 7);
    float t = 0.0f;
    const float point[4] = {0, 1, 0, 0};
    ASSERT_EQ(RayPrimitiveTest(PRIM_SPHERE, point, Vec3(0, 9, 0), Vec3(0, -1, 0), &t, &n), 1);
    ASSERT_EQ(Vec3LengthSq(n), 0.0f);

    CQuorvRBody* floor = Floor(1.5f);
    CQuorvRBody* dot = Body(2);
    dot->SetPrimitiveSphere(0.0f);
    dot->SetWorldTM(Placement(0, 0, Vec3(0, 3, 0)));
    Mover().SetGroundState(M::kStanding);
    Probe();
    EXPECT_EQ(Mover().GetGroundState(), M::kStanding);
    EXPECT_NEAR(Support(floor).depth, 201.5f, 1e-4f);
    EXPECT_TRUE(ContactsWith(dot).empty());
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
}  // namespace quorv_test
