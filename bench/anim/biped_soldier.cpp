// One frame of one character: the demo soldier's movement graph played as an
// owner plays it (the biped context written, the sequencer's time set every
// 1/60 s, the bones built in model space by AccessMatrixCache) while walking,
// while walking with a rifle aimed, and while idling. The peer is a keyed
// sequencer on the same skeleton sampling the same clips into the same bones
// (walk_f for walking and aiming, the idle clip for idling), so the ratio is
// what the biped's procedural work costs on top of plain sampling. Figures
// are frames per second (items) and the allocations per frame after the
// warm-up (allocs_per_frame, which must be 0).
#include "anim/anim_sequence.h"
#include "foundation/memory/malloc_wrap.h"
#include "support/anim/demo_anim_setup.h"
#include "support/anim/soldier_owner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120;  // past the first frame's measuring, the walk start and any fade

t_demo_anim_setup& Setup()
{
    static t_demo_anim_setup& setup = []() -> t_demo_anim_setup& {
        t_demo_anim_setup& s = DemoAnimSetup(CORVANE_DEMO_STAGED);
        s.server->SetText("movement.manim",
                          ReadDemoText(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim"));
        return s;
    }();
    return setup;
}

enum EActivity { WALK, AIM, IDLE };

void Report(benchmark::State& state, uint32_t allocs_before)
{
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(GetAllocCallCount() - allocs_before) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BipedFrame(benchmark::State& state, EActivity activity)
{
    CSoldierOwner owner(Setup().core.get(), Setup().skeleton, "movement.manim");
    if (!owner.IsReady())
        std::abort();
    CMAnimBipedCtx& ctx = owner.Ctx();
    ctx.m_move_dir = 1.5707964f;
    if (activity != IDLE)
        ctx.m_speed = 1.5f;
    if (activity == AIM) {
        ctx.m_weapon_style = 2;
        ctx.SetAim(1, Vec3(3.0f, 1.5f, 10.0f), 0.5f);
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        owner.Frame(kStep);
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(owner.Frame(kStep));
    Report(state, allocs_before);
}
BENCHMARK_CAPTURE(BM_BipedFrame, walk, WALK);
BENCHMARK_CAPTURE(BM_BipedFrame, aim, AIM);
BENCHMARK_CAPTURE(BM_BipedFrame, idle, IDLE);

void BM_KeyedFrame(benchmark::State& state, EActivity activity)
{
    CAnimSequencer sequencer(Setup().engine.get());
    LoadDemoSkeleton(sequencer, Setup());
    const char* clip = activity == IDLE ? "idle.anim" : "walk_f.anim";
    sequencer.Play(sequencer.LoadSequence(clip), 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1);
    float time = 0.0f;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        sequencer.SetTime(time += kStep);
        sequencer.AccessMatrixCache(1);
    }
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state) {
        sequencer.SetTime(time += kStep);
        benchmark::DoNotOptimize(sequencer.AccessMatrixCache(1));
    }
    Report(state, allocs_before);
}
BENCHMARK_CAPTURE(BM_KeyedFrame, walk, WALK);
BENCHMARK_CAPTURE(BM_KeyedFrame, aim, AIM);
BENCHMARK_CAPTURE(BM_KeyedFrame, idle, IDLE);

} // namespace
