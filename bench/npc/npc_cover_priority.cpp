// The bids of the four cover fight actions (shot over cover 10, step out from
// cover 11, lean and fire 12, lean and throw a grenade 13) on a generated
// level with the rules' real fight manager and AI scene: 300 waypoints (a
// 20 x 15 grid 10 apart, each point moved by up to 3 along x and z, seed 185,
// every waypoint joined to its eight grid neighbours) with random visibility
// codes (seed 1850) and 20 cover posts (random places, headings and use
// flags, seed 18500) in the NPC tests' world. Eight armed NPCs of the
// generated soldier stand on the level, each with an opponent 120 to 200 away.
//
// BM_CoverPriority/<code> times GetTaskPriority of the task of that code for
// every NPC (the search of its place included) and, in the same run, the peer:
// the fight manager's GetBestLocation for the query that task asks (the
// NPC's own query, with its kind, visibility mode and radius). Counters:
// microseconds per call of each, their ratio, and the tasks' own share of
// their time ((task - search) / task).
#include "../../tests/npc/combat_fixture.h"
#include "../../tests/npc/test_post.h"

#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/custom_fight_manager.h"
#include "navigation/waypoint_data.h"
#include "navigation/waypoint_grid.h"
#include "scene/object/scene_object.h"
#include "thread_seconds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr float kSpacing = 10.0f;
constexpr int kPosts = 20;
constexpr int kAgents = 8;

// The query each cover task asks of the fight manager: location kind, visibility mode.
struct t_task_query {
    int32_t kind;
    int32_t mode;
};
t_task_query QueryOf(int32_t code)
{
    switch (code) {
    case 10: return {0, 1};
    case 11: return {0, 2};
    case 12: return {1, 5};
    default: return {1, 6};
    }
}

class CCoverBenchWorld : public npc_test::CombatTest {
public:
    void Start()
    {
        SetUp();
        BuildWaypoints();
        ai_scene = std::make_unique<CCustomAIScene>(m_scene.get());
        manager = std::make_unique<CCustomFightManager>(m_scene.get(), ai_scene.get());
        manager->OnSimulationBegin();
        m_combat.real_manager = manager.get();
        std::mt19937 random(18500);
        std::uniform_real_distribution<float> place(0.0f, kSpacing * (kColumns - 1));
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
        for (int i = 0; i < kPosts; ++i) {
            auto* post = MakeObject<npc_test::CTestPost>("post" + std::to_string(i), "");
            Matrix44 tm = MatrixRotationY(heading(random));
            tm.SetTranslation(Vec3(place(random), 0.0f, place(random) * float(kRows) / float(kColumns)));
            static_cast<CSceneObject*>(post->GetSceneObject())->SetLocalTM(tm, 0);
            post->use = 1u + uint32_t(random() % 31u);
            ai_scene->AddPalpost(post);
        }
        std::string script = npc_test::kCombatScript;
        script.replace(script.find("int comments"), 0, "int rear_static = 0; ");
        std::uniform_real_distribution<float> reach(120.0f, 200.0f);
        for (int i = 0; i < kAgents; ++i) {
            const Vec3 at(place(random), 0.0f, place(random) * float(kRows) / float(kColumns));
            auto* agent = Soldier<npc_test::CShooterAgent>("npc" + std::to_string(i), at, script);
            const float angle = heading(random), distance = reach(random);
            auto* foe = Soldier<npc_test::CShooterAgent>(
                "foe" + std::to_string(i), Vec3Add(at, Vec3(distance * std::cos(angle), 0.0f, distance * std::sin(angle))));
            Arm(agent);
            if (!agent->m_opponent.SetObject(foe))
                std::abort();
            agents.push_back(agent);
        }
    }
    void TestBody() override {}

    void BuildWaypoints()
    {
        auto* set = Make<CWaypointData>("ai_waypoints");
        std::mt19937 random(185);
        if (!waypoint_grid::Fill(set, kColumns, kRows, kSpacing, random, 1850))
            std::abort();
        m_scene->m_level_object = set;
    }

    // The fight manager's search for the agent's query of the task.
    bool Search(npc_test::CShooterAgent* agent, int32_t code)
    {
        const t_task_query q = QueryOf(code);
        const Vec3 own = agent->GetWorldMatrix().GetTranslation();
        t_position_query query(manager.get(), agent);
        Vec3 leader_position, own_position, opponent;
        agent->FillPositionQuery(&query, &own, q.kind, q.mode,
                                 agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat(), &leader_position,
                                 &own_position, 8);
        agent->m_opponent.GetPosition(&opponent);
        query.target_object = dynamic_cast<CSceneObject*>(agent->m_opponent.GetSceneObject());
        query.target_point = &opponent;
        int32_t reserved[CCustomAgent::kMaxOwnWaypoints];
        int32_t count = 0;
        agent->CollectOwnWaypoints(reserved, &count);
        return manager->GetBestLocation(&query, reserved, count) != nullptr;
    }

    std::unique_ptr<CCustomAIScene> ai_scene;
    std::unique_ptr<CCustomFightManager> manager;
    std::vector<npc_test::CShooterAgent*> agents;
};

CCoverBenchWorld& World()
{
    static CCoverBenchWorld* world = [] {
        auto* made = new CCoverBenchWorld;
        made->Start();
        return made;
    }();
    return *world;
}

void BM_CoverPriority(benchmark::State& state)
{
    CCoverBenchWorld& world = World();
    const int32_t code = int32_t(state.range(0));
    double task_seconds = 0.0, search_seconds = 0.0;
    int bids = 0, found = 0;
    float now = 100.0f;
    for (auto _ : state) {
        now += 0.1f;
        double start = ThreadSeconds();
        for (npc_test::CShooterAgent* agent : world.agents)
            bids += agent->GetFSM()->GetTask(code)->GetTaskPriority(now) > 0.0f ? 1 : 0;
        task_seconds += ThreadSeconds() - start;
        start = ThreadSeconds();
        for (npc_test::CShooterAgent* agent : world.agents)
            found += world.Search(agent, code) ? 1 : 0;
        search_seconds += ThreadSeconds() - start;
    }
    const double calls = double(state.iterations()) * kAgents;
    const double task_us = task_seconds * 1e6 / calls;
    const double search_us = search_seconds * 1e6 / calls;
    state.counters["us_task"] = benchmark::Counter(task_us);
    state.counters["us_get_best_location"] = benchmark::Counter(search_us);
    state.counters["ratio"] = benchmark::Counter(search_us > 0.0 ? task_us / search_us : 0.0);
    state.counters["own_share"] = benchmark::Counter(task_us > 0.0 ? (task_us - search_us) / task_us : 0.0);
    state.counters["bids"] = benchmark::Counter(double(bids) / calls);
    state.counters["found"] = benchmark::Counter(double(found) / calls);
}
BENCHMARK(BM_CoverPriority)->Arg(10)->Arg(11)->Arg(12)->Arg(13)->Iterations(200);

}  // namespace
