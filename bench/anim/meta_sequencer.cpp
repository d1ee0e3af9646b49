// One evaluation (a new time, then AccessMatrixCache) of the meta-animation
// sequencer on the demo's generated 31-bone biped skeleton running a graph of
// a blender over two stream nodes (walk_f, run_f) and a switch between them,
// and, as the peer, the keyed sequencer on the same skeleton playing the same
// two clips blended at 0.5. Figures are evaluations per second (items) and
// the allocations per evaluation after the first (allocs_per_eval, which must
// be 0).
#include "anim/anim_engine.h"
#include "anim/anim_sequence.h"
#include "anim/meta_sequencer.h"
#include "foundation/memory/malloc_wrap.h"
#include "support/anim/demo_anim_setup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const char kGraph[] = "input w FLOAT { wave_square 0 1 0.5 0.5 }\n"
                      "manim_stream { id \"walk\" stream \"walk_f.anim\" }\n"
                      "manim_stream { id \"run\" stream \"run_f.anim\" }\n"
                      "manim_switch { id \"pick\" weight w src 0 0.5 \"walk\" src 0.5 1 \"run\" }\n"
                      "manim_blender { id \"root\" src \"walk\" 1 src \"run\" 0.5 src \"pick\" 0.3 }\n";

t_demo_anim_setup& Setup()
{
    static t_demo_anim_setup& setup = []() -> t_demo_anim_setup& {
        t_demo_anim_setup& s = DemoAnimSetup(CORVANE_DEMO_STAGED);
        s.server->SetText("BENCH\\graph.manim", kGraph);
        return s;
    }();
    return setup;
}

void LoadSkeleton(CAnimSequencer& sequencer)
{
    LoadDemoSkeleton(sequencer, Setup());
    if (sequencer.GetBoneCount() != 31)
        std::abort();
}

// Evaluates at times 1/60 s apart; the first evaluation is left out of the allocation count.
void Run(benchmark::State& state, CAnimSequencer& sequencer)
{
    float time = 0.0f;
    sequencer.SetTime(time += 1.0f / 60.0f);
    sequencer.AccessMatrixCache(1);
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state) {
        sequencer.SetTime(time += 1.0f / 60.0f);
        benchmark::DoNotOptimize(sequencer.AccessMatrixCache(1));
    }
    state.counters["allocs_per_eval"] =
        benchmark::Counter(double(GetAllocCallCount() - allocs_before) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_MetaSequencerEvaluation(benchmark::State& state)
{
    CMetaAnimSequencer sequencer(Setup().core.get());
    LoadSkeleton(sequencer);
    auto* loaded = sequencer.LoadMetaAnimation("BENCH\\graph.manim");
    if (!loaded)
        std::abort();
    auto* instance = sequencer.PlayMetaAnimation(loaded, sequencer.FindManimNode(loaded, "root"), {});
    Run(state, sequencer);
    sequencer.StopMetaAnimation(instance);
    sequencer.UnloadMetaAnimation(loaded);
}
BENCHMARK(BM_MetaSequencerEvaluation);

void BM_KeyedSequencerEvaluation(benchmark::State& state)
{
    CAnimSequencer sequencer(Setup().engine.get());
    LoadSkeleton(sequencer);
    sequencer.Play(sequencer.LoadSequence("walk_f.anim"), 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1);
    sequencer.Play(sequencer.LoadSequence("run_f.anim"), 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 0.5f, -1, -1);
    Run(state, sequencer);
}
BENCHMARK(BM_KeyedSequencerEvaluation);

} // namespace
