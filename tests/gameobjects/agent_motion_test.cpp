// The agent's motion on the generated soldier with a scripted physics agent
// (its status bits, remaining distance and every order recorded): the move-to
// state machine, its requests and hooks, the path-debug lines, biped
// manoeuvres and their speeds, and moves along a direction; the route over a
// navigation graph.
#include "model_fixture.h"

#include "foundation/math/heading.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/object_events.h"
#include "navigation/graph/navig_graph.h"
#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_sim.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "support/physics/fake_sim_ctx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gameobjects_test {
namespace {

// One motion step of the fixture: Step() adds it to the game clock and passes the same value to
// UpdateMotion. A test drives the agent by writing the scripted mover's status or remaining
// distance, stepping, then reading the agent's state and the orders the mover recorded.
constexpr float kMotionDt = 1.0f / 60.0f;

// A physics agent whose reports the test sets and whose orders it reads.
class CScriptedMover : public CPhysAgentAI {
public:
    CScriptedMover() : CPhysAgentAI(0) { tm.SetIdentity(); }
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int GetPhysType() override { return PHT_AGENT; }
    void OnEvent(const t_phys_event*) override {}
    int SetCDShape(CPhysCDShape*) override { return 0; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    void GetWorldBounds(Vec3*, Vec3*) override {}
    int SetTM(const Matrix44* value) override
    {
        tm = *value;
        return 1;
    }
    void GetTM(Matrix44* out) override { *out = tm; }
    // The comma operator does the assignment first and returns 1, so success is reported even when
    // the physics is being switched off. The one-line setters below that end in ", 1" work the
    // same way.
    int EnablePhysics(int on) override { return enabled = on, 1; }
    int IsPhysicsEnabled() override { return enabled; }
    void SetVelocity(const Vec3* linear, const Vec3*) override { velocity = *linear; }
    const Matrix44* GetTMRef() override { return &tm; }
    Vec3* GetMoveVelocity(Vec3* out) override { return *out = velocity, out; }
    void SetSpeed(float value) override { speed = value; }
    float GetSpeed() override { return speed; }
    float GetMoveFactor() override { return 0.0f; }
    void SetRadius(float value) override { radius = value; }
    void SetHeight(float value) override { height = value; }
    float GetRadius() override { return radius; }
    float GetHeight() override { return height; }
    // Mode 5 marks a clipped move here. The mover's mode numbers are its own and differ from the
    // agent's: during a manoeuvre the agent is in mode 5 while this mover is in mode 2.
    int SetMoveDirection(const Vec3* direction) override { return clipped = *direction, mode = 5, 1; }
    int InitProbes(unsigned) override { return 1; }
    int FreeProbes() override { return 1; }
    int SetProbePoint(int, const Vec3*) override { return 1; }
    int SetProbeActive(int, int) override { return 1; }
    int GetProbeContact(int, CSceneObject**, float*) override { return 0; }
    int GetPositionAtTime(float, Vec3* out) override { return *out = tm.GetTranslation(), 1; }
    int GetMoveMode() override { return mode; }
    // The points are copied, so a test can read them after the caller's buffer is gone. Of the
    // final direction only its presence is kept, and paths counts the hand-overs, which lets a
    // test tell a resumed move from one given a new path.
    int SetPath(const Vec3* points, int count, const Vec3* final_direction) override
    {
        path.assign(points, points + count);
        with_direction = final_direction != nullptr;
        ++paths;
        mode = 1;
        return 1;
    }
    int MoveInDirection(const Vec3* direction, float value) override
    {
        moved_along = *direction;
        move_value = value;
        mode = 2;
        return 1;
    }
    // Counts the calls as well as going idle, since mode 0 alone would not show whether the agent
    // ordered a stop or the mover had never moved.
    int Stop() override { return ++stops, mode = 0, 1; }
    int SetMoveTarget(CPhysObjBase*) override { return 1; }
    // 3.5 is an arbitrary marker that is returned while a path is being followed; a test finds it
    // again as the second value of GetMoveProgress, which shows where that value comes from.
    float GetPathDistance() override { return mode == 1 ? 3.5f : -1.0f; }
    float GetRemainingDistance() override { return remaining; }
    float EstimatePathDistance(float, float, float*) override { return 1e9f; }
    int SetLookTarget(const Vec3* point) override { return look_target = *point, 1; }
    Vec3* GetLookTarget() override { return &look_target; }
    Vec3* GetLookDelta(Vec3* out) override { return *out = Vec3(), out; }
    void CommitLook() override {}
    void SetAgentParam(float) override {}
    float GetAgentParam() override { return 0.0f; }
    void ClearCounter() override { status = 0; }
    // Hands the agent the status bits a test wrote. As the tests use them, 1 is arrived, 2 is
    // blocked and 4 asks for a new path.
    int GetCounter() override { return status; }
    int SetFlags(int mask) override { return flags |= mask; }
    int ClearFlags(int mask) override { return flags &= ~mask; }
    int GetFlags() override { return flags; }
    void SetAllFlags(int value) override { flags = value; }
    int TestFlags(int mask) override { return flags & mask; }
    int SetTurning(float, float) override { return 1; }
    int GetTurning(float*, float*) override { return 1; }

    Matrix44 tm;
    // Physics starts enabled and the mover idle; the counters start at zero, so a test on a fresh
    // mover can compare them with absolute numbers.
    int enabled = 1, mode = 0, status = 0, flags = 0, paths = 0, stops = 0, with_direction = 0;
    // The huge remaining distance keeps the near-target hook, which fires below 20, silent until a
    // test lowers it.
    float speed = 0.0f, radius = 0.0f, height = 0.0f, remaining = 1e9f, move_value = 0.0f;
    Vec3 velocity, clipped, moved_along, look_target;
    std::vector<Vec3> path;
};

// The fake context that makes scripted physics agents.
class CMoverWorld : public FakeSimCtx {
public:
    // The context owns the mover and gives out a plain pointer. New movers go to the end of the
    // list, and NewAgent depends on that when it takes back() as the mover of the agent it has
    // just created.
    CPhysObjBase* CreateAgentMover() override
    {
        movers.push_back(std::make_unique<CScriptedMover>());
        return movers.back().get();
    }
    // Erasing the entry frees the mover, so pointers to it are dead afterwards. An object that is
    // not in the list, such as a body made by the fake context itself, is passed on to the base
    // class.
    int DestroyPhysObj(CPhysObjBase* object) override
    {
        for (auto it = movers.begin(); it != movers.end(); ++it)
            if (it->get() == object) {
                movers.erase(it);
                return 1;
            }
        return FakeSimCtx::DestroyPhysObj(object);
    }
    std::vector<std::unique_ptr<CScriptedMover>> movers;
};

// Makes a scene's physics context a CMoverWorld. It has to be installed in the engine before the
// scene is constructed, as SetUp does.
class CMoverPhysics : public CPhysicsSim {
public:
    CPhysSimCtx* CreateSimCtx() override { return new CMoverWorld; }
};

// An agent whose path search answers the test's path, and which counts its hooks and events.
class CMotionAgent : public CAgent {
public:
    using CAgent::CAgent;
    // Replaces the real search with the canned path, whatever the goal is. The call is counted
    // before the failure check, so searches also includes failed attempts; a refused target can
    // then be told from one searched in vain.
    int FindPath(const Matrix44& from, const Matrix44&, Vec3* points, int capacity, int32_t* count,
                 const MoveRequest&) override
    {
        ++searches;
        searched_from = from.GetTranslation();
        // A path longer than the caller's buffer fails like a search without result, leaving
        // points and count untouched. A path of exactly capacity points still fits.
        if (fail_search || int(path.size()) > capacity)
            return 0;
        std::copy(path.begin(), path.end(), points);
        *count = int32_t(path.size());
        return 1;
    }
    void OnMoveStarted() override { ++started; }
    void OnMoveStopped() override { ++stopped; }
    void OnNearMoveTarget() override { ++near; }
    // Records the type and reports the event as handled without calling the base class, so the
    // agent's own reaction to it does not run in these tests.
    int OnEvent(const CGameObjectEvent& event) override
    {
        events.push_back(event.type);
        return 1;
    }
    // The default path has three points and ends at (10, 0, 60), the target most tests ask for.
    // The search does not look at the target, so a test that wants another route must change this
    // as well as the request.
    std::vector<Vec3> path = {Vec3(0, 0, 0), Vec3(0, 0, 30), Vec3(10, 0, 60)};
    int fail_search = 0, searches = 0, started = 0, stopped = 0, near = 0;
    Vec3 searched_from;
    std::vector<int32_t> events;
};

// Fixture with one soldier in a scene whose physics context makes scripted movers. The scene owns
// the context, the context owns the movers, and m_agent is the current agent on the soldier;
// m_mover merely points at that agent's mover and must be fetched again whenever the agent is
// replaced.
class AgentMotionTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        // Must come before the scene is made, because the scene gets its physics context from the
        // engine's physics. The cast below fails the set-up if the context is of another kind.
        m_engine->m_physics_engine = &m_physics;
        m_world = std::make_unique<CScene>(m_engine.get());
        m_movers = dynamic_cast<CMoverWorld*>(m_world->GetPhysSimCtx());
        ASSERT_NE(m_movers, nullptr);
        m_placed = NewSceneObject<CSoldierModel>(m_world.get());
        ASSERT_EQ(m_placed->Build(m_skeleton), 1);
        m_placed->SetName("soldier");
        ASSERT_EQ(m_world->GetObjects()->AddObject(m_placed), 1);
        NewAgent();
    }
    // A new agent on the soldier in place of the old one.
    void NewAgent()
    {
        // The assignment below constructs the new agent before it deletes the old one, and both
        // refer to the same soldier. Shutting the old one down first keeps two live agents from
        // sharing it.
        if (m_agent)
            m_agent->OnDestroy(m_game.get());
        m_agent = std::make_unique<CMotionAgent>(m_game.get(), m_placed);
        ASSERT_EQ(m_agent->OnCreate(m_game.get()), 1);
        // The newest mover belongs to the agent just created. An ASSERT in a helper like this
        // leaves the helper but not the calling test.
        m_mover = m_movers->movers.empty() ? nullptr : m_movers->movers.back().get();
        ASSERT_NE(m_mover, nullptr);
        // Drops the lines logged during creation, so a test that reads the log sees what it caused
        // itself.
        TakeLines();
    }
    void TearDown() override
    {
        // The agent goes before the scene, since its mover lives in the scene's physics context.
        // The engine's physics pointer is cleared last, once nothing here can use it.
        if (m_agent)
            m_agent->OnDestroy(m_game.get());
        m_agent.reset();
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        ModelObjectTest::TearDown();
    }
    CAgent::MoveRequest To(const Vec3& target, const Vec3& final_dir = Vec3())
    {
        CAgent::MoveRequest request;
        request.target = target;
        request.final_dir = final_dir;
        return request;
    }
    // One motion step at the next frame's time.
    void Step()
    {
        // The clock moves before the update, so UpdateMotion sees a time that has advanced by
        // exactly the dt it is given.
        m_game->m_time += kMotionDt;
        m_agent->UpdateMotion(m_game->m_time, kMotionDt);
    }
    std::vector<int32_t> Events()
    {
        // Earlier records are dropped first, so the result holds just what was still queued.
        // Delivery empties the queue into OnEvent; a second call with nothing posted in between
        // returns an empty list.
        m_agent->events.clear();
        m_agent->ProcessPostedEvents();
        return m_agent->events;
    }

