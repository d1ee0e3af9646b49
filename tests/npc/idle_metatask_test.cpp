// The idle metatask of a follower, with the fight manager's answer set by
// the test: the inclusive follow band, the plan with walk or run and the
// copied stance, the retry without a place, the re-plan when the leader moved
// away from where it was, the check of a running move, and the take-over that
// asks nobody.
#include "metatask_fixture.h"

#include "npc/metatasks/idle_metatask.h"

#include <gtest/gtest.h>

#include <string>

namespace npc_test {
namespace {

using IM = CCA_AI_Metatask_IdleImpl;

class IdleMetataskTest : public MetataskTest {
protected:
    // A follower at the origin, its leader at the position, a place 10 units ahead of it to follow to.
    IM* Follow(const Vec3& leader_at, const std::string& globals = "")
    {
        const std::string n = std::to_string(m_made++);
        m_leader = Soldier("leader" + n, leader_at);
        m_npc = Guard("npc" + n, "variables G { int debug_log = 0; " + globals + " }\n");
        m_npc->m_leader.Set(m_leader);
        m_npc->m_follow_enabled = 1;
        m_place.w_idx = 2;
        m_place.w_pos = Vec3(0, 0, 10);
        m_combat.manager.answer = &m_place;
        return Activate<IM>(1, 1.0f);
    }
    // Updates at the time until the state is no longer the given one (at most n updates).
    void Step(IM* idle, float now, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            idle->Update(now, 0.1f);
    }
    // The stance the NPC is in or will change to next.
    int32_t RequestedStance() const
    {
        return m_npc->m_stance_ctx.scheduled_stance ? m_npc->m_stance_ctx.next_stance : m_npc->m_stance_ctx.stance;
    }

