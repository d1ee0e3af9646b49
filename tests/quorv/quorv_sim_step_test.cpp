// The simulation step: the fixed-step clock (sub-steps per frame, their phase flags, the frame
// limit, a clock moved back, the time scale and a step length of none), the phases of one sub-step
// in their order through listeners and test hooks, a failing phase, listeners that leave during
// the walk, the moving list's filling, and the step profile and its text.
#include "quorv_grid_fixture.h"

#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_step_listener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quorv_test {
namespace {

// A listener that writes its name into a shared log and keeps the phase flags it was given; it
// may act (leave, add another) during its call.
class CPhaseListener : public IQuorvStepListener {
public:
    CPhaseListener(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    int OnStep(float, int phase) override
    {
        if (m_log)
            m_log->push_back(m_name);
        phases.push_back(phase);
        if (on_call)
            on_call();
        return 1;
    }
    std::vector<int> phases;
    std::function<void()> on_call;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// A context whose phases write their names into a log after they ran; the phase named by
// `failing` answers 0.
class CPhaseRecordingCtx : public CQuorvSimCtx {
public:
    using CQuorvSimCtx::CQuorvSimCtx;
    std::vector<std::string> log;
    std::string failing;

protected:
    int StepBeginCache() override { return Note("cache begin", CQuorvSimCtx::StepBeginCache()); }
    void StepSweptBounds(float h) override
    {
        CQuorvSimCtx::StepSweptBounds(h);
        Note("swept bounds", 1);
    }
    int StepBroadPhase() override { return Note("broad phase", CQuorvSimCtx::StepBroadPhase()); }
    int StepDynamicStatic() override { return Note("dynamic-static", CQuorvSimCtx::StepDynamicStatic()); }
    int StepCacheEnd() override { return Note("cache end", CQuorvSimCtx::StepCacheEnd()); }
    int StepPhysicsPhase(float h, int arg, int phase) override
    {
        return Note("physics", CQuorvSimCtx::StepPhysicsPhase(h, arg, phase));
    }
    void StepParticles(float h) override
    {
        CQuorvSimCtx::StepParticles(h);
        Note("particles", 1);
    }
    void StepClearMovingFlags() override
    {
        CQuorvSimCtx::StepClearMovingFlags();
        Note("clear flags", 1);
    }

private:
    int Note(const char* name, int result)
    {
        log.push_back(name);
        return failing == name ? 0 : result;
    }
};

// The grid fixture (a scene box of 200 x 40 x 200) on a recording context.
class QuorvStepTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_ctx = std::make_unique<CPhaseRecordingCtx>(nullptr, m_engine.get());
        TakeLines();
        Ctx().SetScene(&m_scene);
    }
    CPhaseRecordingCtx& Rec() { return static_cast<CPhaseRecordingCtx&>(*m_ctx); }
    // The phase flags of every sub-step of one Step, read by a pre-step listener.
    std::vector<int> Frame(float dt, int* stepped = nullptr)
    {
        CPhaseListener listener(nullptr, "");
        Ctx().AddPreStepUpdater(&listener);
        EXPECT_EQ(Ctx().Step(dt, stepped), 1);
        Ctx().RemovePreStepUpdater(&listener);
        return listener.phases;
    }
    // A group-2 body of the creation word with a unit box at the point.
    CQuorvRBody* BoxBody(int word, const Vec3& at)
    {
        CQuorvRBody* body = Body(word);
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        body->SetWorldTM(Placement(0, 0, at));
        return body;
    }
    // The context prepared over one static box (the grids built).
    void Prepared()
    {
        StaticBox(Vec3(5, 1, 5), Vec3(0, 1, 0));
        ASSERT_EQ(Ctx().Prepare(), 1);
        TakeLines();
    }
    std::vector<CQuorvRBody*> MovingList()
    {
        std::vector<CQuorvRBody*> listed;
        for (int32_t i = 0; i < Ctx().GetMovingBodyCount(); ++i)
            listed.push_back(Ctx().GetMovingBody(i));
        return listed;
    }
};

constexpr int kFirst = IQuorvStepListener::kFirstSubStep;
constexpr int kLast = IQuorvStepListener::kLastSubStep;

TEST_F(QuorvStepTest, TheClockRunsOneSubStepPerFrameAfterTheFirstAndCatchesUpAtMostATenthOfASecond)
{
    const float h = 1.0f / 60;
    int stepped = -1;
    EXPECT_EQ(Frame(h, &stepped), (std::vector<int>{kFirst, kLast})) << "a sub-step is due at time 0";
    EXPECT_EQ(stepped, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Frame(h), (std::vector<int>{kFirst | kLast})) << i;

    // A long frame counts 0.1 s: six or seven sub-steps, flagged first and last at the ends.
    Ctx().ResetClock();
    const std::vector<int> burst = Frame(0.5f);
    EXPECT_EQ(Ctx().GetTime(), 0.1f);
    ASSERT_GE(burst.size(), 6u);
    ASSERT_LE(burst.size(), 7u);
    EXPECT_EQ(burst.front(), kFirst);
    EXPECT_EQ(burst.back(), kLast);
    for (size_t i = 1; i + 1 < burst.size(); ++i)
        EXPECT_EQ(burst[i], 0) << i;
    EXPECT_GT(Ctx().GetTimeAhead(), 0.0f);
    EXPECT_LE(Ctx().GetTimeAhead(), h);

    // No time, or time taken back: nothing is due until the clock reaches the simulated time again.
    Ctx().ResetClock();
    ASSERT_EQ(Frame(h).size(), 2u);  // the clock at h, the simulated time at 2h
    stepped = -1;
    EXPECT_TRUE(Frame(0.0f, &stepped).empty());
    EXPECT_EQ(stepped, 0);
    EXPECT_TRUE(Frame(-0.05f).empty());
    EXPECT_FLOAT_EQ(Ctx().GetTime(), h - 0.05f) << "a negative frame is not clamped";
    EXPECT_TRUE(Frame(0.05f + 0.5f * h).empty());
    EXPECT_EQ(Frame(h).size(), 1u);

    // StepTo a later time runs what is due; an earlier one nothing.
    stepped = -1;
    EXPECT_EQ(Ctx().StepTo(Ctx().GetTime() + h, &stepped), 1);
    EXPECT_EQ(stepped, 1);
}

TEST_F(QuorvStepTest, HalfTheTimeScaleRunsTwiceTheSubStepsPerSecond)
{
    const struct {
        float scale;
        int per_second;
    } cases[] = {{1.0f, 60}, {0.5f, 120}};
    for (const auto& c : cases) {
        Ctx().SetTimeScale(c.scale);
        Ctx().ResetClock();
        size_t count = 0;
        for (int frame = 0; frame < 10; ++frame)
            count += Frame(0.1f).size();
        // One second of frames; the first frame's extra sub-step at time 0 may round either way.
        EXPECT_GE(count, size_t(c.per_second)) << c.scale;
        EXPECT_LE(count, size_t(c.per_second + 1)) << c.scale;
        EXPECT_EQ(Ctx().m_lastStepDt, c.scale / 60.0f);
    }
}

// A frame time that is no number or infinite (a broken game clock) is ignored with one Error: the
// clock keeps its time and the next ordinary frame steps as if it had not come.
TEST_F(QuorvStepTest, AFrameTimeThatIsNotFiniteIsIgnoredWithOneError)
{
    const float h = 1.0f / 60;
    ASSERT_EQ(Frame(h).size(), 2u);
    const float time = Ctx().GetTime();
    for (float broken : {NAN, INFINITY, -INFINITY}) {
        int stepped = -1;
        EXPECT_TRUE(Frame(broken, &stepped).empty()) << broken;
        EXPECT_EQ(stepped, 0) << broken;
        EXPECT_EQ(Ctx().GetTime(), time) << broken;
        EXPECT_EQ(Frame(h), (std::vector<int>{kFirst | kLast})) << "the next frame steps once after " << broken;
        EXPECT_TRUE(std::isfinite(Ctx().GetTimeAhead())) << broken;
        Ctx().ResetClock();
        ASSERT_EQ(Frame(h).size(), 2u);
    }
    EXPECT_EQ(TakeErrors().find("The simulation ignores a frame time that is not finite"), 0u);
    EXPECT_EQ(TakeErrors(), "") << "once per context";
    int stepped = -1;
    EXPECT_EQ(Ctx().StepTo(NAN, &stepped), 1);
    EXPECT_EQ(stepped, 0);
    EXPECT_EQ(Ctx().GetTime(), h);
}

// A time scale or fps at or below 0 (or not a number) makes no step length: the loop would never
// end. No sub-step runs, one Error per context, and nothing is owed once the settings are mended.
TEST_F(QuorvStepTest, ASettingThatGivesNoStepLengthStandsTheSimulationStillWithOneError)
{
    const struct {
        float scale;
        float fps;
    } cases[] = {{0.0f, 60}, {-1.0f, 60}, {1.0f, 0}, {1.0f, -60}, {NAN, 60}, {1.0f, NAN}, {1e-30f, 60}};
    for (const auto& c : cases) {
        CQuorvSimCtx ctx(nullptr, m_engine.get());
        ctx.m_timeScale = c.scale;
        ctx.fps = c.fps;
        TakeLines();
        CPhaseListener listener(nullptr, "");
        ctx.AddPreStepUpdater(&listener);
        for (int frame = 0; frame < 30; ++frame) {
            int stepped = -1;
            EXPECT_EQ(ctx.Step(1.0f / 60, &stepped), 1);
            EXPECT_EQ(stepped, 0);
        }
        EXPECT_TRUE(listener.phases.empty()) << c.scale << " " << c.fps;
        EXPECT_EQ(TakeErrors().find("The simulation stands still: "), 0u) << c.scale << " " << c.fps;
        EXPECT_EQ(TakeErrors(), "") << "once per context";
        ctx.m_timeScale = 1.0f;
        ctx.fps = 60.0f;
        EXPECT_EQ(ctx.Step(1.0f / 60, nullptr), 1);
        EXPECT_GE(listener.phases.size(), 1u);
        EXPECT_LE(listener.phases.size(), 2u) << "the half second stood still is not owed";
        ctx.RemovePreStepUpdater(&listener);
    }
}

TEST_F(QuorvStepTest, OneSubStepRunsItsTwelvePhasesInOrderAndEmptiesTheMovingList)
{
    Prepared();
    CQuorvRBody* mover = BoxBody(1, Vec3(0, 10, 0));
    std::vector<std::string>& log = Rec().log;
    CPhaseListener pre(&log, "pre-step listener"), physics(&log, "pre-physics listener"),
        post(&log, "post-step listener");
    float seen_dt = 0.0f;
    std::vector<CQuorvRBody*> listed;
    pre.on_call = [&] { seen_dt = Ctx().m_lastStepDt; };
    post.on_call = [&] { listed = MovingList(); };
    Ctx().AddPreStepUpdater(&pre);
    Ctx().AddPrePhysicsUpdater(&physics);
    Ctx().AddPostStepUpdater(&post);
    Ctx().ResetClock();
    Ctx().m_simTime = 1.0f / 60;  // one sub-step due for a frame of 1/60
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"pre-step listener", "cache begin", "swept bounds", "broad phase",
                                             "dynamic-static", "cache end", "pre-physics listener", "physics",
                                             "particles", "post-step listener", "clear flags"}));
    EXPECT_EQ(seen_dt, 1.0f / 60) << "the step length is set first";
    EXPECT_EQ(physics.phases, (std::vector<int>{kFirst | kLast}));
    EXPECT_EQ(listed, std::vector<CQuorvRBody*>{mover}) << "listed through the sub-step";
    EXPECT_EQ(Ctx().GetMovingBodyCount(), 0) << "and emptied at its end";
    EXPECT_EQ(mover->movingLink, -1);
    EXPECT_EQ(mover->IsMoving(), 0) << "not driven by the physics core: its moving flag is cleared";
    Ctx().RemovePreStepUpdater(&pre);
    Ctx().RemovePrePhysicsUpdater(&physics);
    Ctx().RemovePostStepUpdater(&post);
}