    CMoverPhysics m_physics;
    std::unique_ptr<CScene> m_world;
    CMoverWorld* m_movers = nullptr;
    CSoldierModel* m_placed = nullptr;
    std::unique_ptr<CMotionAgent> m_agent;
    // Not owned. It dangles once the agent's mover is destroyed, until NewAgent sets it again.
    CScriptedMover* m_mover = nullptr;
};

// Follows a whole move-to. SetupMoveTo only plans it: the first step hands the path over and runs
// the started hook. After the arrival bit it takes three steps to finish: state 4 with the stop
// order and the stopped hook, state 5, then mode 0.
TEST_F(AgentMotionTest, AMoveToHandsItsPathOverAndFinishesOnArrival)
{
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60), Vec3(0, 0, 2))), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 1);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 0);
    EXPECT_EQ(m_mover->paths, 0) << "the first step hands the path over";
    Step();
    EXPECT_EQ(m_mover->paths, 1);
    EXPECT_EQ(m_mover->path.size(), 3u);
    EXPECT_EQ(m_mover->with_direction, 1);
    EXPECT_EQ(m_agent->started, 1);
    // The out values start at something other than what is expected (0 against 3.5, turning 1
    // against 0), so the checks prove that the call wrote them.
    float remaining = 0.0f, second = 0.0f;
    int turning = 1;
    ASSERT_EQ(m_agent->GetMoveProgress(&remaining, &second, &turning), 1);
    EXPECT_EQ(second, 3.5f);
    EXPECT_EQ(turning, 0);
    m_mover->status = 1;
    Step();
    EXPECT_EQ(m_agent->stopped, 1);
    EXPECT_EQ(m_mover->stops, 1);
    EXPECT_EQ(m_agent->GetMoveState(), 4);
    Step();
    EXPECT_EQ(m_agent->GetMoveState(), 5);
    Step();
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(m_agent->GetMoveProgress(&remaining, &second, &turning), 0) << "only while moving";
}

