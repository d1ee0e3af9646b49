// ModelCacheGet: the model cache's first Get of a name (the model file read
// and the master copied) against a later Get of the same name (a copy of
// the master), for the demo crate and the soldier, over the staged demo's
// binary models on a recording device. The later Get reports its time as a
// fraction of the first Get's, both measured in the same run
// (clone_over_load). The first Get's time is the Get alone (manual time):
// freeing the loaded model and its meshes afterwards takes far longer on the
// recording device and is no part of a Get.
#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/meta_sequencer.h"
#include "core/server/core_factory.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/kernel/kernel.h"
#include "geometry/model/model_cache.h"
#include "mesh/hom_device_fixture.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "support/mesh/shader_table_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

const char* const kModels[] = {"DEMO\\crate", "DEMO\\soldier"};

struct t_setup {
    CShaderTableCore shaders;
    std::unique_ptr<mesh_test::CHOMRecordingDevice> device;
    CMultiFileSystem files{nullptr};
    std::unique_ptr<CAnimEngine> engine;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        KernelStartup();
        auto* s = new t_setup;
        CEngineCore* core = s->shaders.Core();
        s->device = std::make_unique<mesh_test::CHOMRecordingDevice>(core);
        if (s->device->Init(64, 64, 0, 0, nullptr, nullptr) != 1 || !s->files.Init(CORVANE_DEMO_STAGED "/"))
            std::abort();
        s->shaders.SetRenderDevice(s->device.get());
        s->engine = std::make_unique<CAnimEngine>(&s->files);
        s->shaders.SetAnimEngine(s->engine.get());
        s->shaders.SetFileSystem(&s->files);
        if (!RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); }) ||
            !RegisterCoreFactory(core, "d3dmesh", [core] { return new CD3DTMesh(core); }) ||
            !RegisterCoreFactory(core, "dmesh", [core] { return new CDMesh(core); }))
            std::abort();
        return s;
    }();
    return *setup;
}

// One first Get: a fresh cache loads the file → the seconds it took.
double FirstGet(CEngineCore* core, const char* name)
{
    CModelCache cache(core);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CAnimObject> model(cache.Get(name, core));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!model)
        std::abort();
    model.reset();
    cache.Release(name);
    return seconds;
}

// The core after the run's first loads: the first twenty or so of a model take a hundred times
// longer (the skeleton definitions, the shaders and the layer device's first buffers start).
CEngineCore* WarmCore()
{
    static CEngineCore* core = [] {
        CEngineCore* started = Setup().shaders.Core();
        for (const char* name : kModels)
            for (int i = 0; i < 40; ++i)
                FirstGet(started, name);
        return started;
    }();
    return core;
}

// The Get alone is timed: freeing the model and its meshes afterwards is not part of it.
void ModelCacheGetFirst(benchmark::State& state)
{
    CEngineCore* core = WarmCore();
    const char* name = kModels[state.range(0)];
    for (auto _ : state)
        state.SetIterationTime(FirstGet(core, name));
    state.SetLabel(name);
}

void ModelCacheGetLater(benchmark::State& state)
{
    CEngineCore* core = WarmCore();
    const char* name = kModels[state.range(0)];
    // The peer in the same run: the first Get of the same model, while nothing holds its meshes.
    constexpr int kLoads = 20;
    double load = 0.0;
    for (int i = 0; i < kLoads; ++i)
        load += FirstGet(core, name);
    load /= kLoads;
    CModelCache cache(core);
    std::unique_ptr<CAnimObject> first(cache.Get(name, core));
    if (!first)
        std::abort();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<CAnimObject> model(cache.Get(name, core));
        benchmark::DoNotOptimize(model.get());
        model.reset();
        cache.Release(name);
    }
    const double later = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         double(state.iterations());
    state.counters["load_us"] = load * 1e6;
    state.counters["clone_us"] = later * 1e6;
    state.counters["clone_over_load"] = later / load;
    first.reset();
    cache.Release(name);
    state.SetLabel(name);
}

}  // namespace

BENCHMARK(ModelCacheGetFirst)->Name("ModelCacheGet/first")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelCacheGetLater)->Name("ModelCacheGet/later")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
