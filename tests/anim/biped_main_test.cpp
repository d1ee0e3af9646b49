// The biped's whole frame on the generated soldier with the demo's movement
// graph: a disabled instance, the clock, continuity after a gap in the frame
// numbers, dodges, deaths, aiming, look-at, actions and a long scripted run. Frames run through the node's Main on the
// biped instance, the idle instance being kept out of the sequencer's mixing.
#include "soldier_fixture.h"

#include "anim/biped.h"
#include "anim/meta_sequencer.h"
#include "core/stats/engine_stats.h"
#include "foundation/perf/perf_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace anim_test {
namespace {

constexpr float kPi = 3.14159265f;

// Takes the poses out of the shared buffer by value. The frame's pointer is only good until the
// frame is popped, so whatever a test compares later has to come from such a copy.
std::vector<CMAnimBonePose> Copy(const CManimBuffer::t_frame& frame)
{
    return std::vector<CMAnimBonePose>(frame.poses, frame.poses + frame.count);
}

// Plays the idle and the biped node of one loaded graph as two instances, then calls the biped
// node's Main directly through Frame with a hand-filled evaluation context. Tests steer the node
// by writing requests into m_ctx before a frame and read the outcome from m_ctx and m_pose after
// it.
class BipedMainTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so without this check
        // the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        ServeMovementGraph();
        m_loaded = m_sequencer->LoadMetaAnimation("movement.manim");
        ASSERT_TRUE(m_loaded);
        // The cast gives null both when the graph has no node of that name and when the node has
        // another type, and the assertion below catches either.
        m_node = dynamic_cast<CMAnimNodeBiped*>(m_sequencer->FindManimNode(m_loaded, "biped"));
        ASSERT_TRUE(m_node);
        m_idle = m_sequencer->PlayMetaAnimation(m_loaded, m_sequencer->FindManimNode(m_loaded, "idle"), {});
        m_biped = m_sequencer->PlayMetaAnimation(m_loaded, m_node, {});
        ASSERT_TRUE(m_idle && m_biped);
        m_sequencer->SetInstanceDisabled(m_idle, 1);
        // The context belongs to the pair of instance and node index, so it can be looked up only
        // once the biped instance is playing.
        m_ctx = dynamic_cast<CMAnimBipedCtx*>(m_sequencer->FindRuntimeContext(m_biped, m_node->m_index));
        ASSERT_TRUE(m_ctx);
        m_ctx->SetEnabled(1);
        // The biped needs a live idle instance to work from: an enabled context without one makes
        // Main return 0, as the first test checks.
        m_ctx->m_idle_instance = m_idle;
        m_eval.m_bindings = m_loaded->binding_list.data();
        m_eval.m_sequencer = m_sequencer.get();
        m_eval.m_instance = m_sequencer->GetInstanceVars(m_biped);
        // Each test starts from the same frame number. Frame adds its gap before calling Main, so
        // a first call with the default gap runs as frame 101.
        g_GameFrameCounter = 100;
    }
    // Runs even when SetUp stopped at a failed assertion, so every handle may still be null and is
    // checked. The instances are stopped before the graph they play is unloaded, and the base
    // fixture is torn down last.
    void TearDown() override
    {
        if (m_sequencer) {
            for (auto* instance : {m_biped, m_idle})
                if (instance)
                    m_sequencer->StopMetaAnimation(instance);
            if (m_loaded)
                m_sequencer->UnloadMetaAnimation(m_loaded);
        }
        SoldierGraphTest::TearDown();
    }

    // One frame at the evaluation time, the frame counter advanced by the gap → Main's answer; the
    // pose is kept in m_pose and the pose buffer must be as high afterwards as before.
    int Frame(float time, uint32_t gap = 1, const std::function<void(CManimBuffer::t_frame&)>& after = {})
    {
        CManimBuffer* buffer = CManimBuffer::GetShared();
        const int32_t top = buffer->GetTop();
        CManimBuffer::t_frame frame;
        // EXPECT and not ASSERT, because the fatal macros return without a value and this function
        // returns an int.
        EXPECT_TRUE(buffer->AllocFrame(&frame, m_sequencer->GetBoneCount()));
        // A popped frame's memory may hold old poses. Starting from default ones gives Main a
        // known input and lets a test recognise bones that were not written.
        for (int b = 0; b < frame.count; ++b)
            frame.poses[b] = CMAnimBonePose();
        g_GameFrameCounter += gap;
        m_eval.m_time = time;
        const int ok = m_node->Main(&m_eval, &frame);
        // The callback runs after Main while the frame is still allocated, so it can call the
        // node's own steps on the finished pose. What it changes in the frame also ends up in
        // m_pose.
        if (after)
            after(frame);
        // The copy has to come before PopFrame, which gives the poses' storage back to the buffer.
        m_pose = Copy(frame);
        buffer->PopFrame(frame);
        EXPECT_EQ(buffer->GetTop(), top);
        return ok;
    }

    CMetaAnimSequencer::t_loaded_manim* m_loaded = nullptr;
    CMetaAnimSequencer::t_instance_handle m_idle = nullptr;
    CMetaAnimSequencer::t_instance_handle m_biped = nullptr;
    CMAnimNodeBiped* m_node = nullptr;
    CMAnimBipedCtx* m_ctx = nullptr;
    // Bindings, sequencer and instance are set once in SetUp; Frame changes only the time. Tests
    // that sample a stream on their own work on a copy so that this one keeps its values.
    CMAnimEvalCtx m_eval;
    std::vector<CMAnimBonePose> m_pose;
};

