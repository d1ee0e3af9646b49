// The narrow phase of one body pair beside Debian's ODE (double precision) dCollide on the same
// poses, both in the same iteration, at most 16 contacts each:
//   BM_BoxOnMesh: contact mode, a box resting on a 10,000-triangle mesh body (box against trimesh);
//   BM_BoxOnBox: contact mode, two boxes face to face;
//   BM_MeshOnMesh: overlap mode, two crossing 1,000-triangle mesh bodies (trimesh against trimesh).
// Counters: us of thread CPU time per call on each side, ratio = ours / ODE, the contacts (or
// primitive pairs) of each side, and our allocations per call after the first call.
#include "ode_trimesh.h"
#include "thread_clock.h"

#include "foundation/memory/malloc_wrap.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct t_grid {
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
};

// columns x rows quads (two triangles each) of unit size around the origin, heights within
// +-bump, facing up.
t_grid MakeGrid(int columns, int rows, float bump, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(-bump, bump);
    t_grid grid;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
            grid.vertices.emplace_back(float(x) - columns * 0.5f, bump > 0 ? height(random) : 0.0f, float(z) - rows * 0.5f);
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            const int32_t a = z * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
        }
    }
    return grid;
}

struct t_ode_world {
    t_ode_world() { dInitODE2(0); }
    ~t_ode_world() { dCloseODE(); }
};

// A context without a core and its bodies.
struct t_scene {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    std::vector<std::unique_ptr<CQuorvCDShapeRigid>> shapes;

    CQuorvRBody* Box(const Vec3& at)
    {
        auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 4));
        body->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        Place(body, at);
        return body;
    }
    CQuorvRBody* Mesh(const t_grid& grid, int word, const Vec3& at)
    {
        shapes.push_back(std::make_unique<CQuorvCDShapeRigid>(engine.get()));
        shapes.back()->AddMesh(grid.vertices.data(), int(grid.vertices.size()), 8, grid.indices.data(),
                               int(grid.indices.size()), nullptr, 0);
        auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, word));
        body->SetShape(shapes.back().get());
        Place(body, at);
        return body;
    }
    static void Place(CQuorvRBody* body, const Vec3& at)
    {
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        body->SetWorldTM(tm);
    }
    ~t_scene()
    {
        int32_t cursor = -1;
        while (CQuorvRBody* body = ctx->GetFirstBody(&cursor))
            ctx->DestroyPhysObj(body);
    }
};

// Runs the pair (ours, then ODE's dCollide) once per iteration and reports the figures.
void RunPair(benchmark::State& state, t_scene& scene, CQuorvRBody* a, CQuorvRBody* b, dGeomID ga, dGeomID gb)
{
    const SubdivEntry ea{a, a->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
    const SubdivEntry eb{b, b->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
    CQuorvColCache* cache = scene.ctx->GetColCache();
    dContactGeom contacts[16];
    // The first call grows the pools; it is left out of the allocation count.
    scene.ctx->CollideBodyPair(&ea, &eb);
    cache->ForgetBodyPairs(a);
    double ours = 0, theirs = 0;
    int ourCount = 0, odeCount = 0;
    uint32_t allocs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        scene.ctx->CollideBodyPair(&ea, &eb);
        const double middle = ThreadNanoseconds();
        allocs += GetAllocCallCount() - before;
        odeCount = dCollide(ga, gb, 16, contacts, sizeof(dContactGeom));
        theirs += ThreadNanoseconds() - middle;
        ours += middle - start;
        const int32_t pair = cache->FirstPair(a);
        ourCount = 0;
        for (int32_t p = cache->FirstContactPoint(pair); p >= 0; p = cache->NextContactPoint(pair, p))
            ++ourCount;
        if (ourCount == 0)
            for (int32_t i = cache->FirstPrimPair(pair); i >= 0; i = cache->NextPrimPair(pair, i))
                ++ourCount;
        cache->ForgetBodyPairs(a);
    }
    const double runs = double(state.iterations());
    state.counters["us_ours"] = ours / runs / 1000.0;
    state.counters["us_ode"] = theirs / runs / 1000.0;
    state.counters["ratio"] = ours / theirs;
    state.counters["found_ours"] = ourCount;
    state.counters["found_ode"] = odeCount;
    state.counters["allocs_per_call"] = double(allocs) / runs;
}

void BM_BoxOnMesh(benchmark::State& state)
{
    t_ode_world world;
    const t_grid ground = MakeGrid(50, 100, 0.0f, 1);  // 10,000 triangles
    t_scene scene;
    CQuorvRBody* box = scene.Box(Vec3(0.3f, 0.45f, 0.3f));
    CQuorvRBody* mesh = scene.Mesh(ground, 2, Vec3(0, 0, 0));
    t_ode_trimesh odeGround(ground.vertices, ground.indices);
    dGeomID odeBox = dCreateBox(nullptr, 1, 1, 1);
    dGeomSetPosition(odeBox, 0.3, 0.45, 0.3);
    RunPair(state, scene, box, mesh, odeBox, odeGround.geom);
    dGeomDestroy(odeBox);
}
BENCHMARK(BM_BoxOnMesh)->Unit(benchmark::kMicrosecond);

void BM_BoxOnBox(benchmark::State& state)
{
    t_ode_world world;
    t_scene scene;
    CQuorvRBody* upper = scene.Box(Vec3(0.1f, 0.95f, 0.2f));
    CQuorvRBody* lower = scene.Box(Vec3(0, 0, 0));
    dGeomID odeUpper = dCreateBox(nullptr, 1, 1, 1);
    dGeomID odeLower = dCreateBox(nullptr, 1, 1, 1);
    dGeomSetPosition(odeUpper, 0.1, 0.95, 0.2);
    RunPair(state, scene, upper, lower, odeUpper, odeLower);
    dGeomDestroy(odeUpper);
    dGeomDestroy(odeLower);
}
BENCHMARK(BM_BoxOnBox)->Unit(benchmark::kMicrosecond);

void BM_MeshOnMesh(benchmark::State& state)
{
    t_ode_world world;
    const t_grid first = MakeGrid(25, 20, 0.5f, 3);   // 1,000 triangles each, crossing
    const t_grid second = MakeGrid(25, 20, 0.5f, 4);
    t_scene scene;
    CQuorvRBody* a = scene.Mesh(first, 1, Vec3(0, 0, 0));
    CQuorvRBody* b = scene.Mesh(second, 1, Vec3(0.25f, 0, 0.25f));
    t_ode_trimesh odeA(first.vertices, first.indices), odeB(second.vertices, second.indices);
    dGeomSetPosition(odeB.geom, 0.25, 0, 0.25);
    RunPair(state, scene, a, b, odeA.geom, odeB.geom);
}
BENCHMARK(BM_MeshOnMesh)->Unit(benchmark::kMicrosecond);

} // namespace
