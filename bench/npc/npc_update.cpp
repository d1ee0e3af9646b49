// 64 NPCs of the generated soldier on the tests' flat test scene, each with a
// firearm in its right hand, aiming at the next one and running the real
// state machine with its fire task (continuous bursts, shots traced by the
// tests' AI scene), for 10 s of game time at 60 frames a second (600
// frames, the game's delayed shot events delivered each frame):
// BM_NpcUpdate is CCustomAgent::OnUpdate of every agent; the peer
// BM_AgentUpdate is the same agents' CAgent::OnUpdate alone, so the ratio is
// the NPC's share. Counters: microseconds of processor time per agent per
// frame, shots fired so far.
#include "../../tests/npc/combat_fixture.h"

#include "npc/tasks/fire_task.h"
#include "thread_seconds.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAgents = 64;
constexpr int kFrames = 600;
constexpr float kStep = 1.0f / 60.0f;

// The NPC tests' world, set up once for the program.
class CNpcBenchWorld : public npc_test::CombatTest {
public:
    void Start()
    {
        SetUp();
        for (int i = 0; i < kAgents; ++i) {
            const Vec3 at(float(i % 8) * 40.0f, 0.0f, float(i / 8) * 40.0f);
            agents.push_back(Soldier<npc_test::CShooterAgent>("npc" + std::to_string(i), at));
            agents.back()->record_shots = false;
            Arm(agents.back(), {{"magazine_size", 30000}, {"fill_ratio", 1}});
        }
        m_combat.shots.struck = agents[0]->GetSceneObj();
        for (int i = 0; i < kAgents; ++i) {
            npc_test::CShooterAgent* agent = agents[size_t(i)];
            agent->AimToObject(0.0f, agents[size_t((i + 1) % kAgents)]);
            CCA_AI_Task_Fire::t_task_data data;
            data.internal_flags = CCA_AI_Task_FireImpl::kContinuous;
            if (!agent->GetFSM()->GetTask(5)->Prepare(0.0f, 0, 0, &data, 0))
                std::abort();
        }
    }
    void TestBody() override {}
    // One frame of every agent: the NPC's update, or the agent's alone.
    void Frame(bool npc)
    {
        time += kStep;
        RunEventsTo(time);
        for (npc_test::CShooterAgent* agent : agents) {
            if (npc)
                agent->OnUpdate(time, kStep);
            else
                agent->CAgent::OnUpdate(time, kStep);
        }
    }
    static size_t Shots(npc_test::CShooterAgent* agent) { return Part(agent).impacts.size(); }

    std::vector<npc_test::CShooterAgent*> agents;
    float time = 0.0f;
};

CNpcBenchWorld& World()
{
    static CNpcBenchWorld* world = [] {
        auto* made = new CNpcBenchWorld;
        made->Start();
        return made;
    }();
    return *world;
}

void Run(benchmark::State& state, bool npc)
{
    CNpcBenchWorld& world = World();
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        world.Frame(npc);
        seconds += ThreadSeconds() - start;
    }
    state.counters["us_per_agent_frame"] = benchmark::Counter(seconds * 1e6 / double(state.iterations() * kAgents));
    state.SetItemsProcessed(int64_t(state.iterations()) * kAgents);
    // The shots the agents fired so far (bullet hits dealt through their rules parts).
    size_t shots = 0;
    for (npc_test::CShooterAgent* agent : world.agents)
        shots += CNpcBenchWorld::Shots(agent);
    state.counters["shots"] = benchmark::Counter(double(shots));
}

void BM_NpcUpdate(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_NpcUpdate)->Iterations(kFrames);

void BM_AgentUpdate(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_AgentUpdate)->Iterations(kFrames);

}  // namespace
