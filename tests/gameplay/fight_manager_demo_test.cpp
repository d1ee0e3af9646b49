// The fight-location search on the demo level's own waypoint set (its nineteen
// waypoints, edges and built visibility table, read from the staged
// DATA\SCENES\demo.scn_txt) with a cover post: an NPC looking for a place
// from which it sees the player (visibility mode 3) gets one whose code
// towards the player's waypoint says so, and one hidden from the player
// (mode 2) behind the yard's walls.
#include "fight_manager_fixture.h"


#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

namespace gameplay_test {
namespace {

// The text of the level's first waypoint block from its "{" on.
std::string DemoWaypointBlock()
{
    std::ifstream file(CORVANE_DEMO_STAGED "/DATA/SCENES/demo.scn_txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const size_t name = all.find("\"WAYPOINTDATA\"\n{");
    return name == std::string::npos ? std::string() : all.substr(all.find('{', name));
}

TEST_F(FightManagerTest, OnTheDemoWaypointsTheNpcFindsAPlaceThatSeesThePlayer)
{
    const std::string block = DemoWaypointBlock();
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(DefineEntities("WAYPOINTDATA\n{\n}\n"), 1) << TakeErrors();
    auto* set = Make<CWaypointData>("ai_waypoints");
    ASSERT_EQ(scene_support::ReadObjectRecord(set, block, 0), 1) << TakeErrors();
    ASSERT_EQ(set->GetWaypointCount(), 20);
    ASSERT_TRUE(set->HasTriangularTable() && set->HasNeighbourLists());
    m_set = set;
    m_scene->m_level_object = set;
    m_fm->OnSimulationBegin();

    // The player at the near corner, the NPC at the far one, a post between them facing away.
    auto* player = Character<npc_test::CTestPlayer>("player", true, Vec3(-60, 0, 0));
    CCustomAgent* npc = NpcAt("npc", Vec3(60, 0, -120));
    Post("post", Vec3(10, 0, -40), CCustomFightManager::kPostLeft | CCustomFightManager::kPostRight);
    const Vec3 own_at = npc->GetWorldMatrix().GetTranslation();
    const Vec3 player_at = player->GetWorldMatrix().GetTranslation();
    t_position_query query(m_fm.get(), npc);
    query.selection = 1;
    query.visibility_mode = 3;
    query.centre = &own_at;
    query.own_position = &own_at;
    query.target_object = static_cast<CSceneObject*>(player->GetSceneObject());
    query.target_point = &player_at;
    // The band an agent's own search keeps to its target.
    query.target_min_distance = 20.0f;
    query.target_max_distance = 500.0f;
    query.target_range = 100.0f;
    int32_t own[CCustomAgent::kMaxOwnWaypoints];
    int32_t own_count = 0;
    npc->CollectOwnWaypoints(own, &own_count);
    std::vector<int32_t> everything(19);
    std::iota(everything.begin(), everything.end(), 0);
    const std::vector<int> reserved = Reserved(everything);

    t_fm_location_dscr* found = m_fm->GetBestLocation(&query, own, own_count);
    ASSERT_NE(found, nullptr);
    const int32_t from = found->palpost.Get() ? found->palpost_waypoints_idx[0] : found->w_idx;
    ASSERT_GE(from, 0);
    const int32_t player_waypoint = set->GetNearestWaypointIndex(player_at, 20.0f, 0);
    ASSERT_EQ(player_waypoint, 0);
    EXPECT_NE(set->GetVisibility(from, player_waypoint) & 3, 0) << "from waypoint " << from;
    // The yard's walls hide some waypoints from the player: the hidden search finds one of them.
    query.visibility_mode = 2;
    const t_fm_location_dscr* hidden = m_fm->GetBestLocation(&query, own, own_count);
    ASSERT_NE(hidden, nullptr);
    ASSERT_GE(hidden->w_idx, 0);
    EXPECT_EQ(set->GetVisibility(hidden->w_idx, player_waypoint) & 3, 0) << "from waypoint " << hidden->w_idx;
    EXPECT_EQ(Reserved(everything), reserved);
}

}  // namespace
}  // namespace gameplay_test
