// The agent mover's interface and its move modes, driven one sub-step at a time on a floor.
#include "quorv_agent_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorv_test {
namespace {

TEST_F(QuorvAgentTest, InterfaceAnswers)
{
    EXPECT_EQ(Agent().GetPhysType(), PHT_AGENT);
    EXPECT_FLOAT_EQ(Agent().GetMass(), 80.0f);
    EXPECT_EQ(Agent().SetShapeSphere(1.0f), -1);
    EXPECT_EQ(Agent().CastToType(PHT_AGENT), static_cast<void*>(&Agent()));
    EXPECT_EQ(Agent().CastToType(PHT_RIGID), nullptr);
    // The zero velocity's speed comes from the fast inverse square root: tiny, not 0.
    const float still = Agent().GetCurrentSpeed();
    EXPECT_GT(still, 0.0f);
    EXPECT_LT(still, 1e-18f);
    // Events keep ten bits.
    Agent().RaiseEvents(0xfff);
    EXPECT_EQ(Agent().GetCounter(), 0x3ff);
    Agent().ClearCounter();
    EXPECT_EQ(Agent().GetCounter(), 0);
    // The time to arrival and the remaining distance are answered in modes 1 and 2 only.
    const Vec3 ahead(0, 0, 1);
    Agent().MoveInDirection(&ahead, 50.0f);
    EXPECT_FLOAT_EQ(Agent().GetRemainingDistance(), 50.0f);
    for (int mode : {0, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        Agent().SetMode(mode);
        EXPECT_FLOAT_EQ(Agent().GetPathDistance(), -1.0f);
        EXPECT_FLOAT_EQ(Agent().GetRemainingDistance(), 1e9f);
    }
    // The offset takes sane points only.
    const Vec3 wild(std::numeric_limits<float>::quiet_NaN(), 0, 0), fine(1, 2, 3);
    EXPECT_EQ(Agent().SetLookTarget(&wild), 0);
    EXPECT_EQ(Agent().SetLookTarget(&fine), 1);
    Vec3 delta;
    EXPECT_FLOAT_EQ(Agent().GetLookDelta(&delta)->y, 2.0f);
    Agent().CommitLook();
    EXPECT_FLOAT_EQ(Agent().GetLookDelta(&delta)->y, 0.0f);
}

TEST_F(QuorvAgentTest, EnablingKeepsOnePairOfBodiesAndUpdaters)
{
    EXPECT_EQ(Ctx().GetBodyCount(), 2);
    EXPECT_EQ(Agent().EnablePhysics(1), 1);
    EXPECT_EQ(Agent().EnablePhysics(1), 1);
    EXPECT_EQ(Ctx().GetBodyCount(), 2);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);
    EXPECT_EQ(Agent().GetCapsuleBody()->categoryFlags, uint32_t(QBC_AGENT));
    EXPECT_EQ(Agent().EnablePhysics(0), 1);
    EXPECT_EQ(Agent().IsPhysicsEnabled(), 0);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount() + Ctx().GetPostStepUpdaterCount(), 0);
    ASSERT_EQ(Agent().EnablePhysics(1), 1);
    // Destroying the agent takes its bodies, updaters and path nodes along.
    const Vec3 points[3] = {Vec3(), Vec3(10, 0, 0), Vec3(10, 0, 10)};
    ASSERT_EQ(Agent().SetPath(points, 3, nullptr), 1);
    EXPECT_EQ(Ctx().DestroyPhysObj(m_agent), 1);
    m_agent = nullptr;
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount() + Ctx().GetPostStepUpdaterCount(), 0);
    CHyperListT<t_path_node>& pool = Ctx().GetPathNodePool();
    int free_entries = 0;
    for (int32_t i = pool.GetFreeHead(); i >= 0; i = pool.Entry(i).prev)
        ++free_entries;
    EXPECT_EQ(free_entries, pool.GetCount());
}