// Being disabled counts as handled: Main answers 1, writes no pose flags and does not advance the
// clock. A missing idle instance is a failure and answers 0.
TEST_F(BipedMainTest, ADisabledInstanceIsHandledAndLeftUntouched)
{
    m_ctx->SetEnabled(0);
    EXPECT_EQ(Frame(0.5f), 1);
    for (const CMAnimBonePose& pose : m_pose)
        EXPECT_EQ(pose.flags, CMAnimBonePose().flags);
    // The clock still holds -1, so the disabled frame at 0.5 did not count as a first frame.
    EXPECT_EQ(m_ctx->m_time, -1.0f);
    // Without an idle instance an enabled one fails.
    m_ctx->SetEnabled(1);
    m_ctx->m_idle_instance = nullptr;
    EXPECT_EQ(Frame(0.5f), 0);
}

TEST_F(BipedMainTest, TheClockFollowsTheOwnersTimeOrElseTheEvaluations)
{
    ASSERT_EQ(Frame(2.0f), 1);
    EXPECT_EQ(m_ctx->m_time, 2.0f);
    // The first frame has no earlier time to measure from, so its step is 0 and not 2.0.
    EXPECT_EQ(m_ctx->m_dt, 0.0f);
    ASSERT_EQ(Frame(2.5f), 1);
    EXPECT_FLOAT_EQ(m_ctx->m_dt, 0.5f);
    // From here the owner's time wins over the evaluation time. The step is taken from the clock's
    // last value, 4.0 - 2.5 = 1.5, and the 2.6 passed to Frame plays no part.
    m_ctx->m_time_in = 4.0f;
    ASSERT_EQ(Frame(2.6f), 1);
    EXPECT_EQ(m_ctx->m_time, 4.0f);
    EXPECT_FLOAT_EQ(m_ctx->m_dt, 1.5f);
}

TEST_F(BipedMainTest, AGapOfFourFrameNumbersResetsTheIdleTurnAndTheFootLocksThreeDoesNot)
{
    for (uint32_t gap : {3u, 4u}) {
        ASSERT_EQ(Frame(1.0f), 1);
        // Recognisable values that a running frame would not produce by chance. If they survive
        // the next frame, nothing was reset.
        m_ctx->m_locks[0].x = 7.0f;
        m_ctx->m_locks[0].restart = 0;
        m_ctx->m_turn_ref = 0.25f;
        ASSERT_EQ(Frame(1.1f, gap), 1);
        const bool reset = gap == 4;
        // Each check compares two truths, so one line covers both rounds: with a gap of 3 the
        // value must still be there, with a gap of 4 it must be gone.
        EXPECT_EQ(m_ctx->m_locks[0].x == 7.0f, !reset) << gap;
        EXPECT_EQ(m_ctx->m_locks[0].restart != 0, reset) << gap;
        EXPECT_EQ(m_ctx->m_turn_ref == 0.25f, !reset) << gap;
    }
}

TEST_F(BipedMainTest, ADodgeBlendsInAndOutOverItsFirstPhase)
{
    CMAnimNodeBiped::t_dodge dodge;
    // The first phase is a fraction of the dodge and serves both ends. At 0.1 the weight is 0.1 /
    // 0.2 = 0.5, and at 0.9 it is (1 - 0.9) / 0.2 = 0.5. At 1.0 and below 0 the dodge has no share
    // and locomotion plays alone.
    dodge.phase[0] = 0.2f;
    const struct {
        float t;
        int mode;
        float weight;
    } kCases[] = {
        {0.0f, CMAnimNodeBiped::DODGE_BLEND, 0.0f},   {0.1f, CMAnimNodeBiped::DODGE_BLEND, 0.5f},
        {0.2f, CMAnimNodeBiped::DODGE_ONLY, 1.0f},    {0.5f, CMAnimNodeBiped::DODGE_ONLY, 1.0f},
        {0.9f, CMAnimNodeBiped::DODGE_BLEND, 0.5f},   {1.0f, CMAnimNodeBiped::DODGE_LOCOMOTION, 1.0f},
        {-0.1f, CMAnimNodeBiped::DODGE_LOCOMOTION, 1.0f},
    };
    for (const auto& c : kCases) {
        // Starts outside the valid range, so a blend that forgets to write its weight fails the
        // check. The weight is compared for blends only; the 1.0 in the other rows is not tested.
        float weight = -1.0f;
        EXPECT_EQ(CMAnimNodeBiped::DodgeMix(dodge, c.t, &weight), c.mode) << c.t;
        if (c.mode == CMAnimNodeBiped::DODGE_BLEND) {
            EXPECT_NEAR(weight, c.weight, 1e-5f) << c.t;
        }
    }
}

