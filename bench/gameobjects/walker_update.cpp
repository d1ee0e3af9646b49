// One walker update of the generated soldier (look-at and aim-at enabled,
// blending, the lean entry 13 running on the demo movement graph):
// BM_WalkerUpdate writes the biped's inputs only; the peer BM_SequencerFrame
// is the same model's own frame evaluation (time set, graphs evaluated and
// bones built by AccessMatrixCache), so the ratio is the walker's share of a
// character's animation frame. Items are updates; allocs_per_frame counts
// allocation calls per update after the warm-up.
#include "foundation/memory/malloc_wrap.h"
#include "gameobjects/agent/agent_walker.h"
#include "support/gameobjects/soldier_walker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120;

t_soldier_walker& World()
{
    static t_soldier_walker& world = []() -> t_soldier_walker& {
        t_soldier_walker& w =
            SoldierWalker(CORVANE_DEMO_STAGED, R"(manim_stream { id "idle_lean3_left" stream "idle.anim" })");
        CAgentWalkerDummy& walker = *w.walker;
        walker.SelectIdle(13, 1.0f);
        walker.SetWeaponKind(0);
        walker.SetMoveVelocity(Vec3(0.0f, 0.0f, 1.5f));
        walker.SetLookAt(1, nullptr, Vec3(2.0f, 17.0f, 10.0f), 0.5f, Vec3(0.3f, 0.3f, 0.4f));
        walker.SetAimAt(1, nullptr, Vec3(-5.0f, 15.0f, 10.0f), 0.5f);
        if (walker.GetIdleIndex() != 13 || !walker.UpdateWalker(0.0f, 0, nullptr))
            std::abort();
        return w;
    }();
    return world;
}

float g_time = 0.0f;

void Report(benchmark::State& state, uint32_t allocs_before)
{
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(GetAllocCallCount() - allocs_before) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_WalkerUpdate(benchmark::State& state)
{
    CAgentWalkerDummy& walker = *World().walker;
    for (int i = 0; i < kWarmUpFrames; ++i)
        walker.UpdateWalkerAt(g_time += kStep);
    // A blend toward a new aim point keeps the slot evaluation busy.
    const Vec3 aim(5.0f, 15.0f, 10.0f);
    walker.ChangeAimAt(1, nullptr, &aim, 1e6f);
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(walker.UpdateWalker(g_time += kStep, 0, nullptr));
    Report(state, allocs_before);
}
BENCHMARK(BM_WalkerUpdate);

void BM_SequencerFrame(benchmark::State& state)
{
    CAgentWalkerDummy& walker = *World().walker;
    CAnimSequencer* sequencer = World().model->GetAnimObject()->GetSequencer();
    for (int i = 0; i < kWarmUpFrames; ++i)
        walker.UpdateWalkerAt(g_time += kStep);
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state) {
        sequencer->SetTime(g_time += kStep);
        benchmark::DoNotOptimize(sequencer->AccessMatrixCache(1));
    }
    Report(state, allocs_before);
}
BENCHMARK(BM_SequencerFrame);

}  // namespace