TEST_F(QuorvAgentTest, TheBodiesStandAtTheAgentBeforeTheStep)
{
    Place(Vec3(5, 2, -3), Vec3(1, 0, 0));
    const Vec3 v(30, 0, 0);
    Agent().SetVelocity(&v, nullptr);
    Agent().PreStep(kDt, 1);
    // The capsule: upright, from the feet to the top of the agent.
    Vec3 lo, hi;
    Agent().GetCapsuleBody()->GetWorldAABB(&lo, &hi);
    EXPECT_NEAR(lo.y, 2.0f, 1e-4f);
    EXPECT_NEAR(hi.y, 2.0f + 18.0f, 1e-4f);
    EXPECT_NEAR(lo.x, 5.0f - 3.0f, 1e-4f);
    EXPECT_NEAR(hi.z, -3.0f + 3.0f, 1e-4f);
    EXPECT_EQ(Agent().GetCapsuleBody()->composite, static_cast<CPhysObjBase*>(&Agent()));
    // The sensor box: around the agent's middle, as wide as the step's move plus the radius.
    const float across = 30.0f * kDt + 3.0f;
    Agent().GetSensorBody()->GetWorldAABB(&lo, &hi);
    EXPECT_NEAR(hi.x - 5.0f, across, 1e-4f);
    EXPECT_NEAR(hi.y - 11.0f, 9.0f + across + kDt * 100.0f * kDt, 1e-4f);
    // Falling (nothing under the agent) makes it reach further down.
    const Vec3 none;
    Agent().SetMoveDirection(&none);
    for (int i = 0; i < 3; ++i)
        Step(0);
    const float fall = Agent().GetFallSpeed();
    EXPECT_NEAR(fall, -300.0f * kDt, 1e-4f);
    Agent().PreStep(kDt, 1);
    Agent().GetSensorBody()->GetWorldAABB(&lo, &hi);
    EXPECT_NEAR(0.5f * (hi.y - lo.y), 9.0f + 3.0f + kDt * (-fall + 100.0f * kDt), 1e-4f);
}

TEST_F(QuorvAgentTest, MovingTheAgentDuringAPathIsLoggedAndKeepsTheMode)
{
    Floor();
    const Vec3 points[2] = {Vec3(), Vec3(30, 0, 0)};
    ASSERT_EQ(Agent().SetPath(points, 2, nullptr), 1);
    Steps(2);
    TakeLines();
    Place(Vec3(0, 0, 10));
    EXPECT_NE(TakeLines().find("CQuorvInterface_Agent::ChangeTM during move"), std::string::npos);
    EXPECT_EQ(Agent().GetMoveMode(), 1);
    Vec3 at;
    Agent().GetPositionAtTime(0.0f, &at);  // the history restarted with the move
    EXPECT_FLOAT_EQ(at.z, 10.0f);
}

TEST_F(QuorvAgentTest, ATwoPointPathArrivesTurnsAndFinishes)
{
    Floor();
    const Vec3 points[2] = {Vec3(55, 0, 55), Vec3(30, 0, 0)};  // the first stands for the agent
    const Vec3 facing(0, 0, -1);
    ASSERT_EQ(Agent().SetPath(points, 2, &facing), 1);
    EXPECT_EQ(Agent().GetPathNodeCount(), 2);
    EXPECT_FLOAT_EQ(Agent().GetPathNode(0).x, 0.0f);
    EXPECT_EQ(Agent().TestFlags(CPhysAgentAI::kFlagFinalDirection), CPhysAgentAI::kFlagFinalDirection);
    StepsWhile(1, 600);
    ASSERT_EQ(Agent().GetMoveMode(), 3);
    EXPECT_NEAR(Position().x, 30.0f, 1e-3f);
    EXPECT_NEAR(Position().z, 0.0f, 1e-3f);
    EXPECT_EQ(Agent().GetPathNodeCount(), 0);
    EXPECT_EQ(Agent().GetCounter(), 0);
    // Turning from +x to -z at 3 pi a second takes a few steps, then the move ends.
    const int turning = StepsWhile(3, 100);
    EXPECT_GT(turning, 1);
    EXPECT_EQ(Agent().GetMoveMode(), 0);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventFinished);
    EXPECT_NEAR(Facing().z, -1.0f, 1e-4f);
}