TEST_F(BipedMainTest, ADodgeSnapsItsAxisRunsToItsEndAndAMissingOneStaysInLocomotion)
{
    // The direction goes to the nearest quarter turn: 0.8 is just over half of 1.571 and goes up
    // to pi / 2, and 5.5 is just over 3.5 quarters and goes up to 2 pi. The slightly negative -0.3
    // also gives 2 pi and not 0.
    const struct {
        float dir;
        float axis;
    } kCases[] = {{0.8f, kPi / 2}, {5.5f, 2 * kPi}, {-0.3f, 2 * kPi}};
    float time = 0.0f;
    for (const auto& c : kCases) {
        m_ctx->m_dodge_request = 3;
        m_ctx->m_dodge_dir = c.dir;
        m_ctx->m_dodge_speed = 40.0f;
        ASSERT_EQ(Frame(time += 1.0f / 30), 1);
        // State 17 is a running dodge and 16 is locomotion. The request is cleared in the same
        // frame that starts the dodge, so it cannot start a second one.
        EXPECT_EQ(m_ctx->m_dodge_state, 17);
        EXPECT_EQ(m_ctx->m_dodge_request, 0);
        int frames = 0;
        // The bound of 300 frames, ten seconds at this step, turns a dodge that never ends into a
        // failed check instead of a hang.
        while (m_ctx->m_dodge_state == 17 && frames < 300) {
            ASSERT_EQ(Frame(time += 1.0f / 30), 1);
            ++frames;
            // The axis is compared only once the dodge is more than 0.2 into its time, not on its
            // opening frames.
            if (m_ctx->m_dodge_time > 0.2f) {
                EXPECT_FLOAT_EQ(m_ctx->m_dodge_axis, c.axis) << c.dir;
            }
        }
        EXPECT_EQ(m_ctx->m_dodge_state, 16) << c.dir;
        // A dodge that ended at once would skip the axis check in the loop unnoticed, so a minimum
        // length is required too.
        EXPECT_GT(frames, 2) << c.dir;
        EXPECT_LT(frames, 300) << c.dir;
    }
    // No "_DREV" dodge in the graph: the request is dropped and the frame stays locomotion.
    m_ctx->m_weapon_style = 4;
    m_ctx->m_dodge_request = 3;
    ASSERT_EQ(Frame(time += 1.0f / 30), 1);
    EXPECT_EQ(m_ctx->m_dodge_state, 16);
    EXPECT_EQ(m_ctx->m_dodge_request, 0);
    EXPECT_EQ(m_ctx->m_dodge, nullptr);
    ASSERT_EQ(Frame(time += 1.0f / 30), 1);
}

TEST_F(BipedMainTest, AGrenadeDeathShowsItsStreamsMiddleWhateverTheDeathTime)
{
    ASSERT_FALSE(m_node->m_deaths.empty());
    // Rewrites the graph's first death record as the grenade kind with a pass time of 1 second. A
    // death time of 0.1 then lies before it and 3.0 after it, while the pose must be the same for
    // both.
    m_node->m_deaths[0].kind = 1;
    m_node->m_deaths[0].pass_time = 1.0f;
    m_ctx->m_death = 0.5f;
    std::vector<std::vector<CMAnimBonePose>> poses;
    for (float death_time : {0.1f, 3.0f}) {
        m_ctx->m_death_time = death_time;
        ASSERT_EQ(Frame(1.0f), 1);
        poses.push_back(m_pose);
        EXPECT_EQ(m_ctx->m_death_passed, death_time > 1.0f ? 1 : 0);
    }
    // The stream itself at half its duration.
    CManimBuffer* buffer = CManimBuffer::GetShared();
    CManimBuffer::t_frame frame;
    ASSERT_TRUE(buffer->AllocFrame(&frame, m_sequencer->GetBoneCount()));
    CMAnimNode* stream = m_node->m_deaths[0].stream;
    // A copy, so that sampling at another time leaves the fixture's context alone.
    CMAnimEvalCtx eval = m_eval;
    eval.m_time = stream->GetDuration() * 0.5f;
    ASSERT_TRUE(stream->Main(&eval, &frame));
    const std::vector<CMAnimBonePose> middle = Copy(frame);
    buffer->PopFrame(frame);
    for (const auto& pose : poses)
        for (size_t b = 0; b < pose.size(); ++b) {
            // Exact equality is intended: the death pose has to be the stream's own sample at half
            // its duration, with nothing blended or adjusted on top.
            EXPECT_EQ(pose[b].position.y, middle[b].position.y) << b;
            EXPECT_EQ(pose[b].rotation.w, middle[b].rotation.w) << b;
        }
    // An unknown death index fails the frame.
    m_ctx->m_death_record = nullptr;
    m_ctx->m_death = 5.0f;
    EXPECT_EQ(Frame(1.1f), 0);
}

