// The player mover as an object of its context: its bodies and updaters, the transform and its
// lock, the render interpolation, the sub-step's placement and sizes, and the read-back's move
// states.
#include "quorv_player_fixture.h"

#include "physics/core/ph_object.h"
#include "quorv/shape/quorv_convert_record.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorv_test {
namespace {

// The code word and the first float of a body's single primitive record.
int32_t RecordCode(const CQuorvRBody* body) { return body->GetPrimitiveRoot()[1]; }
// Index i counts from the third word of the record, so 0 is the first float after the code word at
// index 1. The body must already have a shape: the box's root is null until the first pre-step.
float RecordFloat(const CQuorvRBody* body, int i) { return WordFloat(body->GetPrimitiveRoot(), 2 + i); }

Matrix44 At(const Vec3& t) { return Placement(0, 0, t); }

TEST_F(QuorvPlayerTest, TheContextMakesAMoverWithItsBodiesAndUpdatersAndTakesThemAway)
{
    // CreatePhysObj leaves the mover without bodies, while CreatePlayerMover below returns one
    // that already has them. Destroying the bare one also covers tearing down a mover that never
    // went through Init.
    CPhysObjBase* bare = Ctx().CreatePhysObj(PHT_PLAYER, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetPhysType(), PHT_PLAYER);
    EXPECT_EQ(static_cast<CQuorvPlayerMover*>(bare)->GetCharacterBody(), nullptr) << "bodies come with Init";
    Ctx().DestroyPhysObj(bare);

    // Taken after the bare mover is gone and with the fixture's own mover alive, so the later
    // checks measure just the three bodies of the new one.
    const int32_t bodies = Ctx().GetBodyCount();
    auto* mover = static_cast<CQuorvPlayerMover*>(Ctx().CreatePlayerMover());
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), bodies + 3);
    // The fixture's mover already holds one updater of each kind, so a second mover makes two, and
    // destroying it must bring each count back to one, not zero.
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 2);
    EXPECT_EQ(Ctx().GetPrePhysicsUpdaterCount(), 2);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 2);

    CQuorvRBody* sensor = mover->GetSensorBody();
    CQuorvRBody* box = mover->GetBoxBody();
    CQuorvRBody* character = mover->GetCharacterBody();
    EXPECT_EQ(Ctx().GetBodyFlags(sensor), 0x2341u);
    EXPECT_EQ(Ctx().GetBodyFlags(box), 0x21u | 0x300000u | QBF_COLLIDES_2 | QBF_TEST_PRIMITIVES | QBF_NO_CONTACTS);
    EXPECT_EQ(Ctx().GetBodyFlags(character), 0x18321u);
    for (CQuorvRBody* body : {sensor, box, character})
        EXPECT_EQ(body->categoryFlags, 0x20u);
    EXPECT_EQ(character->inertiaScale, 1e12f);
    EXPECT_EQ(character->friction, 0.0f);
    EXPECT_EQ(character->elasticity, 0.0f);
    ASSERT_NE(character->physBody, nullptr);
    EXPECT_EQ(character->physBody->m_sleep_threshold, 0.0001f);
    // The contact callback gets this value as its user argument and finds its mover through it, so
    // it has to be the mover's own address.
    EXPECT_EQ(character->contactUser, reinterpret_cast<uintptr_t>(mover));
    EXPECT_EQ(RecordCode(character), QBP_ELLIPSOID);
    EXPECT_EQ(box->GetPrimitiveRoot(), nullptr) << "the box gets its shape in the pre-step";
    EXPECT_EQ(mover->GetBoxHalfExtents().y, 9.0f);
    mover->PreStep(kDt, 1);
    EXPECT_NEAR(mover->GetMass(), 40.0f, 1e-3f) << "the physics core's mass, from the pre-step's shape";

    // Init again releases first: no bodies or updaters left behind.
    ASSERT_EQ(mover->Init(), 1);
    EXPECT_EQ(Ctx().GetBodyCount(), bodies + 3);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 2);
    Ctx().DestroyPhysObj(mover);
    EXPECT_EQ(Ctx().GetBodyCount(), bodies);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPrePhysicsUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);
}