TEST_F(QuorvStepTest, AFailingPhaseEndsTheSubStepAndTheFrame)
{
    Prepared();
    BoxBody(1, Vec3(0, 10, 0));
    const struct {
        const char* phase;
        const char* last_run;
    } cases[] = {{"cache begin", "cache begin"},
                 {"broad phase", "broad phase"},
                 {"dynamic-static", "dynamic-static"},
                 {"cache end", "cache end"},
                 {"physics", "physics"}};
    for (const auto& c : cases) {
        Rec().failing = c.phase;
        Rec().log.clear();
        Ctx().ResetClock();
        int stepped = -1;
        EXPECT_EQ(Ctx().Step(0.06f, &stepped), 0) << c.phase;
        EXPECT_EQ(stepped, 1);
        ASSERT_FALSE(Rec().log.empty());
        EXPECT_EQ(Rec().log.back(), c.last_run) << "later phases do not run";
        EXPECT_EQ(std::count(Rec().log.begin(), Rec().log.end(), std::string(c.last_run)), 1)
            << "no further sub-step, though the frame had four due";
        EXPECT_EQ(Ctx().GetTimeAhead(), 1.0f / 60 - 0.06f) << "the clock keeps what it reached";
        if (std::string(c.phase) != "cache begin") {
            EXPECT_EQ(Ctx().GetMovingBodyCount(), 1) << c.phase << ": the moving list keeps its bodies";
        }
    }
}