// Walks through the aim states: 8 is not aiming, 11 fading in, 9 aiming and 10 fading out. A blend
// time of 0 skips the fades in both directions.
TEST_F(BipedMainTest, AimingFadesInOverItsBlendTimeAndAWithdrawalMirrorsTheWindow)
{
    m_ctx->m_weapon_style = 2;
    ASSERT_EQ(Frame(1.0f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 8);
    m_ctx->SetAim(1, Vec3(0.0f, 15.0f, 100.0f), 0.0f);
    ASSERT_EQ(Frame(1.1f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 9);  // blend 0: straight to aiming
    m_ctx->SetAim(0, Vec3(), 0.0f);
    ASSERT_EQ(Frame(1.2f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 8);

    m_ctx->SetAim(1, Vec3(0.0f, 15.0f, 100.0f), 0.5f);
    ASSERT_EQ(Frame(2.0f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 11);
    EXPECT_FLOAT_EQ(m_ctx->m_aim_end - m_ctx->m_aim_start, 0.5f);
    // Withdrawn 0.2 s in: the fade-out starts from the weight reached, 0.4.
    m_ctx->SetAim(0, Vec3(), 0.5f);
    ASSERT_EQ(Frame(2.2f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 10);
    // The fade-in ran from 2.0 to 2.5, so at 2.2 the weight is 0.2 / 0.5 = 0.4. A fade-out of 0.5
    // s that stands at 0.4 now has 0.4 * 0.5 = 0.2 s left, so it ends at 2.4 and began at 1.9.
    // Starting it at 2.2 would make the weight jump to 1.
    EXPECT_NEAR(m_ctx->m_aim_start, 1.9f, 1e-5f);
    EXPECT_NEAR(m_ctx->m_aim_end, 2.4f, 1e-5f);
    ASSERT_EQ(Frame(2.5f), 1);
    EXPECT_EQ(m_ctx->m_aim_state, 8);
}

// The post-processing is timed by its counter: once for a pose that is standing or aiming, twice
// while an aim fade blends the two.
TEST_F(BipedMainTest, PostProcessingIsTimedOncePerPoseItFinishes)
{
    ASSERT_EQ(Frame(1.0f), 1);  // the first frame also measures the actions
    const auto samples = [] {
        const CPerfMonitor* counter = GetPerfMonitorMgr()->Find("CMAnimNodeBiped_PostProcess", "Animation");
        // A missing counter gives -1, which the assertion below reports instead of reading through
        // a null pointer.
        return counter ? int64_t(counter->m_samples) : -1;
    };
    ASSERT_GE(samples(), 0);
    const struct {
        float time;
        int aim;
        int64_t calls;
    } kFrames[] = {{1.1f, 0, 1}, {1.2f, 1, 2}, {1.5f, 1, 2}, {1.8f, 1, 1}};
    // The aim starts at 1.2 with a blend of 0.5 s, so the fade covers 1.2 to 1.7. The frames at
    // 1.2 and 1.5 finish two poses and the one at 1.8 finishes one. SetAim is repeated on each of
    // these frames, so the last count also shows that repeating it does not restart the fade.
    m_ctx->m_weapon_style = 2;
    for (const auto& f : kFrames) {
        if (f.aim)
            m_ctx->SetAim(1, Vec3(0.0f, 15.0f, 100.0f), 0.5f);
        // Only the difference is compared, because the counter lives in a global manager and
        // already holds samples from earlier frames.
        const int64_t before = samples();
        ASSERT_EQ(Frame(f.time), 1);
        EXPECT_EQ(samples() - before, f.calls) << f.time;
    }
}

TEST_F(BipedMainTest, ARifleAimedTooFarToTheSideHoldsAtItsLimitAndTurnsTheTargetBack)
{
    m_ctx->m_weapon_style = 1;
    // The inverse of how the target is placed below: a point at (-sin g, cos g) in x and z has the
    // heading g, positive towards -x.
    const auto heading = [](const Vec3& p) { return std::atan2(-p.x, p.z); };
    for (int player : {0, 1}) {
        m_ctx->m_flags = player ? CMAnimBipedCtx::kPlayer : 0u;
        // The checks sit in the callback because UpdateWeaponAim needs the frame that Main has
        // just posed, and Frame pops it before returning.
        ASSERT_EQ(Frame(1.0f, 1, [&](CManimBuffer::t_frame& frame) {
            float angles[3], share;
            Vec3 look;
            m_ctx->m_aim_target = Vec3(0.0f, 10.0f, 100.0f);
            // A first call with a target straight ahead, made only to fill m_shoulder_yaw. The
            // real target is then placed relative to that yaw.
            m_node->UpdateWeaponAim(*m_ctx, frame, angles, &look, &share);
            const float shoulder = m_ctx->m_shoulder_yaw;
            // 2.7 lies just beyond the limit of 2.618, so the aim must stop there and give 2.618 -
            // pi / 4 = 1.833.
            const float g = shoulder + 2.7f;
            m_ctx->m_aim_target = Vec3(-100.0f * std::sin(g), 10.0f, 100.0f * std::cos(g));
            // Wipes the yaw and side left by the calls before, so that the result depends on this
            // target alone.
            m_ctx->m_aim_yaw_prev = -1e9f;
            m_ctx->m_aim_side = 0;
            EXPECT_EQ(m_node->UpdateWeaponAim(*m_ctx, frame, angles, &look, &share), 1);
            EXPECT_NEAR(angles[0], 2.618f - kPi / 4, 1e-4f);
            EXPECT_EQ(share, 1.0f);
            // The remainder brings the difference into -pi to pi. The shoulder yaw plus 2.7 can
            // pass pi, where atan2 jumps by a full turn.
            const float turned = std::remainder(heading(m_ctx->m_aim_target) - shoulder, 2 * kPi);
            // The angles are limited for both, but only a non-player's target is itself moved back
            // to the limit. The player's stays at 2.7.
            EXPECT_NEAR(turned, player ? 2.7f : 2.618f, 1e-4f) << player;
        }), 1);
    }
}

TEST_F(BipedMainTest, LookWeightsOfZeroShareTheLookEquallyOverTheSpine)
{
    m_ctx->m_look_on = 1;
    m_ctx->m_look_target = Vec3(-50.0f, 17.0f, 50.0f);  // 45 degrees to the side
    // The first angle is the first weight over the sum, 2 / 4 = 0.5 of the 45 degrees in the
    // second row. The head share in the rows fits the second weight over the second and third
    // together, 1 / (1 + 3) = 0.25 in the last. Three zeros have no sum to divide by and count as
    // equal thirds.
    const struct {
        float weights[3];
        float first;
        float head_share;
    } kCases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.33f, 0.5f},
        {{2.0f, 1.0f, 1.0f}, 0.5f, 0.5f},
        {{0.0f, 1.0f, 3.0f}, 0.0f, 0.25f},
    };
    for (const auto& c : kCases) {
        std::copy(c.weights, c.weights + 3, m_ctx->m_look_weights);
        ASSERT_EQ(Frame(1.0f, 1, [&](CManimBuffer::t_frame& frame) {
            float angles[3], share, weight;
            Vec3 look;
            // Main has already run a look-at on this frame, so the remembered yaw is cleared
            // before the direct call.
            m_ctx->m_look_yaw_prev = -1e9f;
            // A fatal assertion here leaves only the callback. Frame and the test around it carry
            // on, but the test is still marked as failed.
            ASSERT_EQ(m_node->UpdateLookAt(*m_ctx, frame, angles, &look, &share, &weight), 1);
            EXPECT_EQ(m_ctx->m_look_state, 12);
            EXPECT_EQ(weight, 1.0f);
            EXPECT_NEAR(angles[0], c.first * kPi / 4, 1e-5f) << c.first;
            EXPECT_NEAR(share, c.head_share, 1e-5f) << c.first;
        }), 1);
    }
}

TEST_F(BipedMainTest, AnActionRisesFallsAndPicksItsStreamByWeaponStyle)
{
    // With a default action the weight rises over the first tenth and falls over the last: 0.05 /
    // 0.1 = 0.5 and (1 - 0.95) / 0.1 = 0.5, with full weight between them.
    CMAnimNodeBiped::t_action action;
    for (const auto& [d, weight] : {std::pair{0.05f, 0.5f}, {0.1f, 1.0f}, {0.5f, 1.0f}, {0.9f, 1.0f}, {0.95f, 0.5f}})
        EXPECT_NEAR(CMAnimNodeBiped::ActionWeight(action, d), weight, 1e-5f) << d;

    const struct {
        int style;
        int action;
        // Only action 0 under style 2 picks the second stream; the other two pairs use the first.
        int stream;
    } kCases[] = {{2, 0, 1}, {3, 0, 0}, {2, 1, 0}};
    float time = 1.0f;
    for (const auto& c : kCases) {
        m_ctx->m_weapon_style = c.style;
        m_ctx->m_action_request = c.action;
        m_ctx->m_action_start = time;
        // The duration is asked for after the style is set, since it is worked out from the
        // context as well as the action.
        m_ctx->m_action_end = time + m_node->GetActionDuration(c.action, *m_ctx);
        ASSERT_EQ(Frame(time), 1);
        ASSERT_EQ(m_ctx->m_action, m_node->GetAction(c.action)) << c.style;
        EXPECT_EQ(m_ctx->m_action_stream, c.stream) << c.style;
        EXPECT_EQ(m_ctx->m_action_request, -1);
        // A new request waits while the action runs; past its window the action ends.
        m_ctx->m_action_request = 1 - c.action;
        ASSERT_EQ(Frame(time += 0.05f), 1);
        EXPECT_EQ(m_ctx->m_action, m_node->GetAction(c.action));
        // The waiting request is withdrawn first. Otherwise the frame past the window could start
        // that action, and the check for none would not hold.
        m_ctx->m_action_request = -1;
        // The time is moved on by the assignment, so the next case starts its action from here and
        // the clock does not run backwards.
        ASSERT_EQ(Frame(time = m_ctx->m_action_end + 0.1f), 1);
        EXPECT_EQ(m_ctx->m_action, nullptr);
    }
}

TEST_F(BipedMainTest, AGrenadeActionsReleasePointFollowsTheCrouch)
{
    ASSERT_EQ(Frame(0.0f), 1);
    const CMAnimNodeBiped::t_action* action = m_node->GetAction(2);
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->flags & CMAnimNodeBiped::kGrenadeRight);
    EXPECT_GT(Vec3Length(action->hand_pos_stand), 0.5f);  // measured on the first frame
    // Half a crouch gives the midpoint of the standing and crouching points, so the release point
    // moves in a straight line between them.
    const Vec3 half = CMAnimNodeBiped::GetReleasePoint(*action, 0.5f);
    const Vec3 middle = Vec3Scale(Vec3Add(action->hand_pos_stand, action->hand_pos_crouch), 0.5f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(half, middle)), 0.0f, 1e-4f);
    // Both release points have been measured by now, yet the context's own crouch is still 0.
    EXPECT_EQ(m_ctx->m_crouch, 0.0f);
    // Crouched, the throw leaves the hand lower by about the crouch's drop of the root: the
    // pelvis height (9.5) times the idle's crouch_low_y (0.65).
    const float drop = action->hand_pos_stand.y - action->hand_pos_crouch.y;
    EXPECT_NEAR(drop, 9.5f * 0.65f, 0.5f);
}

// The heading of a matrix's third axis about the vertical (radians, positive towards +x).
float HeadingOf(const Matrix44& m) { return std::atan2(m.m[2], m.m[10]); }

// The model matrix of a key that has no parent (the root): its rotation and position.
Matrix44 RootMatrix(const CMAnimBonePose& key)
{
    Matrix44 m;
    QuatToMatrix(key.rotation, m);
    m.SetTranslation(key.position);
    return m;
}

// An action's root motion and its turn towards upright, each on a known angle: a root tilted by
// 20 degrees is stood up by the action's weight (half of it at weight 0.5, not doubled), and an
// action stream whose root turned by 30 degrees from its stored key turns the locomotion root by
// the same 30 degrees the same way.
TEST_F(BipedMainTest, AnActionStandsTheRootUpAndTurnsItAsItsStreamTurned)
{
    std::fill(std::begin(m_node->m_bend_xz), std::end(m_node->m_bend_xz), 0.0f);  // no twist of the root
    ASSERT_EQ(Frame(0.5f), 1);  // prepares the actions
    // A copy, because the test rewrites the stored root key and the node's own action should keep
    // its measured one.
    CMAnimNodeBiped::t_action action = *m_node->GetAction(1);
    CMAnimNode* stream = action.stream[0];
    const float time = 0.3f;
    const int root_bone = m_ctx->m_roles[BIPED_ROOT];
    // The stream's root at the time.
    CMAnimBonePose stream_root;
    {
        CManimBuffer* buffer = CManimBuffer::GetShared();
        CManimBuffer::t_frame frame;
        ASSERT_TRUE(buffer->AllocFrame(&frame, m_sequencer->GetBoneCount()));
        CMAnimEvalCtx eval = m_eval;
        eval.m_time = time;
        eval.m_time_step = 0.0f;
        ASSERT_TRUE(stream->Main(&eval, &frame));
        // Taken out before the frame is popped; the rest of the test uses it as the reference
        // root.
        stream_root = frame.poses[root_bone];
        buffer->PopFrame(frame);
    }
    const Vec3 up(0.0f, 1.0f, 0.0f);
    const float kDegree = 0.017453292f;
    for (float weight : {1.0f, 0.5f}) {
        // A stored key equal to the stream's root: no root motion; the tilt alone.
        action.root_key[0] = stream_root;
        ASSERT_EQ(Frame(0.6f, 1, [&](CManimBuffer::t_frame& frame) {
            CMAnimBonePose& root = frame.poses[root_bone];
            root.rotation = QuatFromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), 20.0f * kDegree);
            CMAnimNodeBiped::t_pose pose;
            pose.frame = &frame;
            ASSERT_EQ(m_node->ApplyActionPose(&m_eval, *m_ctx, pose, weight, time, action, 0), 1);
            // Rounding can push the dot product slightly past 1, where acos gives NaN, hence the
            // clamp. At weight 1 the expected tilt is 0 and at 0.5 it is 10 degrees.
            const float tilt = std::acos(std::clamp(Vec3Dot(Vec3GetNormalized(RootMatrix(root).GetAxisY()), up), -1.0f, 1.0f));
            EXPECT_NEAR(tilt / kDegree, 20.0f * (1.0f - weight), 0.1f) << weight;
        }), 1);
    }
    // The stored key 30 degrees short of the stream's root about the vertical.
    for (float turn : {30.0f, -30.0f}) {
        action.root_key[0] = stream_root;
        // Undoing the turn in front of the stream's rotation makes the stream equal to the turn
        // applied to the stored key. Both signs are run, so a root turned the wrong way cannot
        // pass.
        action.root_key[0].rotation = QuatMultiply(QuatInverse(QuatFromAxisAngle(up, turn * kDegree)), stream_root.rotation);
        const Matrix44 stored = RootMatrix(action.root_key[0]), now = RootMatrix(stream_root);
        // The signed turn is measured from the matrices instead of being taken from the loop
        // value. Only its size is checked against 30 degrees, so the test does not depend on which
        // way a positive quaternion angle turns.
        const float stream_turn = std::remainder(HeadingOf(now) - HeadingOf(stored), 2.0f * kPi);
        EXPECT_NEAR(std::fabs(stream_turn) / kDegree, 30.0f, 0.1f);
        ASSERT_EQ(Frame(0.7f, 1, [&](CManimBuffer::t_frame& frame) {
            CMAnimBonePose& root = frame.poses[root_bone];
            // Has to be read before ApplyActionPose, which changes the same root pose in place.
            const Matrix44 locomotion = RootMatrix(root);
            CMAnimNodeBiped::t_pose pose;
            pose.frame = &frame;
            ASSERT_EQ(m_node->ApplyActionPose(&m_eval, *m_ctx, pose, 1.0f, time, action, 0), 1);
            const float root_turn = std::remainder(HeadingOf(RootMatrix(root)) - HeadingOf(locomotion), 2.0f * kPi);
            EXPECT_NEAR(root_turn, stream_turn, 0.002f) << turn;
        }), 1);
    }
}

