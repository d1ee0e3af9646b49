// World traces through the context's grids beside Debian's ODE (double precision, one thread) on
// the same level, both sides in the same iteration: a 1,000 x 1,000 terrain of 10,000 triangles
// (one static body with a mesh shape; in ODE one trimesh geom) and 1,000 upright boxes of sizes 1
// to 6 standing on it (static bodies; box geoms), ODE's geoms in a hash space. 10,000 random
// segments of the argument's length start between heights 2 and 60. Ours is the nearest hit of
// TraceRay over the static grid, thin or thick with radius 0.5 (the second argument); ODE's is a
// ray (dCreateRay) collided with the space through dSpaceCollide2, the nearest contact kept.
// Counters: ns of thread CPU time per segment on each side, ratio = ours / ODE, the hits of each
// side and the share of segments whose fractions differ by more than 1e-4 (a miss counts as 1).
// A thick trace is compared with the thin ray all the same: its share shows how much the radius
// changes the answers.
#include "ode_trimesh.h"
#include "thread_clock.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kSegments = 10000;
constexpr int kColumns = 50, kRows = 100;  // quads of 20 x 10 units: 10,000 triangles
constexpr int kBoxes = 1000;
constexpr float kLevel = 1000.0f;

struct t_box {
    Vec3 centre, half;
};

struct t_level {
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
    std::vector<t_box> boxes;
};

float TerrainHeight(float x, float z) { return 3.0f * std::sin(x * 0.013f) + 2.0f * std::cos(z * 0.021f); }

t_level MakeLevel()
{
    t_level level;
    for (int k = 0; k <= kRows; ++k) {
        for (int i = 0; i <= kColumns; ++i) {
            const float x = kLevel * float(i) / kColumns, z = kLevel * float(k) / kRows;
            level.vertices.emplace_back(x, TerrainHeight(x, z), z);
        }
    }
    for (int k = 0; k < kRows; ++k) {
        for (int i = 0; i < kColumns; ++i) {
            const int32_t a = k * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 1, d = c + 1;
            level.indices.insert(level.indices.end(), {a, c, b, b, c, d});
        }
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kBoxes; ++i) {
        const Vec3 half(0.5f + 2.5f * unit(random), 0.5f + 2.5f * unit(random), 0.5f + 2.5f * unit(random));
        const float x = 10.0f + unit(random) * (kLevel - 20.0f), z = 10.0f + unit(random) * (kLevel - 20.0f);
        level.boxes.push_back({Vec3(x, TerrainHeight(x, z) + half.y, z), half});
    }
    return level;
}

struct t_segment {
    Vec3 from, to;
};

std::vector<t_segment> MakeSegments(float length)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> normal;
    std::vector<t_segment> segments;
    while (int(segments.size()) < kSegments) {
        const Vec3 d(normal(random), normal(random), normal(random));
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (n < 1e-3f)
            continue;
        const Vec3 from(unit(random) * kLevel, 2.0f + unit(random) * 58.0f, unit(random) * kLevel);
        segments.push_back({from, Vec3Add(from, Vec3Scale(d, length / n))});
    }
    return segments;
}

// Our world: the context on a scene of the level's box, the terrain's body and the boxes.
struct t_ours {
    CQuorvPhysicsEngine engine;
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    CQuorvCDShapeRigid terrain{&engine};
    std::unique_ptr<CQuorvSimCtx> ctx;

    explicit t_ours(const t_level& level)
    {
        subdiv.m_lo = Vec3(0, -10, 0);
        subdiv.m_hi = Vec3(kLevel, 100, kLevel);
        scene.m_subdivision = &subdiv;
        ctx.reset(static_cast<CQuorvSimCtx*>(engine.CreateSimCtx()));
        ctx->SetScene(&scene);
        terrain.AddMesh(level.vertices.data(), int(level.vertices.size()), 8, level.indices.data(),
                        int(level.indices.size()), nullptr, 0);
        Matrix44 tm;
        tm.SetIdentity();
        auto* ground = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
        ground->SetShape(&terrain);
        ground->SetWorldTM(tm);
        for (const t_box& box : level.boxes) {
            auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
            body->SetPrimitiveBox(box.half);
            tm.SetTranslation(box.centre);
            body->SetWorldTM(tm);
        }
        ctx->BuildStaticSubdiv();
    }
    ~t_ours() { ctx.reset(); }
};