TEST_F(QuorvStepTest, AListenerMayLeaveOrRemoveAnotherDuringTheWalkAndOneAddedIsReached)
{
    std::vector<std::string> log;
    CPhaseListener a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d"), e(&log, "e");
    for (CPhaseListener* listener : {&a, &b, &c, &d})
        Ctx().AddPostStepUpdater(listener);
    a.on_call = [&] { Ctx().RemovePostStepUpdater(&a); };
    b.on_call = [&] {
        Ctx().RemovePostStepUpdater(&c);
        Ctx().AddPostStepUpdater(&e);  // 0 on the second pass: listed already
    };
    Ctx().ResetClock();
    Ctx().m_simTime = 1.0f / 60;
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "e"}));
    log.clear();
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 3);
    for (CPhaseListener* listener : {&b, &d, &e})
        Ctx().RemovePostStepUpdater(listener);
}

// Group-2 and group-3 bodies get swept boxes; only the moving ones are listed, and a listed body
// with a box forgets its cached pairs. A body outside both groups is left alone, pairs and all.
TEST_F(QuorvStepTest, TheMovingListTakesTheMovingBodiesOfGroupsTwoAndThree)
{
    Prepared();
    CQuorvRBody* kinematic = BoxBody(1, Vec3(0, 10, 0));  // group 2, not driven
    // Group 2, driven, made resting on the static box: its first pass finds the box, so it stays
    // asleep (one made in mid-air would be woken and fall).
    CQuorvRBody* asleep = BoxBody(4, Vec3(3, 2.99f, 3));
    CQuorvRBody* outside = BoxBody(1, Vec3(-20, 10, 0));
    Ctx().SetBodyFlags(outside, QBF_ENABLED | QBF_COLLIDES_1);
    CQuorvColCache& cache = *Ctx().GetColCache();
    CollisionContact contact;
    contact.normal = Vec3(0, 1, 0);
    ASSERT_EQ(Ctx().AddBodyContact(kinematic, outside, contact), 1);

    std::vector<CQuorvRBody*> listed;
    CPhaseListener post(nullptr, "");
    post.on_call = [&] { listed = MovingList(); };
    Ctx().AddPostStepUpdater(&post);
    Ctx().ResetClock();
    Ctx().m_simTime = 1.0f / 60;
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_EQ(listed, std::vector<CQuorvRBody*>{kinematic}) << "the first box of a body not driven sets it moving";
    EXPECT_NE(kinematic->gridLink, -1);
    EXPECT_NE(asleep->gridLink, -1) << "boxed, not listed while asleep";
    EXPECT_EQ(outside->gridLink, -1);
    EXPECT_GE(cache.FirstPair(kinematic), 0) << "a body boxed the first time keeps its pairs";

    // Not moving any more: not listed, pairs kept. Set moving and moved: re-boxed, pairs forgotten.
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_TRUE(listed.empty());
    EXPECT_GE(cache.FirstPair(kinematic), 0);
    kinematic->SetWorldTM(Placement(0, 0, Vec3(0, 15, 0)));
    kinematic->SetMoving();
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_EQ(listed, std::vector<CQuorvRBody*>{kinematic});
    EXPECT_EQ(cache.FirstPair(kinematic), -1);
    EXPECT_EQ(cache.FirstPair(outside), -1);
    EXPECT_GE(Ctx().m_recordPool.Entry(kinematic->gridLink).value.max[1], 16.0f) << "the box follows the body";
    Ctx().RemovePostStepUpdater(&post);
}