// The head turned by its whole share faces the look vector, whatever way it lies from the face.
TEST_F(BipedMainTest, TheHeadTurnedByItsWholeShareFacesTheLook)
{
    ASSERT_EQ(Frame(0.5f, 1, [&](CManimBuffer::t_frame& frame) {
        CMAnimNodeBiped::t_pose pose;
        pose.frame = &frame;
        for (const Vec3& look : {Vec3(-0.5f, 0.4f, 1.0f), Vec3(0.7f, -0.3f, 1.0f), Vec3(0.2f, 0.9f, 0.4f)}) {
            Matrix44 head;
            m_node->GetAccumulatedNode(BIPED_HEAD, frame, &head);
            const Vec3 before = Vec3GetNormalized(head.GetAxisZ());
            CMAnimBonePose& key = frame.poses[m_ctx->m_roles[BIPED_HEAD]];
            // Turning the head overwrites its key. The saved one lets the half turn start from the
            // same pose as the full turn, and the next look vector as well.
            const CMAnimBonePose kept = key;
            m_node->TurnHead(*m_ctx, pose, look, 1.0f);
            m_node->GetAccumulatedNode(BIPED_HEAD, frame, &head);
            EXPECT_NEAR(Vec3Dot(Vec3GetNormalized(head.GetAxisZ()), Vec3GetNormalized(look)), 1.0f, 1e-4f) << look.x;
            // Half the share turns part of the way.
            key = kept;
            m_node->TurnHead(*m_ctx, pose, look, 0.5f);
            m_node->GetAccumulatedNode(BIPED_HEAD, frame, &head);
            const float half = Vec3Dot(Vec3GetNormalized(head.GetAxisZ()), Vec3GetNormalized(look));
            EXPECT_GT(half, Vec3Dot(before, Vec3GetNormalized(look))) << look.x;
            // Together with the check above this puts the half turn strictly between the starting
            // direction and the look vector.
            EXPECT_LT(half, 0.9999f) << look.x;
            key = kept;
        }
    }), 1);
}

