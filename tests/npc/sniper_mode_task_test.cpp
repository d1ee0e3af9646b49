// The sniper on a real AI sector set (a west and an east sector with two
// waypoints each, a far one without any): the better enemy of its sectors,
// near fire at the lost target's last aim point, random dummies one aim time
// apart, random waypoints that can be fired from, names that leave no sectors,
// a refused opponent, a deleted target and the fire task stopped with it.
#include "combat_fixture.h"

#include "core/stats/engine_stats.h"
#include "gameobjects/agent/agent.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "npc/tasks/fire_task.h"
#include "npc/tasks/sniper_mode_task.h"
#include "scene/object/group_obj.h"
#include "scene/object/helper_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace npc_test {
namespace {

using CSniper = CCA_AI_Task_SniperModeImpl;
using t_fire = CCA_AI_Task_Fire::t_task_data;

using CSniperAgent = CFixedDrawAgent<CShooterAgent>;

// A fight manager whose fire position lies 16 units above the point it is asked about.
class CFirePositionManager : public CTestFightManager {
public:
    bool FindNearestFirePosition(const Vec3& from, float max_distance, const Vec3& target, CGroupObj*,
                                 CAISector* sector, Vec3* out) override
    {
        asked.push_back({from, max_distance, target, sector});
        *out = Vec3Add(from, Vec3(0, 16, 0));
        return true;
    }
    struct t_ask {
        Vec3 from;
        float distance;
        Vec3 target;
        CAISector* sector;
    };
    std::vector<t_ask> asked;
};

class SniperModeTest : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        // Waypoints 0, 1 lie in the west sector, 2, 3 in the east one.
        m_set = Waypoints({Vec3(5, 0, 5), Vec3(15, 0, 15), Vec3(45, 0, 5), Vec3(55, 0, 15)});
        m_scene->m_level_object = m_set;
        SectorGraph("west", 0.0f);
        SectorGraph("east", 40.0f);
        SectorGraph("far", 80.0f);
        m_built = std::make_unique<CAISectorSubdiv>(m_scene.get());
        ASSERT_EQ(m_built->Build(1), 1);
        m_scene->m_ai_sectors = m_built.get();
        m_manager.data = m_set;
        m_combat.real_manager = &m_manager;
        m_game->m_keep_printed = 1;
        TakeErrors();
    }
    // The agents leave the sectors before the subdivision goes, and it goes before the scene.
    void TearDown() override
    {
        while (!m_created.empty())
            Destroy(m_created.back());
        for (CAgent* plain : m_plain)
            plain->OnDestroy(m_game.get());
        m_scene->m_ai_sectors = nullptr;
        m_built.reset();
        m_scene->m_level_object = nullptr;
        m_combat.real_manager = nullptr;
        CombatTest::TearDown();
    }
    // A soldier placed there again on the next frame, so that its AI-sector agent takes the sector.
    CShooterAgent* Placed(const std::string& name, const Vec3& at)
    {
        CShooterAgent* agent = Soldier(name, Vec3Add(at, Vec3(1, 0, 1)));
        ++g_GameFrameCounter;
        MoveTo(agent, at);
        return agent;
    }
    // An armed sniper (debug comments on) with its sector and dummies names, its machine's fire task
    // recording what it is started with, and its sniper task started by the fight metatask.
    CSniper* Sniper(const std::string& sector, const std::string& dummies, float near_min = 4.0f,
                    float near_max = 6.0f)
    {
        const std::string script = "variables G { int debug_log = 1; string sniper_sector_id = \"" + sector +
                                   "\"; string sniper_target_dummies_group_id = \"" + dummies +
                                   "\"; float sniper_aim_timeout_min = 2; float sniper_aim_timeout_max = 5; "
                                   "float sniper_target_near_fire_timeout_min = " +
                                   std::to_string(near_min) + "; float sniper_target_near_fire_timeout_max = " +
                                   std::to_string(near_max) + "; }\n";
        m_sniper = Soldier<CSniperAgent>("sniper", Vec3(30, 0, -100), script);
        Arm(m_sniper);
        CCombatFSM* fsm = Machine(m_sniper);
        m_fire = new CRecordingTask<CCA_AI_Task_FireImpl>(m_sniper, fsm, 5, "fire");
        m_fire->on_start = [this](CBaseObject* data) { m_fires.push_back(*static_cast<t_fire*>(data)); };
        fsm->AdoptTask(m_fire);
        auto* task = dynamic_cast<CSniper*>(fsm->GetTask(7));
        EXPECT_NE(task, nullptr) << "the machine's code 7";
        return task;
    }
    // Updates every 0.1 s from..to (both included).
    static void Run(CSniper* task, float from, float to)
    {
        for (int i = 0; from + 0.1f * float(i) <= to + 1e-4f; ++i)
            task->FSM_Update(from + 0.1f * float(i), 0.1f);
    }
    // Updates every 0.1 s from on while the task stays in the state, until → the time it left it.
    static float RunWhile(CSniper* task, int32_t state, float from, float until)
    {
        float now = from;
        for (int i = 0; task->GetState() == state && now <= until; now = from + 0.1f * float(++i))
            task->FSM_Update(now, 0.1f);
        return now;
    }
    void Enemy(CGameObject* object, float priority) { m_combat.shots.Relate(m_sniper, object, 1, priority); }

    CWaypointData* m_set = nullptr;
    std::unique_ptr<CAISectorSubdiv> m_built;
    CFirePositionManager m_manager;
    CSniperAgent* m_sniper = nullptr;
    CRecordingTask<CCA_AI_Task_FireImpl>* m_fire = nullptr;
    std::vector<t_fire> m_fires;
    std::vector<CAgent*> m_plain;
};

