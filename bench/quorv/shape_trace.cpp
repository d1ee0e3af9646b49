// Segment traces through collision shapes beside Debian's ODE (double precision, one thread) on
// the same geometry, both sides in the same iteration:
//   BM_TraceMesh: a 10,000-triangle terrain (one mesh primitive) against a ray geom and a trimesh
//     of the same triangles (closest hit, one contact);
//   BM_TracePrimitives: 100 primitives (25 boxes, spheres, capsules, cylinders, placed and turned
//     at random) against a ray and the same geoms in a hash space (dSpaceCollide2, dCollide with
//     one contact, the nearest kept);
//   BM_BuildMesh/triangles: adding a terrain of 10,000, 100,000 or 1,000,000 triangles to a new
//     shape as one mesh and compiling its tree, beside building ODE's trimesh data and geom of
//     the same triangles (ODE's build reads the arrays in place: ours copies them). All builds
//     share one engine, as a level's load does: its tree builder keeps its arrays between
//     compiles of up to 32,768 records, so the 10,000-triangle row reuses them;
//   BM_BuildMeshNewEngine/10000: the same with a new engine for each build (made untimed), whose
//     builder takes its arrays afresh.
// 1024 random segments, about half of them hitting. Counters: ns (or ms) of thread CPU time per
// trace (build) on each side, ratio = ours / ODE, and the hits of each side per batch.
#include "ode_trimesh.h"
#include "thread_clock.h"

#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "scene/subdivision/scene_queries.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr int kSegments = 1024;
constexpr int kColumns = 50, kRows = 100;  // quads of the terrain: 10,000 triangles

struct t_segment {
    Vec3 from, to;
};

struct t_terrain {
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
};

// A height field over x 0..columns, z 0..rows, heights within 0..1; triangles face up.
t_terrain MakeTerrain(int columns = kColumns, int rows = kRows)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(0.0f, 1.0f);
    t_terrain terrain;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
            terrain.vertices.emplace_back(float(x), height(random), float(z));
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            const int32_t a = z * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            terrain.indices.insert(terrain.indices.end(), {a, c, b, b, c, d});
        }
    }
    return terrain;
}

void AddTerrain(CQuorvCDShapeRigid& shape, const t_terrain& terrain)
{
    shape.AddMesh(terrain.vertices.data(), int(terrain.vertices.size()), 8, terrain.indices.data(),
                  int(terrain.indices.size()), nullptr, 0);
}

// Segments falling through the region (hits), half of them beside it (misses).
std::vector<t_segment> MakeSegments(const Vec3& lo, const Vec3& hi, float beside, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<t_segment> segments;
    for (int i = 0; i < kSegments; ++i) {
        const float shift = i % 2 ? beside : 0.0f;
        const Vec3 from(lo.x + unit(random) * (hi.x - lo.x) + shift, hi.y + 2.0f, lo.z + unit(random) * (hi.z - lo.z));
        const Vec3 to(from.x + unit(random) - 0.5f, lo.y - 2.0f, from.z + unit(random) - 0.5f);
        segments.push_back({from, to});
    }
    return segments;
}

// Our traces of every segment → hits; the time per trace into *ns.
int TraceOurs(CQuorvCDShapeRigid& shape, const std::vector<t_segment>& segments, double* ns)
{
    int hits = 0;
    t_trace_hit hit;
    const double start = ThreadNanoseconds();
    for (const t_segment& s : segments) {
        t_trace_query query;
        query.start = &s.from;
        query.end = &s.to;
        query.hits = &hit;
        hits += shape.TraceSegment(&query);
    }
    *ns += (ThreadNanoseconds() - start) / double(segments.size());
    return hits;
}

// The ray of a segment in ODE.
void SetRay(dGeomID ray, const t_segment& s)
{
    const Vec3 d = Vec3Sub(s.to, s.from);
    const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    dGeomRaySetLength(ray, length);
    dGeomRaySet(ray, s.from.x, s.from.y, s.from.z, d.x / length, d.y / length, d.z / length);
}

struct t_nearest {
    dReal depth = dInfinity;
    int found = 0;
};

void NearestContact(void* data, dGeomID a, dGeomID b)
{
    dContactGeom contact;
    if (dCollide(a, b, 1, &contact, sizeof(contact)) > 0) {
        auto* nearest = static_cast<t_nearest*>(data);
        nearest->found = 1;
        nearest->depth = std::fmin(nearest->depth, contact.depth);
    }
}

// ODE's traces of every segment against the geom (a trimesh) or the space → hits.
int TraceOde(dGeomID ray, dGeomID geom, dSpaceID space, const std::vector<t_segment>& segments, double* ns)
{
    int hits = 0;
    const double start = ThreadNanoseconds();
    for (const t_segment& s : segments) {
        SetRay(ray, s);
        t_nearest nearest;
        if (space)
            dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space), &nearest, NearestContact);
        else
            NearestContact(&nearest, ray, geom);
        hits += nearest.found;
    }
    *ns += (ThreadNanoseconds() - start) / double(segments.size());
    return hits;
}

struct t_ode {
    t_ode() { dInitODE2(0); }
    ~t_ode() { dCloseODE(); }
};

void Report(benchmark::State& state, double ours, double ode, int our_hits, int ode_hits, const char* unit)
{
    const double runs = double(state.iterations());
    state.counters[std::string(unit) + "_ours"] = ours / runs;
    state.counters[std::string(unit) + "_ode"] = ode / runs;
    state.counters["ratio"] = ours / ode;
    state.counters["hits_ours"] = our_hits;
    state.counters["hits_ode"] = ode_hits;
}

