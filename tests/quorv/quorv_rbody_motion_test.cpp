// The rigid body's exchange with the physics core's body on a real physics manager: sync,
// write-back with its guard and interpolation, sleeping and waking, the state block.
#include "quorv_sim_fixture.h"

#include "core/server/engine_core.h"
#include "physics/core/ph_manager.h"
#include "scene/object/scene_object.h"
#include "support/scene/test_scene.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace quorv_test {
namespace {

using PHYSICS::PH_OBJ_QUIET_MASK;
using PHYSICS::PH_OBJ_SLEEPING;
using PHYSICS::PH_OBJ_WOKEN;

// The tests drive one box at a time through the context's real physics manager. Box leaves the
// physics-core body unweighed, so a test that needs its mass, its placement or its sleep state has
// to sync first or go through StepBody.
class QuorvMotionTest : public QuorvSimTest {
protected:
    // A driven (creation word 4) unit box of density 1 at the position.
    CQuorvRBody* Box(const Vec3& at = Vec3(0, 10, 0))
    {
        CQuorvRBody* body = Body(4);
        body->SetDensity(1.0f);
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        Matrix44 tm;
        tm.SetIdentity();
        // The unit box has half extents of 1, so its volume is 2 * 2 * 2 = 8, which the mass
        // figures in the tests rest on.
        tm.SetTranslation(at);
        body->SetWorldTM(tm);
        return body;
    }
    // One step of the body as the port runs it: sync, the manager's step, write-back.
    void StepBody(CQuorvRBody* body, float dt, int with_change = 1)
    {
        body->SyncPhysObject();
        Manager().Step(dt);
        // An asleep body is skipped only once its moving flag is clear. A body that fell asleep in
        // this very step still has the flag set, so it gets one last write-back, and that is what
        // clears the flag.
        if (body->physBody->m_flags & PH_OBJ_SLEEPING && !body->IsMoving())
            return;
        body->WriteBack(with_change);
    }
    PHYSICS::CPhManager& Manager() { return *Ctx().GetPhysManager(); }
    void GravityOff() { Manager().m_params.gravity_on = 0.0f; }
    // Keeping just these two bits gives three states that can be compared directly: 0 is fully
    // awake, the sleeping bit is asleep, and the woken bit is awake after WakeUp alone.
    static uint32_t Sleep(const CQuorvRBody* body) { return body->physBody->m_flags & (PH_OBJ_SLEEPING | PH_OBJ_WOKEN); }
};

TEST_F(QuorvMotionTest, TheFirstSyncWeighsTheBodyAndABodyAtRestStaysAsleepAndStill)
{
    CQuorvRBody* body = Box();
    EXPECT_EQ(body->physBody->m_local.mass, 0.0f);
    // The flag is raised by hand so that the 0 expected below can only come from the sync.
    body->SetMovingV();
    ASSERT_EQ(body->SyncPhysObject(), 1);
    // Volume 8 at density 1 gives 8, and the physics core's unit scales it by 0.00001 to 0.00008.
    EXPECT_NEAR(body->physBody->m_local.mass, 8.0f * 0.00001f, 1e-10f);
    EXPECT_EQ(body->IsMoving(), 0) << "no velocity: not moving";
    EXPECT_EQ(Sleep(body), PH_OBJ_SLEEPING);
    // Matrices are row-major with the translation in the last column, so m[3], m[7] and m[11] are
    // x, y and z.
    EXPECT_EQ(body->physBody->m_tm.m[7], 10.0f) << "placed at worldTM";
    EXPECT_EQ(body->physBody->m_group, -1);

    // A planted value shows whether the second sync weighs the body again: a fresh weighing would
    // overwrite the 123.
    body->physBody->m_local.inertia[0] = 123.0f;
    body->SyncPhysObject();
    EXPECT_EQ(body->physBody->m_local.inertia[0], 123.0f) << "weighed once";

    // This body has nothing to exchange, and both calls must answer 0 instead of failing.
    CQuorvRBody bare(&Ctx(), 0);
    EXPECT_EQ(bare.SyncPhysObject(), 0);
    EXPECT_EQ(bare.WriteBack(1), 0);
}

TEST_F(QuorvMotionTest, APushWakesFullyAndFiveQuietStepsPutTheBodyToSleep)
{
    // With gravity on, the box would gain speed while awake and the steps would not count as
    // quiet.
    GravityOff();
    CQuorvRBody* body = Box();
    body->SyncPhysObject();
    ASSERT_EQ(Sleep(body), PH_OBJ_SLEEPING) << "it starts asleep";
    body->AddForceAtPoint(Vec3(0, 10, 0), Vec3(0, 0, 0), -1.0f);
    EXPECT_EQ(Sleep(body), 0u);
    EXPECT_EQ(body->IsMoving(), 1);
    // The state is read before each step, so the box must still be awake ahead of the fifth one
    // and asleep only after it.
    for (int step = 1; step <= 5; ++step) {
        EXPECT_EQ(Sleep(body), 0u) << "before step " << step;
        StepBody(body, 1.0f / 60);
    }
    EXPECT_EQ(Sleep(body), PH_OBJ_SLEEPING);
    EXPECT_EQ(body->IsMoving(), 0) << "the write-back of an asleep body clears the moving flag";

    // WakeUp is a weaker wake than a push: it leaves the woken bit set, and a single quiet step is
    // then enough to sleep again, against five after a push.
    body->WakeUp();
    EXPECT_EQ(Sleep(body), PH_OBJ_WOKEN) << "just woken";
    EXPECT_EQ(body->IsMoving(), 1);
    StepBody(body, 1.0f / 60);
    EXPECT_EQ(Sleep(body), PH_OBJ_SLEEPING) << "asleep again after one quiet step";

    body->AddForceAtPoint(Vec3(0, 10, 0), Vec3(0, 0, 0), -1.0f);
    // The whole flag word is compared, not only the sleep bits, so a change to any other flag
    // would show too.
    const uint32_t awake = body->physBody->m_flags;
    body->WakeUp();
    EXPECT_EQ(body->physBody->m_flags, awake) << "waking an awake body changes nothing";
    // Velocities and a force are set first, so that PutToSleep has something to clear.
    const Vec3 v(1, 2, 3);
    body->SetVelocity(&v, &v);
    body->AddForce(&v);
    body->PutToSleep();
    EXPECT_EQ(Sleep(body), PH_OBJ_SLEEPING);
    // Neither squared length can be negative, so a sum of 0 means that both the velocity and the
    // force are zero.
    EXPECT_EQ(Vec3LengthSq(body->physBody->m_vel) + Vec3LengthSq(body->physBody->m_force), 0.0f);
    body->FlagPhysBody();
    EXPECT_TRUE(body->physBody->m_flags & PHYSICS::PH_OBJ_FLAGGED);
}

TEST_F(QuorvMotionTest, AWriteBackRefusesALostFrameAndPutsTheCoreBodyBack)
{
    CQuorvRBody* body = Box(Vec3(1, 2, 3));
    body->SyncPhysObject();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN needs its own case because every ordered comparison with it is false, so a guard that
    // only asks whether a value is above the limit would let it through. The other two values
    // cover the limit itself and a huge negative number.
    for (float bad : {nan, 100000.0f, -1e30f}) {
        // The sync leaves the box asleep, and a sleeping body takes a different course in the
        // write-back, so the bit is cleared to stand for a body that has just been simulated.
        body->physBody->m_flags &= ~PH_OBJ_SLEEPING;
        body->physBody->m_tm.m[7] = bad;
        body->physBody->m_tm.m[0] = bad;
        // A refused frame still answers 1, so the result alone does not tell a caller that the
        // frame was dropped. The body keeps its last good transform and copies it over the broken
        // one in the physics core.
        ASSERT_EQ(body->WriteBack(0), 1);
        EXPECT_EQ(body->GetWorldTM().m[7], 2.0f) << bad;
        EXPECT_EQ(body->physBody->m_tm.m[7], 2.0f) << "re-seated " << bad;
        EXPECT_EQ(body->physBody->m_tm.m[0], 1.0f) << bad;
    }
}

TEST_F(QuorvMotionTest, TheRenderedPositionIsInterpolatedBackToTheGameClockOnceTwoPositionsAreKnown)
{
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    GravityOff();
    CQuorvRBody* body = Box(Vec3(0, 0, 0));
    // The owner is a local that ends with this function while the body stays with the fixture's
    // context, so the pointer has to be cleared again at the end.
    body->m_owner = &owner;
    const Vec3 v(10, 0, 0);
    body->SetVelocity(&v, nullptr);

    struct Case {
        float game_time;  // the clock's real time: the game clock without a game
        float lead;       // simulated time ahead of it
        float rendered_x; // the owner's x after the write-back
    };
    // Each step moves 10 / 60 along x. First (time 1/60): no earlier position. Then 0.0005 later:
    // too close. Then one step later with the game clock a quarter step behind the new time.
    const float step = 1.0f / 60;
    // The third case traced: the new position is recorded at 2 steps + 0.0005 and the earlier one
    // at 1 step + 0.0005, while the game clock reads 1.75 steps + 0.0005, three quarters of the
    // way between them. The owner is drawn at 0.3333 + 0.75 * 0.1667 = 0.4583, although the body
    // itself is already at 0.5.
    const Case cases[] = {
        {0.0f, step, 1 * 10 * step},
        {0.0005f, step, 2 * 10 * step},
        {step + 0.0005f + 0.75f * step, 0.25f * step, 2 * 10 * step + 0.75f * 10 * step},
    };
    // The order of the cases matters, since each one interpolates from the position the step
    // before it recorded.
    for (const Case& c : cases) {
        Ctx().m_time = c.game_time;
        Ctx().m_simTime = c.game_time + c.lead;
        StepBody(body, step);
        EXPECT_NEAR(owner.GetWorldTM().m[3], c.rendered_x, 1e-4f) << c.game_time;
    }
    EXPECT_NEAR(body->GetWorldTM().m[3], 3 * 10 * step, 1e-4f) << "the body keeps the simulated position";
    EXPECT_NEAR(body->curPos.x, 3 * 10 * step, 1e-4f);

    // The agent bit is set only now, after the body has recorded times, so an unchanged curTime
    // shows that this step recorded nothing.
    body->categoryFlags |= QBC_AGENT;
    const float kept = body->curTime;
    StepBody(body, step);
    EXPECT_EQ(body->curTime, kept) << "an agent's positions are not recorded";
    body->m_owner = nullptr;
}

// A game on the core's stack; its clock is the test's.
class CClockGame : public CBaseObject, public core_test::CTestGameIface {
public:
    // The game is found through this interface query, so the class has to answer it for
    // CGameIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
};

TEST_F(QuorvMotionTest, WithAGameTheRenderedPositionFollowsTheGamesClockAndTheContextsLead)
{
    // A context on a core whose game keeps a clock far from the context's own real time: the
    // interpolation must read the game's.
    CEngineCore core;
    CClockGame game;
    core.PushGame(&game);
    auto ctx = std::make_unique<CQuorvSimCtx>(&core, m_engine.get());
    TakeLines();
    ctx->GetPhysManager()->m_params.gravity_on = 0.0f;
    auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 4));
    body->SetDensity(1.0f);
    body->SetPrimitiveBox(Vec3(1, 1, 1));
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    body->m_owner = &owner;
    const Vec3 v(10, 0, 0);
    body->SetVelocity(&v, nullptr);
    ASSERT_FLOAT_EQ(ctx->GetGameClock(), 0.0f);

    // Two steps of 1/60 (10/60 along x each). The second is recorded at game clock + lead =
    // 2 steps with the game clock 3/4 of the way from the first: the owner is drawn there.
    const float step = 1.0f / 60;
    const float clocks[2] = {0.0f, 1.75f * step}, leads[2] = {step, 0.25f * step};
    for (int i = 0; i < 2; ++i) {
        game.m_time = clocks[i];
        // The context's own time stays at 5 while the game's clock reads 0 and then 1.75 steps.
        // Only the difference between m_simTime and m_time may enter the result: reading m_simTime
        // directly would record about 5.004 where 0.0333 is expected.
        ctx->m_time = 5.0f;
        ctx->m_simTime = 5.0f + leads[i];
        body->SyncPhysObject();
        ctx->GetPhysManager()->Step(step);
        body->WriteBack(1);
    }
    EXPECT_NEAR(body->curTime, 2 * step, 1e-5f);
    EXPECT_NEAR(owner.GetWorldTM().m[3], 10 * step + 0.75f * 10 * step, 1e-4f);
    EXPECT_NEAR(body->GetWorldTM().m[3], 2 * 10 * step, 1e-4f) << "the body keeps the simulated position";
    body->m_owner = nullptr;
    // The context reads its clock from the game on the core's stack, so it is destroyed while the
    // game is still there, and the game is popped afterwards.
    ctx.reset();
    core.PopGame();
    TakeLines();
}