// The state machine from the start, one row a run: the status bits the physics agent reports
// before each step (-1: TerminateMoveTo before that step), the move state after each step, and
// the mode, path handings, hooks and events at the end.
TEST_F(AgentMotionTest, TheMoveToStatesFollowThePhysicsAgentsStatusBits)
{
    struct t_case {
        const char* name;
        std::vector<int> status;
        std::vector<int> states;
        // Makes the path search fail from step 2 on. It cannot be set earlier, because SetupMoveTo
        // does its own search before the first step and would fail with it.
        int fail_replan;
        int mode, paths, started, stopped;
        std::vector<int32_t> events;
    };
    // Take "block then free". Status 0 gives state 2 with path 1 and the first start; 2 gives
    // state 3, the stop hook and the blocked event; 2 again changes nothing; 4 gives state 1; 0
    // gives state 2 with path 2 and a second start. In "blocked bit gone" the move also starts
    // twice but keeps its one path, as no new one was asked for.
    const t_case cases[] = {
        {"arrive", {0, 0, 1, 0, 0}, {2, 2, 4, 5, 5}, 0, 0, 1, 1, 1, {}},
        {"block then free", {0, 2, 2, 4, 0}, {2, 3, 3, 1, 2}, 0, 1, 2, 2, 1, {OE_PATH_BLOCKED}},
        {"block then failed re-plan", {0, 2, 4, 0}, {2, 3, 5, 5}, 1, 0, 1, 1, 1, {OE_PATH_BLOCKED, OE_REPLAN}},
        {"stop while blocked", {0, 2, -1, 2, 0}, {2, 3, 5, 5, 5}, 0, 0, 1, 1, 1, {OE_PATH_BLOCKED}},
        {"blocked bit gone", {0, 2, 0}, {2, 3, 2}, 0, 1, 1, 2, 1, {OE_PATH_BLOCKED}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh agent and mover for each row, so counters, events and a failing search do not
        // leak into the next.
        NewAgent();
        ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
        for (size_t i = 0; i < c.status.size(); ++i) {
            if (c.status[i] < 0) {
                m_agent->TerminateMoveTo();
                // The mover goes on reporting the blockage, so the row shows that the request to
                // terminate wins over the blocked state.
                m_mover->status = 2;
            } else {
                m_mover->status = c.status[i];
            }
            if (i == 2)
                m_agent->fail_search = c.fail_replan;
            Step();
            EXPECT_EQ(m_agent->GetMoveState(), c.states[i]) << "step " << i;
        }
        EXPECT_EQ(m_agent->GetMoveMode(), c.mode);
        EXPECT_EQ(m_mover->paths, c.paths);
        EXPECT_EQ(m_agent->started, c.started);
        EXPECT_EQ(m_agent->stopped, c.stopped);
        EXPECT_EQ(Events(), c.events);
    }
}

// A new target during a move waits for the next step and then replaces the path in place: state 2
// stays and the started hook does not run again. After arrival the same call goes through state 1,
// so the new path is handed over on the second step instead of the first.
TEST_F(AgentMotionTest, ASecondMoveToWhileMovingSwitchesToItsPathOnTheNextStep)
{
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    Step();
    m_agent->path = {Vec3(0, 0, 0), Vec3(-40, 0, 0)};
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(-40, 0, 0))), 1);
    EXPECT_EQ(m_mover->paths, 1) << "nothing changes before the step";
    EXPECT_EQ(m_agent->GetMoveState(), 2);
    Step();
    EXPECT_EQ(m_mover->paths, 2);
    ASSERT_EQ(m_mover->path.size(), 2u);
    EXPECT_EQ(m_mover->path[1].x, -40.0f);
    EXPECT_EQ(m_agent->started, 1) << "the running move goes on";
    // A move-to after arrival starts again from state 1 through the re-plan request.
    m_mover->status = 1;
    Step();
    ASSERT_EQ(m_agent->GetMoveState(), 4);
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(-40, 0, 0))), 1);
    Step();
    EXPECT_EQ(m_agent->GetMoveState(), 1);
    Step();
    EXPECT_EQ(m_agent->GetMoveState(), 2);
    EXPECT_EQ(m_mover->paths, 3);
}

