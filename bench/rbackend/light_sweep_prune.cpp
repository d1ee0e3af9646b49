// The dynamic lights' sweep and prune: Build with 24 point lights of radius
// 20 over 2,000 box nodes scattered over a 200-unit square (the real dynamic
// AABB subdivision, distance maps that see everything), with the occlusion
// cache warm (the steady state of a still scene) and emptied before every
// build (every pair's distance-map test made again). Beside it the
// brute-force answer: every light's sphere tested against every node's box.
// Figures: pairs and light sets per millisecond.
#include "rbackend/dlight_fixture.h"

#include "foundation/kernel/kernel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kNodes = 2000;
constexpr int kLights = 24;
constexpr float kSquare = 200.0f;
constexpr float kRadius = 20.0f;

struct t_world {
    t_world()
    {
        KernelStartup();
        world = std::make_unique<dlight_test::CDLightWorld>();
        std::mt19937 random(96);
        for (int i = 0; i < kNodes; ++i)
            nodes.push_back(world->Map(std::unique_ptr<scene_support::CBoxNode>(
                scene_support::MakeScatteredBox(&world->m_scene, random, kSquare))));
        std::uniform_real_distribution<float> place(0.0f, kSquare);
        for (int i = 0; i < kLights; ++i)
            world->Light(Vec3(place(random), 10.0f, place(random)), IMeshLight::LIGHT_OMNI, kRadius);
        world->m_sub->Build();
    }
    ~t_world()
    {
        world.reset();
        KernelShutdown();
    }
    std::unique_ptr<dlight_test::CDLightWorld> world;
    std::vector<scene_support::CBoxNode*> nodes;
};

t_world& World()
{
    static t_world world;
    return world;
}

void Report(benchmark::State& state, int64_t pairs, int64_t sets)
{
    const double iterations = double(state.iterations());
    state.counters["pairs_per_ms"] = benchmark::Counter(double(pairs) * iterations / 1000.0, benchmark::Counter::kIsRate);
    state.counters["sets_per_ms"] = benchmark::Counter(double(sets) * iterations / 1000.0, benchmark::Counter::kIsRate);
    state.counters["pairs"] = double(pairs);
}

void Build(benchmark::State& state, bool cold)
{
    t_world& world = World();
    CLightNodeSweepPrune culler;
    world.world->Build(culler);
    for (auto _ : state) {
        if (cold)
            culler.ResetOcclusionCache();
        world.world->Build(culler);
        benchmark::DoNotOptimize(world.world->m_out.data());
    }
    Report(state, culler.GetStats().listed, culler.GetStats().sets);
}

void BM_Build(benchmark::State& state) { Build(state, false); }
BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);

void BM_BuildColdOcclusionCache(benchmark::State& state) { Build(state, true); }
BENCHMARK(BM_BuildColdOcclusionCache)->Unit(benchmark::kMicrosecond);

// Every light against every node box: the squared distance from the light to the box.
void BM_BruteForceAllPairs(benchmark::State& state)
{
    t_world& world = World();
    std::vector<std::pair<CGeometryNode*, CLight*>> pairs;
    pairs.reserve(size_t(kNodes) * kLights);
    for (auto _ : state) {
        pairs.clear();
        for (CSceneObject* object : world.world->m_candidates) {
            auto* light = static_cast<CLight*>(object);
            const Vec3 p = light->GetWorldPosition();
            for (scene_support::CBoxNode* node : world.nodes) {
                Vec3 min, max;
                node->GetCurrentBox(&min, &max);
                const float dx = p.x < min.x ? min.x - p.x : (p.x > max.x ? p.x - max.x : 0.0f);
                const float dy = p.y < min.y ? min.y - p.y : (p.y > max.y ? p.y - max.y : 0.0f);
                const float dz = p.z < min.z ? min.z - p.z : (p.z > max.z ? p.z - max.z : 0.0f);
                if (dx * dx + dy * dy + dz * dz <= kRadius * kRadius)
                    pairs.emplace_back(node, light);
            }
        }
        benchmark::DoNotOptimize(pairs.data());
    }
    Report(state, int64_t(pairs.size()), 0);
}
BENCHMARK(BM_BruteForceAllPairs)->Unit(benchmark::kMicrosecond);

} // namespace
