// The player mover inside the context's own step (grids, broad and narrow phase, the cache, the
// physics port and core): it stands on a floor, walks at its walking speed, climbs a ramp, jumps
// and lands, and pushes a crate.
#include "quorv_player_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

class QuorvPlayerWorldTest : public QuorvPlayerTest {
protected:
    void Build()
    {
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    }
    // Frames until the player stands (at most n) → whether it does.
    bool Settle(int n = 60)
    {
        for (int i = 0; i < n; ++i) {
            if (Ctx().Advance(kDt, 0, nullptr) != 1)
                return false;
            if (Mover().GetMoveState() == CQuorvPlayerMover::kMoveGround && i > 10)
                return true;
        }
        return false;
    }
};

TEST_F(QuorvPlayerWorldTest, StandsOnAFloorAndWalksAtItsSpeed)
{
    Floor(0.0f, 100.0f);
    Build();
    Place(Vec3(0, 1, -40));
    ASSERT_TRUE(Settle());
    Frames(30);
    EXPECT_NEAR(Feet().y, 0.0f, 0.5f);
    EXPECT_EQ(Mover().GetGroundState(), CQuorvPlayerMover::kStanding);

    const float start = Feet().z;
    Mover().SetAutoMoveIndex(0x1, 0);
    Frames(60);
    EXPECT_NEAR(Feet().z - start, 60.0f, 6.0f);
    EXPECT_NEAR(Feet().x, 0.0f, 0.5f);
    EXPECT_NEAR(Feet().y, 0.0f, 0.5f);
    EXPECT_EQ(Mover().GetMoveState(), CQuorvPlayerMover::kMoveGround);
}

TEST_F(QuorvPlayerWorldTest, ClimbsARampJumpsAndLandsStanding)
{
    Floor(0.0f, 100.0f);
    // A 45-degree ramp rising along +z from z = 0: a box turned about x, its top face through
    // (0, 0, 0) and (0, 20, 20).
    const float c = 0.70710678f;
    Matrix44 ramp;
    ramp.SetIdentity();
    ramp.m[5] = c, ramp.m[6] = c;
    ramp.m[9] = -c, ramp.m[10] = c;
    const Vec3 top_mid(0, 10, 10);
    ramp.SetTranslation(Vec3Sub(top_mid, Vec3Scale(Vec3(0, c, -c), 2.0f)));
    CQuorvRBody* slope = Body(2);
    slope->SetPrimitiveBox(Vec3(20, 2, 14.1421356f));
    slope->SetWorldTM(ramp);
    Build();
    Place(Vec3(0, 0, -20));
    ASSERT_TRUE(Settle());

    Mover().SetAutoMoveIndex(0x1, 0);
    float highest = Feet().y;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        highest = std::fmax(highest, Feet().y);
        if (Feet().z > 0.0f && Feet().z < 18.0f) {
            // On the ramp the feet follow its surface (y = z).
            ASSERT_NEAR(Feet().y, Feet().z, 2.5f) << "frame " << i;
        }
    }
    EXPECT_GT(highest, 10.0f) << "the player climbed";

    Mover().SetAutoMoveIndex(0, 0);
    ASSERT_TRUE(Settle(120));
    Mover().m_said.clear();
    Mover().SetAutoMoveIndex(0x40, 0);
    Frames(1);
    Mover().SetAutoMoveIndex(0, 0);
    EXPECT_EQ(Mover().GetMoveState(), CQuorvPlayerMover::kMoveAir);
    const float from = Feet().y;
    float apex = from;
    int airborne = 0;
    for (; airborne < 240 && Mover().GetMoveState() != CQuorvPlayerMover::kMoveGround; ++airborne) {
        Frames(1);
        apex = std::fmax(apex, Feet().y);
        float clearance = -1.0f;
        Mover().GetGroundClearance(&clearance);
        if (Mover().GetGroundState() == CQuorvPlayerMover::kAirborne) {
            ASSERT_NEAR(clearance, Feet().y, 2.0f) << "the height above the floor, by a thick ray";
        }
    }
    EXPECT_GT(airborne, 30) << "a jump of speed 80 stays up for more than half a second";
    EXPECT_LT(airborne, 240);
    EXPECT_GT(apex - from, 20.0f);
    EXPECT_EQ(Mover().GetGroundState(), CQuorvPlayerMover::kStanding);
    const std::pair<int, int> left(CQuorvPlayerMover::kLeftGround, 0), landed(CQuorvPlayerMover::kLanded, 0);
    const std::vector<std::pair<int, int>> said{left, landed};
    EXPECT_EQ(Mover().m_said, said);
}

TEST_F(QuorvPlayerWorldTest, PushesACrateOfTheCollideCategory)
{
    Floor(0.0f, 100.0f);
    CQuorvRBody* crate = Crate(Vec3(0, 0, 0), Vec3(4, 4, 4), 1 | QBC_COLLIDE);
    Build();
    Place(Vec3(0, 0, -30));
    ASSERT_TRUE(Settle());
    const float crate_start = crate->worldTM.m[11];
    Mover().SetAutoMoveIndex(0x1, 0);
    Frames(120);
    EXPECT_GT(crate->worldTM.m[11] - crate_start, 10.0f) << "the crate was pushed along";
    EXPECT_LT(Feet().z, crate->worldTM.m[11]) << "the player stays behind it";
}

}  // namespace
}  // namespace quorv_test
