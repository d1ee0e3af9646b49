// The agent mover inside the context's own step: its listeners run in every sub-step, the broad
// and narrow phase fill its sensor's pairs, and it walks round a wall to its target.
#include "quorv_agent_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

TEST_F(QuorvAgentTest, InTheStepAnAgentWalksRoundAWallToItsTarget)
{
    m_subdiv.m_lo.y = -10.0f;
    Floor();
    // A wall of wall primitives (two halves) between the start and the target, blocking for the
    // corner cutting too.
    CQuorvCDShapeRigid& shape = NewShape();
    const Vec3 a(10, 0, -20), m(10, 0, 0), b(10, 0, 20);
    shape.AddWall(&a, &m, 20.0f);
    shape.AddWall(&m, &b, 20.0f);
    CQuorvRBody* wall = StaticShape(shape, Vec3());
    wall->SetCategoryMask(1 | QBC_NAVIGATION_CONSTRAINT);
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);

    const Vec3 points[4] = {Vec3(0, 0, 0), Vec3(0, 0, 30), Vec3(20, 0, 30), Vec3(20, 0, 0)};
    ASSERT_EQ(Agent().SetPath(points, 4, nullptr), 1);
    int frames = 0;
    for (; frames < 1200 && Agent().GetMoveMode() != 0; ++frames) {
        ASSERT_EQ(Ctx().Advance(kDt, 0, nullptr), 1);
        const Vec3 at = Position();
        // Never through the wall: beside it only beyond its end, never closer than the radius.
        ASSERT_FALSE(std::fabs(at.x - 10.0f) < 3.0f - 0.05f && at.z < 20.0f) << at.x << " " << at.z;
        ASSERT_NEAR(at.y, 0.0f, 1e-3f);
    }
    EXPECT_LT(frames, 1200);
    EXPECT_EQ(Agent().GetMoveMode(), 0);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventFinished);
    EXPECT_NEAR(Position().x, 20.0f, 1e-2f);
    EXPECT_NEAR(Position().z, 0.0f, 1e-2f);
    // The sensor's pairs came from the step: it met the wall's body.
    EXPECT_GE(Agent().GetSensorBody()->pairHead, 0);
}

}  // namespace
}  // namespace quorv_test