void BM_TraceMesh(benchmark::State& state)
{
    t_ode ode;
    const t_terrain terrain = MakeTerrain();
    CQuorvPhysicsEngine engine;
    CQuorvCDShapeRigid shape(&engine);
    AddTerrain(shape, terrain);
    shape.GetTree();
    t_ode_trimesh mesh(terrain.vertices, terrain.indices);
    dGeomID ray = dCreateRay(nullptr, 1.0);
    dGeomRaySetClosestHit(ray, 1);
    const std::vector<t_segment> segments = MakeSegments(Vec3(0, 0, 0), Vec3(kColumns, 1, kRows), 60.0f, 11);
    double ours = 0, theirs = 0;
    int our_hits = 0, ode_hits = 0;
    for (auto _ : state) {
        our_hits = TraceOurs(shape, segments, &ours);
        ode_hits = TraceOde(ray, mesh.geom, nullptr, segments, &theirs);
    }
    Report(state, ours, theirs, our_hits, ode_hits, "ns");
    dGeomDestroy(ray);
}
BENCHMARK(BM_TraceMesh)->Unit(benchmark::kMicrosecond);

void BM_TracePrimitives(benchmark::State& state)
{
    t_ode ode;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CQuorvPhysicsEngine engine;
    CQuorvCDShapeRigid shape(&engine);
    dSpaceID space = dHashSpaceCreate(nullptr);
    for (int i = 0; i < 100; ++i) {
        // A random rotation (a unit quaternion) and a place in a 20 x 4 x 20 region.
        dQuaternion q = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
        dNormalize4(q);
        dMatrix3 r;
        dQtoR(q, r);
        const Vec3 t(unit(random) * 20.0f, unit(random) * 4.0f, unit(random) * 20.0f);
        const float a = 0.3f + unit(random) * 0.7f, b = 0.3f + unit(random) * 1.2f;
        Matrix44 tm;
        tm.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                tm.m[4 * row + col] = float(r[4 * row + col]);
        tm.m[3] = t.x;
        tm.m[7] = t.y;
        tm.m[11] = t.z;
        dGeomID geom = nullptr;
        Vec3 centre = t;
        switch (i % 4) {
        case 0: {
            const Vec3 size(2 * a, 2 * b, a + b);
            shape.AddBox(&size);
            geom = dCreateBox(space, size.x, size.y, size.z);
            break;
        }
        case 1:
            shape.AddSphere(a);
            geom = dCreateSphere(space, a);
            break;
        default: {
            // Ours stand on their origin along local y; ODE's are centred along local z.
            (i % 4 == 2 ? shape.AddCapsule(a, 2 * b) : shape.AddCylinder(a, 2 * b));
            geom = i % 4 == 2 ? dCreateCapsule(space, a, 2 * b) : dCreateCylinder(space, a, 2 * b);
            dMatrix3 along_y;
            for (int row = 0; row < 3; ++row) {
                along_y[4 * row] = r[4 * row + 2];
                along_y[4 * row + 1] = r[4 * row];
                along_y[4 * row + 2] = r[4 * row + 1];
                along_y[4 * row + 3] = 0;
            }
            std::copy(along_y, along_y + 12, r);
            centre = Vec3Add(t, Vec3Scale(Vec3(tm.m[1], tm.m[5], tm.m[9]), b));
            break;
        }
        }
        shape.SetLastTM(&tm);
        dGeomSetRotation(geom, r);
        dGeomSetPosition(geom, centre.x, centre.y, centre.z);
    }
    shape.GetTree();
    dGeomID ray = dCreateRay(nullptr, 1.0);
    const std::vector<t_segment> segments = MakeSegments(Vec3(0, 0, 0), Vec3(20, 4, 20), 1.5f, 13);
    double ours = 0, theirs = 0;
    int our_hits = 0, ode_hits = 0;
    for (auto _ : state) {
        our_hits = TraceOurs(shape, segments, &ours);
        ode_hits = TraceOde(ray, nullptr, space, segments, &theirs);
    }
    Report(state, ours, theirs, our_hits, ode_hits, "ns");
    dGeomDestroy(ray);
    dSpaceDestroy(space);
}
BENCHMARK(BM_TracePrimitives)->Unit(benchmark::kMicrosecond);

// The builds of BM_BuildMesh; `new_engine` makes each in an engine of its own (untimed), so that
// the engine's tree builder has no arrays yet.
void BuildMeshes(benchmark::State& state, bool new_engine)
{
    t_ode ode;
    // Two triangles a quad, twice as many rows as columns.
    const int columns = int(std::lround(std::sqrt(double(state.range(0)) / 4.0)));
    const t_terrain terrain = MakeTerrain(columns, int(state.range(0)) / (2 * columns));
    auto engine = std::make_unique<CQuorvPhysicsEngine>();
    t_ode_trimesh mesh(terrain.vertices, terrain.indices);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        if (new_engine)
            engine = std::make_unique<CQuorvPhysicsEngine>();
        double start = ThreadNanoseconds();
        {
            CQuorvCDShapeRigid shape(engine.get());
            AddTerrain(shape, terrain);
            shape.Build();
            ours += (ThreadNanoseconds() - start) * 1e-6;
        }
        mesh.Destroy();
        start = ThreadNanoseconds();
        mesh.Build();
        theirs += (ThreadNanoseconds() - start) * 1e-6;
    }
    Report(state, ours, theirs, 0, 0, "ms");
    state.counters["triangles"] = double(terrain.indices.size() / 3);
}

void BM_BuildMesh(benchmark::State& state) { BuildMeshes(state, false); }
void BM_BuildMeshNewEngine(benchmark::State& state) { BuildMeshes(state, true); }
BENCHMARK(BM_BuildMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMeshNewEngine)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
