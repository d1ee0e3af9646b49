// The agent mover's final move against what its sensor body touches: walls and posts, the ground
// and the fall, the turn toward the way it goes, slopes, and corners cut round blocking bodies.
#include "quorv_agent_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

TEST_F(QuorvAgentTest, AFreeMoveFollowsTheGround)
{
    Floor(2.0f);
    Place(Vec3(0, 2.5f, 0));  // a step of up to half the height is taken at once
    const Vec3 walk(0, 0, 12);
    Agent().SetMoveDirection(&walk);
    Step(0);
    EXPECT_NEAR(Position().y, 2.0f, 1e-4f);
    EXPECT_NEAR(Position().z, 12.0f * kDt, 1e-5f);
    EXPECT_EQ(Agent().GetCounter(), 0);
    EXPECT_FLOAT_EQ(Agent().GetFallSpeed(), 0.0f);
}

TEST_F(QuorvAgentTest, TheFallIsLoweredOncePerMoveAlsoBesideWalls)
{
    // No ground; a wall at 45 degrees (x - z = 8) is met within the first step and slid along:
    // the ground is asked at the hit and at the end of the move.
    Wall(Vec3(-12, -100, -20), Vec3(38, -100, 30), 200.0f);
    const Vec3 walk(300, 0, 0);
    float y = 0.0f, fall = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        Agent().SetMoveDirection(&walk);
        Step(0);
        fall -= 100.0f * kDt;
        y += fall * kDt;
        EXPECT_NEAR(Agent().GetFallSpeed(), fall, 1e-4f) << i;
        EXPECT_NEAR(Position().y, y, 1e-4f) << i;
    }
    EXPECT_GT(Position().z, 5.0f);  // it slid along the wall
    EXPECT_EQ(Agent().GetCounter(), 0);
}

TEST_F(QuorvAgentTest, AWallStraightAheadStopsTheAgentWithEvent2)
{
    Floor();
    Wall(Vec3(5, 0, -10), Vec3(5, 0, 10));
    const Vec3 walk(60, 0, 0);
    for (int i = 0; i < 5; ++i) {
        Agent().SetMoveDirection(&walk);
        Step(0);
    }
    EXPECT_NEAR(Position().x, 5.0f - 3.0f, 1e-3f);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventBlocked);
    // Walls of the player's constraint do not stop agents.
    Place(Vec3(0, 0, 30));
    Agent().ClearCounter();
    Wall(Vec3(5, 0, 20), Vec3(5, 0, 40), 20.0f, QBC_PLAYER_CONSTRAINT);
    for (int i = 0; i < 8; ++i) {
        Agent().SetMoveDirection(&walk);
        Step(0);
    }
    EXPECT_GT(Position().x, 5.0f);
    EXPECT_EQ(Agent().GetCounter(), 0);
}

TEST_F(QuorvAgentTest, APostIsAWallFacingTheAgent)
{
    Floor();
    CQuorvRBody* post = StaticBox(Vec3(1, 1, 1), Vec3(6, 0, 0));
    post->SetPrimitiveEllipsoid(Vec3(2, 5, 2));
    const Vec3 fast(120, 0, 0);  // the sensor reaches 5 units ahead
    Agent().SetVelocity(&fast, nullptr);
    Collide();
    t_agent_wall walls[CQuorvInterface_Agent::kMaxWalls];
    ASSERT_EQ(Agent().GatherWalls(walls, CQuorvInterface_Agent::kMaxWalls), 1);
    const t_agent_wall& wall = walls[0];
    // Half length 2 + 3, set 2 + 3 in front of the post's centre, as high as the post.
    EXPECT_NEAR(wall.x0, 1.0f, 1e-4f);
    EXPECT_NEAR(wall.x1, 1.0f, 1e-4f);
    EXPECT_NEAR(wall.z0, -5.0f, 1e-4f);
    EXPECT_NEAR(wall.z1, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(wall.yMin, -5.0f);
    EXPECT_FLOAT_EQ(wall.yMax, 5.0f);
}

TEST_F(QuorvAgentTest, ArrivalAndTheFinalFacing)
{
    Floor();
    const Vec3 points[2] = {Vec3(), Vec3(20, 0, 0)};
    // A zero final facing: the agent arrives and finishes in the same step.
    const Vec3 none;
    ASSERT_EQ(Agent().SetPath(points, 2, &none), 1);
    StepsWhile(1, 600);
    EXPECT_EQ(Agent().GetMoveMode(), 0);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventFinished);
    // A locked facing never turns, and the path finishes as it arrives.
    Place(Vec3());
    Agent().ClearCounter();
    Agent().SetFlags(CQuorvInterface_Agent::kFacingLocked);
    const Vec3 back(0, 0, -1);
    ASSERT_EQ(Agent().SetPath(points, 2, &back), 1);
    for (int i = 0; i < 600 && Agent().GetMoveMode() == 1; ++i) {
        Step();
        ASSERT_FLOAT_EQ(Facing().z, 1.0f);
    }
    EXPECT_EQ(Agent().GetMoveMode(), 0);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventFinished);
    EXPECT_NEAR(Position().x, 20.0f, 1e-3f);
}

