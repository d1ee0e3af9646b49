// The light caches over a 10,000-box scene (boxes that block light and the
// sun, scattered over a 1,000-unit square) against their uncached answers
// measured in the same run. The irradiance cache: 1,000 objects moving 1 unit
// a frame among 200 samples, each asking for its sample every frame (reused
// within 7.5 units, chosen again beyond), beside the choice made afresh every
// time (the nearest-sample query and the visibility segments). The sun
// visibility cache: 1,000 static and 1,000 moving objects asking every frame
// of 1/60 time unit, beside the uncached corner test. Each "per_call" figure
// is the time of one call.
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "foundation/kernel/kernel.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_cache.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/lighting/light_vis_cache.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 10000;
constexpr int kSamples = 200;
constexpr int kObjects = 1000;
constexpr float kSquare = 1000.0f;
constexpr float kFrameTime = 1.0f / 60.0f;

// The object pointer is borrowed from t_world::owned. The position is the mover's own copy and
// runs ahead of the object's when Step is called with false.
struct t_mover {
    CHelperObject* object = nullptr;
    Vec3 position;
    Vec3 step;  // 1 unit a frame
};

// Holds the scene and what hangs on it. The scene gets raw pointers to the subdivision and the
// light environment, so both are attached before objects are made and detached before they are
// destroyed.
struct t_world {
    t_world()
    {
        KernelStartup();
        scene = std::make_unique<scene_support::CTestScene>();
        subdiv = std::make_unique<CDAABBSubdiv>(nullptr);
        scene->m_subdivision = subdiv.get();
        env = std::make_unique<CLightEnv>(scene.get());
        scene->m_light_env = env.get();
        sun = std::make_unique<CLightVisCacheImpl>(scene.get());
        // The fixed seed repeats the same layout on every run. Boxes, samples and movers draw from
        // this one generator in turn, so an added draw or a changed count shifts everything placed
        // after it.
        std::mt19937 random(73);
        std::uniform_real_distribution<float> place(0.0f, kSquare), height(0.0f, 20.0f), angle(0.0f, 6.2831853f);
        for (int i = 0; i < kBoxes; ++i) {
            auto* node = scene_support::MakeScatteredBox(scene.get(), random, kSquare);
            node->SetSysFlags(SCENE_OBJECT_WORLD_NODE | SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
            owned.emplace_back(node);
            node->EstablishSceneLinks();
        }
        // Built once, after all boxes are linked; the samples and movers come later.
        subdiv->Build();
        for (int i = 0; i < kSamples; ++i) {
            auto* sample = new CLightEnvSample(scene.get());
            sample->SetPosition(Vec3(place(random), 10.0f, place(random)), 1);
            owned.emplace_back(sample);
        }
        // Needs every sample at its final position, so it follows the loop that places them.
        env->RebuildSampleTree();
        for (std::vector<t_mover>* movers : {&moving, &still}) {
            for (int i = 0; i < kObjects; ++i) {
                auto* object = new CHelperObject(scene.get());
                owned.emplace_back(object);
                // The cosine and sine give a horizontal step of length 1: an angle of 0 gives (1,
                // 0, 0). The still objects get a step too, but Step never applies it.
                const float a = angle(random);
                const Vec3 at(place(random), height(random), place(random));
                object->SetPosition(at, 1);
                movers->push_back({object, at, Vec3(std::cos(a), 0.0f, std::sin(a))});
            }
        }
    }
    ~t_world()
    {
        // Every object is unmapped while the subdivision still exists, and only then are the
        // objects destroyed.
        for (auto& object : owned)
            object->UnmapFromSubdivision(object.get());
        owned.clear();
        sun.reset();
        // The scene's pointer is cleared before its target is freed, here and for the subdivision,
        // so the scene never holds a dangling one.
        scene->m_light_env = nullptr;
        env.reset();
        scene->m_subdivision = nullptr;
        subdiv.reset();
        scene.reset();
        // Comes last, once all that was built after KernelStartup is gone; the members destroyed
        // after this body are already empty.
        KernelShutdown();
    }

    // Moves every moving object one step (bouncing inside the square).
    void Step(bool place_objects)
    {
        for (t_mover& mover : moving) {
            Vec3 next = Vec3Add(mover.position, mover.step);
            if (next.x < 0.0f || next.x > kSquare || next.z < 0.0f || next.z > kSquare) {
                // The whole step is reversed, not just the axis that crossed. From x = 999.5 with
                // step (1, 0, 0), next would be 1000.5, so the step becomes (-1, 0, 0) and next is
                // 998.5.
                mover.step = Vec3Negate(mover.step);
                next = Vec3Add(mover.position, mover.step);
            }
            mover.position = next;
            // With false only the mover's copy advances, which is enough for calls that take a
            // position and keeps SetPosition out of the timed loop.
            if (place_objects)
                mover.object->SetPosition(next, 1);
        }
    }

    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CDAABBSubdiv> subdiv;
    std::unique_ptr<CLightEnv> env;
    std::unique_ptr<CLightVisCacheImpl> sun;
    // Sole owner of the boxes, samples and movers; the vectors below only point into it.
    std::vector<std::unique_ptr<CSceneObject>> owned;
    std::vector<t_mover> moving, still;
    // Runs on across benchmarks and is never reset, so the sun cache never sees time go backwards.
    float time = 0.0f;
};

t_world& World()
{
    // Built on first use and shared by all the benchmarks, so positions, time and cache contents
    // carry over from one to the next.
    static t_world world;
    return world;
}

// Time per call for kObjects calls an iteration.
void PerCall(benchmark::State& state)
{
    // The rate is calls per second, 1,000 times the iterations over the elapsed time, and the
    // inversion turns it into seconds per call: an iteration of 2 ms gives 2 microseconds.
    state.counters["per_call"] = benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

void BM_CalcIrradCacheID(benchmark::State& state)
{
    t_world& world = World();
    CLightEnvCache& cache = *world.env->GetIrradianceCache();
    // The cache's counters keep running between benchmarks, so the ratios below use differences
    // from these starting values.
    const uint32_t lookups = cache.GetLookups(), hits = cache.GetHits();
    int found = 0;
    for (auto _ : state) {
        // Stepping is timed here and in the uncached peer alike, so both carry the same extra
        // cost.
        world.Step(false);
        for (const t_mover& mover : world.moving)
            found += cache.CalcIrradCacheID(mover.object, mover.position) != nullptr;
    }
    PerCall(state);
    state.counters["hit_ratio"] = double(cache.GetHits() - hits) / double(cache.GetLookups() - lookups);
    state.counters["found_ratio"] = double(found) / double(state.iterations() * kObjects);
}

// The peer: the choice made afresh on every call.
void BM_CalcIrradCacheID_Uncached(benchmark::State& state)
{
    t_world& world = World();
    CLightEnvCache& cache = *world.env->GetIrradianceCache();
    std::vector<CLightEnvSample*> candidates;
    for (auto _ : state) {
        world.Step(false);
        for (const t_mover& mover : world.moving) {
            // Emptied for each query but keeps its capacity, so repeated calls need not allocate
            // again.
            candidates.clear();
            world.env->FindNearestSamples(mover.position, CLightEnvCache::kSearchRadius, &candidates,
                                          CLightEnvCache::kCandidates);
            for (CLightEnvSample* sample : candidates) {
                // Stops at the first sample that is not occluded, in the order the query returned
                // them; when all are occluded, every candidate is tested.
                if (!cache.IsOccluded(sample, mover.object, mover.position))
                    break;
            }
            benchmark::DoNotOptimize(candidates.data());
        }
    }
    PerCall(state);
}

void SunFrames(benchmark::State& state, bool moving)
{
    t_world& world = World();
    std::vector<t_mover>& objects = moving ? world.moving : world.still;
    const uint32_t tests = world.sun->GetTests();
    int visible = 0;
    for (auto _ : state) {
        if (moving) {
            // Moving is left out of the timing. The objects themselves must be placed, because
            // IsSunVisible is given the object and no position.
            state.PauseTiming();
            world.Step(true);
            state.ResumeTiming();
        }
        // One frame passes per iteration, and all 1,000 objects ask with the same time.
        world.time += kFrameTime;
        for (const t_mover& mover : objects)
            visible += world.sun->IsSunVisible(mover.object, world.time);
    }
    PerCall(state);
    // Share of calls that ran a test: 6,000 tests over 60 iterations, or 60,000 calls, give 0.1.
    state.counters["tested_ratio"] = double(world.sun->GetTests() - tests) / double(state.iterations() * kObjects);
    state.counters["visible_ratio"] = double(visible) / double(state.iterations() * kObjects);
}

void BM_IsSunVisible_Static(benchmark::State& state) { SunFrames(state, false); }
void BM_IsSunVisible_Moving(benchmark::State& state) { SunFrames(state, true); }

// The peer: the corner test on every call.
void BM_IsSunOccluded(benchmark::State& state)
{
    t_world& world = World();
    int occluded = 0;
    for (auto _ : state) {
        for (const t_mover& mover : world.still)
            occluded += world.sun->IsSunOccluded(mover.object);
    }
    PerCall(state);
    // The sum is not reported, so this keeps the compiler from discarding the calls.
    benchmark::DoNotOptimize(occluded);
}

BENCHMARK(BM_CalcIrradCacheID);
BENCHMARK(BM_CalcIrradCacheID_Uncached);
BENCHMARK(BM_IsSunVisible_Static);
// Starts from wherever the irradiance benchmarks left the movers; the first step places each
// object at its advanced position, so running a filtered subset changes the starting layout.
BENCHMARK(BM_IsSunVisible_Moving);
BENCHMARK(BM_IsSunOccluded);

}  // namespace

BENCHMARK_MAIN();
