// The shell extractor: one Update with 300 live shells (each redrawn from its two particles into
// the shared mesh, its impact flags read, the bounds merged), and the allocations per Update after
// the warm-up, which must be 0. There is no peer: the figure stands alone. Counters: us of thread
// CPU time per Update, allocs_per_update. The extractor runs on the recording render device over
// the tests' stand-in scene, with the tests' box-shaped shell models.
#include "thread_clock.h"

#include "foundation/memory/malloc_wrap.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_shell_meshes.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_ShellExtractorUpdate(benchmark::State& state)
{
    CFilesCore core;
    CRecordingRendDevice device{&core};
    device.Init(64, 64, 0, 0, nullptr, nullptr);
    auto engine = std::make_unique<CQuorvPhysicsEngine>();
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    scene_support::CTestScene scene{&core};
    scene.m_sim_ctx = ctx.get();
    ctx->SetScene(&scene);
    auto shells = std::make_unique<quorv_test::CTestExtractor>(ctx.get(), &scene, &device);
    if (!shells->Init()) {
        state.SkipWithError("the extractor did not initialise");
        return;
    }
    for (int i = 0; i < 300; ++i) {
        Matrix44 at;
        at.SetIdentity();
        at.SetTranslation(Vec3(float(i % 20), 10.0f, float(i / 20)));
        shells->Spawn(at, i % 3, Vec3(0.0f, 5.0f, 0.0f), -1.0f);
    }
    shells->Update(1.0f / 60.0f);  // warm-up
    double spent = 0.0;
    uint32_t allocs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        benchmark::DoNotOptimize(shells->Update(1.0f / 60.0f));
        spent += ThreadNanoseconds() - start;
        allocs += GetAllocCallCount() - before;
        ++runs;
    }
    state.counters["us"] = spent / double(runs) / 1000.0;
    state.counters["allocs_per_update"] = double(allocs) / double(runs);
    state.counters["shells"] = double(shells->GetShellCount());
    shells.reset();
    scene.m_sim_ctx = nullptr;
}
BENCHMARK(BM_ShellExtractorUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