TEST_F(QuorvMotionTest, PredictingCommitsThePendingForceOnceAndClampsToTheSpeedLimit)
{
    CQuorvRBody* body = Box();
    body->SyncPhysObject();
    // Force is mass times acceleration: 0.00008 * 60 = 0.0048. Over the half second predicted
    // below this adds 60 * 0.5 = 30 to the speed.
    const Vec3 force(0, 8.0f * 0.00001f * 60.0f, 0);  // 60 units per second per second
    body->AddForce(&force);
    // The nines show that the angular result is written even when it is zero.
    Vec3 linear, angular(9, 9, 9);
    body->PredictVelocity(0.5f, &linear, &angular);
    EXPECT_NEAR(linear.y, 30.0f, 1e-3f);
    EXPECT_EQ(angular.y, 0.0f);
    // Predicting is not a pure query, because it moves the pending force into the stored velocity.
    // Were the force applied again here, the result would be 60.
    body->PredictVelocity(0.5f, &linear, nullptr);
    EXPECT_NEAR(linear.y, 30.0f, 1e-3f) << "the force was committed by the first call";
    body->SetMaxVelocity(5.0f, 0.0f);
    body->AddForce(&force);
    // Unclamped, the stored 30 and the new 30 would make 60, and the limit cuts that to 5.
    body->PredictVelocity(0.5f, &linear, nullptr);
    EXPECT_NEAR(linear.y, 5.0f, 1e-5f);
    EXPECT_NEAR(body->physBody->m_vel.y, 5.0f, 1e-5f) << "stored";

    // A shot at full shoot efficiency pushes with strength 0 but still clamps the velocities.
    const Vec3 fast(0, 50, 0), dir(1, 0, 0);
    // The speed of 50 is ten times the limit set above, so the clamp is visible even though the
    // shot adds nothing.
    body->SetVelocity(&fast, nullptr);
    body->SetShootEfficiency(1.0f);
    body->ApplyImpulse(&fast, &dir, 1000.0f, -1.0f, 1);
    EXPECT_EQ(body->physBody->m_force.x, 0.0f);
    EXPECT_NEAR(body->physBody->m_vel.y, 5.0f, 1e-5f);
}