// The distance between two points.
float Gap(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

constexpr uint32_t kAtPoint = 0xC, kNear = 0x10, kAimed = 0x2, kAtObject = 0x108;

TEST_F(SniperModeTest, AVisibleEnemyOfHigherPriorityInASectorReplacesTheTargetOnceTheTargetCanBeHit)
{
    struct t_case {
        const char* what;
        bool target_hittable;
        bool enemies_visible;
        int32_t state;  // after the first check at the target
        const char* target;
    } const cases[] = {
        {"hittable", true, true, 2, "high"},
        {"hidden enemies", true, false, 4, "foe"},
        {"the target cannot be hit", false, true, 5, ""},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        CSniper* task = Sniper("east", "");
        CShooterAgent* foe = Soldier("foe", Vec3(30, 0, 200));
        CShooterAgent* low = Placed("low", Vec3(45, 0, 5));
        CShooterAgent* high = Placed("high", Vec3(55, 0, 15));
        CShooterAgent* pal = Placed("pal", Vec3(50, 0, 10));
        CShooterAgent* west = Placed("west_enemy", Vec3(5, 0, 5));
        Enemy(low, 2.0f);
        Enemy(high, 5.0f);
        Enemy(west, 9.0f);  // outside the sniper's sector
        m_combat.shots.Relate(m_sniper, pal, 2, 20.0f);
        m_sight.lines_to_objects = c.enemies_visible;
        Part(m_sniper).aim_ok = c.target_hittable;
        ASSERT_TRUE(m_sniper->m_opponent.SetObject(foe));
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        Run(task, 1.0f, 1.7f);
        ASSERT_EQ(task->GetState(), 4);
        ASSERT_EQ(m_fires.size(), 1u);
        EXPECT_EQ(m_fires[0].internal_flags, kAtObject);
        EXPECT_EQ(m_fire->m_parent_task_code, 7);
        RunWhile(task, 4, 1.8f, 3.0f);  // the first check comes 0.75 to 1.1 s after the shot
        EXPECT_EQ(task->GetState(), c.state);
        const std::string target = task->GetTarget() ? task->GetTarget()->GetName() : "";
        EXPECT_EQ(target, c.target);
        if (c.state == 2) {
            EXPECT_EQ(m_sniper->m_opponent.GetAgent(), high);
            // A lower priority never replaces it.
            Run(task, 3.0f, 6.0f);
            EXPECT_EQ(task->GetState(), 4);
            EXPECT_EQ(task->GetTarget(), high);
        }
        for (CCustomAgent* agent : {static_cast<CCustomAgent*>(m_sniper), static_cast<CCustomAgent*>(foe),
                                    static_cast<CCustomAgent*>(low), static_cast<CCustomAgent*>(high),
                                    static_cast<CCustomAgent*>(pal), static_cast<CCustomAgent*>(west)})
            Destroy(agent);
        m_fires.clear();
    }
}

TEST_F(SniperModeTest, LosingTheTargetWithALastAimPointSwitchesToNearFireUntilAnEnemyShowsUp)
{
    CSniper* task = Sniper("east", "", 4.5f, 6.5f);
    CShooterAgent* foe = Soldier("foe", Vec3(30, 0, 200));
    CShooterAgent* enemy = Placed("enemy", Vec3(45, 0, 5));
    m_sight.lines_to_objects = true;
    ASSERT_TRUE(m_sniper->m_opponent.SetObject(foe));
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    Run(task, 1.0f, 3.0f);  // shot at and checked once: it can be hit
    ASSERT_EQ(task->GetState(), 4);
    Vec3 last;
    ASSERT_TRUE(m_sniper->GetFirePoint(&last));
    Part(m_sniper).aim_ok = false;
    Run(task, 3.1f, 4.5f);
    ASSERT_EQ(task->GetState(), 9);
    ASSERT_EQ(m_fires.size(), 2u);
    const t_fire& near = m_fires[1];
    EXPECT_EQ(near.internal_flags, kAtPoint | kNear);
    EXPECT_EQ(near.use_shot_timeout, 1);
    EXPECT_EQ(near.shot_timeout_min, 4.5f);
    EXPECT_EQ(near.shot_timeout_max, 6.5f);
    EXPECT_LT(Gap(Vec3(near.proxy_target_0, near.proxy_target_1, near.proxy_target_2), last), 1e-4f);
    EXPECT_EQ(task->GetTarget(), nullptr);
    Run(task, 4.6f, 7.0f);
    EXPECT_EQ(task->GetState(), 9) << "the near fire goes on";
    EXPECT_EQ(m_fires.size(), 2u);
    Enemy(enemy, 1.0f);
    RunWhile(task, 9, 7.1f, 8.5f);
    EXPECT_EQ(task->GetState(), 2);
    EXPECT_EQ(task->GetTarget(), enemy);
}

TEST_F(SniperModeTest, WithOnlyDummiesANewRandomDummyIsAimedAtEachTimeTheAimTimeRunsOut)
{
    auto* dummies = Make<CGroupObj>("dummies");
    for (float x : {100.0f, 200.0f}) {
        auto* dummy = Make<CHelperObject>("dummy" + std::to_string(int(x)));
        dummy->SetPosition(Vec3(x, 5, 0), 0);
        dummies->AddMember(dummy);
    }
    CSniper* task = Sniper("", "dummies");
    // Every draw at the bottom of its range, then at the top: a draw of the whole range picks the last
    // member.
    m_sniper->draw = 0.0f;
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    Run(task, 1.0f, 1.2f);
    ASSERT_EQ(m_fires.size(), 1u);
    EXPECT_EQ(m_fires[0].internal_flags, kAtPoint | kAimed);
    EXPECT_LT(Gap(task->GetTargetPoint(), Vec3(100, 5, 0)), 1e-4f);
    m_sniper->draw = 1.0f;
    Run(task, 1.3f, 3.0f);  // the aim time (2 s at the bottom draw) has not run out
    EXPECT_EQ(m_fires.size(), 1u);
    EXPECT_LT(Gap(task->GetTargetPoint(), Vec3(100, 5, 0)), 1e-4f);
    Run(task, 3.1f, 4.5f);
    ASSERT_EQ(m_fires.size(), 2u);
    EXPECT_LT(Gap(task->GetTargetPoint(), Vec3(200, 5, 0)), 1e-4f);
    EXPECT_LT(Gap(Vec3(m_fires[1].proxy_target_0, m_fires[1].proxy_target_1, m_fires[1].proxy_target_2), Vec3(200, 5, 0)), 1e-4f);
    EXPECT_EQ(task->GetState(), 6);
}

TEST_F(SniperModeTest, ARandomPointIsOneThatCanBeFiredFromNearAWaypointOfASniperSector)
{
    auto* both = Make<CGroupObj>("both");
    both->AddMember(m_scene->ObjectForName("west"));
    both->AddMember(m_scene->ObjectForName("east"));
    CSniper* task = Sniper("both", "");
    m_sniper->draw = 1.0f;  // the last sector, its last waypoint
    std::vector<CSceneObject*> members;
    both->CollectMembers(&members);
    CAISector* last = m_built->FindSector(members.back()->GetName());
    ASSERT_NE(last, nullptr);
    Vec3 waypoint;
    ASSERT_TRUE(m_set->GetWaypointPos(last->GetWaypoint(last->GetWaypointCount() - 1), &waypoint));
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    Run(task, 1.0f, 1.2f);
    ASSERT_EQ(m_manager.asked.size(), 1u);
    const CFirePositionManager::t_ask& ask = m_manager.asked[0];
    EXPECT_LT(Gap(ask.from, waypoint), 1e-4f);
    EXPECT_EQ(ask.distance, 50.0f);
    EXPECT_LT(Gap(ask.target, m_sniper->GetWorldMatrix().GetTranslation()), 1e-4f);
    EXPECT_EQ(ask.sector, last);
    ASSERT_EQ(m_fires.size(), 1u);
    EXPECT_LT(Gap(task->GetTargetPoint(), Vec3Add(waypoint, Vec3(0, 16, 0))), 1e-4f);
}

TEST_F(SniperModeTest, NamesThatLeaveNoSectorsCycleThroughTheRandomPointStatesWithComment37)
{
    Make<CGroupObj>("empty_group");
    auto* unknown_members = Make<CGroupObj>("unknown_members");
    unknown_members->AddMember(Make<CHelperObject>("crate"));
    Make<CGroupObj>("no_dummies");
    struct t_case {
        const char* sector;
        const char* dummies;
    } const cases[] = {
        {"no_such_sector", "no_such_dummies"},
        {"empty_group", "no_dummies"},
        {"unknown_members", ""},
        {"far", ""},  // a sector without waypoints
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.sector);
        CSniper* task = Sniper(c.sector, c.dummies);
        TakeErrors();
        m_sniper->draw = 1.0f;
        ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
        std::vector<int32_t> states;
        for (int i = 0; i < 23; ++i) {
            task->FSM_Update(1.0f + 0.1f * float(i), 0.1f);
            if (states.empty() || states.back() != task->GetState())
                states.push_back(task->GetState());
        }
        EXPECT_EQ(states, (std::vector<int32_t>{5, 6, 7, 5, 6, 7}));
        const auto printed = std::exchange(m_game->m_printed, {});
        const std::pair<uint32_t, std::string> comment = {
            0xffff, "'sniper' - 1.200 - 'I cannot find target (or target point) for sniping.'"};
        EXPECT_EQ(std::count(printed.begin(), printed.end(), comment), 1);
        EXPECT_TRUE(m_fires.empty());
        Destroy(m_sniper);
    }
}