TEST_F(QuorvAgentTest, AnEmptyPathStandsStillAndBadPointsAreRefused)
{
    Floor();
    const Vec3 v(5, 0, 0);
    Agent().SetVelocity(&v, nullptr);
    ASSERT_EQ(Agent().SetPath(nullptr, 0, nullptr), 1);
    Step();
    EXPECT_EQ(Agent().GetMoveMode(), 1);
    EXPECT_FLOAT_EQ(Position().x, 0.0f);
    Vec3 now;
    EXPECT_FLOAT_EQ(Agent().GetMoveVelocity(&now)->x, 5.0f);  // nothing changed
    // Script points must be finite and within +-99999.
    const Vec3 bad[3] = {Vec3(0, 0, 0), Vec3(std::numeric_limits<float>::infinity(), 0, 0), Vec3(1e6f, 0, 0)};
    EXPECT_EQ(Agent().AddPathPoint(bad[1]), 0);
    EXPECT_EQ(Agent().AddPathPoint(bad[2]), 0);
    EXPECT_EQ(Agent().GetPathNodeCount(), 0);
    EXPECT_EQ(Agent().SetPath(bad, 3, nullptr), 0);
    EXPECT_EQ(Agent().GetPathNodeCount(), 1);
}

TEST_F(QuorvAgentTest, DirectionMoves)
{
    Floor();
    const Vec3 dir(0, 0, 2);
    Agent().MoveInDirection(&dir, -1.0f);  // endless
    float before = Agent().GetRemainingDistance();
    for (int i = 0; i < 120; ++i) {
        Step();
        ASSERT_LT(Agent().GetRemainingDistance(), before);
        before = Agent().GetRemainingDistance();
    }
    EXPECT_EQ(Agent().GetMoveMode(), 2);
    EXPECT_EQ(Agent().GetCounter(), 0);
    Vec3 v;
    EXPECT_NEAR(Agent().GetMoveVelocity(&v)->z, 20.0f, 1e-3f);
    // A distance ends the move, braking before it.
    const float start = Position().z;
    Agent().MoveInDirection(&dir, 10.0f);
    StepsWhile(2, 600);
    EXPECT_EQ(Agent().GetMoveMode(), 0);
    EXPECT_EQ(Agent().GetCounter(), CQuorvInterface_Agent::kEventFinished);
    EXPECT_FLOAT_EQ(Agent().GetMoveVelocity(&v)->z, 0.0f);
    EXPECT_NEAR(Position().z - start, 10.0f, 2.0f);
}

