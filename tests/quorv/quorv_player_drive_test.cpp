// The player mover's input and drive: the wish from the input bits, turning, the jump and its
// announcements, the move velocity's bounded approach, steering in the air, and the contact
// callback that filters contacts and drives the support contact.
#include "quorv_player_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

using M = CQuorvPlayerMover;
using Input = CPhysAgentPlayer::t_input;

class QuorvPlayerDriveTest : public QuorvPlayerTest {
protected:
    Vec3 MoveVelocity()
    {
        Vec3 move;
        Mover().GetExtraVelocity(&move);
        return move;
    }
    // The callback's record for a contact of the character body with other (character first or
    // second) at the point, with the normal as the record holds it.
    struct t_offer {
        CQuorvSimCtx::t_contact_callback_record record;
        CollisionContact point;
        int answer = -1;
    };
    void Offer(t_offer& offer, CQuorvRBody* other, bool character_first)
    {
        offer.record.body_a = character_first ? Mover().GetCharacterBody() : other;
        offer.record.body_b = character_first ? other : Mover().GetCharacterBody();
        offer.record.point = &offer.point;
        offer.answer = M::ContactCallback(Mover().GetCharacterBody(), reinterpret_cast<uintptr_t>(&Mover()),
                                          &offer.record);
    }
    static CollisionContact Point(const Vec3& at, const Vec3& normal, float depth)
    {
        CollisionContact point;
        point.position = at;
        point.normal = normal;
        point.depth = depth;
        return point;
    }
};

// The wish of the input bits with full acceleration (the transform's third axis forward, first
// axis to the right): diagonals at 0.707, forward over backward, left over right.
TEST_F(QuorvPlayerDriveTest, InputBitsMakeTheWishWithDiagonalsAtPointSevenOhSeven)
{
    Mover().SetMaxAcceleration(1e6f);
    struct t_case {
        int bits;
        Vec3 wish;
    };
    const float d = 60.0f * 0.707f;
    const t_case cases[] = {
        {0x1, Vec3(0, 0, 60)},       {0x2, Vec3(0, 0, -60)},      {0x3, Vec3(0, 0, 60)},
        {0x4, Vec3(-60, 0, 0)},      {0x8, Vec3(60, 0, 0)},       {0xc, Vec3(-60, 0, 0)},
        {0x5, Vec3(-d, 0, d)},       {0x9, Vec3(d, 0, d)},        {0x6, Vec3(-d, 0, -d)},
        {0xb, Vec3(d, 0, d)},        {0x0, Vec3(0, 0, 0)},
    };
    for (const t_case& c : cases) {
        Mover().SetAutoMoveIndex(c.bits, 0);
        Mover().PreStep(kDt, 1);
        EXPECT_NEAR(MoveVelocity().x, c.wish.x, 1e-3f) << c.bits;
        EXPECT_NEAR(MoveVelocity().z, c.wish.z, 1e-3f) << c.bits;
        EXPECT_EQ(MoveVelocity().y, 0.0f) << c.bits;
    }
}

TEST_F(QuorvPlayerDriveTest, TurnBitsTurnAboutTheVerticalAndTheFirstWins)
{
    const float angle = kDt * 0.1f * 3.14159265f;
    struct t_case {
        int bits;
        float turn;
    };
    for (const t_case& c : {t_case{0x10, angle}, t_case{0x20, -angle}, t_case{0x30, angle}}) {
        Place(Vec3(1, 2, 3));
        Input input;
        input.turn_left = c.bits & 0x10;
        input.turn_right = c.bits & 0x20;
        Mover().ApplyInput(&input, kDt);
        const Matrix44& m = *Mover().GetTMRef();
        // The third axis (0, 0, 1) turned by the angle: (-sin, 0, cos).
        EXPECT_NEAR(m.m[2], -std::sin(c.turn), 1e-6f) << c.bits;
        EXPECT_NEAR(m.m[10], std::cos(c.turn), 1e-6f) << c.bits;
        EXPECT_EQ(m.m[6], 0.0f);
        EXPECT_EQ(m.GetTranslation().z, 3.0f) << "the feet stay";
    }
}