// Every mode from 0 to 6 runs a broad phase that finds two overlapping moving boxes; another
// mode finds no pair, the rest of the step unchanged.
TEST_F(QuorvStepTest, TheGlobalModeChoosesTheBroadPhaseAndAnotherValueRunsNoneButTheStaticPass)
{
    Prepared();
    CQuorvRBody* a = BoxBody(1, Vec3(0, 10, 0));
    CQuorvRBody* b = BoxBody(1, Vec3(1.5f, 10, 0));
    CQuorvRBody* onStatic = BoxBody(1, Vec3(3, 2.5f, 0));  // sunk into the static box's top
    const int32_t saved = g_broadPhaseMode;
    for (int32_t mode = 0; mode <= 7; ++mode) {
        g_broadPhaseMode = mode;
        a->SetMoving();
        b->SetMoving();
        onStatic->SetMoving();
        Rec().log.clear();
        Ctx().m_simTime = Ctx().GetTime() + 0.001f;
        ASSERT_EQ(Frame(1.0f / 60).size(), 1u) << mode;
        EXPECT_EQ(Ctx().GetColCache()->FirstPair(a) >= 0, mode != 7) << mode;
        EXPECT_GE(Ctx().GetColCache()->FirstPair(onStatic), 0) << "static pairs in every mode: " << mode;
        EXPECT_EQ(Rec().log.size(), 8u) << mode;
    }
    g_broadPhaseMode = saved;
}