TEST_F(QuorvAgentTest, TurningIsLimitedTo3PiASecond)
{
    Floor();
    const Vec3 right(1, 0, 0);
    Agent().MoveInDirection(&right, -1.0f);
    for (int i = 1; i <= 3; ++i) {
        Step();
        EXPECT_NEAR(std::acos(Facing().z), float(i) * 3.14159265f * 3.0f * kDt, 1e-4f) << i;
        EXPECT_GT(Facing().x, 0.0f);
        EXPECT_NEAR(Agent().GetTMRef()->GetColumn(1).y, 1.0f, 1e-6f);
    }
    Steps(8);  // 9 degrees a step: a quarter turn takes ten
    EXPECT_NEAR(Facing().x, 1.0f, 1e-5f);
}

TEST_F(QuorvAgentTest, AThirtyDegreeSlopeSlowsTheAgent)
{
    // A slab whose top rises by 30 degrees along +x through the origin.
    const float c = std::cos(3.14159265f / 6), s = std::sin(3.14159265f / 6);
    CQuorvRBody* ramp = Body(2);
    ramp->SetPrimitiveBox(Vec3(100, 1, 30));
    Matrix44 tm;
    tm.SetIdentity();
    tm.m[0] = c, tm.m[1] = -s, tm.m[4] = s, tm.m[5] = c;
    tm.SetTranslation(Vec3(s, -c, 0));
    ramp->SetWorldTM(tm);
    const Vec3 up(1, 0, 0);
    Agent().MoveInDirection(&up, -1.0f);
    Steps(150);
    EXPECT_NEAR(Agent().GetMoveFactor(), 0.5f, 0.01f);
    const Vec3 before = Position();
    Step();
    EXPECT_NEAR((Position().x - before.x) / kDt, 20.0f * std::sqrt(0.75f), 0.2f);
    EXPECT_NEAR(Position().y, Position().x * s / c, 1e-2f);  // on the ramp's top
}

TEST_F(QuorvAgentTest, ACornerBesideABlockingBoxIsCutOutsideIt)
{
    Floor();
    CQuorvRBody* box = StaticBox(Vec3(3, 10, 3), Vec3(12, 10, 18));
    box->SetCategoryMask(QBC_NAVIGATION_CONSTRAINT);
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    const Vec3 x(0, 0, 0), y(20, 0, 0), z(20, 0, 40);
    ASSERT_EQ(Agent().Blocked(x, z), 1);
    EXPECT_EQ(Agent().Blocked(x, y), 0);
    Vec3 cut;
    ASSERT_EQ(Agent().CornerCut(x, y, z, &cut), 1);
    // Outside the box, between the blocked line and the corner, on the ground.
    EXPECT_TRUE(cut.x > 15.0f || cut.z < 15.0f) << cut.x << " " << cut.z;
    const float side = cut.z - 2.0f * cut.x;
    EXPECT_LT(side, 0.0f);
    EXPECT_GT(side, y.z - 2.0f * y.x);
    EXPECT_NEAR(cut.y, 0.0f, 1e-4f);
    // Without the box the corner is not needed at all.
    EXPECT_EQ(Agent().CornerCut(x, Vec3(20, 0, 0), Vec3(40, 0, 0), &cut), 0);
}

}  // namespace
}  // namespace quorv_test