// Termination takes two steps: the first reaches state 5 with the mode still 1, the second returns
// to mode 0. A move ended before its first step never reaches the mover, so there is no path and
// no started hook.
TEST_F(AgentMotionTest, ATerminatedMoveToFinishesWithoutStartingAndAFailedSearchTerminates)
{
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    EXPECT_EQ(m_agent->TerminateMoveTo(), 1);
    Step();
    EXPECT_EQ(m_agent->GetMoveState(), 5);
    EXPECT_EQ(m_agent->GetMoveMode(), 1);
    Step();
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(m_mover->paths, 0);
    EXPECT_EQ(m_agent->started, 0);

    // A failed search while moving ends the running move-to.
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    Step();
    m_agent->fail_search = 1;
    // The call reports failure at once, but the running move is ended by the next step, through
    // state 4 and a stop order, because the mover is already under way.
    EXPECT_EQ(m_agent->SetupMoveTo(To(Vec3(0, 0, 90))), 0);
    Step();
    EXPECT_EQ(m_agent->GetMoveState(), 4);
    EXPECT_EQ(m_mover->stops, 1);
    // Bad targets and refusals.
    m_agent->fail_search = 0;
    // Remembered so the checks below can show that a NaN or infinite target is refused before the
    // search, not by it.
    const int searches = m_agent->searches;
    EXPECT_EQ(m_agent->SetupMoveTo(To(Vec3(NAN, 0, 1))), 0);
    EXPECT_EQ(m_agent->SetupMoveTo(To(Vec3(INFINITY, 0, 1))), 0);
    EXPECT_EQ(m_agent->searches, searches) << "a non-finite target is not searched";
    const float dir[4] = {0, 0, 1, 0};
    // A manoeuvre puts the agent in mode 5, where there is no move-to to terminate, so the call
    // below is refused.
    ASSERT_EQ(m_agent->StartManoeuvre(2, dir, 0), 1);
    EXPECT_EQ(m_agent->TerminateMoveTo(), 0) << "mode 5";
}

