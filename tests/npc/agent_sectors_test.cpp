// The NPC on a real AI sector set: sector graphs in the scene built into the
// subdivision, which maps the level's waypoints onto the sectors below them.
// A random waypoint of the agent's sector or group of sectors, case-sensitive
// sector names, and the best-position search's last fall-back, taken only by
// an agent standing outside its sectors.
#include "agent_world_fixture.h"

#include "core/stats/engine_stats.h"
#include "navigation/sectors/ai_agent.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "scene/object/group_obj.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace npc_test {
namespace {

class AgentSectorsTest : public AgentWorldTest {
protected:
    void SetUp() override
    {
        AgentWorldTest::SetUp();
        // Waypoints 0, 1 lie in the west sector, 2, 3 in the east one, 4 between them.
        m_set = Waypoints({Vec3(5, 0, 5), Vec3(15, 0, 15), Vec3(45, 0, 5), Vec3(55, 0, 15), Vec3(30, 0, 10)});
        m_scene->m_level_object = m_set;
        SectorGraph("west", 0.0f);
        SectorGraph("east", 40.0f);
        SectorGraph("far", 80.0f);
        m_built = std::make_unique<CAISectorSubdiv>(m_scene.get());
        ASSERT_EQ(m_built->Build(1), 1);
        ASSERT_EQ(m_built->GetBuildErrors(), 0) << TakeErrors();
        m_scene->m_ai_sectors = m_built.get();
        TakeErrors();
    }
    // The agents leave the sectors before the subdivision goes, and it goes before the scene.
    void TearDown() override
    {
        while (!m_created.empty())
            Destroy(m_created.back());
        m_scene->m_ai_sectors = nullptr;
        m_built.reset();
        m_scene->m_level_object = nullptr;
        AgentWorldTest::TearDown();
    }

    // An agent created at the position, then placed there again on the next frame so that its
    // AI-sector agent takes the sector below it.
    CCustomAgent* PlacedNpc(const char* name, const Vec3& at, const std::string& script)
    {
        CCustomAgent* agent = NpcAt(name, Vec3Add(at, Vec3(5, 0, 5)), script);
        Place(agent, at);
        return agent;
    }
    static void Place(CCustomAgent* agent, const Vec3& at)
    {
        ++g_GameFrameCounter;
        MoveTo(agent, at);
    }
    static CAISector* SectorUnder(CCustomAgent* agent)
    {
        return agent->GetAIAgent() ? agent->GetAIAgent()->GetSector() : nullptr;
    }
    // The waypoints that n draws give (each checked against its position).
    std::set<int32_t> Draws(CCustomAgent* agent, int n)
    {
        std::set<int32_t> drawn;
        for (int i = 0; i < n; ++i) {
            Vec3 at;
            int32_t waypoint = -1;
            if (!agent->GetRandomWaypointFromAISector(&at, &waypoint)) {
                drawn.insert(waypoint);
                continue;
            }
            Vec3 expected;
            EXPECT_TRUE(m_set->GetWaypointPos(waypoint, &expected));
            EXPECT_EQ(Vec3Length(Vec3Sub(at, expected)), 0.0f) << waypoint;
            drawn.insert(waypoint);
        }
        return drawn;
    }

