// The follower's place search on the real fight manager over a small
// waypoint set around the leader: what the request carries, the second try
// that only needs to see the leader, the place given up first, and the stance
// copied from the leader.
#include "fight_manager_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace gameplay_test {
namespace {

// What one search was asked.
struct t_asked {
    int32_t selection = 0;
    int32_t location_kind = 0;
    int32_t visibility_mode = 0;
    float max_distance = 0.0f;
    Vec3 centre;
    CSceneObject* target_object = nullptr;
    Vec3 target;
    float target_min = 0.0f;
    float target_max = 0.0f;
    float target_range = 0.0f;
    Vec3 leader_axis;
    std::vector<Vec3> opponent_dirs;
    std::vector<Vec3> follower_places;
};

// The real manager, keeping every request before it searches.
class CAskedManager : public CCustomFightManager {
public:
    using CCustomFightManager::CCustomFightManager;
    t_fm_location_dscr* GetBestLocation(t_position_query* query, const int32_t* reserved, int32_t count) override
    {
        t_asked a;
        a.selection = query->selection;
        a.location_kind = query->location_kind;
        a.visibility_mode = query->visibility_mode;
        a.max_distance = query->max_distance;
        a.centre = query->centre ? *query->centre : Vec3(-1, -1, -1);
        a.target_object = query->target_object;
        a.target = query->target_point ? *query->target_point : Vec3(-1, -1, -1);
        a.target_min = query->target_min_distance;
        a.target_max = query->target_max_distance;
        a.target_range = query->target_range;
        a.leader_axis = query->leader_axis;
        a.opponent_dirs.assign(query->opponent_dirs, query->opponent_dirs + query->opponent_dir_count);
        a.follower_places.assign(query->follower_places, query->follower_places + query->follower_place_count);
        asked.push_back(a);
        return CCustomFightManager::GetBestLocation(query, reserved, count);
    }
    std::vector<t_asked> asked;
};

constexpr const char* kFollower = "variables G { int rear_static = 0; }\n";

class FollowPositionTest : public FightManagerTest {
protected:
    // The leader at the origin facing +z; w0 under it, w1 30 ahead, w2 40 to its right, w3 100 away.
    void SetUp() override
    {
        FightManagerTest::SetUp();
        m_fm = std::make_unique<CAskedManager>(m_scene.get(), m_ai.get());
        m_rules.real_manager = m_fm.get();
        Level({Vec3(0, 0, 0), Vec3(0, 0, 30), Vec3(40, 0, 0), Vec3(100, 0, 0)});
        m_leader = NpcAt("leader", Vec3());
        m_npc = Follower("npc", Vec3(0, 0, -70), kFollower);
    }
    CAskedManager& Manager() { return static_cast<CAskedManager&>(*m_fm); }
    CCustomAgent* Follower(const char* name, const Vec3& at, const std::string& script)
    {
        CCustomAgent* agent = NpcAt(name, at, script);
        agent->m_leader.Set(m_leader);
        agent->m_follow_enabled = 1;
        return agent;
    }

    CCustomAgent* m_leader = nullptr;
    CCustomAgent* m_npc = nullptr;
};

TEST_F(FollowPositionTest, ALeaderWithoutOpponentsStillGivesAPlaceInTheRingFromTheSecondTry)
{
    // No waypoint sees the leader's by the code: the first try (mode 3) finds nothing.
    t_fm_location_dscr* place = m_npc->FindFollowPosition();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->w_idx, 2) << "w1 and w2 lie in the ring [25, 50], w1 straight ahead of the leader";
    ASSERT_EQ(Manager().asked.size(), 2u);
    const t_asked& first = Manager().asked[0];
    EXPECT_EQ(first.selection, 1);
    EXPECT_EQ(first.location_kind, 0);
    EXPECT_EQ(first.visibility_mode, 3);
    EXPECT_EQ(first.max_distance, 300.0f) << "max_search_waypoint_radius, also for a rear guard";
    EXPECT_EQ(first.centre.z, 0.0f);
    EXPECT_EQ(first.target_object, nullptr) << "no opponent";
    EXPECT_EQ(first.target_min, 20.0f);
    EXPECT_EQ(first.target_max, 500.0f);
    EXPECT_EQ(first.target_range, 150.0f) << "no firearm";
    EXPECT_EQ(first.leader_axis.z, 1.0f);
    const t_asked& second = Manager().asked[1];
    EXPECT_EQ(second.visibility_mode, 0);
    EXPECT_EQ(second.target_object, m_leader->GetSceneObj());
    EXPECT_EQ(second.target.z, 0.0f);
    EXPECT_EQ(second.target_min, 25.0f);
    EXPECT_EQ(second.target_max, 50.0f);