// 600 frames of 1/30 s on a script of requests: idle, walking, aiming, firing, reloading, dodging,
// running and dying.
TEST_F(BipedMainTest, TheWholeGraphRunsAScriptOfRequestsWithoutNaN)
{
    const float dt = 1.0f / 30.0f;
    int side_changes = 0, last_side = 0;
    float walk_phase[2] = {0.0f, 0.0f};
    for (int i = 0; i < 600; ++i) {
        const float t = float(i) * dt;
        switch (i) {
        case 30:
            m_ctx->m_speed = 15.0f;
            break;
        case 60:
            // Read before frame 60 runs, when the walk has been going for 30 frames. The second
            // reading at frame 240 is likewise taken before the speed drops to 0.
            walk_phase[0] = m_ctx->m_phase;
            last_side = m_ctx->m_step_side;
            break;
        case 90:
            m_ctx->m_weapon_style = 2;
            m_ctx->SetAim(1, Vec3(30.0f, 15.0f, 100.0f), 0.5f);
            break;
        case 120:
        case 200:
            m_ctx->m_action_request = i == 120 ? 0 : 1;
            m_ctx->m_action_start = t;
            // The request is written first because the duration is asked for by its value: action
            // 0 at frame 120 and action 1 at frame 200.
            m_ctx->m_action_end = t + m_node->GetActionDuration(m_ctx->m_action_request, *m_ctx);
            break;
        case 240:
            walk_phase[1] = m_ctx->m_phase;
            m_ctx->m_speed = 0.0f;
            break;
        case 300:
            m_ctx->m_dodge_request = 3;
            m_ctx->m_dodge_dir = 1.0f;
            m_ctx->m_dodge_speed = 40.0f;
            break;
        case 400:
            m_ctx->m_gait = 1.0f;
            m_ctx->m_speed = 30.0f;
            m_ctx->m_move_dir = 0.5f;
            m_ctx->m_look_on = 1;
            m_ctx->m_look_target = Vec3(-40.0f, 17.0f, 40.0f);
            break;
        case 480:
            m_ctx->SetAim(0, Vec3(), 0.5f);
            break;
        case 540:
            m_ctx->m_death = 0.0f;
            break;
        default:
            break;
        }
        // The death time is supplied by the test and counts from 0 at frame 540, the frame in
        // which the death is set.
        if (i >= 540)
            m_ctx->m_death_time = t - 540 * dt;
        ASSERT_EQ(Frame(t), 1) << i;
        for (const CMAnimBonePose& pose : m_pose)
            ASSERT_TRUE(std::isfinite(pose.position.x + pose.position.y + pose.position.z + pose.rotation.x +
                                      pose.rotation.y + pose.rotation.z + pose.rotation.w))
                << i;
        // Counts changes of the step side only between the two phase readings, so that they can be
        // compared with the cycles walked.
        if (i > 60 && i < 240 && m_ctx->m_step_side != last_side) {
            EXPECT_TRUE(m_ctx->m_step_side == 1 || m_ctx->m_step_side == 2);
            ++side_changes;
            last_side = m_ctx->m_step_side;
        }
        if (i == 310) {
            EXPECT_EQ(m_ctx->m_dodge_state, 17);
        }
    }
    // The phase is used as a running count of cycles, so a plain difference gives the number
    // walked.
    const float cycles = walk_phase[1] - walk_phase[0];
    // With a tolerance of 2 on the next check, a short walk would prove little. More than 2 cycles
    // means more than 4 expected changes, so too few of them will fail.
    ASSERT_GT(cycles, 2.0f);
    EXPECT_NEAR(float(side_changes), 2.0f * cycles, 2.0f);
    // The head position no longer holds the -1e9 marker, so some frame has written it.
    EXPECT_NE(m_ctx->m_head_pos.y, -1e9f);
    EXPECT_TRUE(std::isfinite(m_ctx->m_facing));
    EXPECT_EQ(m_ctx->m_death_record, &m_node->m_deaths[0]);
}

} // namespace
} // namespace anim_test
