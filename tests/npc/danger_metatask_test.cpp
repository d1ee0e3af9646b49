// The danger metatask with the fight manager's answer and the sight set by
// the test: where the danger lies, the first hidden place, the guard place
// that is too near, the move that faces the hidden place, the guard with and
// without a point to watch, the threat hand-over, the comments, and the
// follower's re-search.
#include "metatask_fixture.h"

#include "npc/metatasks/danger_metatask.h"
#include "npc/metatasks/threat_reaction_metatask.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace npc_test {
namespace {

using DM = CCA_AI_Metatask_DangerImpl;

// What the guard task was started with.
struct t_guard_seen {
    // A copy of the fields from the guard task's start data, so that a test can look at them after
    // the start is over.
    uint32_t flags = 0;
    float timeout = 0.0f;
    Vec3 point;
};

class DangerMetataskTest : public MetataskTest {
protected:
    // An NPC at the origin in danger from the record (target name, target object), its guard task
    // recording its starts.
    DM* Endanger(const std::string& target_id, CGameObject* target, const std::string& globals = "")
    {
        // The counter gives each NPC a new name, so several can be made in one test, each with its
        // own script.
        m_npc = Guard("npc" + std::to_string(m_made++), "variables G { " + globals + " }\n");
        m_guard = new CMetaTestTask<CCA_AI_Task_Guard>(m_npc, m_fsm, 2, "guard");
        m_guard->on_start = [this](CBaseObject* data) {
            auto* guard = static_cast<CCA_AI_Task_Guard::t_task_data*>(data);
            m_guards.push_back({guard->internal_flags, guard->timeout,
                                Vec3(guard->target_pos_0, guard->target_pos_1, guard->target_pos_2)});
        };
        // The list of moves is used for the target and the parent; the direction to face is taken
        // here from the start data.
        m_move->on_start = [this](CBaseObject* data) {
            auto* move = static_cast<CCA_AI_Task_Move::t_task_data*>(data);
            m_facing = Vec3(move->target_dir_0, move->target_dir_1, move->target_dir_2);
        };
        m_fsm->AdoptTask(m_guard);
        DM::t_metatask_data data;
        data.target_id = target_id.c_str();
        data.target.Set(target);
        auto* danger = static_cast<DM*>(m_fsm->GetMetatask(4));
        // The danger is set before the metatask is activated, because the activation works out
        // from it where the danger lies.
        danger->SetData(1.0f, &data);
        return Activate<DM>(4, 1.0f);
    }
    // The answer of every search: waypoint 7 at the point (null: none).
    void Answer(const Vec3* point)
    {
        // The manager is given the address of m_place, not a copy, which is why the place is a
        // member and not a local. Another call changes the answer for later searches.
        m_place.w_idx = 7;
        m_place.w_pos = point ? *point : Vec3();
        m_combat.manager.answer = point ? &m_place : nullptr;
    }
    // Several updates at one and the same time let the metatask go through several states without
    // the clock moving, so no time limit runs out between them.
    static void Step(DM* danger, float now, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            danger->Update(now, 0.1f);
    }

