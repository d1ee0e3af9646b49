// Where the NPC may stand: its sector restriction, the waypoints it locks
// around itself, the location it holds, cover-post reservations and the
// search for a position with its fall-backs.
#include "agent_world_fixture.h"
#include "test_post.h"

#include "foundation/strings/crc32.h"
#include "scene/object/group_obj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace npc_test {
namespace {

using AgentPositionsTest = AgentWorldTest;

// Copies the three lock slots so that they compare as a whole; -1 marks an empty slot.
std::vector<int32_t> Locks(const CCustomAgent* agent)
{
    return std::vector<int32_t>(agent->m_lock_position_waypoints, agent->m_lock_position_waypoints + 3);
}

// The tuning string takes effect only when ResolveSector runs. A name that resolves raises the
// change flag once and a second resolution clears it, whereas the empty name leaves it at 1 both
// times. An id that is neither group nor sector leaves the agent unrestricted, and IsInMySector is
// then true even for null.
TEST_F(AgentPositionsTest, ASectorIdResolvesToAGroupOrASectorAndOnlyAChangeIsMarked)
{
    auto* group = Make<CGroupObj>("sectors");
    CCustomAgent* agent = NpcAt("npc", Vec3(), "variables G { string sector_id = \"nowhere\"; }\n");
    const std::string bad = "Error: Agent 'npc' try to use 'nowhere' like sector, but it is not\n";
    EXPECT_EQ(TakeAgentErrors(), bad) << "at creation";
    agent->ResolveSector();
    EXPECT_EQ(TakeAgentErrors(), bad) << "and on each resolution";
    EXPECT_FALSE(agent->HasSectorRestriction());
    EXPECT_TRUE(agent->IsInMySector(nullptr));

    struct {
        const char* name;
        int32_t first, second;  // m_ai_sector_changed after one and after two resolutions
        bool restricted;
    } const kCases[] = {
        {"sector_a", 1, 0, true},
        {"sectors", 1, 0, true},
        {"", 1, 1, false},
    };
    for (const auto& c : kCases) {
        agent->Tuning(CCustomAgent::T_SECTOR_ID).SetString(c.name);
        agent->ResolveSector();
        EXPECT_EQ(agent->m_ai_sector_changed, c.first) << c.name;
        agent->ResolveSector();
        EXPECT_EQ(agent->m_ai_sector_changed, c.second) << c.name;
        EXPECT_EQ(agent->HasSectorRestriction(), c.restricted) << c.name;
    }
    agent->Tuning(CCustomAgent::T_SECTOR_ID).SetString("sector_a");
    agent->ResolveSector();
    // A single sector is also identified by the CRC of its name; for a group the token goes back
    // to 0.
    EXPECT_EQ(agent->m_ai_sector_tkn, Crc32("sector_a"));
    EXPECT_EQ(agent->GetSector(), m_sectors.FindSector("sector_a"));
    agent->Tuning(CCustomAgent::T_SECTOR_ID).SetString("sectors");
    agent->ResolveSector();
    EXPECT_EQ(agent->GetSectorGroup(), group);
    EXPECT_EQ(agent->m_ai_sector_tkn, 0u);
    EXPECT_EQ(TakeAgentErrors(), "");
}

// The searched pieces include the line break before and the start of the Health line after, so
// they fix the order of the entries as well as their wording.
TEST_F(AgentPositionsTest, TheDebugTextNamesTheEnemyGroupAndTheRestriction)
{
    auto* enemies = Make<CGroupObj>("enemies");
    Make<CGroupObj>("sectors");
    CCustomAgent* agent =
        NpcAt("npc", Vec3(), "variables G { string sector_id = \"sector_a\"; string group_id = \"\"; }\n");
    std::string text;
    uint32_t colour = 0;
    agent->GetDebugText(&text, &colour);
    EXPECT_NE(text.find("\nSector - 'sector_a'\nHealth"), std::string::npos) << text;
    EXPECT_EQ(text.find("Enemy group"), std::string::npos) << text;
    agent->SetEnemyGroup(enemies);
    agent->Tuning(CCustomAgent::T_SECTOR_ID).SetString("sectors");
    agent->ResolveSector();
    agent->GetDebugText(&text, &colour);
    EXPECT_NE(text.find("\nEnemy group  = 'enemies'\nGroup of sectors - 'sectors'\nHealth"), std::string::npos)
        << text;
}

// Waypoints exist, but a group without members offers none of them. The preset 7 shows that the
// failed call writes -1 itself.
TEST_F(AgentPositionsTest, AnEmptyGroupOfSectorsHasNoRandomWaypoint)
{
    Waypoints({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10)});
    Make<CGroupObj>("empty");
    CCustomAgent* agent = NpcAt("npc", Vec3(), "variables G { string sector_id = \"empty\"; }\n");
    Vec3 point;
    int32_t waypoint = 7;
    EXPECT_FALSE(agent->GetRandomWaypointFromAISector(&point, &waypoint));
    EXPECT_EQ(waypoint, -1);
}