// Before the grids exist a moving body collides with nothing: one Error, the step goes on. A
// body without geometry has nothing to box: no Error.
TEST_F(QuorvStepTest, AMovingBodyWithoutAGridOrGeometryIsListedWithoutABox)
{
    CQuorvRBody* bare = Body(1);
    CQuorvRBody* mover = BoxBody(1, Vec3(0, 10, 0));
    std::vector<CQuorvRBody*> listed;
    CPhaseListener post(nullptr, "");
    post.on_call = [&] { listed = MovingList(); };
    Ctx().AddPostStepUpdater(&post);
    Ctx().ResetClock();
    EXPECT_EQ(Frame(0.06f).size(), 4u);
    EXPECT_EQ(TakeErrors(), "The scene has no moving-body grid: its moving bodies collide with nothing\n");
    EXPECT_EQ(mover->gridLink, -1);
    EXPECT_EQ(listed, (std::vector<CQuorvRBody*>{bare, mover}));

    Prepared();
    Ctx().m_simTime = 1.0f / 60;
    ASSERT_EQ(Frame(1.0f / 60).size(), 1u);
    EXPECT_NE(mover->gridLink, -1);
    EXPECT_EQ(bare->gridLink, -1);
    EXPECT_EQ(listed, (std::vector<CQuorvRBody*>{bare, mover}));
    EXPECT_EQ(TakeErrors(), "");
    Ctx().RemovePostStepUpdater(&post);
}

std::string ExpectedReport(const char* zero, const std::string& manager)
{
    std::string text = "CQuorvSimCtx(%M): - total time in Update \npreupdate %M, postupdate %M, dynobjupdate %M,\n"
                       "prune:     total:(%M) sort:(%M) algorithm(%M) collisions:(%M)\n"
                       "dyn-st:    total:(%M), count(%), algorithm(%M), collisions:(%M),\n"
                       "particles: total:(%M), count(%), collisions(%M), selfcol(%M), update(%M), solver(%M), \n"
                       "cacheend:  %M, clearflag %M, \n"
                       "physics:   %M, - total CQuorvSimCtx::Physic_UpdateTime \n"
                       "parts  start:%M, wakeup:%M, jointtable:%M, contacts:%M, solver:%M, end:%M ";
    std::string out;
    for (char ch : text)
        out += ch == '%' ? std::string(zero) : std::string(1, ch);
    return out + "\n" + manager;
}

TEST_F(QuorvStepTest, TheProfileTimesTheLastFrameAndPrintsItsTwentySevenFigures)
{
    char manager[1024];
    PHYSICS::CPhManager::TimingReport(manager, sizeof(manager));
    char text[2048];
    ASSERT_EQ(Ctx().GetInfoText(text, sizeof(text)), 1);
    EXPECT_EQ(std::string(text), ExpectedReport("0.000000", manager)) << "a fresh context: 27 zeros";
    // Cut to the buffer.
    char small[40];
    memset(small, 'x', sizeof(small));
    ASSERT_EQ(Ctx().GetInfoText(small, sizeof(small)), 1);
    EXPECT_EQ(std::string(small), ExpectedReport("0.000000", manager).substr(0, 39));
    EXPECT_EQ(Ctx().GetInfoText(small, 0), 0);

    Prepared();
    BoxBody(1, Vec3(0, 10, 0));
    ASSERT_EQ(Ctx().Step(0.05f, nullptr), 1);
    const auto& t = Ctx().m_timing;
    uint64_t phases = 0;
    for (int entry : {0, 1, 2, 3, 7, 11, 17, 18, 19}) {
        EXPECT_GT(t[entry].total, 0u) << entry;
        phases += t[entry].total;
    }
    EXPECT_GE(t[CQuorvSimCtx::kTimeTotal].total, phases) << "the total holds every phase";
    EXPECT_LE(t[20].total + t[21].total + t[23].total + t[24].total + t[25].total, t[19].total);

    // Every Advance starts a new profile: a frame without a sub-step times only itself.
    ASSERT_EQ(Ctx().Step(0.0f, nullptr), 1);
    for (int entry = 0; entry < CQuorvSimCtx::kTimeTotal; ++entry)
        EXPECT_EQ(t[entry].total, 0u) << entry;
}

} // namespace
} // namespace quorv_test