TEST_F(QuorvPlayerDriveTest, TheJumpBitJumpsOnlyFromTheGround)
{
    Input input;
    input.jump = 0x40;
    Mover().ApplyInput(&input, kDt);
    EXPECT_EQ(Mover().GetWalkVelocity().y, 0.0f) << "in the air the bit is ignored";
    EXPECT_EQ(Mover().GetJumpGuardTime(), M::kUnset);

    Ctx().m_time = 2.0f;
    Mover().SetGroundState(M::kSunk);
    Mover().ApplyInput(&input, kDt);
    EXPECT_EQ(Mover().GetWalkVelocity().y, 80.0f);
    EXPECT_EQ(Mover().GetGroundState(), M::kAirborne);
    EXPECT_NEAR(Mover().GetJumpGuardTime(), 2.3f, 1e-6f);
}

TEST_F(QuorvPlayerDriveTest, AJumpAnnouncesLeavingTheGroundAndStateThree)
{
    using Said = std::vector<std::pair<int, int>>;
    struct t_case {
        int before;
        int after;
        Said said;
    };
    const t_case cases[] = {
        {M::kMoveGround, M::kMoveAir, {{M::kLeftGround, 0}}},
        {M::kMoveThird, M::kMoveThird, {{M::kLeftThird, 0}, {M::kLeftGround, 0}}},
        {M::kMoveAir, M::kMoveAir, {}},
    };
    for (const t_case& c : cases) {
        Mover().SetGroundState(M::kStanding);
        Mover().SetMoveState(c.before);
        Mover().m_said.clear();
        EXPECT_EQ(Mover().Jump(50.0f), 1);
        EXPECT_EQ(Mover().GetMoveState(), c.after) << c.before;
        EXPECT_EQ(Mover().m_said, c.said) << c.before;
    }
}

TEST_F(QuorvPlayerDriveTest, AReversalAtWalkingSpeedTakesFifteenSubSteps)
{
    const Vec3 ahead(60, 0, 0);
    Mover().SetExtraVelocity(&ahead);
    const float back[2] = {-1.0f, 0.0f};
    Mover().SetAutoMoveDirection(back);
    int steps = 0;
    while (MoveVelocity().x > -60.0f + 1e-3f && steps < 100) {
        const float before = MoveVelocity().x;
        Mover().ApplyInput(nullptr, kDt);
        EXPECT_LE(before - MoveVelocity().x, 500.0f * kDt + 1e-4f);
        ++steps;
    }
    EXPECT_EQ(steps, 15);
}

TEST_F(QuorvPlayerDriveTest, InTheAirTheVelocitySteersAtOnePointFiveTimesTheWalkingSpeed)
{
    const Vec3 falling(0, -30, 0);
    Mover().SetVelocity(&falling, nullptr);
    const float right[2] = {1.0f, 0.0f};
    Mover().SetAutoMoveDirection(right);
    Mover().ApplyInput(nullptr, kDt);
    EXPECT_NEAR(Mover().GetWalkVelocity().x, 1.5f * 60.0f * kDt, 1e-5f);
    EXPECT_EQ(Mover().GetWalkVelocity().y, -30.0f);
    Mover().SetGroundState(M::kStanding);
    Mover().ApplyInput(nullptr, kDt);
    EXPECT_NEAR(Mover().GetWalkVelocity().x, 1.5f * 60.0f * kDt, 1e-5f) << "on the ground the drive moves it";
}