#ifdef NDEBUG
// Debug builds stop at the assertion instead.
TEST_F(QuorvMotionTest, ABadVelocityKeepsTheLastOneAndIsReportedOnceUnderTheOwnersName)
{
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    owner.SetName("barrel");
    CQuorvRBody* body = Box();
    body->m_owner = &owner;
    const Vec3 good(1, 2, 3), huge(0, 100000, 0), lost(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    body->SetVelocity(&good, &good);
    // Three bad vectors arrive in two calls: a linear velocity out of range, a NaN spin and a NaN
    // linear velocity. None of them may replace the good values, and together they may log one
    // line only.
    body->SetVelocity(&huge, &lost);
    body->SetVelocity(&lost, nullptr);
    EXPECT_EQ(body->physBody->m_vel.y, 2.0f);
    EXPECT_EQ(body->physBody->m_avel.z, 3.0f);
    const std::string lines = TakeLines();
    EXPECT_EQ(lines.find("SPECIAL ASSERT: OBJECT:\"barrel\" : CQuorvRBody: velocity ("), 0u) << lines;
    EXPECT_NE(lines.find(") out of range\n"), std::string::npos) << lines;
    // The first report starts at index 0, so a search from index 1 finds only a second one.
    EXPECT_EQ(lines.find("SPECIAL ASSERT", 1), std::string::npos) << "once: " << lines;
    body->m_owner = nullptr;
}
#endif

TEST_F(QuorvMotionTest, TheStateBlockRoundTripsAndABrokenOneIsRefused)
{
    CQuorvRBody* body = Box(Vec3(4, 5, 6));
    const Vec3 v(1, -2, 3), w(0.5f, 0, 0);
    body->SetVelocity(&v, &w);
    body->AddForce(&v);
    body->FlagPhysBody();
    // The block is 34 words of 4 bytes: 33 floats, with the 16 of the transform at words 12 to 27,
    // and the flag word last at byte 132.
    std::array<uint8_t, 136> saved{};
    ASSERT_EQ(body->GetStateSize(), 136);
    body->SaveState(saved.data());
    float first;
    std::memcpy(&first, saved.data(), 4);
    EXPECT_EQ(first, 1.0f) << "the linear velocity leads";
    float y;
    std::memcpy(&y, saved.data() + 4 * (12 + 7), 4);
    EXPECT_EQ(y, 5.0f) << "the transform's translation";
    uint32_t word;
    std::memcpy(&word, saved.data() + 132, 4);
    EXPECT_EQ(word, body->physBody->m_flags);

    // The copy starts at another place and without velocity, so whatever it shares with the saved
    // state afterwards came from the block.
    CQuorvRBody* copy = Box(Vec3(0, 0, 0));
    ASSERT_EQ(copy->LoadState(saved.data()), 1);
    std::array<uint8_t, 136> again{};
    ASSERT_EQ(copy->GetPhysBodyState(again.data()), 1);
    EXPECT_EQ(again, saved);
    EXPECT_EQ(copy->GetWorldTM().m[7], 5.0f);
    EXPECT_EQ(copy->IsMoving(), 1);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        int word;
        float value;
    };
    // Each case spoils one float: the first and last ones before the transform, a translation, a
    // rotation element, and the first and last ones after the transform. The value -99999.5 shows
    // that the refusal begins slightly below 100000 and applies to rotation elements as well.
    const Case cases[] = {{0, nan}, {11, inf}, {12 + 3, 100000.0f}, {12 + 5, -99999.5f}, {28, nan}, {32, -inf}};
    for (const Case& c : cases) {
        std::array<uint8_t, 136> broken = saved;
        std::memcpy(broken.data() + 4 * c.word, &c.value, 4);
        EXPECT_EQ(copy->LoadState(broken.data()), 0) << c.word;
        ASSERT_EQ(copy->GetPhysBodyState(again.data()), 1);
        // A refusal must be complete. If LoadState copied words before it had checked them all,
        // the state read back would differ from the last good one.
        EXPECT_EQ(again, saved) << "kept " << c.word;
    }
}