// One error is raised for each offending member, here the last added first, and sector_a is not
// mentioned. Resolving a single sector later drops the group.
TEST_F(AgentPositionsTest, TheSnipersGroupNamesEachMemberThatIsNoSector)
{
    auto* group = Make<CGroupObj>("snipers");
    group->AddMember(Make<CHelperObject>("sector_a"));
    group->AddMember(Make<CHelperObject>("crate"));
    group->AddMember(Make<CHelperObject>("barrel"));
    auto* dummies = Make<CGroupObj>("dummies");
    Make<CHelperObject>("sector_b");
    CCustomAgent* agent =
        NpcAt("npc", Vec3(),
              "variables G { string sniper_sector_id = \"snipers\"; string sniper_target_dummies_group_id = "
              "\"dummies\"; }\n");
    EXPECT_EQ(TakeAgentErrors(),
              "Error: Agent 'npc' uses sniper's group 'snipers' which contains object 'barrel'. Sniper's group must "
              "contains ONLY sectors\n"
              "Error: Agent 'npc' uses sniper's group 'snipers' which contains object 'crate'. Sniper's group must "
              "contains ONLY sectors\n");
    EXPECT_EQ(agent->GetSniperGroup(), group) << "kept all the same";
    EXPECT_EQ(agent->GetSniperDummies(), dummies);
    agent->Tuning(CCustomAgent::T_SNIPER_SECTOR_ID).SetString("sector_b");
    agent->ResolveSniperSector();
    EXPECT_EQ(agent->GetSniperSector(), m_sectors.FindSector("sector_b"));
    EXPECT_EQ(agent->GetSniperGroup(), nullptr);
}

TEST_F(AgentPositionsTest, AgentsSideBySideLockOnlyWhatTheOtherDoesNotHoldAndKeepTheHeldLocations)
{
    CWaypointData* set = Waypoints({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10), Vec3(10, 0, 10)});
    CCustomAgent* first = NpcAt("first", Vec3(2, 0, 2));
    CCustomAgent* second = NpcAt("second", Vec3(8, 0, 8));
    EXPECT_EQ(Locks(first), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Locks(second), (std::vector<int32_t>{3, -1, -1})) << "1 and 2 belong to the first";
    // True locks anew after the release; false, as used below, leaves all slots at -1.
    EXPECT_TRUE(second->UnlockPositionWaypoints(true));
    EXPECT_EQ(Locks(second), (std::vector<int32_t>{3, -1, -1})) << "its own lock again";

    // The held location's waypoint stays reserved when the locks go.
    first->HoldLocationAt(1, Vec3(10, 0, 0), -1, Vec3());
    EXPECT_TRUE(first->UnlockPositionWaypoints(false));
    EXPECT_EQ(Locks(first), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_FALSE(set->IsWaypointReserved(0));
    EXPECT_FALSE(set->IsWaypointReserved(2));
    EXPECT_TRUE(set->IsWaypointReserved(1));
    // Ownership covers the held location too, though the lock slots are empty by now.
    EXPECT_TRUE(first->IsOwnLockedWaypoint(1));
    first->ReleaseHeldLocation();
    EXPECT_FALSE(set->IsWaypointReserved(1));
    EXPECT_EQ(first->GetHeldLocation(), nullptr);

    // Switching off lets the waypoints go; without waypoint data nothing is locked.
    second->Activate(false);
    EXPECT_FALSE(set->IsWaypointReserved(3));
    m_rules.manager.data = nullptr;
    EXPECT_FALSE(second->LockPositionWaypoints(Vec3(8, 0, 8)));
}