// The direction to the target gives the facing on arrival. The first target is about 0.00007 away
// in the floor plane, too close to give a direction, so the agent's own yaw is kept; the height
// difference of 3 does not count as distance.
TEST_F(AgentMotionTest, ATargetOnTheAgentKeepsItsFacingAndAFarOneFacesIt)
{
    Matrix44 placed = MatrixRotationY(0.7f);
    placed.SetTranslation(Vec3(5, 0, 5));
    m_agent->GetSceneObj()->SetLocalTransformUpdateLinks(placed, 1);
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(5.00005f, 3, 5.00005f))), 1);
    const Matrix44& kept = m_agent->GetMotionState().move_target_tm;
    // These four elements hold the sines and cosines of a rotation about y, so comparing them
    // compares the yaw. The height is checked separately and comes from the target.
    for (int i : {0, 2, 8, 10})
        EXPECT_NEAR(kept.m[i], placed.m[i], 1e-6f) << i;
    EXPECT_EQ(kept.GetTranslation().y, 3.0f);
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(5, 0, 50))), 1);
    const Vec3 facing = m_agent->GetMotionState().move_target_tm.GetAxisZ();
    // From (5, 0, 5) to (5, 0, 50) the direction is exactly +z, whatever the agent's own yaw of
    // 0.7 was.
    EXPECT_NEAR(facing.z, 1.0f, 1e-6f);
    EXPECT_EQ(m_agent->searched_from.x, 5.0f) << "from the scene object";
}

// The limit is strict: 20 does not signal, 19.9 does. After that the hook stays quiet for the rest
// of the move, even at 5.
TEST_F(AgentMotionTest, TheNearTargetHookRunsOnceBelowTwenty)
{
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    m_mover->remaining = 20.0f;
    Step();
    Step();
    EXPECT_EQ(m_agent->near, 0) << "not at 20";
    m_mover->remaining = 19.9f;
    Step();
    m_mover->remaining = 5.0f;
    Step();
    Step();
    EXPECT_EQ(m_agent->near, 1);
    // A new move-to may signal again.
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    // The distance is still 5 from before, so the new move-to signals on its first step.
    Step();
    EXPECT_EQ(m_agent->near, 2);
}

// The lines are added by SetupMoveTo itself, without a step. A path of n points gives n - 1 lines,
// so one point draws nothing and the three points at the end give two.
TEST_F(AgentMotionTest, PathDebugLinesNeedTheSwitchAndTwoPoints)
{
    CDebugPrimitives& lines = m_game->GetDebugPrimitives();
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    EXPECT_EQ(lines.GetCount(), 0) << "switch off";
    m_scripts.m_text = "variables G { int dbg_trace_agents_paths = 1; }\n";
    ASSERT_EQ(m_game->SetScript("paths_game.script"), 1);
    ASSERT_EQ(m_game->GetVar(GV_DBG_TRACE_AGENTS_PATHS).AsInt(), 1);
    // Back to idle before the next request: one step to state 5 and one to mode 0. The same three
    // lines follow the one-point path.
    m_agent->TerminateMoveTo();
    Step();
    Step();
    ASSERT_EQ(m_agent->GetMoveMode(), 0);
    m_agent->path = {Vec3(1, 0, 1)};
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(1, 0, 1))), 1);
    EXPECT_EQ(lines.GetCount(), 0) << "one point";
    m_agent->TerminateMoveTo();
    Step();
    Step();
    m_agent->path = {Vec3(0, 0, 0), Vec3(0, 0, 30), Vec3(10, 0, 60)};
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    EXPECT_EQ(lines.GetCount(), 2);
}