    // A leader that sees w1 and w2 answers from the first try.
    SetCode(1, 0, 3);
    SetCode(2, 0, 3);
    Manager().asked.clear();
    place = m_npc->FindFollowPosition();
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->w_idx == 1 || place->w_idx == 2);
    EXPECT_EQ(Manager().asked.size(), 1u);
}

TEST_F(FollowPositionTest, TheCurrentPlaceIsGivenUpFirstAlsoWhenNothingIsFound)
{
    m_npc->HoldLocationAt(3, Vec3(100, 0, 0), -1, Vec3());
    ASSERT_EQ(Reserved({3}), std::vector<int>{1});
    t_fm_location_dscr* place = m_npc->FindFollowPosition();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(m_npc->GetHeldLocation(), nullptr) << "the result is the manager's; the caller holds it";
    EXPECT_EQ(Reserved({3}), std::vector<int>{0});

    // A ring that no waypoint lies in.
    CCustomAgent* far = Follower("far", Vec3(0, 0, -70),
                                 "variables G { int rear_static = 0; float follower_min_dist = 200; "
                                 "float follower_max_dist = 250; }\n");
    far->HoldLocationAt(3, Vec3(100, 0, 0), -1, Vec3());
    EXPECT_EQ(far->FindFollowPosition(), nullptr);
    EXPECT_EQ(far->GetHeldLocation(), nullptr);
    EXPECT_EQ(Reserved({3}), std::vector<int>{0});

    far->m_follow_enabled = 0;
    far->HoldLocationAt(3, Vec3(100, 0, 0), -1, Vec3());
    EXPECT_EQ(far->FindFollowPosition(), nullptr) << "not following";
    EXPECT_NE(far->GetHeldLocation(), nullptr) << "nothing given up without a leader";
}

TEST_F(FollowPositionTest, TheRequestCarriesTheOtherFollowersTheLeaderAxisAndFourOpponentDirections)
{
    std::vector<CCustomAgent*> others;
    for (int i = 0; i < 9; ++i)
        others.push_back(Follower(("f" + std::to_string(i)).c_str(), Vec3(float(200 + i), 0, 0), kFollower));
    // The leader's side 1; five opponents ahead of it along the axes.
    PartOf(m_leader)->side = 1;
    ASSERT_TRUE(m_ai->RegisterCustomObject(m_leader, 0, 0));
    const Vec3 spots[] = {Vec3(0, 0, 100), Vec3(0, 0, 120), Vec3(100, 0, 0), Vec3(0, 0, 140), Vec3(0, 0, 160)};
    CCustomAgent* first_enemy = nullptr;
    for (const Vec3& spot : spots) {
        CCustomAgent* enemy = NpcAt("enemy" + std::to_string(&spot - spots), spot);
        PartOf(enemy)->side = 2;
        ASSERT_TRUE(m_ai->RegisterCustomObject(enemy, 0, 0));
        first_enemy = first_enemy ? first_enemy : enemy;
    }
    m_ai->SetRelationship(2, 1, 1, 1, 1, 0, 1);
    m_npc->m_opponent.SetObject(first_enemy);

    m_npc->FindFollowPosition();
    ASSERT_FALSE(Manager().asked.empty());
    const t_asked& asked = Manager().asked[0];
    // The fake AI scene lists every follower; at most 8 are asked for and the caller is skipped.
    EXPECT_EQ(asked.follower_places.size(), 7u);
    for (const Vec3& place : asked.follower_places)
        EXPECT_GE(place.x, 200.0f);
    ASSERT_EQ(asked.opponent_dirs.size(), 4u);
    for (const Vec3& d : asked.opponent_dirs)
        EXPECT_NEAR(Vec3Length(d), 1.0f, 1e-5f);
    EXPECT_EQ(asked.target_object, first_enemy->GetSceneObj());
    EXPECT_EQ(asked.target.z, 100.0f);
}

TEST_F(FollowPositionTest, TheLeadersStanceIsCopiedAndIsStandingWithoutALeader)
{
    m_leader->ChangeStance(0.0f, 2, 0.0f);
    EXPECT_EQ(m_npc->GetLeaderStance(true), 2);
    m_npc->m_leader.Set(nullptr);
    EXPECT_EQ(m_npc->GetLeaderStance(true), 1);
}

}  // namespace
}  // namespace gameplay_test