// During a search the agent must give up its held waypoint, or its own reservation would stand in
// the way; it is taken back whether or not the search succeeds. The first search has no centre and
// uses the given distance. If it finds nothing, a second one is centred on the opponent, at x 100
// here.
TEST_F(AgentPositionsTest, TheSearchFreesTheHeldLocationFallsBackOnTheOpponentAndHoldsItAgain)
{
    CWaypointData* set = Waypoints({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10), Vec3(10, 0, 10)});
    CCustomAgent* enemy = NpcAt("enemy", Vec3(100, 0, 0));
    CCustomAgent* agent = NpcAt("npc", Vec3(2, 0, 2), "variables G { int rear_static = 0; }\n");
    CCustomAgent* still = NpcAt("still", Vec3(2, 0, 2));  // "rear_static" is 1 by default
    EXPECT_EQ(agent->GetBestPosition(nullptr, 2, 0, 50.0f, false), nullptr) << "no opponent";
    ASSERT_TRUE(agent->m_opponent.SetObject(enemy));
    ASSERT_TRUE(still->m_opponent.SetObject(enemy));
    agent->HoldLocationAt(3, Vec3(10, 0, 10), -1, Vec3());
    // Has the recording manager note whether waypoint 3 is reserved at the moment of each search,
    // which can't be seen afterwards because it is reserved again by then.
    m_rules.manager.watched = {3};

    t_fm_location_dscr found;
    found.w_idx = 2;
    // No answer forces the fall-back and leaves two recorded searches; a found location ends it
    // after one. The second round relies on the first having taken waypoint 3 back.
    for (t_fm_location_dscr* answer : {static_cast<t_fm_location_dscr*>(nullptr), &found}) {
        m_rules.manager.answer = answer;
        m_rules.manager.searches.clear();
        EXPECT_EQ(agent->GetBestPosition(nullptr, 2, 0, 50.0f, false), answer);
        const auto& searches = m_rules.manager.searches;
        ASSERT_EQ(searches.size(), answer ? 1u : 2u);
        EXPECT_FALSE(searches[0].centred);
        EXPECT_EQ(searches[0].max_distance, 50.0f);
        EXPECT_TRUE(searches[0].reserved_then.empty()) << "the held waypoint is free while searching";
        EXPECT_EQ(std::count(searches[0].own.begin(), searches[0].own.end(), 3), 0);
        if (!answer) {
            EXPECT_TRUE(searches[1].centred);
            EXPECT_EQ(searches[1].centre.x, 100.0f) << "centred on the opponent";
        }
        ASSERT_NE(agent->GetHeldLocation(), nullptr);
        EXPECT_EQ(agent->GetHeldLocation()->w_idx, 3) << "held again";
        EXPECT_TRUE(set->IsWaypointReserved(3));
    }

    m_rules.manager.answer = nullptr;
    m_rules.manager.searches.clear();
    EXPECT_EQ(still->GetBestPosition(nullptr, 2, 0, 50.0f, false), nullptr);
    ASSERT_EQ(m_rules.manager.searches.size(), 1u) << "a static agent never falls back";
    // Being static cuts the requested 50 down to 10.
    EXPECT_EQ(m_rules.manager.searches[0].max_distance, 10.0f);
}

