// Where the NPC faces, looks and aims: the facing turn and its end on a dead
// target, the look-at slot, the free-direction search, the throttled fire
// test, noisy aim and the fall-back to random aim for steep unseen targets.
#include "custom_agent_fixture.h"
#include "test_custom_part.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace npc_test {
namespace {

// Drives single agents by hand: a facing, look-at or aim request records a goal, and the matching
// update call, given an explicit time, moves that context's status number on. Status 2 means the
// request is running; an ending one passes through 4 and returns to 0 at a later update, so the
// order and spacing of the times matter. Answers about sight come from the part that SetUp
// installs, which also records what was asked. Queries without a time argument depend on the game
// clock, which the tests set directly.
constexpr float kPi = std::numbers::pi_v<float>;

// A rules part whose sight, line-of-sight and aim-point answers the test sets and counts.
class CSensingPart : public CTestCustomPart {
public:
    CSensingPart()
    {
        side = 3;
        fov = 120.0f;
        radius = 1000.0f;
    }
    // Writes the angle even when the answer is no, and ignores its other arguments, so the test
    // alone decides what is in view.
    bool TestIsInFovX(int32_t, CSceneObject*, const Vec3*, float, float* angle) override
    {
        *angle = 0.5f;
        return in_view;
    }
    // Never seen while the time is 0, as the memory answers.
    bool GetLastSeenPosition(CBaseObject*, Vec3*, float* time) override
    {
        *time = seen_time;
        return seen_time > 0.0f;
    }
    // The end point is stored before the answer is chosen, so blocked lines are recorded too. An
    // empty function blocks nothing.
    bool TestLineOfSight_D(uint32_t, CSceneObject*, const Vec3&, CSceneObject*, const Vec3& to) override
    {
        sight_ends.push_back(to);
        return !blocked || !blocked(to);
    }
    // Refusals are counted as well, which lets the cache test tell a fresh query from a stored
    // answer. The bone is written in both cases; the point is left as the caller passed it.
    bool GetAimPoint(uint32_t, CSceneObject*, CSceneObject*, uint32_t, int32_t* bone, Vec3*) override
    {
        ++aim_point_calls;
        *bone = 2;
        return aim_point;
    }

