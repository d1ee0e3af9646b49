// Casting a query against a node of a body's packed shape.
#include "quorv/trace/quorv_cast_node.h"

#include "collide/prim/box_overlap.h"
#include "quorv/shape/quorv_shape_walk.h"
#include "quorv/trace/quorv_ray_cast.h"

#include <cstdlib>

namespace {

// CAST_LIMIT also means that the hit was recorded; it differs from CAST_TAKEN in telling a leaf's
// loop to stop.
enum ECastRecordResult { CAST_MISSED = 0, CAST_TAKEN = 1, CAST_LIMIT = 2 };

// One record cast and, on a hit nearer than the slot's, recorded.
ECastRecordResult CastRecordInto(const int32_t* record, const t_phys_ray_query& query)
{
    const float t = (query.flags & kQuorvRayThick)
                        ? CastThickRecord(record, query.local_start, query.local_dir, query.radius)
                        : CastThinRecord(record, query.local_start, query.local_dir);
    t_phys_ray_hit* slot = query.hit_cursor;
    // Written as a negation so that a NaN fraction counts as a miss. The strict comparison keeps
    // the earlier record on a tie: with 0.4 in the slot, another 0.4 is refused.
    if (!(t >= 0.0f && t < slot->fraction))
        return CAST_MISSED;
    // The slot is filled before AcceptTraceHit, which is handed nothing but the query. It stores a
    // pointer into the packed shape, not a copy of the record.
    slot->fraction = t;
    slot->primitive = record;
    slot->body = query.current_body;
    if ((query.flags & kQuorvRayAllHits) && !CPhysSimCtx::AcceptTraceHit(&query))
        return CAST_LIMIT;
    return CAST_TAKEN;
}

// Whether the segment (grown by the radius for a thick query) meets the node's bound box.
bool CastBoundMet(const int32_t* node, const t_phys_ray_query& query)
{
    int32_t code = 0;
    const float* box = nullptr;
    ShapeNodeBound(node, &code, &box);
    // The overlap tests take two end points, while the query holds a start and a direction.
    const Vec3 end = Vec3Add(query.local_start, query.local_dir);
    const float* p = &query.local_start.x;
    const float* q = &end.x;
    const bool thick = (query.flags & kQuorvRayThick) != 0;
    switch (PrimCodeKind(code)) {
    case PRIM_AABB:
        return thick ? OverlapAabbSegmentExpanded(box, p, q, query.radius) : OverlapAabbSegment(box, p, q);
    case PRIM_OBB:
        return thick ? OverlapObbSegmentExpanded(box, p, q, query.radius) : OverlapObbSegment(box, p, q);
    default:
        // Where the assert is compiled out, the false answer makes the caller skip this whole
        // subtree.
        CV_ASSERT(!"a tree node's bound is a box");
        return false;
    }
}

}  // namespace

int CastShapePrimitive(const int32_t* node, const t_phys_ray_query& query)
{
    return CastRecordInto(node + 1, query) != CAST_MISSED ? 1 : 0;
}

int CastShapeNode(const int32_t* node, const t_phys_ray_query& query)
{
    if (!CastBoundMet(node, query))
        return 0;
    // A positive word 0 marks an inner node. Both children are cast into locals, since a
    // short-circuit || would skip the second after a hit in the first and could lose a nearer one.
    if (node[0] > 0) {
        const int first = CastShapeNode(ShapeNodeFirstChild(node), query);
        const int second = CastShapeNode(ShapeNodeSecondChild(node), query);
        return first | second;
    }
    int hit = 0;
    // A leaf's word 0 gives its length in words, counted from the node itself: -12 puts the end at
    // node + 12.
    const int32_t* end = node + std::abs(node[0]);
    for (const int32_t* record = ShapeNodeFirstChild(node); record < end; record = NextPrimitiveRecord(record)) {
        const ECastRecordResult result = CastRecordInto(record, query);
        if (result == CAST_LIMIT)
            return 1;
        hit |= result == CAST_TAKEN ? 1 : 0;
    }
    return hit;
}
