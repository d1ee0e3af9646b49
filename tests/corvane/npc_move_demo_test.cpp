// NPC movement for real: the whole engine on the demo level with the physics plug-in's context, an
// NPC of the demo soldier ("corvane_agent", "debug_log" set by its script) standing on the demo
// floor near its far edge, whose physics agent walks the path its move-to plans over the level's
// own waypoint set. Told to walk to a helper 100 away by name, the NPC arrives there, its move task
// ends with success and the decision comment 50 is logged; a patrol over three helpers the test
// places ends at the third. Told to walk to a node of the level's routes, the NPC follows the
// route the graph's search returns (the shorter way round the diamond), and the level's AI sectors
// hold the door between floor and corridor, the corridor's threat and the pillar's cover.
#include "demo_placements.h"
#include "foundation/fs_fixture.h"
#include "support/demo/demo_engine.h"

#include "core/lists/obj_list.h"
#include "game/client/client_game.h"
#include "game/console/game_console.h"
#include "gameplay/product/corvane_classes.h"
#include "geometry/model/anim_model.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_location.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "npc/tasks/move_task.h"
#include "npc/tasks/patrol_task.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The NPC's place on the demo floor (160 x 160 about (0, 0, -60)), near its far edge and clear of
// its props; the walks go on along +z over the level's waypoints at x = 0.
const Vec3 kStart(0.0f, 0.0f, -130.0f);
// Game time the walks may take at most.
constexpr int kMaxFrames = 60 * 40;

constexpr const char* kWalkerScript = "variables G { int debug_log = 1; }\n";

class NpcMoveDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static void Frames(int count) { s_engine->RunFrames(count); }

    void SetUp() override
    {
        ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
        fixture::WriteFile("DATA/SCRIPTS/walker.script", kWalkerScript);
        s_engine->Game()->SetFixedTimeStep(1, kFrame);
    }
    void TearDown() override
    {
        m_placements.Clear();
        s_engine->Game()->SetFixedTimeStep(0, kFrame);
    }
    // An NPC of the demo soldier at the point under the walker's script, started as the game
    // starts its objects.
    CCorvaneAgent* Npc(const char* name, const Vec3& at)
    {
        CAnimModel* node = m_placements.PlaceModel("DEMO\\soldier", name, at);
        CCorvaneAgent* npc = node ? m_placements.Start<CCorvaneAgent>(node, "walker.script") : nullptr;
        if (npc) {
            EXPECT_NE(npc->GetPhysAgent(), nullptr) << "the plug-in's agent mover";
        }
        return npc;
    }
    // Frames while the task runs, at most kMaxFrames → the frames run.
    static int WhileRunning(const CAI_Task* task)
    {
        return s_engine->RunFramesWhile(kMaxFrames, [&] { return task->m_task_enabled != 0; });
    }
    static Vec3 Position(CGameObject* object) { return object->GetWorldMatrix().GetTranslation(); }
    static float Across(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    // Whether one of the console's lines is the NPC's decision comment of the code.
    static bool Commented(const char* npc, int32_t code)
    {
        const std::string head = std::string("'") + npc + "' - ";
        const std::string tail = "'" + CCustomAgent::CommentText(code, "") + "'";
        for (const CGameConsole::t_line* line = s_engine->Game()->GetConsole()->GetNewestLine(); line;
             line = line->older) {
            const std::string text = line->is_wide ? "" : line->text;
            if (text.size() > head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
                text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    }

    // Whether one of the console's lines holds the text.
    static bool Logged(const std::string& text)
    {
        for (const CGameConsole::t_line* line = s_engine->Game()->GetConsole()->GetNewestLine(); line;
             line = line->older) {
            if (!line->is_wide && std::string(line->text).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    static CDemoEngine* s_engine;
    corvane_test::CDemoPlacements m_placements{s_engine};
};

CDemoEngine* NpcMoveDemo::s_engine = nullptr;

TEST_F(NpcMoveDemo, AnNpcToldToWalkToANamedObject100AwayArrivesThere)
{
    const Vec3 goal = Vec3Add(kStart, Vec3(0, 0, 100));
    m_placements.Place("helper", "far_post", goal);
    CCorvaneAgent* npc = Npc("walker", kStart);
    ASSERT_NE(npc, nullptr);
    ASSERT_EQ(npc->Tuning(CCustomAgent::T_DEBUG_LOG).AsInt(), 1) << "from the script";
    Frames(2);
    auto* move = dynamic_cast<CCA_AI_Task_MoveImpl*>(npc->GetFSM()->GetTask(1));
    ASSERT_NE(move, nullptr);

    CCA_AI_Task_Move::t_task_data data;
    data.target_id = "far_post";
    ASSERT_TRUE(move->Prepare(npc->GetCurrentTime(), 1, 0, &data, 0));
    const int frames = WhileRunning(move);
    EXPECT_LT(frames, kMaxFrames) << "the walk ended";
    EXPECT_GT(frames, 60) << "100 take more than a second";
    EXPECT_EQ(move->m_task_successful, 1);
    EXPECT_TRUE(Commented("walker", 50)) << "I stop movement with success.";
    EXPECT_LT(Across(Position(npc), goal), 3.0f) << "at the post";
    EXPECT_NEAR(Position(npc).y, goal.y, 0.5f) << "on the floor";
}

TEST_F(NpcMoveDemo, APatrolOverThreeHelpersEndsAtTheThird)
{
    // A zigzag along the floor, each post linked to the next.
    const Vec3 offsets[3] = {Vec3(4, 0, 30), Vec3(-4, 0, 60), Vec3(0, 0, 90)};
    CSceneObject* posts[3];
    for (int i = 0; i < 3; ++i)
        posts[i] = m_placements.Place("helper", ("patrol_post_" + std::to_string(i + 1)).c_str(),
                                      Vec3Add(kStart, offsets[i]));
    ASSERT_EQ(posts[0]->AddRefTarget(posts[1], "", ""), 1);
    ASSERT_EQ(posts[1]->AddRefTarget(posts[2], "", ""), 1);
    CCorvaneAgent* npc = Npc("patroller", kStart);
    ASSERT_NE(npc, nullptr);
    Frames(2);
    auto* patrol = dynamic_cast<CCA_AI_Task_PatrolImpl*>(npc->GetFSM()->GetTask(3));
    ASSERT_NE(patrol, nullptr);

    CCA_AI_Task_Patrol::t_task_data data;
    data.target_id = "patrol_post_1";
    data.internal_flags = CCA_AI_Task_PatrolImpl::kWalk;
    ASSERT_TRUE(patrol->Prepare(npc->GetCurrentTime(), 1, 0, &data, 0));
    float nearest[3] = {1e9f, 1e9f, 1e9f};
    const int frames = s_engine->RunFramesWhile(kMaxFrames, [&] { return patrol->m_task_enabled != 0; }, [&] {
        for (int i = 0; i < 3; ++i)
            nearest[i] = std::min(nearest[i], Across(Position(npc), Vec3Add(kStart, offsets[i])));
    });
    EXPECT_LT(frames, kMaxFrames) << "the patrol ended";
    EXPECT_EQ(patrol->m_task_successful, 1);
    EXPECT_LT(nearest[0], 5.0f) << "by the first post";
    EXPECT_LT(nearest[1], 5.0f) << "by the second post";
    EXPECT_LT(Across(Position(npc), posts[2]->GetWorldTM().GetTranslation()), 3.0f) << "at the third";
}

TEST_F(NpcMoveDemo, AWalkToARouteNodeFollowsTheGraphsSearchAndTheSectorsHoldTheLevelsLocations)
{
    CScene* scene = s_engine->Scene();
    ASSERT_NE(scene, nullptr);
    // The floor's sector and the corridor's beyond the door: the door in each, leading to the other;
    // the corridor's threat on the floor; the pillar is the floor's cover; the routes' four nodes
    // are its path nodes.
    auto* sectors = dynamic_cast<CAISectorSubdiv*>(scene->GetAISectors());
    ASSERT_NE(sectors, nullptr);
    ASSERT_EQ(sectors->GetSectorCount(), 2);
    CAISector* floor = sectors->FindSectorByName("floor_sector");
    CAISector* corridor = sectors->FindSectorByName("corridor_sector");
    ASSERT_TRUE(floor && corridor);
    EXPECT_EQ(floor->IsNeighbour(corridor), 1);
    for (auto [sector, other] : {std::pair{floor, corridor}, std::pair{corridor, floor}}) {
        SCOPED_TRACE(sector->GetName());
        ASSERT_EQ(sector->GetDoorCount(), 1);
        EXPECT_EQ(sector->GetDoor(0)->GetOtherSector(), other);
        ASSERT_NE(sector->GetDoor(0)->GetSceneObject(), nullptr);
        EXPECT_STREQ(sector->GetDoor(0)->GetSceneObject()->GetName(), "corridor_door");
    }
    ASSERT_EQ(floor->GetThreatCount(), 1);
    EXPECT_EQ(sectors->GetSector(floor->GetThreat(0)->m_sector), corridor) << "the threat comes from the corridor";
    EXPECT_EQ(floor->GetCoverCount(), 1) << "the pillar";
    EXPECT_EQ(floor->GetPathNodeCount(), 4);
    EXPECT_EQ(corridor->GetCoverCount() + corridor->GetThreatCount() + corridor->GetPathNodeCount(), 0);

    // The walk: the path handed to the physics agent runs from the NPC's place over the route's
    // nearest node and the west (shorter) way to the north node; the agent cuts the corners
    // nothing blocks.
    auto* goal = dynamic_cast<CNavigNode*>(scene->NavigNodeForName("floor_routes", "route_north"));
    CSceneObject* west = scene->NavigNodeForName("floor_routes", "route_west");
    CSceneObject* east = scene->NavigNodeForName("floor_routes", "route_east");
    ASSERT_TRUE(goal && west && east);
    CCorvaneAgent* npc = Npc("router", kStart);
    ASSERT_NE(npc, nullptr);
    Frames(2);
    auto* move = dynamic_cast<CCA_AI_Task_MoveImpl*>(npc->GetFSM()->GetTask(1));
    ASSERT_NE(move, nullptr);
    CCA_AI_Task_Move::t_task_data data;
    data.target_id = "ngraph$floor_routes$route_north";
    ASSERT_TRUE(move->Prepare(npc->GetCurrentTime(), 1, 0, &data, 0)) << "the node is a target";
    // The route's line, read as the walk starts (the console keeps the newest lines only).
    const std::string route_line = "Agent \"router\": route over navigation graph \"floor_routes\" from "
                                   "\"route_south\" to \"route_north\": 3 node(s)";
    std::vector<Vec3> planned;
    bool logged = false;
    int frames = 0;
    for (; frames < kMaxFrames && move->m_task_enabled; ++frames) {
        Frames(1);
        const CAgent::t_motion_state& motion = npc->GetMotionState();
        if (planned.empty() && motion.mode == 1) {
            planned.assign(motion.path, motion.path + motion.path_length);
            logged = Logged(route_line);
        }
    }
    EXPECT_LT(frames, kMaxFrames) << "the walk ended";
    EXPECT_EQ(move->m_task_successful, 1);
    EXPECT_LT(Across(Position(npc), goal->GetWorldTM().GetTranslation()), 3.0f) << "at the north node";
    const Vec3 south = scene->NavigNodeForName("floor_routes", "route_south")->GetWorldTM().GetTranslation();
    ASSERT_EQ(planned.size(), 4u) << "the start, then three nodes";
    EXPECT_LT(Across(planned[0], kStart), 1.0f);
    for (auto [point, node] : {std::pair{planned[1], south}, std::pair{planned[2], west->GetWorldTM().GetTranslation()},
                               std::pair{planned[3], goal->GetWorldTM().GetTranslation()}})
        EXPECT_LT(Across(point, node), 0.01f);
    EXPECT_GT(Across(planned[2], east->GetWorldTM().GetTranslation()), 30.0f) << "not the longer east way";
    std::vector<std::string> route;
    CObjList* path = goal->m_graph->GetPath();
    for (CBaseObject* node = path->First(); node; node = path->Next())
        route.push_back(static_cast<CNavigNode*>(node)->GetName());
    EXPECT_EQ(route, (std::vector<std::string>{"route_south", "route_west", "route_north"}));
    EXPECT_TRUE(logged) << route_line;
}

}  // namespace