// The query keeps pointers to the caller's vectors rather than copies, so centre, leader_at and
// own_at must outlive it. The other followers of the same leader are listed by the place they
// hold, or by their own position if they hold none; the agent itself is left out, so three
// followers give two places.
TEST_F(AgentPositionsTest, AFollowersQueryRingsTheLeaderAndAvoidsTheOtherFollowersPlaces)
{
    Make<CGroupObj>("sectors");
    CCustomAgent* leader = NpcAt("leader", Vec3(0, 0, 30));
    CCustomAgent* agent = NpcAt("npc", Vec3(), "variables G { string sector_id = \"sectors\"; }\n");
    CCustomAgent* held = NpcAt("held", Vec3(20, 0, 0));
    CCustomAgent* loose = NpcAt("loose", Vec3(-20, 0, 0));
    for (CCustomAgent* follower : {agent, held, loose}) {
        follower->m_leader.Set(leader);
        follower->m_follow_enabled = 1;
    }
    held->HoldLocationAt(4, Vec3(5, 0, 5), -1, Vec3());

    t_position_query query(&m_rules.manager, agent);
    const Vec3 centre(1, 2, 3);
    Vec3 leader_at, own_at;
    agent->FillPositionQuery(&query, &centre, 1, 6, 80.0f, &leader_at, &own_at, 8);
    EXPECT_EQ(query.selection, 1);
    EXPECT_EQ(query.location_kind, 1);
    EXPECT_EQ(query.visibility_mode, 6);
    EXPECT_EQ(query.area_check, 1);
    EXPECT_EQ(query.centre, &centre);
    EXPECT_EQ(query.max_distance, 10.0f) << "static by default";
    EXPECT_EQ(query.target_min_distance, 20.0f);
    EXPECT_EQ(query.target_max_distance, 500.0f);
    EXPECT_EQ(query.target_range, 150.0f) << "no firearm";
    EXPECT_EQ(query.anchor_object, leader->GetSceneObj());
    ASSERT_EQ(query.anchor_point, &leader_at);
    EXPECT_EQ(leader_at.z, 30.0f);
    EXPECT_EQ(query.own_position, &own_at);
    EXPECT_EQ(query.ring_min_distance, 25.0f);
    EXPECT_EQ(query.ring_max_distance, 50.0f);
    ASSERT_EQ(query.follower_place_count, 2) << "the other followers";
    EXPECT_EQ(query.follower_places[0].x, 5.0f) << "its held waypoint";
    EXPECT_EQ(query.follower_places[1].x, -20.0f) << "its own position";

    // Without following, the leader is no anchor even though m_leader is still set, and the other
    // followers' places no longer matter. A second query keeps the first one's values from showing
    // through.
    agent->m_follow_enabled = 0;
    t_position_query alone(&m_rules.manager, agent);
    agent->FillPositionQuery(&alone, nullptr, 2, 0, 80.0f, &leader_at, &own_at, 8);
    EXPECT_EQ(alone.anchor_point, nullptr);
    EXPECT_EQ(alone.follower_place_count, 0);
}

// Holding and reserving are separate: holding a location with a post locks it and makes the agent
// its occupant, and releasing undoes both. A reservation belongs to a kind as well as a post, so
// the post reserved under kind 2 remains free under kind 1.
TEST_F(AgentPositionsTest, APostHeldIsOccupiedAndAReservedOneIsNotFreeEvenForItsOwner)
{
    auto* post = MakeObject<CTestPost>("post", "", Vec3(5, 0, 5));
    auto* other_post = MakeObject<CTestPost>("other_post", "", Vec3(-5, 0, 5));
    CCustomAgent* agent = NpcAt("npc", Vec3(5, 0, 4));
    CCustomAgent* enemy = NpcAt("enemy", Vec3(5, 0, 5));

    t_fm_location_dscr location;
    location.palpost.Set(post);
    agent->HoldLocation(&location);
    EXPECT_EQ(post->locked, 1u);
    EXPECT_EQ(post->occupant, agent);
    // The agent stands 1 away from the post, which is near enough to count as there. Kind 2 asks
    // about the post and kind 1 about the main waypoint, which this location lacks.
    EXPECT_TRUE(agent->IsAtHeldLocation(2));
    EXPECT_FALSE(agent->IsAtHeldLocation(1)) << "no main waypoint";
    ASSERT_TRUE(agent->m_opponent.SetObject(enemy));
    // With the opponent exactly on the post there is no direction to measure, and the answer is 0
    // rather than an undefined angle.
    EXPECT_EQ(agent->GetAngleToOpponentFromCover(true), 0.0f) << "the opponent on the post";
    MoveTo(enemy, Vec3(5, 0, 10));
    EXPECT_NEAR(agent->GetAngleToOpponentFromCover(true), 0.0f, 1e-5f) << "straight ahead";
    agent->ReleaseHeldLocation();
    EXPECT_EQ(post->locked, 0u);
    EXPECT_EQ(post->occupant, nullptr);

    agent->SetReservation(true, 2, post);
    EXPECT_FALSE(agent->IsPostFree(2, post));
    EXPECT_FALSE(enemy->IsPostFree(2, post));
    EXPECT_TRUE(agent->IsPostFree(2, other_post));
    EXPECT_TRUE(agent->IsPostFree(1, post)) << "other kinds are always free";
    agent->SetReservation(false, 2, post);
    EXPECT_TRUE(agent->IsPostFree(2, post));
}