TEST_F(QuorvPlayerTest, ALockedTransformIgnoresSetTMButAnswersOne)
{
    Mover().SetTransformLock(1);
    const Matrix44 moved = At(Vec3(5, 6, 7));
    // The answer is 1 whether or not the move was taken, so only the feet's position tells the two
    // apart.
    EXPECT_EQ(Mover().SetTM(&moved), 1);
    EXPECT_EQ(Feet().x, 0.0f);
    Mover().SetTransformLock(0);
    EXPECT_EQ(Mover().SetTM(&moved), 1);
    EXPECT_EQ(Feet().x, 5.0f);
}

// The interpolated transform: the new transform right after SetTM, the current frame's after one
// frame, no blend between frames under 0.001 apart, and extrapolation beyond the current time.
TEST_F(QuorvPlayerTest, TheInterpolatedTransformBlendsTheLastTwoFrames)
{
    CQuorvRBody* character = Mover().GetCharacterBody();
    const Matrix44 placed = At(Vec3(1, 0, 0));
    Mover().SetTM(&placed);
    Matrix44 out;
    // No frame has ended since SetTM, so even a time far ahead gives the placed transform instead
    // of an extrapolated one.
    ASSERT_EQ(Mover().GetTMAtTime(5.0f, &out), 1);
    EXPECT_EQ(out.m[3], 1.0f);

    // A frame ends with the character body at x = 2 (the centre raised by half the height).
    auto frame = [&](float x, float sim_time) {
        // The time and the body's transform have to be in place before PostStep, which records
        // them as the newest frame. A body height of 9 puts the feet at 0.
        Ctx().m_simTime = sim_time;
        character->worldTM = At(Vec3(x, 9, 0));
        Mover().PostStep(kDt, 1);
    };
    frame(2.0f, 1.0f);
    Mover().GetTMAtTime(0.0f, &out);
    EXPECT_EQ(out.m[3], 2.0f) << "one frame: the current one";

    frame(4.0f, 1.0005f);
    // Time 1.0 is exactly the older frame's, where a blend would give 2. The frames are only
    // 0.0005 apart, so the newer one is returned whole, which avoids dividing by a tiny span.
    Mover().GetTMAtTime(1.0f, &out);
    EXPECT_EQ(out.m[3], 4.0f) << "two frames under 0.001 apart: no blend";

    frame(6.0f, 1.5f);
    struct t_case {
        float time;
        float x;
    };
    // The two frames kept are now x = 4 at 1.0005 and x = 6 at 1.5, a span of 0.4995. Time 1.25025
    // is halfway and gives 5; 1.9995 is two spans past the older frame, so 4 + 2 * 2 = 8.
    for (const t_case& c : {t_case{1.0005f, 4.0f}, t_case{1.25025f, 5.0f}, t_case{1.5f, 6.0f}, t_case{1.9995f, 8.0f}}) {
        Mover().GetTMAtTime(c.time, &out);
        EXPECT_NEAR(out.m[3], c.x, 1e-3f) << c.time;
    }
    Mover().SetTM(&placed);
    Mover().GetTMAtTime(1.5f, &out);
    EXPECT_EQ(out.m[3], 1.0f) << "SetTM restarts the history";
}