    CShooterAgent* m_npc = nullptr;
    CMetaTestTask<CCA_AI_Task_Guard>* m_guard = nullptr;
    std::vector<t_guard_seen> m_guards;
    Vec3 m_facing;
    t_fm_location_dscr m_place;
    int m_made = 0;
};

// The order is the named object, then the target object, then the NPC itself at the origin. The
// first row gives both a name and a target and expects the name to win.
TEST_F(DangerMetataskTest, TheDangerLiesAtTheNamedObjectElseAtTheTargetElseAtTheNpc)
{
    MakeObject<CGameObject>("danger_spot", "", Vec3(30, 0, 0));
    auto* live = MakeObject<CGameObject>("live_source", "", Vec3(0, 0, 40));
    auto* stale = MakeObject<CGameObject>("stale_source", "", Vec3(0, 0, 60));
    const struct {
        const char* target_id;
        CGameObject* target;
        float x, z;
    } kCases[] = {
        {"danger_spot", live, 30, 0}, {"", live, 0, 40}, {"no_such_object", nullptr, 0, 0}, {"", stale, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.target_id);
        DM* danger = Endanger(c.target_id, c.target);
        if (c.target == stale) {
            // The handle goes stale before the next take-over.
            DropObject(stale);
            // Taken over again after the object is gone: the position must be worked out anew from
            // the stale handle and fall back to the NPC, not keep the old z of 60.
            int32_t drop = 0;
            ASSERT_TRUE(danger->TryActivate(2.0f, 0.0f, nullptr, &drop));
        }
        EXPECT_EQ(danger->GetTargetPosition().x, c.x);
        EXPECT_EQ(danger->GetTargetPosition().z, c.z);
        EXPECT_EQ(danger->GetState(), DM::DS_START);
    }
}

// The two rows stand on either side of the limit: a place 9.9 away is too near to walk to, while
// one exactly 10 away is moved to.
TEST_F(DangerMetataskTest, TheFirstHiddenPlaceIsTheDangerAfterAQuarterSecondAndANearPlaceIsGuardedFromHere)
{
    auto* spot = MakeObject<CGameObject>("spot", "", Vec3(0, 0, 60));
    const struct {
        float place_z;
        bool moves;
    } kCases[] = {{9.9f, false}, {10.0f, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.place_z);
        DM* danger = Endanger("spot", nullptr);
        const Vec3 place(0, 0, c.place_z);
        Answer(&place);
        Step(danger, 1.0f);
        // Exactly 0.25 s after the first update the place is still unknown; the delay must be
        // exceeded, as it is at 1.26.
        Step(danger, 1.25f);
        EXPECT_FALSE(danger->IsHiddenPlaceKnown());
        Step(danger, 1.26f);
        ASSERT_EQ(danger->GetState(), DM::DS_PLACE);
        // The first hidden place is the danger's own position at 60, not the waypoint the manager
        // would answer with.
        EXPECT_EQ(danger->GetHiddenPlace().z, 60.0f);
        Step(danger, 1.3f);
        EXPECT_EQ(m_npc->GetHeldLocation() ? m_npc->GetHeldLocation()->w_idx : -1, 7) << "held in either case";
        if (!c.moves) {
            EXPECT_EQ(danger->GetState(), DM::DS_GUARD);
            EXPECT_TRUE(m_move->moves.empty());
            // The near case ends here: it guards from where it stands, and no move was started.
            continue;
        }
        ASSERT_EQ(danger->GetState(), DM::DS_MOVE);
        Step(danger, 1.4f);
        EXPECT_EQ(danger->GetState(), DM::DS_MOVING);
        ASSERT_EQ(m_move->moves.size(), 1u);
        EXPECT_EQ(m_move->moves[0].target.z, 10.0f);
        // From the place at z = 10 to the hidden place at z = 60 the direction is (0, 0, 50),
        // which is (0, 0, 1) at unit length.
        EXPECT_EQ(m_facing.z, 1.0f) << "facing the hidden place";
        EXPECT_EQ(m_move->parents[0], 4);
        // Arrived: it guards the hidden place for 3-5 s (mode 53).
        m_move->End(2.0f, true);
        // Two updates: the first notices the end of the move and goes on to guard, the second
        // starts the guard task.
        Step(danger, 2.0f, 2);
        EXPECT_EQ(danger->GetState(), DM::DS_GUARDING);
        ASSERT_EQ(m_guards.size(), 1u);
        EXPECT_EQ(m_guards[0].flags, DM::kGuardWatching);
        EXPECT_EQ(m_guards[0].point.z, 60.0f);
        // The time is checked as a range because it is drawn anew within it.
        EXPECT_GE(m_guards[0].timeout, 3.0f);
        EXPECT_LE(m_guards[0].timeout, 5.0f);
        // The guard's end searches again; a search that finds nothing guards with no point (21).
        m_guard->End(5.0f, true);
        Answer(nullptr);
        // Three updates lead from the ended guard through the empty search to the next guard,
        // which now has no hidden place to watch.
        Step(danger, 5.0f, 3);
        EXPECT_EQ(danger->GetState(), DM::DS_GUARDING);
        EXPECT_FALSE(danger->IsHiddenPlaceKnown());
        ASSERT_EQ(m_guards.size(), 2u);
        EXPECT_EQ(m_guards[1].flags, DM::kGuardLooking);
    }
    (void)spot;
}

TEST_F(DangerMetataskTest, AHiddenPlaceInSightIsGuardedAtOnceAndAFailedMoveSearchesAgain)
{
    MakeObject<CGameObject>("spot", "", Vec3(0, 0, 60));
    DM* danger = Endanger("spot", nullptr);
    const Vec3 place(0, 0, 30);
    Answer(&place);
    // The NPC now sees the place, so there is nothing to walk to: it guards at once, and the
    // manager is not asked.
    m_sight.lines_to_objects = true;
    Step(danger, 1.0f);
    Step(danger, 1.5f, 2);
    EXPECT_EQ(danger->GetState(), DM::DS_GUARD);
    EXPECT_TRUE(m_combat.manager.searches.empty());

    m_sight.lines_to_objects = false;
    DM* again = Endanger("spot", nullptr);
    Answer(&place);
    Step(again, 1.0f);
    // The updates go through the place and the move to the moving state, as the waypoint at 30 is
    // far enough away and no longer in sight.
    Step(again, 1.5f, 3);
    ASSERT_EQ(again->GetState(), DM::DS_MOVING);
    m_move->End(2.0f, false);
    Step(again, 2.0f);
    EXPECT_EQ(again->GetState(), DM::DS_SEARCH);
    // The search of a hidden place: a random waypoint around the danger within cover_search_radius.
    m_combat.manager.searches.clear();
    // The list was emptied before this step, so the one entry is the search for a hidden place and
    // not the earlier one for a place to stand.
    Step(again, 2.1f);
    ASSERT_EQ(m_combat.manager.searches.size(), 1u);
    EXPECT_EQ(m_combat.manager.searches[0].centre.z, 60.0f);
    EXPECT_EQ(m_combat.manager.searches[0].max_distance, 100.0f);
    EXPECT_EQ(again->GetState(), DM::DS_PLACE);
    // The waypoint at 30 replaces the danger's position at 60, which served as the hidden place
    // the first time.
    EXPECT_EQ(again->GetHiddenPlace().z, 30.0f) << "the waypoint found";
}

// The change flag is raised twice, first without a threat and then with one. It is cleared the
// first time, so the same change is not handled again in the next update.
TEST_F(DangerMetataskTest, AThreatChangeHandsOverOnlyWhenItCallsForAReaction)
{
    DM* danger = Endanger("", nullptr);
    m_npc->m_registered_threat.threat_changed = 1;
    Step(danger, 1.0f);
    EXPECT_EQ(m_npc->m_registered_threat.threat_changed, 0);
    EXPECT_EQ(danger->GetState(), DM::DS_FIRST_PLACE) << "no threat: the cycle goes on";
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);

