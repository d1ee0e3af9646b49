// World traces driven by arbitrary bytes over a fixed world: static boxes, a floor of triangles,
// capsules and walls in the static grid and a moving box in the moving-body grid. Each trace
// takes its segment's end points (NaN, infinities and huge values among them), flags, radius,
// group mask and hit limit from the input and runs through TraceRay or the engine's TraceQuery.
// Nothing may crash or walk outside a grid's cells; no trace may write more records than its
// limit or touch the guard records after them; every fraction taken lies in [0, 1.0001).
//
// Input: one trace per 12 bytes or so: a byte choosing the query kind, the flag bits, floats from
// the shared reader (scaled to the world's size) and the limit. The engine, context and world are
// made once.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/subdivision/scene_queries.h"
#include "support/scene/test_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using quorv_fuzz::CReader;

constexpr int kMaxLimit = 6;
constexpr int kGuards = 2;
constexpr float kGuardFraction = -77.0f;

void Fail(const char* what)
{
    std::fprintf(stderr, "world trace: %s\n", what);
    std::abort();
}

struct t_world {
    CQuorvPhysicsEngine engine;
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    CQuorvCDShapeRigid floor{&engine};
    CQuorvCDShapeRigid props{&engine};
    CQuorvSimCtx* ctx = nullptr;
};
t_world* g_world = nullptr;

Matrix44 At(float x, float y, float z)
{
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(Vec3(x, y, z));
    return tm;
}

void MakeWorld(t_world& w)
{
    w.scene.m_subdivision = &w.subdiv;
    w.ctx = static_cast<CQuorvSimCtx*>(w.engine.CreateSimCtx());
    w.ctx->SetScene(&w.scene);
    // A floor of 8 x 8 quads at y = 2 over x, z in -80 … 80.
    std::vector<Vec3> corners;
    std::vector<int32_t> indices;
    for (int k = 0; k <= 8; ++k)
        for (int i = 0; i <= 8; ++i)
            corners.emplace_back(-80.0f + 20.0f * i, 2.0f + 0.1f * ((i + k) % 3), -80.0f + 20.0f * k);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 8; ++i) {
            const int32_t a = k * 9 + i, b = a + 1, c = a + 9, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    w.floor.AddMesh(corners.data(), int(corners.size()), 8, indices.data(), int(indices.size()), nullptr, 0);
    // Capsules and walls in one shape.
    for (int i = 0; i < 4; ++i) {
        const Matrix44 tm = At(-60.0f + 35.0f * i, 8.0f, 25.0f);
        w.props.AddCapsule(1.5f, 6.0f);
        w.props.SetLastTM(&tm);
        const Vec3 p0(-60.0f + 35.0f * i, 2.0f, -30.0f), p1(-40.0f + 35.0f * i, 2.0f, -20.0f);
        w.props.AddWall(&p0, &p1, 12.0f);
    }
    for (CQuorvCDShapeRigid* shape : {&w.floor, &w.props}) {
        auto* body = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
        body->SetShape(shape);
        body->SetWorldTM(At(0, 0, 0));
        body->SetCategoryMask(0x10001);
    }
    for (int i = 0; i < 6; ++i) {
        auto* box = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
        box->SetPrimitiveBox(Vec3(2.0f + i, 1.0f + 0.5f * i, 3.0f));
        box->SetWorldTM(At(-70.0f + 28.0f * i, 6.0f + 3.0f * i, -70.0f + 27.0f * i));
    }
    if (!w.ctx->BuildStaticSubdiv() || !w.ctx->BuildDynamicSubdiv())
        Fail("the world's grids were not built");
    auto* mover = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 1));
    mover->SetPrimitiveBox(Vec3(2, 2, 2));
    mover->SetWorldTM(At(10, 20, 10));
    if (!mover->InsertIntoGrid(0.0f))
        Fail("the moving box was not entered");
}

void CheckFraction(float fraction)
{
    if (!(fraction >= 0.0f && fraction < 1.0001f))
        Fail("a fraction outside [0, 1.0001)");
}

void RunRayQuery(CReader& in, const Vec3& start, const Vec3& end)
{
    t_phys_ray_hit hits[kMaxLimit + kGuards];
    for (t_phys_ray_hit& hit : hits)
        hit.fraction = kGuardFraction;
    float out = kGuardFraction;
    t_phys_ray_query query;
    query.start = start;
    query.end = end;
    query.flags = uint32_t(in.Byte()) | uint32_t(in.Byte() & 1) << 16;
    query.radius = in.Float();
    query.group_mask = uint32_t(in.Byte()) << (in.Byte() % 24);
    query.hit_limit = int(in.Byte() % (kMaxLimit + 2)) - 1;
    const bool records = in.Byte() & 1;
    query.hits = records ? hits : nullptr;
    query.out_fraction = &out;
    const int found = g_world->ctx->TraceRay(query);
    const bool all_hits = query.flags & 0x80;
    const int limit = all_hits ? std::max(query.hit_limit, 0) : 1;
    if (query.hit_count < 0 || query.hit_count > limit)
        Fail("more hits counted than the limit");
    for (int i = limit; i < kMaxLimit + kGuards; ++i) {
        if (hits[i].fraction != kGuardFraction && !(i == 0 && records))
            Fail("a record past the limit was written");
    }
    if (!found)
        return;
    if (all_hits) {
        for (int i = 0; records && i < query.hit_count; ++i)
            CheckFraction(hits[i].fraction);
        if (query.hit_count > 0)
            CheckFraction(out);
    } else {
        CheckFraction(out);
        if (records)
            CheckFraction(hits[0].fraction);
    }
}

void RunTraceQuery(CReader& in, const Vec3& start, const Vec3& end)
{
    static const uint32_t kEngineBits[] = {0x4, 0x80, 0x400000, 0x10000000, 0x20000000, 0x40000000};
    t_trace_hit hits[kMaxLimit + kGuards];
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    const uint8_t bits = in.Byte();
    for (int i = 0; i < 6; ++i)
        query.flags |= bits & (1u << i) ? kEngineBits[i] : 0u;
    query.radius = in.Float();
    query.capacity = int(in.Byte() % (kMaxLimit + 1));
    query.hits = hits;
    const int found = g_world->ctx->TraceQuery(&query);
    const int limit = (query.flags & 0x80) ? query.capacity : 1;
    if (query.count < 0 || query.count > limit)
        Fail("more engine hits counted than the capacity");
    for (int i = limit; i < kMaxLimit + kGuards; ++i) {
        if (hits[i].phys_object)
            Fail("an engine record past the capacity was written");
    }
    const int written = (query.flags & 0x80) ? query.count : (found && !(query.flags & 0x4) ? 1 : 0);
    for (int i = 0; i < written; ++i) {
        if (!hits[i].phys_object)
            Fail("an engine record without its body");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    MakeWorld(*g_world);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    while (in.More()) {
        const uint8_t kind = in.Byte();
        const float scale = kind & 2 ? 1e6f : 8.0f;  // the world's size, or far beyond it
        const Vec3 start(in.Float() * scale, in.Float() * scale * 0.25f + 20.0f, in.Float() * scale);
        const Vec3 end = kind & 4 ? start : Vec3(in.Float() * scale, in.Float() * scale * 0.25f + 20.0f, in.Float() * scale);
        if (kind & 1)
            RunTraceQuery(in, start, end);
        else
            RunRayQuery(in, start, end);
    }
    return 0;
}
