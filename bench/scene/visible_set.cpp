// The scene subdivision's visible set over 10,000 box nodes scattered
// uniformly in a 4 km square, seen from its centre through a 90-degree
// six-plane frustum reaching 1 km: the whole calculation without a
// visibility filter, then with a filter that answers every other key hidden,
// beside the flat loop that tests every object's box against the same six
// planes (AABBPlanesTest) and nothing else. Each figure is objects per
// millisecond of the scene's 10,000.
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "foundation/geometry/primitive_isec.h"
#include "foundation/kernel/kernel.h"
#include "game/camera/camera.h"
#include "mesh/subdiv/vis_filter.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kObjects = 10000;
constexpr float kSquare = 4000.0f;

// Answers every key with an odd id hidden; queues nothing.
class CHalfVisibleFilter : public COcclQueryVisFilter {
public:
    int NodeVisibleOpt2(const t_vis_key& key, float) override { return (key.id & 1) ? 0 : 1; }
    void AddAABBQueryOpt(const Vec3&, const Vec3&, const t_vis_key&, float) override {}
    void AddOBBQueryOpt(const ObbRecord&, const t_vis_key&, float) override {}
    void AddAABBQueryExtOpt(const Vec3&, const Vec3&, const Vec3&, float, const t_vis_key&, float) override {}
    void AddOBBQueryExtOpt(const ObbRecord&, const Vec3&, float, const t_vis_key&, float) override {}
    void AsyncGetResults(int* gathered, int* issued, int* occluded) override { *gathered = *issued = *occluded = 0; }
};

struct t_world {
    t_world()
    {
        KernelStartup();
        scene = std::make_unique<scene_support::CTestScene>();
        subdiv = std::make_unique<CDAABBSubdiv>(nullptr);
        scene->m_subdivision = subdiv.get();
        std::mt19937 random(69);
        for (int i = 0; i < kObjects; ++i) {
            auto* node = scene_support::MakeScatteredBox(scene.get(), random, kSquare);
            nodes.emplace_back(node);
            node->EstablishSceneLinks();
        }
        subdiv->Build();
        camera.SetFovX(90.0f);
        camera.SetFovY(90.0f);
        camera.SetLookAt(Vec3(kSquare / 2, 10.0f, kSquare / 2), Vec3(kSquare, 10.0f, kSquare / 2), 0.0f, nullptr);
        camera.SetNear(1.0f);
        camera.SetFar(1000.0f);
        camera.GetFrustumPlanes(1.0f, 1000.0f, planes);
        request.camera = &camera;
        request.planes = planes;
        request.plane_count = 6;
        request.visible = &visible;
        request.lights = &lights;
    }
    ~t_world()
    {
        scene->m_subdivision = nullptr;
        subdiv.reset();
        nodes.clear();
        scene.reset();
        KernelShutdown();
    }

    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CDAABBSubdiv> subdiv;
    std::vector<std::unique_ptr<scene_support::CBoxNode>> nodes;
    CCamera camera;
    float planes[6][4] = {};
    CSceneSubdivision::t_visible_set_request request;
    std::vector<CSceneObject*> visible, lights;
};

t_world& World()
{
    static t_world world;
    return world;
}

void Report(benchmark::State& state, size_t found)
{
    state.counters["objects_per_ms"] =
        benchmark::Counter(double(kObjects) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    state.counters["found"] = double(found);
}

void BM_CalcVisibleSet(benchmark::State& state, COcclQueryVisFilter* filter)
{
    t_world& world = World();
    world.request.vis_filter = filter;
    for (auto _ : state) {
        world.subdiv->CalcVisibleSet(world.request);
        benchmark::DoNotOptimize(world.visible.data());
    }
    Report(state, world.visible.size());
}

void BM_CalcVisibleSet_NoFilter(benchmark::State& state) { BM_CalcVisibleSet(state, nullptr); }

void BM_CalcVisibleSet_HalfVisibleFilter(benchmark::State& state)
{
    static CHalfVisibleFilter filter;
    BM_CalcVisibleSet(state, &filter);
}

// The peer: every object's box against the six planes, one after the other.
void BM_FlatAABBPlanesTest(benchmark::State& state)
{
    t_world& world = World();
    std::vector<CSceneObject*> inside;
    inside.reserve(kObjects);
    for (auto _ : state) {
        inside.clear();
        for (const auto& node : world.nodes) {
            Vec3 min, max;
            node->GetCurrentBox(&min, &max);
            uint32_t mask = 0x3F;
            if (AABBPlanesTest(min, max, world.planes, &mask))
                inside.push_back(node.get());
        }
        benchmark::DoNotOptimize(inside.data());
    }
    Report(state, inside.size());
}

BENCHMARK(BM_CalcVisibleSet_NoFilter);
BENCHMARK(BM_CalcVisibleSet_HalfVisibleFilter);
BENCHMARK(BM_FlatAABBPlanesTest);

}  // namespace