    auto* grenade = MakeObject<CTestThreat>("grenade", "", Vec3(0, 0, 3));
    m_npc->m_registered_threat.threat_obj.Set(grenade);
    m_npc->m_registered_threat.threat_changed = 1;
    Step(danger, 1.1f);
    // The danger metatask keeps its state although the machine has passed to metatask 7: the
    // hand-over leaves its cycle where it was.
    EXPECT_EQ(danger->GetState(), DM::DS_FIRST_PLACE);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 7) << "the threat reaction took over";
    auto* reaction = static_cast<CCA_AI_Metatask_ThreatReactionImpl*>(m_fsm->GetMetatask(7));
    EXPECT_EQ(reaction->GetCurrentData().reaction_type, 2);
    EXPECT_EQ(reaction->GetCurrentData().safe_dist, 3.0f);
}

TEST_F(DangerMetataskTest, TheDecisionsAreCommentedWithDebugLog)
{
    // Whether the comment of the code was printed since the last look.
    auto commented = [this](int32_t code) {
        // The quotes are part of the text searched for, so that a comment cannot be found inside a
        // longer one.
        const std::string text = "'" + CCustomAgent::CommentText(code, nullptr) + "'";
        bool found = false;
        // The printed lines are taken out as they are read, so a later look cannot find a comment
        // from an earlier step.
        for (const auto& line : std::exchange(m_game->m_printed, {}))
            found = found || line.second.find(text) != std::string::npos;
        return found;
    };
    m_game->m_keep_printed = 1;
    MakeObject<CGameObject>("spot", "", Vec3(0, 0, 60));
    const Vec3 place(0, 0, 30);
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        // The script variable debug_log is the one difference between the two rounds, so the
        // comments must be absent in the first and present in the second.
        DM* danger = Endanger("spot", nullptr, logged ? "int debug_log = 1;" : "");
        Answer(&place);
        Step(danger, 1.0f);
        Step(danger, 1.5f, 3);
        EXPECT_EQ(commented(53), logged) << "moving into place";
        // The failed move forces a new search, whose result is the next comment looked for; the
        // move that ends well further down leads on to the guard.
        m_move->End(2.0f, false);
        Step(danger, 2.0f, 2);
        EXPECT_EQ(commented(52), logged) << "a hidden place found";
        Step(danger, 2.1f, 2);
        m_move->End(2.5f, true);
        Step(danger, 2.5f, 2);
        EXPECT_EQ(commented(54), logged) << "guarding";
    }
}

// The NPC stands at the origin, so leader_z is the distance to the leader. 30 and 50 keep the
// guard going, while 24 and 51 break it off; a changed sector does so even at 30.
TEST_F(DangerMetataskTest, AFollowerSearchesAgainWhenItsSectorChangesOrItLeavesTheBand)
{
    const struct {
        float leader_z;
        bool sector_changed;
        bool searches;
    } kCases[] = {{30, false, false}, {30, true, true}, {24, false, true}, {51, false, true}, {50, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.leader_z);
        CShooterAgent* leader = Soldier("leader" + std::to_string(m_made), Vec3(0, 0, 30));
        DM* danger = Endanger("", nullptr);
        m_npc->m_leader.Set(leader);
        m_npc->m_follow_enabled = 1;
        const Vec3 place(0, 0, 5);
        Answer(&place);
        Step(danger, 1.0f);
        Step(danger, 1.5f, 3);  // a place near the leader, too near to move to: it guards
        ASSERT_EQ(danger->GetState(), DM::DS_GUARDING);
        // The leader moves only once the guard is on, so the search that follows can only come
        // from the change made here.
        MoveTo(leader, Vec3(0, 0, c.leader_z));
        m_npc->m_ai_sector_changed = c.sector_changed ? 1 : 0;
        // Only 0.1 s after the guard began the change is not looked at yet; at 2.8, after 1.3 s,
        // it is.
        Step(danger, 1.6f);
        EXPECT_EQ(danger->GetState(), DM::DS_GUARDING) << "not before the next check";
        Step(danger, 2.8f);
        EXPECT_EQ(danger->GetState(), c.searches ? DM::DS_SEARCH : DM::DS_GUARDING);
    }
}

}  // namespace
}  // namespace npc_test