    bool in_view = true;
    float seen_time = 0.0f;
    std::function<bool(const Vec3&)> blocked;
    std::vector<Vec3> sight_ends;
    bool aim_point = true;
    int aim_point_calls = 0;
};

class AgentAttentionTest : public CustomAgentTest {
protected:
    void SetUp() override
    {
        CustomAgentTest::SetUp();
        // Must be in place before a test creates its agents: Part casts without a check, so an
        // agent holding another kind of part would make that cast invalid.
        SetCustomObjectFactory([](CGameObject*, CCustomObjectHooks*) { return std::make_unique<CSensingPart>(); });
    }
    static CSensingPart& Part(CCustomAgent* agent) { return *static_cast<CSensingPart*>(agent->GetCustomObject()); }
    // An agent moved to the position.
    CCustomAgent* NpcAt(const std::string& name, const Vec3& position)
    {
        CCustomAgent* agent = Npc(name);
        Matrix44 place;
        place.SetIdentity();
        place.SetTranslation(position);
        agent->GetSceneObj()->SetLocalTM(place, 0);
        return agent;
    }
    void At(float time) { m_game->m_time = time; }
};

TEST_F(AgentAttentionTest, TheFacingTurnIsFasterTheMoreTheTargetLiesAhead)
{
    // The speeds fit pi * (1 + 0.5 * c), where c is the cosine of the angle from the forward axis
    // +z: ahead c = 1 gives 1.5 pi, to the side c = 0 gives pi, behind c = -1 gives 0.5 pi.
    struct {
        Vec3 target;
        float speed;
    } const kCases[] = {
        {Vec3(0.0f, 0.0f, 100.0f), 1.5f * kPi},
        {Vec3(0.0f, 0.0f, -100.0f), 0.5f * kPi},
        {Vec3(100.0f, 0.0f, 0.0f), kPi},
        {Vec3(0.0f, 0.0f, 0.0f), 1.5f * kPi},  // its own position counts as straight ahead
    };
    CCustomAgent* agent = Npc("npc");
    for (const auto& c : kCases) {
        // The same agent and the same time serve each case, so a new request has to restart a turn
        // that is already running.
        agent->FaceToPosition(c.target, 0.3f, false);
        agent->UpdateFacing(1.0f);
        EXPECT_EQ(agent->m_facing_ctx.status, 2);
        EXPECT_NEAR(agent->GetMotionState().turn_speed, c.speed, 1e-4f) << c.target.x << " " << c.target.z;
        EXPECT_FLOAT_EQ(agent->GetMotionState().look_at.z, c.target.z);
    }
    float yaw = 0.0f, pitch = 0.0f;
    CCustomAgent::DirToAngles(Vec3(), &yaw, &pitch);  // a zero direction is the forward axis
    // The forward axis has a quarter turn in both angles, so zero angles do not mean straight
    // ahead.
    EXPECT_FLOAT_EQ(yaw, 0.5f * kPi);
    EXPECT_FLOAT_EQ(pitch, 0.5f * kPi);
}

TEST_F(AgentAttentionTest, FacingACharacterEndsWhenItDies)
{
    CCustomAgent* agent = Npc("npc");
    CCustomAgent* target = NpcAt("target", Vec3(0.0f, 0.0f, 50.0f));
    agent->FaceToObject(nullptr, 0.3f, false);
    EXPECT_EQ(agent->m_facing_ctx.status, 0);
    agent->m_act_ca_idle_animation = 11;  // a lean holds its pose
    agent->FaceToObject(target, 0.3f, false);
    EXPECT_EQ(agent->m_facing_ctx.status, 0);
    // With true as the last argument the turn starts in spite of the lean, which refused the same
    // call a moment ago.
    agent->FaceToObject(target, 0.3f, true);
    agent->UpdateFacing(1.0f);
    EXPECT_EQ(agent->m_facing_ctx.status, 2);
    agent->UpdateFacing(1.4f);  // the turn is issued again toward the living target
    EXPECT_EQ(agent->m_facing_ctx.status, 1);
    agent->UpdateFacing(1.5f);
    // The death is found by polling: the update at 2.0 gives status 3, and only the one at 2.1
    // starts the release with status 4.
    Part(target).SetHealth(0.0f);
    agent->UpdateFacing(2.0f);
    EXPECT_EQ(agent->m_facing_ctx.status, 3);
    agent->UpdateFacing(2.1f);
    EXPECT_EQ(agent->m_facing_ctx.status, 4);
    EXPECT_FLOAT_EQ(agent->GetMotionState().look_at.y, -1e9f);
    // The release began at 2.1 and 2.4 is 0.3 later, the same 0.3 that was passed with the
    // request.
    agent->UpdateFacing(2.4f);
    EXPECT_EQ(agent->m_facing_ctx.status, 0);
}

TEST_F(AgentAttentionTest, TheLookAtDrivesTheWalkersSlotUntilReleased)
{
    CCustomAgent* agent = Npc("npc");
    CCustomAgent* target = NpcAt("target", Vec3(0.0f, 0.0f, 50.0f));
    agent->LookAtObject(target, Vec3(0.3f, 0.3f, 0.3f), 0.5f);
    Vec3 point;
    // The target can be read back before the first update has run.
    EXPECT_EQ(agent->GetLookAtTargetObject(&point), target);
    agent->UpdateLookAt(1.0f);
    EXPECT_EQ(agent->m_lookat_ctx.status, 2);
    int enabled = 0;
    CSceneObject* object = nullptr;
    float value = 0.0f;
    Vec3 slot, weights;
    agent->GetLookAt(&enabled, &object, &slot, &value, &weights);
    EXPECT_EQ(enabled, 1);
    // A null object is the request to let go. The slot is switched off at the next update, 1.1,
    // while the status stays at 4 until 1.6, the 0.5 passed here.
    agent->LookAtObject(nullptr, Vec3(), 0.5f);
    agent->UpdateLookAt(1.1f);
    EXPECT_EQ(agent->m_lookat_ctx.status, 4);
    agent->GetLookAt(&enabled, &object, &slot, &value, &weights);
    EXPECT_EQ(enabled, 0);
    agent->UpdateLookAt(1.6f);
    EXPECT_EQ(agent->m_lookat_ctx.status, 0);
}

TEST_F(AgentAttentionTest, TheFreeDirectionSearchTestsTheGivenDirectionFirst)
{
    CCustomAgent* agent = Npc("npc");
    CSensingPart& part = Part(agent);
    const Vec3 origin(0.0f, 10.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
    Vec3 found;
    // The fourth argument limits the samples: with 0 the search fails without testing a line, with
    // 1 it tests just the given direction, ending at z = 1 * 60.
    EXPECT_FALSE(agent->GetFreeLookDir(origin, ahead, kPi, 0, 60.0f, nullptr, false, &found));
    EXPECT_TRUE(part.sight_ends.empty());
    part.blocked = [](const Vec3&) { return true; };
    EXPECT_FALSE(agent->GetFreeLookDir(origin, ahead, kPi, 1, 60.0f, nullptr, false, &found));
    ASSERT_EQ(part.sight_ends.size(), 1u);
    EXPECT_FLOAT_EQ(part.sight_ends[0].z, 60.0f);
    // Only directions to the right (x > 0) are free: a turned sample is the answer.
    part.blocked = [](const Vec3& to) { return to.x <= 1.0f; };
    part.sight_ends.clear();
    // The straight line ends at x = 0 and is blocked, so success needs a turned sample. At a reach
    // of 60 its direction must have x above 1/60.
    ASSERT_TRUE(agent->GetFreeLookDir(origin, ahead, kPi, 64, 60.0f, nullptr, false, &found));
    EXPECT_GT(found.x, 0.0f);
    EXPECT_NEAR(Vec3Length(found), 1.0f, 1e-4f);
    EXPECT_TRUE(agent->GetFreeLookDir(origin, ahead, kPi, 64, 60.0f, nullptr, true, &found));
    EXPECT_GT(found.x, 0.0f);
}

TEST_F(AgentAttentionTest, TheFireTestIsCachedForAQuarterSecondAfterYesAndLessAfterNo)
{
    CCustomAgent* agent = Npc("npc");
    auto* target = Character<CArmedAgent>("target", true, Vec3(0.0f, 0.0f, 50.0f));
    CSensingPart& part = Part(agent);
    agent->AimToObject(1.0f, target);
    ASSERT_EQ(agent->m_aim_ctx.type, 1);
    int32_t bone = -1;
    EXPECT_TRUE(agent->IsFireToAimedObjPossible(1.0f, &bone));
    // 0.2 after a yes the stored answer still serves, so the part is not asked again.
    EXPECT_TRUE(agent->IsFireToAimedObjPossible(1.2f, &bone));
    EXPECT_EQ(part.aim_point_calls, 1);
    EXPECT_EQ(bone, 2);
    Vec3 fire_point;
    EXPECT_TRUE(agent->GetFirePoint(&fire_point));
    part.aim_point = false;
    // 0.3 after the yes the store has run out and the part's new refusal shows. At 1.4, 0.1 later,
    // that refusal is still stored; at 1.45, 0.15 later, the part is asked a third time.
    EXPECT_FALSE(agent->IsFireToAimedObjPossible(1.3f, &bone));
    EXPECT_FALSE(agent->IsFireToAimedObjPossible(1.4f, &bone));
    EXPECT_EQ(part.aim_point_calls, 2);
    agent->IsFireToAimedObjPossible(1.45f, &bone);
    EXPECT_EQ(part.aim_point_calls, 3);
}

TEST_F(AgentAttentionTest, NoisyAimSwingsAboutTheAgentAtThePointsDistance)
{
    CCustomAgent* agent = Npc("npc");
    agent->AimToPosition(0.0f, Vec3(30.0f, 0.0f, 40.0f), true);
    float smallest_x = 1e9f, largest_x = -1e9f;
    for (int step = 0; step < 40; ++step) {
        // The clock alone drives the swing; the 40 steps cover 0 to 14.43 seconds.
        At(0.37f * float(step));
        Vec3 point;
        ASSERT_TRUE(agent->GetAimTargetWorldCoords(&point));
        // The distance is measured on the ground: 30 and 40 give 50. The noise may turn the point
        // about the agent but not bring it closer.
        EXPECT_NEAR(std::hypot(point.x, point.z), 50.0f, 1e-3f);
        EXPECT_LE(std::fabs(point.y), 6.5f);
        smallest_x = std::fmin(smallest_x, point.x);
        largest_x = std::fmax(largest_x, point.x);
    }
    // Without this a point that never moved would pass the checks in the loop.
    EXPECT_GT(largest_x - smallest_x, 1.0f);
    agent->AimToPosition(0.0f, Vec3(), true);  // at its own position: no direction to swing
    Vec3 point;
    ASSERT_TRUE(agent->GetAimTargetWorldCoords(&point));
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
}

TEST_F(AgentAttentionTest, ASteepTargetUnseenForTwoSecondsTurnsTheAimRandom)
{
    // The clock stands at 10, so seen = 9.0 is one second old and 7.5 is 2.5 seconds old. For a
    // steep target, being out of view or having a stale memory is enough for random aim. A height
    // of 100 over a distance of 10 is about 84 degrees; 30 over 100 is about 17.
    struct {
        Vec3 position;
        bool in_view;
        float seen;
        bool random;
    } const kCases[] = {
        {Vec3(0.0f, 100.0f, 10.0f), true, 9.0f, false},
        {Vec3(0.0f, 100.0f, 10.0f), true, 7.5f, true},
        {Vec3(0.0f, 100.0f, 10.0f), true, 0.0f, true},  // in view, never seen by the memory
        {Vec3(0.0f, 100.0f, 10.0f), false, 9.0f, true},
        {Vec3(0.0f, 100.0f, 0.0f), false, 9.0f, true},  // straight overhead
        {Vec3(0.0f, 30.0f, 100.0f), false, 0.0f, false},  // below the steep limit
    };
    At(10.0f);
    for (const auto& c : kCases) {
        const std::string suffix = std::to_string(&c - kCases);
        CCustomAgent* agent = Npc("npc" + suffix);
        CCustomAgent* target = NpcAt("target" + suffix, c.position);
        Part(agent).in_view = c.in_view;
        Part(agent).seen_time = c.seen;
        agent->AimToObject(10.0f, target);
        EXPECT_EQ(agent->IsRandomAiming(), c.random) << suffix;
        // The choice is made inside AimToObject, with no update in between, and random aim drops
        // the target object.
        EXPECT_EQ(agent->GetAimTargetObject(), c.random ? nullptr : target) << suffix;
        Vec3 point;
        ASSERT_TRUE(agent->GetAimTargetWorldCoords(&point));
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    }
}

TEST_F(AgentAttentionTest, AimingBlendsTheWalkerAndPicksAnAimingIdle)
{
    CCustomAgent* agent = Npc("npc");
    agent->m_animation_set_idx = 1;
    agent->AimToPosition(1.0f, Vec3(0.0f, 10.0f, 100.0f), false);
    agent->UpdateAim(1.0f);
    EXPECT_EQ(agent->m_aim_ctx.status, 2);
    EXPECT_EQ(agent->GetIdleAnimation(), 37);
    int enabled = 0;
    CSceneObject* object = nullptr;
    Vec3 point;
    float value = 0.0f;
    agent->GetAimAt(&enabled, &object, &point, &value);
    EXPECT_EQ(enabled, 1);
    // The facing changes at once, but the aim itself reaches status 4 only at its next update.
    agent->ReleaseAim();
    EXPECT_EQ(agent->m_facing_ctx.status, 3);  // the aim's facing goes with it
    agent->UpdateAim(1.1f);
    EXPECT_EQ(agent->m_aim_ctx.status, 4);
    agent->UpdateAim(1.5f);
    EXPECT_EQ(agent->m_aim_ctx.status, 0) << agent->m_aim_ctx.finish_time;
}

TEST_F(AgentAttentionTest, RandomAimPicksAnotherDirectionInTimeAndEndsInALean)
{
    CCustomAgent* agent = Npc("npc");
    agent->RandomAim(1.0f, false);
    ASSERT_TRUE(agent->IsRandomAiming());
    Vec3 point;
    ASSERT_TRUE(agent->GetAimTargetWorldCoords(&point));
    EXPECT_GT(point.z, 3000.0f);  // the free forward sector, far ahead
    const float timeout = agent->m_aim_ctx.rnd_aim_timeout;
    // Random aim began at 1.0, so the bounds are a hold of 2.5 to 5 seconds. The next direction is
    // drawn at the timeout itself and holds for at least 2.5 seconds again.
    EXPECT_GE(timeout, 3.5f);
    EXPECT_LE(timeout, 6.0f);
    agent->UpdateAim(timeout);
    EXPECT_TRUE(agent->IsRandomAiming());
    EXPECT_GE(agent->m_aim_ctx.rnd_aim_timeout, timeout + 2.5f);
    agent->m_act_idle_animation = 8;  // a lean preparation locks the aim
    // Far earlier than the new timeout, so it is the lean that ends the aim and not the timer.
    agent->UpdateAim(timeout + 0.1f);
    EXPECT_FALSE(agent->IsRandomAiming());
    EXPECT_EQ(agent->m_aim_ctx.status, 4);
}

}  // namespace
}  // namespace npc_test