// The support contact (depth + 200) on the ground: driven on slopes up to the minimum normal y,
// within -0.1 h .. 0.25 h of the feet, not while an agent is kept away; the target surface speed
// is the full move speed along the move direction carried onto the plane.
TEST_F(QuorvPlayerDriveTest, TheSupportContactIsDrivenOnWalkableGroundNearTheFeet)
{
    CQuorvRBody* floor = Floor();
    const Vec3 move(30, 0, 40);
    Mover().SetExtraVelocity(&move);
    const float s = 0.70710678f;
    struct t_case {
        const char* what;
        Vec3 normal;
        float above;  // contact height above the feet
        bool agent;
        bool driven;
    };
    const t_case cases[] = {
        {"flat", Vec3(0, 1, 0), 0.0f, false, true},
        {"45 degrees", Vec3(0, s, -s), 0.0f, false, true},
        {"70 degrees", Vec3(0, 0.34f, -0.94f), 0.0f, false, false},
        {"0.25 h up", Vec3(0, 1, 0), 4.5f, false, true},
        {"above 0.25 h", Vec3(0, 1, 0), 4.6f, false, false},
        {"0.1 h down", Vec3(0, 1, 0), -1.8f, false, true},
        {"below 0.1 h", Vec3(0, 1, 0), -1.9f, false, false},
        {"agent near", Vec3(0, 1, 0), 0.0f, true, true},
    };
    for (const t_case& c : cases) {
        for (bool first : {true, false}) {
            if (c.agent) {
                // A capsule agent 5 units away sets the agent-contact bit in the probe.
                CQuorvRBody* agent = Body(1);
                agent->SetPrimitiveCapsule(3.0f, 12.0f);
                agent->SetWorldTM(Placement(0, 3, Vec3(5, 3, 0)));
                agent->SetCategoryMask(QBC_AGENT);
                Probe();
                Ctx().DestroyPhysObj(agent);
                ASSERT_TRUE(Mover().GetFlags() & M::kAgentContact);
            }
            Mover().SetGroundState(M::kStanding);
            Mover().SetExtraVelocity(&move);
            t_offer offer;
            const Vec3 n = first ? c.normal : Vec3Negate(c.normal);
            offer.point = Point(Vec3(0, c.above, 0), n, 200.25f);
            Offer(offer, floor, first);
            const CQuorvSimCtx::t_contact_callback_record& r = offer.record;
            EXPECT_EQ(offer.answer, 1) << c.what;
            EXPECT_NEAR(offer.point.depth, 0.25f, 1e-4f) << c.what << ": the support offset is taken off";
            EXPECT_EQ(r.surface_motion, 0);
            const bool limits = c.driven && !c.agent;
            EXPECT_EQ(r.dir1_value2, limits ? 0.15f : 0.0f) << c.what << " " << first;
            EXPECT_EQ(r.dir2_value2, limits ? 0.05f : 0.0f) << c.what << " " << first;
            if (!c.driven) {
                EXPECT_EQ(r.dir1_value1, 0.0f) << c.what;
                EXPECT_EQ(r.dir2_value1, 0.0f) << c.what;
                continue;
            }
            // The full move speed, along the move (negated for the character as the first body).
            EXPECT_NEAR(std::hypot(r.dir1_value1, r.dir2_value1), 50.0f, 1e-3f) << c.what;
            const Vec3 along = Vec3Add(Vec3Scale(r.dir1, r.dir1_value1), Vec3Scale(r.dir2, r.dir2_value1));
            const float sign = first ? -1.0f : 1.0f;
            EXPECT_GT(sign * (along.x * 30.0f + along.z * 40.0f), 0.0f) << c.what << " " << first;
            EXPECT_NEAR(Vec3Dot(r.dir1, c.normal), 0.0f, 1e-5f) << c.what << ": on the plane";
            EXPECT_NEAR(Vec3Length(r.dir1), 1.0f, 1e-5f);
        }
    }
}