TEST_F(QuorvPlayerTest, ThePreStepSizesTheSensorByReachAndTakesNewSizesNextTime)
{
    Mover().PreStep(kDt, 1);
    CQuorvRBody* sensor = Mover().GetSensorBody();
    CQuorvRBody* character = Mover().GetCharacterBody();
    ASSERT_EQ(RecordCode(sensor), QBP_SPHERE);
    // With the default radius 4 and half height 9 this is 63.333 / 60 + 13 = 14.056: the reach of
    // one sub-step on top of the body's own size.
    EXPECT_NEAR(RecordFloat(sensor, 0), (200.0f / 60 + 60.0f) / 60 + 4.0f + 9.0f, 1e-4f);
    EXPECT_NEAR(RecordFloat(sensor, 0), 14.06f, 0.01f);
    EXPECT_EQ(sensor->worldTM.m[7], 9.0f);
    EXPECT_EQ(character->worldTM.m[7], 9.0f);
    // The ellipsoid from 0.15 h to h above the feet: centre 1.35 above the body, radii 4, 7.65, 4.
    ASSERT_EQ(PrimCodeKind(RecordCode(character)), PRIM_ELLIPSOID);
    // For height 18 the ellipsoid spans 2.7 to 18 above the feet. Its middle is 10.35, which is
    // 1.35 above the body's centre at 9, and half its length is 7.65.
    EXPECT_NEAR(RecordFloat(character, 7), 1.35f, 1e-5f);
    EXPECT_NEAR(RecordFloat(character, 13), 7.65f, 1e-5f);

    Mover().SetHeight(24.0f);
    Mover().SetRadius(5.0f);
    EXPECT_NEAR(RecordFloat(character, 12), 4.0f, 1e-6f) << "not before the next pre-step";
    Mover().PreStep(kDt, 1);
    EXPECT_EQ(RecordFloat(character, 12), 5.0f);
    EXPECT_NEAR(RecordFloat(character, 13), (24.0f - 3.6f) * 0.5f, 1e-5f);
    EXPECT_NEAR(RecordFloat(sensor, 0), (200.0f / 60 + 60.0f) / 60 + 5.0f + 12.0f, 1e-4f);
    EXPECT_EQ(RecordFloat(Mover().GetBoxBody(), 0), 4.0f) << "the box keeps its size until ResetSize";
    EXPECT_EQ(RecordFloat(Mover().GetBoxBody(), 1), 9.0f);
}

TEST_F(QuorvPlayerTest, ThePreStepWritesTheVelocityIntoTheBodyOnlyInTheAir)
{
    CQuorvRBody* character = Mover().GetCharacterBody();
    const Vec3 velocity(3, 4, 5);
    Mover().SetVelocity(&velocity, nullptr);
    // Marker values, written after SetVelocity so that nothing that call does to the body can hide
    // whether the pre-step overwrites them.
    character->physBody->m_vel = Vec3(7, 7, 7);
    Mover().SetGroundState(CQuorvPlayerMover::kStanding);
    Mover().PreStep(kDt, 1);
    EXPECT_EQ(character->physBody->m_vel.x, 7.0f) << "on the ground the body keeps its own";
    Mover().SetGroundState(CQuorvPlayerMover::kAirborne);
    Mover().PreStep(kDt, 1);
    // The vertical part is compared because steering in the air changes the horizontal velocity
    // and leaves y alone.
    EXPECT_EQ(character->physBody->m_vel.y, 4.0f) << "in the air the mover's velocity, steered";
}

TEST_F(QuorvPlayerTest, WithoutInputBitsTheAnalogInputMakesTheWish)
{
    const float analog[2] = {0.0f, -1.0f};
    Mover().SetAutoMoveIndex(0x1, 0);
    // Set after the forward bit, the analog direction decides the wish. Its second component runs
    // along the third axis, so -1 means backward.
    Mover().SetAutoMoveDirection(analog);
    Mover().PreStep(kDt, 1);
    Vec3 move;
    Mover().GetExtraVelocity(&move);
    // One sub-step gains at most 500 / 60 = 8.33, so the move velocity is still far from the full
    // 60.
    EXPECT_NEAR(move.z, -500.0f * kDt, 1e-4f) << "toward -z at the acceleration, not forward";
    EXPECT_EQ(move.x, 0.0f);
}

TEST_F(QuorvPlayerTest, GroundClearanceIsZeroStandingAndTwoHundredOverNothing)
{
    float clearance = -1.0f;
    ASSERT_EQ(Mover().GetGroundClearance(&clearance), 1);
    EXPECT_EQ(clearance, 200.0f);
    // No probe runs in between: the clearance follows the ground state just set, and a sunk player
    // counts as on the ground.
    Mover().SetGroundState(CQuorvPlayerMover::kSunk);
    Mover().GetGroundClearance(&clearance);
    EXPECT_EQ(clearance, 0.0f);
}