TEST_F(SniperModeTest, AnOpponentTheRecordRefusesIsLoggedAndTheStateKept)
{
    // A plain agent in the sector: neither a player, an NPC nor a sentry gun.
    auto* placed = Make<CSoldierModel>("walker");
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    auto object = std::make_unique<CAgent>(m_game.get(), placed);
    CAgent* walker = object.get();
    Adopt(placed, std::move(object), "", Vec3(46, 0, 6));
    ASSERT_TRUE(walker->OnCreate(m_game.get()));
    m_plain.push_back(walker);
    ++g_GameFrameCounter;
    MoveTo(walker, Vec3(45, 0, 5));
    CSniper* task = Sniper("east", "");
    Enemy(walker, 1.0f);
    m_sight.lines_to_objects = true;
    TakeErrors();
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    Run(task, 1.0f, 1.2f);
    EXPECT_EQ(TakeAgentErrors(), "Error 'sniper': Task \"FIGHT\" - Bad param number 1 type\n");
    EXPECT_EQ(task->GetState(), 6);
    EXPECT_EQ(task->GetTarget(), nullptr);
    EXPECT_TRUE(m_fires.empty());
}

TEST_F(SniperModeTest, ADeletedTargetLeadsToRandomPointsAndAnInterruptStopsTheFireTaskItStarted)
{
    auto* dummies = Make<CGroupObj>("dummies");
    auto* dummy = Make<CHelperObject>("dummy");
    dummy->SetPosition(Vec3(0, 5, 300), 0);
    dummies->AddMember(dummy);
    CSniper* task = Sniper("", "dummies");
    CShooterAgent* foe = Soldier("foe", Vec3(30, 0, 200));
    ASSERT_TRUE(m_sniper->m_opponent.SetObject(foe));
    ASSERT_TRUE(task->Prepare(1.0f, 5, 0, nullptr, 0));
    Run(task, 1.0f, 1.7f);
    ASSERT_EQ(task->GetState(), 4);
    Destroy(foe);
    auto& characters = m_rules.scene.characters;
    characters.erase(std::remove(characters.begin(), characters.end(), foe), characters.end());
    DropObject(foe);
    Run(task, 1.8f, 3.3f);
    EXPECT_EQ(task->GetState(), 6);
    ASSERT_EQ(m_fires.size(), 2u);
    EXPECT_LT(Gap(task->GetTargetPoint(), Vec3(0, 5, 300)), 1e-4f);

    // The interrupt ends the fire task at the point; one started by another task is left alone.
    ASSERT_TRUE(m_fire->m_task_enabled);
    task->Interrupt(3.4f, false, m_sniper->GetFSM()->GetMetatask(6), false);
    EXPECT_TRUE(task->m_task_finished);
    EXPECT_TRUE(m_fire->m_task_interrupted);
    ASSERT_TRUE(task->Prepare(4.0f, 5, 0, nullptr, 0));
    t_fire other;
    ASSERT_TRUE(m_fire->Prepare(4.0f, 5, 8, &other, 0));
    task->Interrupt(4.1f, false, nullptr, false);
    EXPECT_TRUE(task->m_task_finished);
    EXPECT_FALSE(m_fire->m_task_interrupted);
}

}  // namespace
}  // namespace npc_test