// Unlike TerminateMoveTo, which needs two steps, switching steering off ends the move inside the
// call: mode 0 and state 5 are there without a step, and the mover's physics is disabled.
TEST_F(AgentMotionTest, SteeringOffFinishesTheMoveToAtOnce)
{
    ASSERT_EQ(m_agent->SetupMoveTo(To(Vec3(10, 0, 60))), 1);
    Step();
    EXPECT_EQ(m_agent->EnableSteerObj(0), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    EXPECT_EQ(m_agent->GetMoveState(), 5);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(m_mover->enabled, 0);
    // Idle with steering off gives the physics agent no root motion.
    m_mover->mode = 0;
    // The mover's mode was cleared by hand, so a 5 after a step can come from nothing but a new
    // clipped move. With steering off it stays 0.
    Step();
    EXPECT_EQ(m_mover->mode, 0);
    m_agent->EnableSteerObj(1);
    Step();
    EXPECT_EQ(m_mover->mode, 5) << "the root motion as a clipped move";
}

TEST_F(AgentMotionTest, MovesAlongADirectionReportTheStatusBits)
{
    ASSERT_EQ(m_agent->MoveInDirection(Vec3(1, 0, 0), 40.0f), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 2);
    EXPECT_EQ(m_mover->move_value, 40.0f);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 0);
    // Pairs of mover status and expected move status. Bit 1 alone gives 2 and bit 2 gives 1; with
    // both set, as in 3, bit 2 wins. Bit 4 does not matter here. No step is needed between them,
    // as the bits are read at the call.
    const int cases[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 1}, {4, 0}};
    for (const auto& c : cases) {
        m_mover->status = c[0];
        EXPECT_EQ(m_agent->GetMoveStatus(), c[1]) << c[0];
    }
    EXPECT_EQ(m_agent->StopMoveInDirection(), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    EXPECT_EQ(m_mover->stops, 1);
}

// ---- biped manoeuvres ----

class AgentManoeuvreTest : public AgentMotionTest {
protected:
    // The dodge roll's record (manoeuvre index 2) given chosen distances and durations.
    CMAnimNodeBiped::t_dodge* Record()
    {
        // Writes into the biped's own record through a const_cast, so the speeds computed
        // afterwards use these numbers. Action 3 is the same dodge roll that the manoeuvre calls
        // know as index 2.
        auto* record = const_cast<CMAnimNodeBiped::t_dodge*>(m_agent->GetBipedActionRecord(3));
        if (!record)
            return nullptr;
        // Speed is distance over duration: 30/1, 20/2, 5/0.5, 12/0.5 and 16/4. The shortest
        // distance (5) and the slowest speed (4) sit in different directions, so the statistics
        // cannot pass by taking both from one entry.
        const float dist[5] = {30, 20, 5, 12, 16};
        const float duration[5] = {1, 2, 0.5f, 0.5f, 4};
        std::copy(dist, dist + 5, record->dist);
        std::copy(duration, duration + 5, record->duration);
        return record;
    }
};

