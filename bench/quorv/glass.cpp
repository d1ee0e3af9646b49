// The glass: the crack build of a 20 x 20 pane for 60 and 2,000 pieces, one explosion that
// detaches every piece of the 2,000-piece pane (each a shard of three particles and three links),
// and one post-step with all of that pane's shards flying (their vertices and normals rewritten
// from the particles). There is no peer: the figures stand alone. Counter: us of thread CPU time
// per operation. The panes run on the recording render device over a test scene and a context of
// their own.
#include "thread_clock.h"

#include "quorv/actuators/glass/actuator2_glass.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct t_glass_world {
    CFilesCore core;
    CRecordingRendDevice device{&core};
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    scene_support::CTestScene scene{&core};

    t_glass_world()
    {
        device.Init(64, 64, 0, 0, nullptr, nullptr);
        scene.m_sim_ctx = ctx.get();
    }
    ~t_glass_world() { scene.m_sim_ctx = nullptr; }
    // An intact 20 x 20 pane of the pieces.
    std::unique_ptr<CActuator2_Glass> Pane(int32_t pieces)
    {
        auto pane = std::make_unique<CActuator2_Glass>(&scene, &device);
        pane->m_prop_glass_particlecount = pieces;
        Matrix44 at;
        at.SetIdentity();
        pane->SetAttachTM(0, at);
        pane->Rebuild(0);
        return pane;
    }
};

void BM_GlassCrackBuild(benchmark::State& state)
{
    t_glass_world world;
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CActuator2_Glass> pane = world.Pane(int32_t(state.range(0)));
        state.ResumeTiming();
        const double start = ThreadNanoseconds();
        benchmark::DoNotOptimize(pane->Shatter());
        total += ThreadNanoseconds() - start;
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["us"] = total / 1000.0 / double(state.iterations());
}
BENCHMARK(BM_GlassCrackBuild)->Arg(60)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_GlassExplosionDetachesEveryPiece(benchmark::State& state)
{
    t_glass_world world;
    double total = 0.0;
    size_t shards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CActuator2_Glass> pane = world.Pane(2000);
        pane->Shatter();
        state.ResumeTiming();
        const double start = ThreadNanoseconds();
        benchmark::DoNotOptimize(pane->HitAtRadius(Vec3(0, 0, -1), 30.0f));
        total += ThreadNanoseconds() - start;
        state.PauseTiming();
        shards = pane->GetShards().size();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["us"] = total / 1000.0 / double(state.iterations());
    state.counters["shards"] = double(shards);
}
BENCHMARK(BM_GlassExplosionDetachesEveryPiece)->Unit(benchmark::kMicrosecond);

void BM_GlassPostStepAllFlying(benchmark::State& state)
{
    t_glass_world world;
    std::unique_ptr<CActuator2_Glass> pane = world.Pane(2000);
    pane->m_prop_glass_particletimeout = 500.0f;  // 30,000 steps: every shard flies throughout
    pane->HitAtRadius(Vec3(0, 0, -1), 30.0f);
    double total = 0.0;
    for (auto _ : state) {
        const double start = ThreadNanoseconds();
        pane->OnPostStep(1.0f / 60.0f);
        total += ThreadNanoseconds() - start;
    }
    state.counters["us"] = total / 1000.0 / double(state.iterations());
    state.counters["shards"] = double(pane->GetShards().size());
}
BENCHMARK(BM_GlassPostStepAllFlying)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
