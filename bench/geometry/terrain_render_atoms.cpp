// TerrainGetRenderAtoms: one frame of the default terrain (the simple
// manager's 1025 x 1025 grid, 50 apart, its test surface) with the camera
// above the grid's centre, 200 above the ground: the level-of-detail
// refinement, the frustum-free walk and the fans written into memory of the
// manager's budgets (60000 vertices, 180000 indices). Counters: triangles and
// vertices written per frame and the vertex-cache reuse, vertices per
// triangle (a fan alone writes 9 for 8).
//
// Peer, measured in the same run: TerrainGetRenderAtomsPeer, the least work
// for the same number of triangles: a square block of full-resolution grid
// cells written as a plain indexed list (each sample once, two triangles a
// cell) from the same heights, with no refinement, culling or cache. The
// report gives the ratio of the two.
#include "../../fuzz/core/quiet_kernel.h"
#include "geometry/terrain/regular_egrid.h"
#include "geometry/terrain/terrain_mgr_simple.h"
#include "mesh/render_atom.h"
#include "support/geometry/terrain_layer_core.h"
#include "support/scene/test_scene.h"

#include "game/camera/camera.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct t_setup {
    std::unique_ptr<CTerrainLayerCore> core;
    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CTerrainMgrSimple> manager;
    CCamera camera;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        auto* s = new t_setup;
        s->core = std::make_unique<CTerrainLayerCore>();
        s->scene = std::make_unique<scene_support::CTestScene>(s->core.get());
        s->manager.reset(NewSceneObject<CTerrainMgrSimple>(s->scene.get()));
        if (!s->manager || !s->manager->GetGrid())
            std::abort();
        const float ground = s->manager->GetGrid()->GetHeightAt(0.0f, 0.0f);
        s->camera.SetPosition(Vec3(0.0f, ground + 200.0f, 0.0f));
        s->vertices.resize(8 * size_t(s->manager->GetVertexCapacity()));
        s->indices.resize(size_t(s->manager->GetIndexCapacity()));
        return s;
    }();
    return *setup;
}

// One frame → the grid's statistics.
const CRegularEGrid::t_render_stats& Frame(t_setup& s)
{
    CRenderAtom atom;
    CRenderAtomRequest request;
    request.camera = &s.camera;
    request.out = &atom;
    request.capacity = 1;
    CRegularEGrid* grid = s.manager->GetGrid();
    grid->GetRenderAtoms(&request, nullptr, s.vertices.data(), s.manager->GetVertexCapacity(), nullptr,
                         s.indices.data(), s.manager->GetIndexCapacity());
    return grid->GetRenderStats();
}

void TerrainGetRenderAtoms(benchmark::State& state)
{
    t_setup& s = Setup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Frame(s).triangles);
        benchmark::ClobberMemory();
    }
    const CRegularEGrid::t_render_stats& stats = s.manager->GetGrid()->GetRenderStats();
    if (stats.budget_exhausted || stats.triangles == 0)
        state.SkipWithError("the frame ran out of its budget");
    state.counters["triangles"] = double(stats.triangles);
    state.counters["vertices"] = double(stats.vertices);
    state.counters["vertices_per_triangle"] = double(stats.vertices) / double(stats.triangles);
}
BENCHMARK(TerrainGetRenderAtoms)->Unit(benchmark::kMicrosecond);

void TerrainGetRenderAtomsPeer(benchmark::State& state)
{
    t_setup& s = Setup();
    const int32_t triangles = Frame(s).triangles;
    // The square block of cells with (about) the frame's triangles, from the grid's corner.
    const int32_t side = std::max(1, int32_t(std::lround(std::sqrt(double(triangles) / 2.0))));
    const CRegularEGrid* grid = s.manager->GetGrid();
    Vec3 origin;
    grid->GetOrigin(&origin);
    const float spacing = grid->GetSpacing();
    std::vector<float> vertices(8 * size_t(side + 1) * size_t(side + 1));
    std::vector<uint16_t> indices(6 * size_t(side) * size_t(side));
    for (auto _ : state) {
        float* v = vertices.data();
        for (int32_t row = 0; row <= side; ++row)
            for (int32_t col = 0; col <= side; ++col) {
                const float values[8] = {origin.x + float(col) * spacing, grid->GetHeight(col, row),
                                         origin.z + float(row) * spacing, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
                for (float value : values)
                    *v++ = value;
            }
        uint16_t* i = indices.data();
        for (int32_t row = 0; row < side; ++row)
            for (int32_t col = 0; col < side; ++col) {
                const uint16_t a = uint16_t(col + row * (side + 1)), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + side + 1), d = uint16_t(c + 1);
                for (uint16_t index : {a, c, b, b, c, d})
                    *i++ = index;
            }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = double(2 * side * side);
    state.counters["vertices"] = double((side + 1) * (side + 1));
    state.counters["vertices_per_triangle"] = double((side + 1) * (side + 1)) / double(2 * side * side);
}
BENCHMARK(TerrainGetRenderAtomsPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