TEST_F(AgentManoeuvreTest, SpeedsBlendContinuouslyRoundTheCircle)
{
    m_agent->UpdateWalkerAt(0.1f);
    ASSERT_NE(Record(), nullptr) << "the demo's biped has a dodge roll";
    // Speeds of directions 0-4: 30, 10, 10, 24, 4.
    const float q = 1.5707964f;
    // Between two quarter turns the speed is blended linearly: at 1.5 q it is halfway from 10 to
    // 24, thus 17, and at 3.5 q halfway from 4 back to 30, again 17. Negative angles wrap, so -q
    // equals 3 q.
    struct {
        float angle, speed;
    } const cases[] = {
        {0.0f, 30.0f},        {q * 0.5f, 20.0f},  {q, 10.0f},  // exactly pi/2: direction 1 at remainder 0
        {q * 1.5f, 17.0f},    {2 * q, 24.0f},     {3 * q, 4.0f},
        {-q, 4.0f},           {-0.5f * q, 17.0f}, {3.5f * q, 17.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(m_agent->GetManoeuvreSpeed(3, c.angle), c.speed, 1e-4f) << c.angle;
    // Continuous at each border, also from below.
    for (float border : {q, 2 * q, 3 * q, 4 * q}) {
        // The steepest blend, from 4 to 30 over a quarter turn, changes by about 0.0017 in 1e-4
        // radians, well inside the tolerance of 0.01; a real jump at a border would exceed it.
        const float below = m_agent->GetManoeuvreSpeed(3, border - 1e-4f);
        // The last border is the full circle, where the value from below must meet the one at
        // angle 0.
        const float at = m_agent->GetManoeuvreSpeed(3, border >= 4 * q ? 0.0f : border);
        EXPECT_NEAR(below, at, 0.01f) << border;
    }
    EXPECT_EQ(m_agent->GetManoeuvreSpeed(9, 0.0f), -1e9f) << "no such action";

    CAgent::ManoeuvreStats stats;
    ASSERT_EQ(m_agent->GetManoeuvreStats(2, &stats), 1);
    EXPECT_EQ(stats.min_distance, 5.0f);
    EXPECT_EQ(stats.max_distance, 30.0f);
    // The slowest speed 4 times 0.9 gives 3.6, and the fastest 30 times 1.1 twice gives 36.3. The
    // range thus includes the 0.9 to 1.1 scale that a started manoeuvre gets.
    EXPECT_NEAR(stats.min_speed, 4.0f * 0.9f, 1e-5f);
    EXPECT_NEAR(stats.max_speed, 30.0f * 1.1f * 1.1f, 1e-4f);
    EXPECT_EQ(stats.half_min_distance, 2.5f);
    EXPECT_EQ(m_agent->GetManoeuvreStats(0, &stats), 0) << "the demo has no shoot dodge";
    EXPECT_EQ(m_agent->GetManoeuvreStats(4, &stats), 0);
}

TEST_F(AgentManoeuvreTest, AnActionRunsAlongItsDirectionAndRestoresTheVelocity)
{
    m_agent->UpdateWalkerAt(0.1f);
    ASSERT_NE(Record(), nullptr);
    m_agent->SetVelocity(25.0f);
    // The first three numbers are the direction. The 7 is a marker that must come back unchanged
    // in manoeuvre_dir[3].
    const float side[4] = {1, 0, 0, 7};
    // Refused outside modes 0 and 1 and for an index outside the table.
    EXPECT_EQ(m_agent->StartManoeuvre(4, side, 0), 0);
    EXPECT_EQ(m_agent->StartManoeuvre(-1, side, 0), 0);
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    m_agent->MoveInDirection(Vec3(0, 0, 1), 10.0f);
    EXPECT_EQ(m_agent->StartManoeuvre(2, side, 0), 0) << "mode 2";
    m_agent->StopMoveInDirection();

    ASSERT_EQ(m_agent->StartManoeuvre(2, side, 0), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 5);
    EXPECT_EQ(m_agent->IsBipedActionRunning(), 1);
    EXPECT_EQ(m_mover->mode, 2);
    EXPECT_EQ(m_mover->move_value, -1.0f);
    EXPECT_EQ(m_agent->GetMotionState().manoeuvre_dir[3], 7.0f);
    // The scale can be any value from 0.9 to 1.1, so only its range is checked; the value itself
    // is kept to work out the expected speed below.
    const float scale = m_agent->GetMotionState().manoeuvre_speed_scale;
    EXPECT_GE(scale, 0.9f);
    EXPECT_LE(scale, 1.1f);
    EXPECT_EQ(m_agent->StartManoeuvre(2, side, 0), 0) << "mode 5";
    Step();
    // The speed of the direction's angle from the agent's frame, scaled by the action's factor.
    Matrix44 tm;
    m_agent->GetTM(&tm);
    // The angle is measured in the agent's frame after the step, then turned into a speed and
    // scaled. As the direction is pure +x, the whole speed must appear in the mover's x and
    // nothing in z.
    const float expected = m_agent->GetManoeuvreSpeed(3, SignedYaw(tm, Vec3(1, 0, 0))) * scale;
    EXPECT_NEAR(m_agent->GetVelocity(), expected, 1e-4f);
    EXPECT_NEAR(m_mover->velocity.x, expected, 1e-4f);
    EXPECT_EQ(m_mover->velocity.z, 0.0f);
    // The biped's action ends: the agent stops and takes its velocity back.
    m_agent->GetBipedCtx()->m_dodge_request = 0;
    m_agent->GetBipedCtx()->m_dodge_state = CAgentWalkerDummy::kNoAction;
    Step();
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    EXPECT_EQ(m_agent->IsLocomotionFinished(), 1);
    EXPECT_EQ(m_agent->GetVelocity(), 25.0f);
    EXPECT_EQ(m_mover->mode, 0);
    EXPECT_EQ(m_mover->look_target.x, 0.0f);
}

TEST_F(AgentManoeuvreTest, TheScriptStartsAnActionAlongTheForwardDirection)
{
    m_agent->UpdateWalkerAt(0.1f);
    auto call = [&](int32_t index) {
        std::vector<CScriptValue> values;
        values.push_back(CScriptValue::Int(index));
        t_script_params params{values.data(), int32_t(values.size())};
        // Starts at 7, a value the function does not return here, so a 0 or 1 proves that the
        // result was written.
        CScriptValue result = CScriptValue::Int(7);
        m_agent->CallExportFunc(m_agent->GetExportedFuncHandle("StartManoeuvre"), &params, &result);
        return result.value.i;
    };
    EXPECT_EQ(call(4), 0);
    EXPECT_EQ(call(-1), 0);
    EXPECT_EQ(m_agent->GetMoveMode(), 0);
    ASSERT_EQ(call(2), 1);
    EXPECT_EQ(m_agent->GetMoveMode(), 5);
    // The soldier was never turned, so its forward direction is +z. The script gives no fourth
    // number, and 0 is stored for it.
    EXPECT_EQ(m_mover->moved_along.z, 1.0f);
    EXPECT_EQ(m_agent->GetMotionState().manoeuvre_dir[3], 0.0f);
}

TEST_F(AgentMotionTest, AGraphRouteRunsFromTheNodeNearestTheStartToTheGoal)
{
    // The line a - b - c, each link both ways, and d on its own.
    std::unique_ptr<CNavigGraph> graph(NewSceneObject<CNavigGraph>(m_world.get()));
    graph->SetName("routes");
    CNavigNode* a = graph->CreateNode(Vec3(0, 0, 0), "a");
    CNavigNode* b = graph->CreateNode(Vec3(0, 0, 30), "b");
    CNavigNode* c = graph->CreateNode(Vec3(30, 0, 30), "c");
    CNavigNode* d = graph->CreateNode(Vec3(100, 0, 0), "d");
    // AddEdge links one way, so both directions are added. Without the way back, the case from
    // beyond b to b would still pass but the line would not be two-way as described.
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, c}}) {
        graph->AddEdge(from, to, 1);
        graph->AddEdge(to, from, 1);
    }
    // In the first case the start, a, b and c make four points. The last case asks for the same
    // route with room for three and must fail just like the unreachable d, not return a shortened
    // path.
    const struct {
        Vec3 start;
        CNavigNode* goal;
        int capacity;
        std::vector<Vec3> points;  // empty: no route
    } cases[] = {
        {Vec3(0, 0, -10), c, CAgent::kPathCapacity, {Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 0, 30), Vec3(30, 0, 30)}},
        // The first node within a unit of the start is not walked to; the goal always is.
        {Vec3(0.5f, 0, 0), c, CAgent::kPathCapacity, {Vec3(0.5f, 0, 0), Vec3(0, 0, 30), Vec3(30, 0, 30)}},
        {Vec3(0, 0, 30.5f), b, CAgent::kPathCapacity, {Vec3(0, 0, 30.5f), Vec3(0, 0, 30)}},
        {Vec3(0, 0, -10), d, CAgent::kPathCapacity, {}},
        {Vec3(0, 0, -10), c, 3, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.goal->GetName());
        Vec3 points[CAgent::kPathCapacity];
        // Stays -1 when no route is found, which shows that a failed call leaves the count alone.
        int32_t count = -1;
        const int found = m_agent->FindGraphRoute(test.start, test.goal, points, test.capacity, &count);
        // Taken once per case, so the message checked below belongs to this call and not to an
        // earlier one.
        const std::string lines = TakeLines();
        if (test.points.empty()) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(count, -1);
            EXPECT_NE(lines.find("Agent \"soldier\": no route over navigation graph \"routes\" to"),
                      std::string::npos)
                << lines;
            continue;
        }
        ASSERT_EQ(found, 1);
        ASSERT_EQ(count, int32_t(test.points.size()));
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(Vec3Length(Vec3Sub(points[i], test.points[size_t(i)])), 0.0f) << i;
        EXPECT_NE(lines.find("Agent \"soldier\": route over navigation graph \"routes\""), std::string::npos)
            << lines;
    }
}

// The mover's height of 18 puts the end point at y = 9, half way up the body. With nothing in the
// way the answer is the full distance asked for, 40.
TEST_F(AgentMotionTest, TheShapeSweepAnswersTheFreeDistance)
{
    m_mover->tm.SetTranslation(Vec3(0, 0, 0));
    m_mover->height = 18.0f;
    m_mover->radius = 2.0f;
    Vec3 end;
    EXPECT_EQ(m_agent->SweepAgentShape(Vec3(0, 0, 1), 40.0f, &end), 40.0f) << "nothing blocks";
    EXPECT_EQ(end.z, 40.0f);
    EXPECT_EQ(end.y, 9.0f);
    // The box's near face is at z = 20, and the free distance is expected within 0.5 of that, not
    // at 18 with the radius of 2 taken off. The end point must lie at the returned distance.
    m_movers->AddBox(Vec3(-5, 0, 20), Vec3(5, 20, 30));
    const float free = m_agent->SweepAgentShape(Vec3(0, 0, 1), 40.0f, &end);
    EXPECT_NEAR(free, 20.0f, 0.5f);
    EXPECT_NEAR(end.z, free, 1e-4f);
}

}  // namespace
}  // namespace gameobjects_test