TEST_F(QuorvMotionTest, ABoxWokenByASmallVelocityFallsAsTheIntegratorSays)
{
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    CQuorvRBody* body = Box(Vec3(0, 100, 0));
    body->m_owner = &owner;
    EXPECT_EQ(Sleep(body), PH_OBJ_SLEEPING) << "it starts asleep";
    const Vec3 nudge(0, -0.01f, 0);
    body->SetVelocity(&nudge, nullptr);
    const float dt = 1.0f / 60;
    float v = -0.01f, y = 100.0f;
    for (int step = 0; step < 60; ++step) {
        // The clock runs a third of a step behind the simulation.
        Ctx().m_time = float(step) * dt;
        Ctx().m_simTime = Ctx().m_time + dt / 3;
        StepBody(body, dt);
        // The velocity is advanced before the position, and the order shows in the result: 60
        // steps fall 98 / 3600 * 1830 = 49.82 units, against 48.18 if the position moved first.
        v += -98.0f * dt;
        y += v * dt;
    }
    EXPECT_NEAR(body->GetWorldTM().m[7], y, 1e-3f);
    EXPECT_EQ(body->IsMoving(), 1);
    const float rendered = owner.GetWorldTM().m[7];
    // The box is falling, so the earlier position is the higher one and the drawn one must lie
    // strictly between the two.
    EXPECT_LT(rendered, body->prevPos.y);
    EXPECT_GT(rendered, body->curPos.y);
    // The clock is dt / 3 behind the newest position and the positions are dt apart, so the drawn
    // point is 1 - 1/3 = 2/3 of the way from the earlier one.
    EXPECT_NEAR(rendered, body->prevPos.y + (body->curPos.y - body->prevPos.y) * (2.0f / 3.0f), 1e-3f);
    body->m_owner = nullptr;
}

} // namespace
} // namespace quorv_test
