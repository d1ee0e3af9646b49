// Traces and box queries on a generated mesh of 20000 triangles (a rumpled
// 100 x 100 grid): closest-hit rays through the mesh's tree, the same rays
// tested against every triangle, and, as the peer, Bullet's BVH triangle
// mesh answering the same closest-hit rays; box queries that move a little
// each time through the kit's box collider with and without its cache.
#include "mesh/meshes/mesh_sys_mem.h"
#include "platform/collkit/collkit_colliders.h"
#include "render/vertex/fvf_vertex.h"

#include <benchmark/benchmark.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Vertex numbers are 16-bit, so (kGrid + 1) squared may not pass 65536. It is 101 x 101 = 10201
// here, and 255 quads a side is the limit.
constexpr int kGrid = 100;  // quads a side: 20000 triangles
constexpr int kRays = 4096;

// The plain arrays stay beside the mesh because the brute-force trace and Bullet read them
// directly, so the contenders work on the same triangles.
struct t_scene {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::unique_ptr<CMeshSysMem> mesh;
    std::vector<Vec3> starts, ends;
};

// Built on the first call and shared by every benchmark here. The fixed seed gives each run the
// same bumps and the same rays.
const t_scene& Scene()
{
    static const t_scene scene = [] {
        t_scene s;
        std::mt19937 random(20000);
        std::uniform_real_distribution<float> bump(-0.4f, 0.4f), spot(0.0f, 100.0f);
        for (int y = 0; y <= kGrid; ++y) {
            for (int x = 0; x <= kGrid; ++x)
                s.positions.insert(s.positions.end(),
                                   {float(x), float(y), 2.0f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.13f) + bump(random)});
        }
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                // With x = 2 and y = 1: a = 103, b = 104, c = 204, d = 205.
                const uint16_t a = uint16_t(y * (kGrid + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid + 1),
                               d = uint16_t(c + 1);
                // Both triangles run anticlockwise seen from +z and so face up. Bullet's back-face
                // filter below relies on this winding.
                s.indices.insert(s.indices.end(), {a, b, d, a, d, c});
            }
        }
        s.mesh = std::make_unique<CMeshSysMem>();
        const int vertices = int(s.positions.size() / 3), triangles = int(s.indices.size() / 3);
        s.mesh->Create(vertices, triangles, FVF_XYZ);
        void* v = nullptr;
        uint16_t* i = nullptr;
        int vc = 0, ic = 0, stride = 0;
        uint32_t format = 0;
        s.mesh->Lock(&v, &vc, &i, &ic, &stride, &format, 0);
        // FVF_XYZ is three floats a vertex, so the packed positions go over in one copy. Another
        // format would need a copy by stride.
        std::memcpy(v, s.positions.data(), s.positions.size() * 4);
        std::memcpy(i, s.indices.data(), s.indices.size() * 2);
        s.mesh->Unlock(0);
        s.mesh->CreateCollisionModel(v, i, format, vc, ic);
        // Slanted rays from above the grid to below it.
        for (int r = 0; r < kRays; ++r) {
            // The surface stays within 2.4 of zero (2 for the waves, 0.4 for the bumps), so the
            // ends at 10 and -10 lie clear of it. Both ends are over the square, hence the whole
            // ray is too, and it has to cross the grid.
            s.starts.emplace_back(spot(random), spot(random), 10.0f);
            s.ends.emplace_back(spot(random), spot(random), -10.0f);
        }
        return s;
    }();
    return scene;
}