// ODE's world: the trimesh and the boxes in a hash space.
struct t_ode {
    dSpaceID space = nullptr;
    std::optional<t_ode_trimesh> mesh;
    dGeomID ray = nullptr;

    explicit t_ode(const t_level& level)
    {
        dInitODE2(0);
        space = dHashSpaceCreate(nullptr);
        mesh.emplace(level.vertices, level.indices, space);
        for (const t_box& box : level.boxes) {
            dGeomID geom = dCreateBox(space, 2 * box.half.x, 2 * box.half.y, 2 * box.half.z);
            dGeomSetPosition(geom, box.centre.x, box.centre.y, box.centre.z);
        }
        ray = dCreateRay(nullptr, 1.0);
        dGeomRaySetClosestHit(ray, 1);
    }
    ~t_ode()
    {
        dGeomDestroy(ray);
        mesh.reset();
        dSpaceDestroy(space);  // the boxes with it
        dCloseODE();
    }
};

struct t_nearest {
    dReal depth = dInfinity;
};

void KeepNearest(void* data, dGeomID a, dGeomID b)
{
    dContactGeom contact;
    if (dCollide(a, b, 1, &contact, sizeof(contact)) > 0) {
        auto* nearest = static_cast<t_nearest*>(data);
        nearest->depth = std::fmin(nearest->depth, contact.depth);
    }
}

// Our fractions (2 for a miss) of every segment; the time per segment added to *ns.
void TraceOurs(t_ours& ours, const std::vector<t_segment>& segments, float radius, std::vector<float>& out, double* ns)
{
    const double start = ThreadNanoseconds();
    for (size_t i = 0; i < segments.size(); ++i) {
        float fraction = 2.0f;
        t_phys_ray_query query;
        query.start = segments[i].from;
        query.end = segments[i].to;
        query.flags = radius > 0.0f ? 0x21 : 0x1;
        query.radius = radius;
        query.out_fraction = &fraction;
        ours.ctx->TraceRay(query);
        out[i] = fraction;
    }
    *ns += (ThreadNanoseconds() - start) / double(segments.size());
}

void TraceOde(t_ode& ode, const std::vector<t_segment>& segments, float length, std::vector<float>& out, double* ns)
{
    const double start = ThreadNanoseconds();
    for (size_t i = 0; i < segments.size(); ++i) {
        const Vec3 d = Vec3Sub(segments[i].to, segments[i].from);
        dGeomRaySetLength(ode.ray, length);
        dGeomRaySet(ode.ray, segments[i].from.x, segments[i].from.y, segments[i].from.z, d.x / length, d.y / length,
                    d.z / length);
        t_nearest nearest;
        dSpaceCollide2(ode.ray, reinterpret_cast<dGeomID>(ode.space), &nearest, KeepNearest);
        out[i] = nearest.depth < dInfinity ? float(nearest.depth / length) : 2.0f;
    }
    *ns += (ThreadNanoseconds() - start) / double(segments.size());
}

void BM_WorldTrace(benchmark::State& state)
{
    const float length = float(state.range(0));
    const float radius = state.range(1) ? 0.5f : 0.0f;
    const t_level level = MakeLevel();
    t_ours ours(level);
    t_ode ode(level);
    const std::vector<t_segment> segments = MakeSegments(length);
    std::vector<float> our_fractions(segments.size()), ode_fractions(segments.size());
    double our_ns = 0.0, ode_ns = 0.0;
    for (auto _ : state) {
        TraceOurs(ours, segments, radius, our_fractions, &our_ns);
        TraceOde(ode, segments, length, ode_fractions, &ode_ns);
    }
    int our_hits = 0, ode_hits = 0, differing = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        our_hits += our_fractions[i] <= 1.0001f;
        ode_hits += ode_fractions[i] <= 1.0f;
        differing += std::fabs(our_fractions[i] - ode_fractions[i]) > 1e-4f;
    }
    const double runs = double(state.iterations());
    state.counters["ns_ours"] = our_ns / runs;
    state.counters["ns_ode"] = ode_ns / runs;
    state.counters["ratio"] = our_ns / ode_ns;
    state.counters["hits_ours"] = our_hits;
    state.counters["hits_ode"] = ode_hits;
    state.counters["differing"] = double(differing) / double(segments.size());
}
BENCHMARK(BM_WorldTrace)->ArgsProduct({{50, 500}, {0, 1}})->ArgNames({"length", "thick"})->Unit(benchmark::kMillisecond);

}  // namespace