TEST_F(QuorvPlayerDriveTest, WithoutAMoveTheDriveHoldsAgainstTheVelocity)
{
    CQuorvRBody* floor = Floor();
    Mover().SetGroundState(M::kStanding);
    const Vec3 sliding(10, 0, 0);
    Mover().SetVelocity(&sliding, nullptr);
    t_offer offer;
    offer.point = Point(Vec3(0, 0, 0), Vec3(0, 1, 0), 200.0f);
    Offer(offer, floor, true);
    EXPECT_EQ(offer.answer, 1);
    EXPECT_NEAR(std::fabs(offer.record.dir1.x), 1.0f, 1e-5f) << "the first direction along the sliding";
    EXPECT_EQ(offer.record.dir1_value1, 0.0f) << "a target speed of 0";
    EXPECT_EQ(offer.record.dir1_value2, 0.15f);

    const Vec3 still;
    Mover().SetVelocity(&still, nullptr);
    Offer(offer, floor, true);
    EXPECT_NEAR(Vec3Dot(offer.record.dir1, offer.record.dir2), 0.0f, 1e-6f) << "any pair across the normal";
    EXPECT_NEAR(offer.record.dir1.y, 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Length(offer.record.dir2), 1.0f, 1e-5f);
}

// Which contacts the character takes part in: moving bodies only of the collide, agent or player
// constraint categories; static bodies but the navigation constraints. An accepted ordinary
// contact (or a support contact in the air) is frictionless.
TEST_F(QuorvPlayerDriveTest, TheCallbackRefusesMovingBodiesWithoutCollideAndNavigationWalls)
{
    struct t_case {
        int word;  // creation word: 1 moving, 2 static, 4 driven
        uint32_t category;
        int answer;
    };
    const t_case cases[] = {
        {4, 1, 0},
        {4, 1 | QBC_COLLIDE, 1},
        {1, QBC_AGENT, 1},
        {1, QBC_PLAYER_CONSTRAINT, 1},
        {1, QBC_WALKABLE, 0},
        {2, 1, 1},
        {2, QBC_NAVIGATION_CONSTRAINT, 0},
        {2, QBC_PLAYER_CONSTRAINT, 1},
    };
    for (const t_case& c : cases) {
        CQuorvRBody* other = Body(c.word);
        other->SetCategoryMask(c.category);
        t_offer offer;
        offer.point = Point(Vec3(0, 5, 0), Vec3(0, 0, 2), 200.5f);  // a support contact met in the air
        offer.record.dir1_value2 = 9.0f;
        Offer(offer, other, false);
        EXPECT_EQ(offer.answer, c.answer) << c.word << " " << c.category;
        if (c.answer) {
            EXPECT_NEAR(offer.point.depth, 0.5f, 1e-4f);
            EXPECT_EQ(offer.record.dir1_value2, 0.0f) << "frictionless";
            EXPECT_NEAR(Vec3Dot(offer.record.dir1, Vec3(0, 0, 1)), 0.0f, 1e-6f);
            EXPECT_NEAR(Vec3Dot(offer.record.dir2, Vec3(0, 0, 1)), 0.0f, 1e-6f);
            EXPECT_NEAR(Vec3Dot(offer.record.dir1, offer.record.dir2), 0.0f, 1e-6f);
        }
        Ctx().DestroyPhysObj(other);
    }
}

TEST_F(QuorvPlayerDriveTest, RayPlaneDistanceFailsForARayAlongThePlane)
{
    float t = 7.0f;
    EXPECT_EQ(RayPlaneDistance(Vec3(0, 1, 0), Vec3(0, 2, 0), Vec3(3, 5, 3), Vec3(0, 1, 0), &t), 1);
    EXPECT_NEAR(t, 4.0f, 1e-6f) << "origin - t dir lies on the plane";
    t = 7.0f;
    EXPECT_EQ(RayPlaneDistance(Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(3, 5, 3), Vec3(1, 0.00009f, 0), &t), 0);
    EXPECT_EQ(t, 7.0f);
}

}  // namespace
}  // namespace quorv_test