void BM_TreeClosestRay(benchmark::State& state)
{
    const t_scene& s = Scene();
    int r = 0, hits = 0;
    for (auto _ : state) {
        CMesh::t_trace_hit hit;
        hits += s.mesh->TraceLine2(s.starts[size_t(r)], s.ends[size_t(r)], 0, &hit);
        // Wraps to ray 0 after ray 4095. The three ray benchmarks walk the list in this same
        // order.
        r = (r + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_TreeClosestRay);

void BM_BruteForceTrace(benchmark::State& state)
{
    const t_scene& s = Scene();
    int r = 0, hits = 0;
    for (auto _ : state) {
        CMesh::t_trace_hit hit;
        // 12 is the byte step from one packed position to the next.
        hits += s.mesh->TraceLineBruteForce(s.positions.data(), s.indices.data(), 12, int(s.indices.size() / 3),
                                            s.starts[size_t(r)], s.ends[size_t(r)], 0, &hit);
        r = (r + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BruteForceTrace);

// Bullet's closest hit: the callback keeps shortening the ray to the nearest hit so far.
class CClosestHit : public btTriangleRaycastCallback {
public:
    // Filtering drops triangles that face away from the ray's start. These rays come down on
    // upward faces, so the closest hit is kept.
    CClosestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
    {
        m_hit = true;
        // Bullet takes the returned fraction as its new limit: after a hit at 0.6, a triangle at
        // 0.7 is passed over and one at 0.4 is still reported.
        return fraction;
    }
    bool m_hit = false;
};

void BM_BulletBvhClosestRay(benchmark::State& state)
{
    const t_scene& s = Scene();
    // Bullet's array constructor takes int indices, so the 16-bit ones are widened here, outside
    // the timed loop.
    std::vector<int> indices(s.indices.begin(), s.indices.end());
    // The array refers to the caller's memory without copying it, so indices and the scene's
    // positions must outlive the shape. The cast only satisfies the non-const parameter.
    btTriangleIndexVertexArray array(int(indices.size() / 3), indices.data(), 3 * int(sizeof(int)),
                                     int(s.positions.size() / 3), const_cast<float*>(s.positions.data()),
                                     3 * int(sizeof(float)));
    btBvhTriangleMeshShape shape(&array, true);
    int r = 0, hits = 0;
    for (auto _ : state) {
        const btVector3 from(s.starts[size_t(r)].x, s.starts[size_t(r)].y, s.starts[size_t(r)].z);
        const btVector3 to(s.ends[size_t(r)].x, s.ends[size_t(r)].y, s.ends[size_t(r)].z);
        CClosestHit callback(from, to);
        shape.performRaycast(&callback, from, to);
        hits += callback.m_hit;
        r = (r + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletBvhClosestRay);

// Boxes of 3 x 3 x 6 units wandering over the grid in steps of a few hundredths.
void BoxQueries(benchmark::State& state, bool cached)
{
    const t_scene& s = Scene();
    CCollKitMesh view;
    view.Set(s.mesh->GetCollisionVertices().data(), uint32_t(s.mesh->GetCollisionVertices().size()),
             s.mesh->GetCollisionTriangles().data(), uint32_t(s.mesh->GetCollisionTriangles().size() / 3));
    CCollKitModel model;
    model.Build(&view, t_collkit_build());
    CCollKitBoxCollider collider;
    // Lives across the iterations, because a cache can only help if it remembers the query before.
    CCollKitBoxCache cache;
    // The same seed for both variants makes them follow the same walk.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> step(-0.03f, 0.03f);
    Vec3 centre(50, 50, 0);
    size_t touched = 0;
    for (auto _ : state) {
        // The clamp keeps the box over the grid: 98 plus the half width 1.5 is 99.5, below 100. At
        // height 0 the half height 3 spans the whole relief of 2.4 up and down.
        centre = Vec3(Clamp(centre.x + step(random), 2, 98), Clamp(centre.y + step(random), 2, 98), 0);
        collider.Collide(cached ? &cache : nullptr, {centre, Vec3(1.5f, 1.5f, 3)}, model);
        touched += collider.GetTouchedTriangles().size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = double(touched) / double(state.iterations());
}
void BM_BoxQueryCached(benchmark::State& state) { BoxQueries(state, true); }
void BM_BoxQueryUncached(benchmark::State& state) { BoxQueries(state, false); }
BENCHMARK(BM_BoxQueryCached);
BENCHMARK(BM_BoxQueryUncached);

} // namespace