    CShooterAgent* m_leader = nullptr;
    CShooterAgent* m_npc = nullptr;
    t_fm_location_dscr m_place;
    int m_made = 0;
};

TEST_F(IdleMetataskTest, TheBandIsInclusiveAndALeaderOutsideItStartsAMove)
{
    const struct {
        float distance;
        int32_t state;
    } kCases[] = {{25.0f, IM::IS_WATCH}, {50.0f, IM::IS_WATCH}, {24.9f, IM::IS_FOLLOW}, {50.1f, IM::IS_FOLLOW}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        IM* idle = Follow(Vec3(0, 0, c.distance));
        EXPECT_EQ(m_npc->GetBehaviourMode(), 0);
        Step(idle, 1.0f, 4);  // start, look, watch, plan
        EXPECT_EQ(idle->GetState(), c.state);
        EXPECT_EQ(m_move->moves.empty(), c.state == IM::IS_WATCH);
    }
}

TEST_F(IdleMetataskTest, ThePlanWalksOrRunsByTheLeadersDistanceAndCopiesItsStance)
{
    const struct {
        float distance;
        const char* globals;
        int32_t run;
    } kCases[] = {{80.0f, "", 1}, {79.0f, "", 0}, {100.0f, "int follower_use_run = 0;", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        IM* idle = Follow(Vec3(0, 0, c.distance), c.globals);
        m_leader->ChangeStance(0.0f, 2, 0.0f);
        Step(idle, 5.0f, 4);
        ASSERT_EQ(idle->GetState(), IM::IS_FOLLOW);
        ASSERT_EQ(m_move->moves.size(), 1u);
        EXPECT_EQ(m_move->moves[0].target.z, 10.0f);
        EXPECT_EQ(m_move->moves[0].flag_run, c.run);
        EXPECT_EQ(m_move->parents[0], 1);
        EXPECT_EQ(m_npc->GetHeldLocation()->w_idx, 2) << "the place is held";
        EXPECT_EQ(RequestedStance(), 2);
        EXPECT_FALSE(m_npc->IsLookAtActive());
    }
}

TEST_F(IdleMetataskTest, WithoutAPlaceItWaitsAndRetriesAfterAboutASecond)
{
    IM* idle = Follow(Vec3(0, 0, 70));
    m_combat.manager.answer = nullptr;
    Step(idle, 1.0f, 4);
    EXPECT_EQ(idle->GetState(), IM::IS_WAIT);
    Step(idle, 1.74f);
    EXPECT_EQ(idle->GetState(), IM::IS_WAIT);
    Step(idle, 2.26f);
    EXPECT_EQ(idle->GetState(), IM::IS_LOOK);
    EXPECT_TRUE(m_move->moves.empty());
    m_combat.manager.answer = &m_place;
    Step(idle, 2.3f, 3);
    EXPECT_EQ(idle->GetState(), IM::IS_FOLLOW);
}

TEST_F(IdleMetataskTest, ALeaderThatMovedMoreThanTheLeastDistanceMakesItPlanAgain)
{
    const struct {
        float moved;
        int32_t state;
    } kCases[] = {{25.0f, IM::IS_FOLLOW}, {25.1f, IM::IS_PLAN}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.moved);
        IM* idle = Follow(Vec3(0, 0, 60));
        Step(idle, 1.0f, 4);
        ASSERT_EQ(idle->GetState(), IM::IS_FOLLOW);
        MoveTo(m_leader, Vec3(0, 0, 60 + c.moved));
        Step(idle, 3.0f);
        EXPECT_EQ(idle->GetState(), c.state);
        EXPECT_EQ(idle->GetStoredLeaderPosition().z, c.state == IM::IS_PLAN ? 60 + c.moved : 60.0f);
        // The move's end sends a follower that stays to look again.
        m_move->End(3.0f, true);
        Step(idle, 3.1f);
        EXPECT_EQ(idle->GetState(), c.state == IM::IS_PLAN ? IM::IS_FOLLOW : IM::IS_LOOK);
    }
}

TEST_F(IdleMetataskTest, ARunningMoveReplansOnlyForALeaderMoreThanTenOutsideTheBand)
{
    const struct {
        float distance;
        bool replans;
    } kCases[] = {{15.0f, false}, {14.9f, true}, {60.0f, false}, {60.1f, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        IM* idle = Follow(Vec3(0, 0, 70));
        idle->OnMoveNearTarget(1.0f);
        EXPECT_EQ(idle->GetState(), IM::IS_START) << "only while following";
        Step(idle, 1.0f, 4);
        ASSERT_EQ(idle->GetState(), IM::IS_FOLLOW);
        MoveTo(m_leader, Vec3(0, 0, c.distance));
        idle->OnMoveNearTarget(1.1f);
        EXPECT_EQ(idle->GetState(), c.replans ? IM::IS_PLAN : IM::IS_FOLLOW);
    }
}

TEST_F(IdleMetataskTest, TakingOverAsksNobodyAndMakingWayWaitsForTheMove)
{
    IM* idle = Follow(Vec3(0, 0, 70));
    CAnswerMetatask refusing(m_npc, m_fsm, 3, "ALERT");
    refusing.answer = CAI_Metatask::E_DEACT_REFUSED;
    CCA_AI_Task_Fire::t_task_data fire;
    ASSERT_TRUE(m_fire->Prepare(1.0f, 3, 0, &fire, 0));
    m_npc->m_behaviour_mode = 4;
    int32_t drop = 1;
    EXPECT_TRUE(idle->TryActivate(2.0f, 0.0f, &refusing, &drop));
    EXPECT_EQ(drop, 0);
    EXPECT_EQ(m_npc->GetBehaviourMode(), 0);
    EXPECT_EQ(m_fire->interrupts, 0);
    EXPECT_TRUE(m_fire->m_task_enabled);

    Step(idle, 2.0f, 4);
    ASSERT_EQ(idle->GetState(), IM::IS_FOLLOW);
    m_move->ends_on_interrupt = false;
    int32_t result = -1;
    idle->Deactivate(2.5f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_LATER);
    EXPECT_EQ(m_move->interrupts, 1);
    idle->Deactivate(2.6f, nullptr, &result);
    EXPECT_EQ(m_move->interrupts, 1) << "asked once";
    m_move->End(2.7f, false);
    idle->Deactivate(2.8f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_STOPPED);

    // A loaded idle metatask starts again.
    m_npc->m_behaviour_mode = 3;
    EXPECT_EQ(idle->PostRead(), 1);
    EXPECT_EQ(idle->GetState(), IM::IS_START);
    EXPECT_EQ(m_npc->GetBehaviourMode(), 0);
}

TEST_F(IdleMetataskTest, WithoutALeaderItOnlyLooksOn)
{
    IM* idle = Follow(Vec3(0, 0, 100));
    m_npc->m_follow_enabled = 0;
    Step(idle, 1.0f, 6);
    EXPECT_EQ(idle->GetState(), IM::IS_WATCH);
    EXPECT_TRUE(m_move->moves.empty());
    EXPECT_FALSE(m_npc->IsLookAtActive());
}

}  // namespace
}  // namespace npc_test
