// The client game's state update over 10,000 stand-in game objects whose
// update does nothing: every call is a report of the cost window (the game time
// moves 2.1 s per call), so with "monitor_performance" 1 the top-cost table is
// refreshed every call (BM_UpdateGameStateMonitored), beside the same update
// with the monitor off (BM_UpdateGameState, the peer). Figures are ns per object.
#include "core/server/engine_core.h"
#include "foundation/kernel/kernel.h"
#include "game/client/client_game.h"
#include "script/server/script_server.h"
#include "support/script/memory_script_core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 10000;

// The one script the bench game runs: the monitor switch.
constexpr const char* kBenchScript = "variables Bench {\n int monitor_performance = 0;\n}\nOnCreate {\n}\n";

// A simulated object without a scene object whose update does nothing.
class CStandInObject : public CBaseObject, public CGameSimObjectIface {
public:
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    int OnCreate(CGameBase*) override { return 1; }
    void OnDestroy(CGameBase*) override {}
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent&) override { return 1; }
    int OnInputAction(const CGameObjectEvent&) override { return 1; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 0; }
    void UpdateState(float time, float) override { benchmark::DoNotOptimize(m_last = time); }
    float m_last = 0.0f;
};

struct t_setup {
    t_setup()
    {
        KernelStartup();
        game = std::make_unique<CClientGame>(&core);
        if (!game->SetScript("bench.script"))
            std::fprintf(stderr, "the bench script did not load\n");
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(std::make_unique<CStandInObject>());
            game->GetSimulationList().Append(objects.back().get());
        }
    }
    CMemoryScriptCore scripts{kBenchScript};
    CEngineCore core;
    std::unique_ptr<CClientGame> game;
    std::vector<std::unique_ptr<CStandInObject>> objects;
};

t_setup& Setup()
{
    static t_setup& setup = *new t_setup;
    return setup;
}

void RunUpdates(benchmark::State& state, int monitor)
{
    CClientGame& game = *Setup().game;
    game.GetClientVar(CClientGame::CV_MONITOR_PERFORMANCE).SetInt(monitor);
    // The game time runs on across both benchmarks, so every call starts a new cost window.
    static float time = 0.0f;
    for (auto _ : state) {
        time += 2.1f;
        game.UpdateGameState(time, 2.1f);
    }
    int count = 0;
    game.GetCostTable(&count);
    if (monitor && count != CClientGame::kCostTableSize - 1)
        state.SkipWithError("the cost table was not refreshed");
    state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * kObjects,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateGameState(benchmark::State& state) { RunUpdates(state, 0); }
void BM_UpdateGameStateMonitored(benchmark::State& state) { RunUpdates(state, 1); }

BENCHMARK(BM_UpdateGameState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateGameStateMonitored)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