// The read-back's move states: landing from 2 or 3, leaving the ground from 0, state 3 kept in
// the air with its two announcements.
TEST_F(QuorvPlayerTest, ThePostStepAnnouncesMoveStateChanges)
{
    using M = CQuorvPlayerMover;
    using Said = std::vector<std::pair<int, int>>;
    struct t_case {
        uint32_t ground;
        int before;
        int after;
        Said said;
    };
    // The announcements are compared in order. Landing from the third state reports only leaving
    // that state, not kLanded; in the air the third state reports both losses and yet stays.
    const t_case cases[] = {
        {M::kStanding, M::kMoveAir, M::kMoveGround, {{M::kLanded, 0}}},
        {M::kSunk, M::kMoveThird, M::kMoveGround, {{M::kLeftThird, 0}}},
        {M::kStanding, M::kMoveGround, M::kMoveGround, {}},
        {M::kAirborne, M::kMoveGround, M::kMoveAir, {{M::kLeftGround, 0}}},
        {M::kAirborne, M::kMoveThird, M::kMoveThird, {{M::kLeftThird, 0}, {M::kLeftGround, 0}}},
        {M::kAirborne, M::kMoveAir, M::kMoveAir, {}},
    };
    for (const t_case& c : cases) {
        Mover().SetGroundState(c.ground);
        Mover().SetMoveState(c.before);
        // Cleared after the setters, so that only what PostStep announces is compared.
        Mover().m_said.clear();
        Mover().PostStep(kDt, 1);
        EXPECT_EQ(Mover().GetMoveState(), c.after) << c.ground << " " << c.before;
        EXPECT_EQ(Mover().m_said, c.said) << c.ground << " " << c.before;
    }
}

TEST_F(QuorvPlayerTest, ThePostStepKeepsTheBodyUprightAndFollowsTheGround)
{
    CQuorvRBody* character = Mover().GetCharacterBody();
    // A tilted body: the read-back keeps only its turn about the vertical.
    Matrix44 tilted = At(Vec3(0, 12, 0));
    // A turn about the x axis with cosine 0.8 and sine 0.6, which keeps the rows at unit length.
    tilted.m[5] = 0.8f, tilted.m[6] = -0.6f;
    tilted.m[9] = 0.6f, tilted.m[10] = 0.8f;
    character->worldTM = tilted;
    Probe();  // nothing below: airborne
    // The probe's pre-step places the character body upright at the mover's transform, so the tilt
    // has to be written again for the post-step to read.
    character->worldTM = tilted;
    Mover().PostStep(kDt, 1);
    const Matrix44& m = *Mover().GetTMRef();
    EXPECT_EQ(m.m[4], 0.0f);
    EXPECT_EQ(m.m[5], 1.0f);
    EXPECT_EQ(m.m[6], 0.0f);
    EXPECT_NEAR(m.m[10], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[7], 3.0f, 1e-6f) << "the feet half the height below the body";

    // Standing on a floor: a body risen 1.4 above standing height comes back to the ground at 50
    // units a second at most.
    Floor(0.0f);
    // Feet 0.4 above the floor still probe as standing, with the ground point on the floor itself
    // and not at the feet.
    Place(Vec3(0, 0.4f, 0));
    Probe();
    ASSERT_EQ(Mover().GetGroundState(), CQuorvPlayerMover::kStanding);
    EXPECT_EQ(Mover().GetLastGroundPoint().y, 0.0f);
    // Written after the probe for the same reason as the tilt above. The body's centre at 10.4
    // puts the feet at 10.4 - 9 = 1.4.
    character->worldTM = At(Vec3(0, 10.4f, 0));
    Mover().PostStep(kDt, 1);
    // One sub-step may lower the feet by 50 / 60 = 0.833, so they end at 0.567 and need further
    // steps to reach the floor.
    EXPECT_NEAR(Feet().y, 1.4f - 50.0f * kDt, 1e-5f);
}

}  // namespace
}  // namespace quorv_test