// When the direct line is blocked, the sides opened by the use flags are tried, bit 1 before bit
// 2, and the first clear one settles it. With flags 3 the side at z 30 is clear, so z 10 is not
// asked. With flags 0 there is nothing to try and the target stays unseen.
TEST_F(AgentPositionsTest, ACharacterAtAPostIsSeenPastTheSidesItsUseFlagsOpen)
{
    // The post at (0, 0, 20) faces +x: its sides lie at z 30 (bit 1) and z 10 (bit 2), 16 up.
    auto* post = MakeObject<CTestPost>("post", "");
    // A post faces +z unless turned, as the angle check in the test above relies on, so a quarter
    // turn brings it round to +x.
    Matrix44 facing = MatrixRotationY(-std::numbers::pi_v<float> / 2.0f);
    facing.SetTranslation(Vec3(0, 0, 20));
    static_cast<CSceneObject*>(post->GetSceneObject())->SetLocalTM(facing, 0);
    CCustomAgent* agent = NpcAt("npc", Vec3());
    CCustomAgent* target = NpcAt("target", Vec3(0, 0, 21));
    t_fm_location_dscr location;
    location.palpost.Set(post);
    target->HoldLocation(&location);

    std::vector<Vec3> asked;
    // Records the end of each line asked and blocks it unless it ends at z 10 or 30. The direct
    // line ends at the target, at z 21, and is therefore blocked, which leaves the result to the
    // sides.
    m_sight.blocked = [&](const Vec3& to) {
        asked.push_back(to);
        return std::abs(to.z - 10.0f) > 1e-3f && std::abs(to.z - 30.0f) > 1e-3f;
    };
    struct {
        uint32_t use;
        bool seen;
        std::vector<float> ends;  // z of the sight lines asked after the direct one
    } const kCases[] = {{0, false, {}}, {1, true, {30.0f}}, {2, true, {10.0f}}, {3, true, {30.0f}}};
    for (const auto& c : kCases) {
        post->use = c.use;
        asked.clear();
        EXPECT_EQ(agent->CanSeeFrom(Vec3(50, 0, 20), 1, target), c.seen) << c.use;
        ASSERT_EQ(asked.size(), c.ends.size() + 1) << c.use;
        for (size_t i = 0; i < c.ends.size(); ++i) {
            EXPECT_FLOAT_EQ(asked[i + 1].z, c.ends[i]) << c.use;
            EXPECT_FLOAT_EQ(asked[i + 1].y, 16.0f) << c.use;
        }
    }
    // Now 5 away from the post instead of 1. Flags 3 would open both sides, yet they count for
    // nothing once the target has left its post.
    MoveTo(target, Vec3(0, 0, 25));
    post->use = 3;
    EXPECT_FALSE(agent->CanSeeFrom(Vec3(50, 0, 20), 1, target)) << "not at its post";
}

}  // namespace
}  // namespace npc_test