TEST_F(QuorvAgentTest, TheLookAheadSeesCornersWithinItsReach)
{
    struct Case {
        const char* name;
        Vec3 third;
        float straightness;
    };
    const Case cases[] = {
        {"straight on", Vec3(60, 0, 0), 1.0f},
        {"a right angle", Vec3(20, 0, 40), 0.5f},
        {"turning back", Vec3(0, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(Vec3());
        const Vec3 points[3] = {Vec3(), Vec3(20, 0, 0), c.third};
        ASSERT_EQ(Agent().SetPath(points, 3, nullptr), 1);
        Place(Vec3(10, 0, 0));  // half way along the first piece
        float straightness = -1.0f, blend = -1.0f;
        Agent().Lookahead(40.0f, 20.0f, &straightness, &blend);
        EXPECT_NEAR(straightness, c.straightness, 1e-4f);
        EXPECT_NEAR(blend, 0.5f, 1e-4f);
        float found = -1.0f;
        const float distance = Agent().EstimatePathDistance(40.0f, 5.0f, &found);
        if (c.straightness < 1.0f) {
            const Vec3 v(20, 0, 0);
            Agent().SetVelocity(&v, nullptr);
            EXPECT_FLOAT_EQ(Agent().EstimatePathDistance(40.0f, 5.0f, &found), 10.0f);
            EXPECT_NEAR(found, c.straightness, 1e-4f);
        } else {
            EXPECT_FLOAT_EQ(distance, 1e9f);
            EXPECT_FLOAT_EQ(found, 1.0f);
        }
    }
}

TEST_F(QuorvAgentTest, ARightAngleAheadLimitsTheSpeedBlendedByTheDistance)
{
    Floor();
    struct Case {
        const char* name;
        Vec3 third;
        float effective;
    };
    // Half way along a piece of 20 (w = 0.5): the limit 17 blends with 20 to 18.5, and the speed
    // limit moves there from 20 by at most 30 a second.
    const Case cases[] = {{"straight on", Vec3(60, 0, 0), 20.0f}, {"a right angle", Vec3(20, 0, 40), 19.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(Vec3());
        const Vec3 points[3] = {Vec3(), Vec3(20, 0, 0), c.third};
        ASSERT_EQ(Agent().SetPath(points, 3, nullptr), 1);
        Place(Vec3(10, 0, 0));
        // The corner pass would drop the corner the agent sees past: mark every node done.
        CHyperListT<t_path_node>& pool = Ctx().GetPathNodePool();
        for (int32_t i = 0; i < pool.GetCount(); ++i)
            pool.Entry(i).value.processed = 1;
        Step();
        EXPECT_NEAR(Agent().GetEffectiveSpeed(), c.effective, 1e-4f);
    }
}

TEST_F(QuorvAgentTest, FollowingAnotherAgent)
{
    Floor();
    auto* leader = static_cast<CQuorvInterface_Agent*>(Ctx().CreateAgentMover());
    ASSERT_NE(leader, nullptr);
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(Vec3(0, 0, 0.05f));
    leader->SetTM(&tm);
    Agent().SetMoveTarget(leader);
    Step();
    Vec3 v;
    EXPECT_EQ(Agent().GetMoveMode(), 4);
    EXPECT_FLOAT_EQ(Vec3Length(*Agent().GetMoveVelocity(&v)), 0.0f);  // closer than 0.1
    // Further away: straight at full speed toward where it will be.
    tm.SetTranslation(Vec3(0, 0, 40));
    leader->SetTM(&tm);
    const Vec3 sideways(8, 0, 0);
    leader->SetVelocity(&sideways, nullptr);
    Step();
    Agent().GetMoveVelocity(&v);
    EXPECT_NEAR(Vec3Length(v), 20.0f, 1e-3f);
    EXPECT_GT(v.x, 0.0f);
    // A destroyed target leaves the velocity as it was.
    Ctx().DestroyPhysObj(leader);
    const Vec3 kept = v;
    Step();
    Agent().GetMoveVelocity(&v);
    EXPECT_FLOAT_EQ(v.x, kept.x);
    EXPECT_FLOAT_EQ(v.z, kept.z);
    EXPECT_EQ(Agent().GetMoveMode(), 4);
}

TEST_F(QuorvAgentTest, AClippedMoveLastsTheFrameAndABadOneStandsStill)
{
    Floor();
    const Vec3 wild(1e6f, 0, 0);
    TakeLines();
    EXPECT_EQ(Agent().SetMoveDirection(&wild), 1);
    EXPECT_NE(TakeErrors().find("CQuorvInterface_Agent: Clipped Move Bad Dir = (1000000.000000,0.000000,0.000000)"),
              std::string::npos);
    Vec3 v;
    EXPECT_FLOAT_EQ(Vec3Length(*Agent().GetMoveVelocity(&v)), 0.0f);
    const Vec3 walk(0, 0, 6);
    Agent().SetMoveDirection(&walk);
    Step(0);
    EXPECT_EQ(Agent().GetMoveMode(), 5);
    EXPECT_NEAR(Position().z, 6.0f * kDt, 1e-5f);
    EXPECT_FLOAT_EQ(Facing().z, 1.0f);  // a clipped move does not turn the agent
    Step(1);
    EXPECT_EQ(Agent().GetMoveMode(), 0);
}

TEST_F(QuorvAgentTest, ThePositionBetweenFramesComesFromTheLastTwo)
{
    Floor();
    Place(Vec3(0, 0, 0));
    Vec3 at;
    Agent().GetPositionAtTime(5.0f, &at);  // no history: where it stands
    EXPECT_FLOAT_EQ(at.z, 0.0f);
    const Vec3 walk(0, 0, 60);
    Agent().SetMoveDirection(&walk);
    Step();
    Agent().SetMoveDirection(&walk);
    Place(Vec3(0, 0, 2));  // restarts the history again
    Step();
    Agent().GetPositionAtTime(5.0f, &at);  // one frame only: its position
    EXPECT_FLOAT_EQ(at.z, 3.0f);
    Ctx().m_time = Ctx().m_simTime = kDt;  // the clock one frame on, nothing ahead of it
    Agent().SetMoveDirection(&walk);
    Step();
    Agent().GetPositionAtTime(0.5f * kDt, &at);
    EXPECT_NEAR(at.z, 3.5f, 1e-4f);
    Agent().GetPositionAtTime(2.0f, &at);
    EXPECT_NEAR(at.z, 4.0f, 1e-4f);
}

}  // namespace
}  // namespace quorv_test
