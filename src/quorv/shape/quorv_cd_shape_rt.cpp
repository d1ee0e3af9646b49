// The shape's segment trace: the walk of the compiled tree from its root, node boxes culled against
// the whole segment, every primitive of every overlapped bucket tested (quorv_prim_trace.h); the
// nearest accepted hit wins. A single-primitive shape accepts 0 <= t <= 1, a tree 0 <= t < best
// (best starting at 1: a hit exactly at the end point is none, and of equal fractions the record
// met first keeps the hit).
#include "collide/prim/box_overlap.h"
#include "core/core_imports.h"
#include "foundation/kernel/assert.h"
#include "mesh/meshes/mesh_base.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/shape/quorv_prim_trace.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdlib>
#include <cstring>

namespace {

// Whether the segment meets the box record of the node (its words 2-7, float bits).
int TraceNodeBox(const int32_t* node, const t_shape_trace& state)
{
    float box[6];
    std::memcpy(box, node + 2, sizeof(box));
    return OverlapAabbSegment(box, state.start, state.end);
}

int TraceTreeNode(const int32_t* node, t_shape_trace& state);

// The records of a bucket node: every one tested in storage order.
int TraceBucket(const int32_t* node, t_shape_trace& state)
{
    int result = 0;
    const int32_t* end = node + std::abs(node[0]);
    for (const int32_t* record = node + kTreeNodeHeaderWords; record < end; record = NextPrimitiveRecord(record)) {
        const float t = TracePrimitive(record, state);
        if (t >= 0.0f && t < state.best) {
            state.best = t;
            state.best_record = record;
            result = 1;
        }
    }
    return result;
}

// Both children of an inner node, the first before the second.
int TraceChildren(const int32_t* node, t_shape_trace& state)
{
    const int32_t* first = node + kTreeNodeHeaderWords;
    const int32_t* second = first + std::abs(first[0]);
    const int a = TraceTreeNode(first, state);
    const int b = TraceTreeNode(second, state);
    return a | b;
}

int TraceTreeNode(const int32_t* node, t_shape_trace& state)
{
    if (!TraceNodeBox(node, state))
        return 0;
    return node[0] < 0 ? TraceBucket(node, state) : TraceChildren(node, state);
}

} // namespace

int CQuorvCDShapeRigid::TraceSegment(t_trace_query* query)
{
    if (!m_tree || !query || !query->start || !query->end)
        return 0;
    t_shape_trace state;
    state.start = &query->start->x;
    state.end = &query->end->x;
    state.one_sided = !(query->flags & MESH_TRACE_TWO_SIDED);
    state.dir = Vec3Sub(*query->end, *query->start);

    const int32_t* root = reinterpret_cast<const CompiledShape*>(m_tree.get())->Root();
    int hit = 0;
    if (root[0] == 0) {
        const float t = TracePrimitive(root + 1, state);
        state.best = t;
        state.best_record = root + 1;
        hit = t >= 0.0f && t <= 1.0f;
    } else if (TraceNodeBox(root, state)) {
        hit = root[0] < 0 ? TraceBucket(root, state) : TraceChildren(root, state);
    }
    if (!hit)
        return 0;
    if (!state.best_record) {
        AssertFailed("quorv/shape/quorv_cd_shape_rt", __LINE__);
        return 0;
    }
    if (query->hits)
        query->hits->mesh_hit.point = Vec3Add(*query->start, Vec3Scale(state.dir, state.best));
    return FillTraceHit(state.best_record, query);
}

int CQuorvCDShapeRigid::FillTraceHit(const int32_t* record, t_trace_query* query)
{
    t_trace_hit* hit = query ? query->hits : nullptr;
    if (!hit)
        return 1;
    hit->mesh_hit.triangle = PrimCodeKind(record[0]) == PRIM_TRIANGLE ? PrimRecordGetIndex(record) : -1;
    hit->mesh_hit.tag = uint32_t(PrimRecordGetMaterial(record));
    hit->mesh_hit.mesh = nullptr;
    hit->mesh_hit.cleared = 0;
    return 1;
}
