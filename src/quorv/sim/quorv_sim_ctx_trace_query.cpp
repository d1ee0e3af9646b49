// The engine's trace query on the world trace: the engine's flags become the context's, and each
// hit becomes one of the caller's hit records (point, the shape's triangle and tag, scene object
// and body).
#include "quorv/sim/quorv_sim_ctx.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/trace/quorv_cast_node.h"
#include "scene/subdivision/scene_queries.h"

namespace {

// The engine's trace flags.
constexpr uint32_t kEngineAnyHit = 0x4;
constexpr uint32_t kEngineAllHits = 0x80;
constexpr uint32_t kEngineThick = 0x400000;
constexpr uint32_t kEngineStatic = 0x10000000;
constexpr uint32_t kEngineMovingA = 0x20000000;
constexpr uint32_t kEngineMovingB = 0x40000000;
// The groups the engine's rays test: static obstacles, else everything else.
constexpr uint32_t kEngineStaticGroup = 0x10000;
constexpr uint32_t kEngineDefaultGroup = 0x1;

// Writes the world trace's hit into the engine's record → 1; 0 (nothing written) for a hit
// without primitive or body.
int FillEngineTraceHit(const t_phys_ray_hit& hit, const Vec3& start, const Vec3& end, t_trace_hit* out)
{
    CV_ASSERT(hit.primitive && hit.body);
    if (!hit.primitive || !hit.body)
        return 0;
    out->mesh_hit.point = Vec3Add(start, Vec3Scale(Vec3Sub(end, start), hit.fraction));
    auto* body = static_cast<CQuorvRBody*>(hit.body);
    if (body->GetShape()) {
        t_trace_query fill;
        fill.hits = out;
        CQuorvCDShapeRigid::FillTraceHit(hit.primitive, &fill);
        out->mesh_hit.sub_part = 0;
    } else {
        out->mesh_hit.triangle = -1;
        out->mesh_hit.tag = ~0u;
        out->mesh_hit.sub_part = -1;
    }
    out->object = body->m_owner;
    out->phys_object = body;
    return 1;
}

// The all-hits callback: the current hit into the engine's record number hit_count → 1.
int32_t EngineTraceOnHit(const t_phys_ray_query* query)
{
    auto* engine = static_cast<t_trace_query*>(query->callback_data);
    if (engine->hits && query->hit_count < engine->capacity)
        FillEngineTraceHit(*query->hit_cursor, query->start, query->end, &engine->hits[query->hit_count]);
    return 1;
}

}  // namespace

int CQuorvSimCtx::TraceQuery(t_trace_query* query)
{
    if (!query || !query->start || !query->end)
        return 0;
    t_phys_ray_hit hit;
    t_phys_ray_query trace;
    trace.start = *query->start;
    trace.end = *query->end;
    trace.hits = &hit;
    trace.flags = 0x40;
    trace.group_mask = kEngineDefaultGroup;
    if (query->flags & kEngineStatic) {
        trace.flags |= 0x1;
        trace.group_mask = kEngineStaticGroup;
    }
    if (query->flags & kEngineMovingA)
        trace.flags |= 0x2;
    if (query->flags & kEngineMovingB)
        trace.flags |= 0x4;
    if (query->flags & kEngineAnyHit)
        trace.flags |= 0x8;
    if (query->flags & kEngineThick) {
        trace.flags |= kQuorvRayThick;
        trace.radius = query->radius;
    }
    const bool all_hits = (query->flags & kEngineAllHits) != 0;
    if (all_hits) {
        trace.flags |= kQuorvRayAllHits;
        trace.hit_limit = query->capacity;
        trace.callback = EngineTraceOnHit;
        trace.callback_data = query;
    }
    if (!TraceRay(trace))
        return 0;
    if (all_hits) {
        query->count = trace.hit_count;
        return trace.hit_count != 0 ? 1 : 0;
    }
    if (trace.flags & 0x8)
        return 1;
    if (query->hits)
        FillEngineTraceHit(hit, trace.start, trace.end, query->hits);
    return 1;
}