    CWaypointData* m_set = nullptr;
    std::unique_ptr<CAISectorSubdiv> m_built;
};

TEST_F(AgentSectorsTest, ARandomWaypointComesFromTheSectorOrAMemberOfTheGroup)
{
    auto* both = Make<CGroupObj>("both");
    both->AddMember(m_scene->ObjectForName("west"));
    both->AddMember(m_scene->ObjectForName("east"));
    CCustomAgent* east = NpcAt("east_npc", Vec3(), "variables G { string sector_id = \"east\"; }\n");
    CCustomAgent* grouped = NpcAt("grouped", Vec3(), "variables G { string sector_id = \"both\"; }\n");
    CCustomAgent* far = NpcAt("far_npc", Vec3(), "variables G { string sector_id = \"far\"; }\n");
    EXPECT_EQ(TakeAgentErrors(), "");
    ASSERT_EQ(east->GetSector(), m_built->FindSector("east"));
    east->ResolveSector();
    EXPECT_EQ(east->m_ai_sector_changed, 0) << "the same sector again";
    EXPECT_EQ(Draws(east, 24), (std::set<int32_t>{2, 3}));
    EXPECT_EQ(Draws(grouped, 48), (std::set<int32_t>{0, 1, 2, 3})) << "never the waypoint between the sectors";
    EXPECT_EQ(Draws(far, 4), (std::set<int32_t>{-1})) << "a sector without waypoints";

    // The sector's name is case-sensitive, although the scene finds its graph under either case.
    CCustomAgent* wrong = NpcAt("wrong", Vec3(), "variables G { string sector_id = \"East\"; }\n");
    EXPECT_EQ(TakeAgentErrors(), "Error: Agent 'wrong' try to use 'East' like sector, but it is not\n");
    EXPECT_FALSE(wrong->HasSectorRestriction());
    EXPECT_EQ(Draws(wrong, 2), (std::set<int32_t>{-1}));
}

TEST_F(AgentSectorsTest, OnlyAnAgentOutsideItsSectorsSearchesAroundOneOfTheirWaypointsLast)
{
    Make<CGroupObj>("east_group")->AddMember(m_scene->ObjectForName("east"));
    CCustomAgent* enemy = NpcAt("enemy", Vec3(100, 0, 100));
    struct {
        const char* sector_id;
        Vec3 at;
        bool searches_there;
    } const kCases[] = {
        {"east", Vec3(10, 0, 10), true},
        {"east_group", Vec3(10, 0, 10), true},
        {"east", Vec3(50, 0, 10), false},
        {"east_group", Vec3(50, 0, 10), false},
        {"", Vec3(10, 0, 10), false},  // unrestricted: in its sector anywhere
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n);
        const std::string name = "npc" + std::to_string(n++);
        CCustomAgent* agent = PlacedNpc(name.c_str(), c.at,
                                        std::string("variables G { int rear_static = 0; string sector_id = \"") +
                                            c.sector_id + "\"; }\n");
        ASSERT_NE(SectorUnder(agent), nullptr);
        ASSERT_TRUE(agent->m_opponent.SetObject(enemy));
        m_rules.manager.answer = nullptr;
        m_rules.manager.searches.clear();
        EXPECT_EQ(agent->GetBestPosition(nullptr, 2, 0, 50.0f, false), nullptr);
        const auto& searches = m_rules.manager.searches;
        ASSERT_EQ(searches.size(), c.searches_there ? 3u : 2u);
        EXPECT_EQ(searches[1].centre.x, 100.0f) << "around the opponent first";
        if (c.searches_there) {
            EXPECT_TRUE(searches[2].centred);
            EXPECT_TRUE(searches[2].centre.x == 45.0f || searches[2].centre.x == 55.0f) << searches[2].centre.x;
        }
    }
    EXPECT_EQ(TakeAgentErrors(), "");
}

TEST_F(AgentSectorsTest, AFollowerOutsideItsSectorsWithoutAPlaceIsSentToARandomWaypointOfItsArea)
{
    CCustomAgent* leader = NpcAt("leader", Vec3(100, 0, 100));
    struct {
        const char* sector_id;
        Vec3 at;
        bool sent;
    } const kCases[] = {
        {"east", Vec3(10, 0, 10), true},
        {"east", Vec3(50, 0, 10), false},  // inside its sector: no place
        {"", Vec3(10, 0, 10), false},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n);
        const std::string name = "follower" + std::to_string(n++);
        CCustomAgent* agent = PlacedNpc(name.c_str(), c.at, std::string("variables G { string sector_id = \"") +
                                                                 c.sector_id + "\"; }\n");
        agent->m_leader.Set(leader);
        agent->m_follow_enabled = 1;
        m_rules.manager.answer = nullptr;
        m_rules.manager.searches.clear();
        t_fm_location_dscr* place = agent->FindFollowPosition();
        EXPECT_EQ(m_rules.manager.searches.size(), 2u) << "both tries ask first";
        if (!c.sent) {
            EXPECT_EQ(place, nullptr);
            continue;
        }
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place, agent->GetHeldLocation()) << "held as its fight position";
        EXPECT_TRUE(place->w_idx == 2 || place->w_idx == 3) << place->w_idx;
        EXPECT_TRUE(m_set->IsWaypointReserved(place->w_idx));
    }
}

}  // namespace
}  // namespace npc_test
