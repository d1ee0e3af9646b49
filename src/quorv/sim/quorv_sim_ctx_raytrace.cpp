// The world trace: the cells of the static and moving-body grids along a segment (a cell walk,
// or for a thick segment a halving of its cell range), each entry cast once per trace.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/grid/spatial_grid.h"
#include "collide/prim/box_overlap.h"
#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/grid/quorv_grid_walk.h"
#include "quorv/trace/quorv_cast_node.h"
#include "quorv/trace/quorv_hit_normal.h"

namespace {

// Bit 0x1 selects the static grid and either of 0x2 and 0x4 the moving one. The same three low
// bits also choose body kinds in TraceEntry, so their positions matter there too.
constexpr uint32_t kTraceStatic = 0x1;
constexpr uint32_t kTraceMoving = 0x2 | 0x4;
constexpr uint32_t kTraceAnyHit = 0x8;
constexpr uint32_t kTraceGroupFilter = 0x40;
constexpr uint32_t kTraceNormal = 0x10000;
// Just past the segment's end at 1.0, so that a hit exactly on the end point still has a smaller
// fraction than the starting value.
constexpr float kTraceNoHitYet = 1.0001f;

// The segment's start and end in the frame of a body's world transform.
void TraceToBodyFrame(const Matrix44& tm, const Vec3& start, const Vec3& end, const t_phys_ray_query& query)
{
    const float* m = tm.m;
    // Takes off the translation (m[3], m[7], m[11]), then multiplies by the transpose of the 3x3
    // part. The transpose is the inverse only for a pure rotation, so the transform must carry no
    // scale.
    auto local = [m](const Vec3& p) {
        const Vec3 q(p.x - m[3], p.y - m[7], p.z - m[11]);
        return Vec3(m[0] * q.x + m[4] * q.y + m[8] * q.z, m[1] * q.x + m[5] * q.y + m[9] * q.z,
                    m[2] * q.x + m[6] * q.y + m[10] * q.z);
    };
    query.local_start = local(start);
    query.local_end = local(end);
    query.local_dir = Vec3Sub(query.local_end, query.local_start);
}

// Sets up the per-body state in the query before the cast, which receives nothing but the node and
// the query. A node whose first word is 0 is cast as a single primitive, any other as a shape
// node.
int TraceCastBody(CQuorvRBody* body, const int32_t* node, const t_phys_ray_query& query)
{
    TraceToBodyFrame(body->worldTM, query.start, query.end, query);
    query.current_body = body;
    return node[0] != 0 ? CastShapeNode(node, query) : CastShapePrimitive(node, query);
}

// Whether the segment from start to end meets the box (touching counts).
bool SegmentIntersectsAabb(const Vec3& lo, const Vec3& hi, const Vec3& start, const Vec3& end)
{
    // The overlap test takes a centre and half extents: lo.x = 2 and hi.x = 6 become centre 4 and
    // half extent 2.
    const float box[6] = {0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z),
                          0.5f * (hi.x - lo.x), 0.5f * (hi.y - lo.y), 0.5f * (hi.z - lo.z)};
    return OverlapAabbSegment(box, &start.x, &end.x) != 0;
}

}  // namespace

// Returns 0 for a skipped or missed entry, 1 for a hit, and 2 for a hit after which the whole
// trace may stop.
int CQuorvSimCtx::TraceEntry(SubdivEntry& entry, const t_phys_ray_query& query, bool thin)
{
    if (entry.stamp == m_visitStamp)
        return 0;
    // Stamped before the filters and the cast, so an entry linked into several cells is dealt with
    // once per trace even when it is rejected or missed.
    entry.stamp = m_visitStamp;
    CV_ASSERT(entry.body);
    if (!entry.body)
        return 0;
    if (thin) {
        // An entry is admitted when its body is of at least one kind the query asks for.
        const uint32_t kinds = GetBodyFlags(entry.body) & QBF_GROUPS;
        // Query bits 0x1, 0x2 and 0x4 move up to body flags 0x10, 0x20 and 0x40. A query with 0x3
        // gives 0x30 and so admits a body carrying either of those two flags.
        if (!(kinds & ((query.flags & 0x7u) << 4)))
            return 0;
    }
    if ((query.flags & kTraceGroupFilter) && !(entry.queryMask & query.group_mask))
        return 0;
    if (!TraceCastBody(entry.body, entry.node, query))
        return 0;
    if ((query.flags & kTraceAnyHit) || ((query.flags & kQuorvRayAllHits) && query.hit_count >= query.hit_limit))
        return 2;
    return 1;
}

// Combines the results of one cell's entries: 0 for no hit, 1 for a hit, 2 to end the trace. An
// empty cell has a negative head, which must not be used as a pool index.
int CQuorvSimCtx::TraceCell(CSpatialGrid3D& grid, int cell, const t_phys_ray_query& query, bool thin)
{
    CSpatialGrid3D::CPool& pool = grid.GetPool();
    const int32_t head = grid.GetCellHead(cell);
    int found = 0;
    if (head < 0)
        return 0;
    // Oldest entry first: the cell's list runs from the head through the previous links.
    for (int32_t at = pool.Entry(head).prev; at != head; at = pool.Entry(at).prev) {
        // Two lookups: the cell's list holds record indices, and m_recordPool turns such an index
        // into the entry, whichever grid the cell belongs to.
        const int result = TraceEntry(m_recordPool.Entry(pool.Entry(at).value).value, query, thin);
        if (result == 2 && (query.flags & kTraceAnyHit))
            return 2;
        found |= result != 0 ? 1 : 0;
        if (!thin && result != 0) {
            // A thick trace pulls its search end back to the hit, so that TraceRayThickCells can
            // drop cell ranges beyond it. world_dir is the full, unnormalised segment: from x = 0
            // to x = 100, a fraction of 0.25 puts the search end at x = 25.
            const float f = query.hit_cursor->fraction;
            query.search_end = Vec3Add(query.start, Vec3Scale(query.world_dir, f));
        }
    }
    if ((query.flags & kQuorvRayAllHits) && query.hit_count >= query.hit_limit)
        return 2;
    return found;
}

int CQuorvSimCtx::TraceWalkThin(CSpatialGrid3D& grid, const t_phys_ray_query& query)
{
    CQuorvGridWalk walk;
    int found = 0;
    for (int cell = CQuorvGridWalk::Begin(grid, query.start, query.end, walk); cell != -1;
         cell = CQuorvGridWalk::Next(grid, walk)) {
        const int result = TraceCell(grid, cell, query, true);
        if (result == 2)
            return 2;
        found |= result;
        // An entry can span several cells, so the hit found here may lie in a later cell, where
        // another entry could still be nearer. The walk therefore ends only once the hit falls
        // inside the cell just tested.
        if (walk.HitInCurrentCell(query.hit_cursor->fraction))
            break;
    }
    return found;
}

// Halves the range along its longest axis until one cell is left for TraceCell. The range holds
// the lowest cell in [0..2] and the highest in [3..5], both inclusive.
int CQuorvSimCtx::TraceRayThickCells(CSpatialGrid3D& grid, const t_phys_ray_query& query, const int range[6])
{
    const int extent[3] = {range[3] - range[0], range[4] - range[1], range[5] - range[2]};
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        // On equal extents the later axis wins: 4, 4, 2 splits along y.
        if (extent[a] >= extent[axis])
            axis = a;
    }
    if (extent[axis] < 1)
        return TraceCell(grid, grid.CellIndex(range[0], range[1], range[2]), query, false);
    int halves[2][6];
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 6; ++i)
            halves[h][i] = range[i];
    }
    // Cells 2 to 7 have extent 5 and split at 4, giving 2 to 4 and 5 to 7. With extent 1 each half
    // gets one cell, so neither half is ever empty and the recursion ends.
    const int split = range[axis] + extent[axis] / 2;
    halves[0][axis + 3] = split;
    halves[1][axis] = split + 1;
    // The half the segment enters first is searched first, so a hit there can shorten search_end
    // before the other half is tested.
    const int first = Vec3Get(query.world_dir, axis) > 0.0f ? 0 : 1;
    const Vec3 grow(query.radius, query.radius, query.radius);
    int found = 0;
    for (int h : {first, 1 - first}) {
        Vec3 lo, hi;
        grid.CellRangeToBox(halves[h], lo, hi);
        // The box is grown by the trace radius because the test itself uses a bare line. It reads
        // search_end afresh for each half, which lets a hit in the first one rule out the second.
        if (!SegmentIntersectsAabb(Vec3Sub(lo, grow), Vec3Add(hi, grow), query.start, query.search_end))
            continue;
        const int result = TraceRayThickCells(grid, query, halves[h]);
        if (result == 2)
            return 2;
        found |= result;
    }
    return found;
}

int CQuorvSimCtx::TraceRay(const t_phys_ray_query& query)
{
    if ((query.flags & kQuorvRayAllHits) && !query.hits && !query.callback) {
        // Every hit would advance past the trace's own single slot.
        Out()->Error("A ray query collecting every hit needs hit records or a callback");
        return 0;
    }
    CSpatialGrid3D* grids[2] = {};
    int grid_count = 0;
    if ((query.flags & kTraceStatic) && m_staticGrid)
        grids[grid_count++] = m_staticGrid;
    if ((query.flags & kTraceMoving) && m_dynamicGrid)
        grids[grid_count++] = m_dynamicGrid;
    // Raised once per trace, not per grid, which makes every entry stamped by an earlier trace
    // count as unvisited.
    ++m_visitStamp;
    t_phys_ray_hit own;
    // Without caller records the hit goes into a local slot, so the cast code always has a cursor
    // to write through.
    query.hit_cursor = query.hits ? query.hits : &own;
    query.hit_cursor->fraction = kTraceNoHitYet;
    query.hit_cursor->primitive = nullptr;
    query.hit_cursor->body = nullptr;
    query.hit_count = 0;
    query.world_dir = Vec3Sub(query.end, query.start);
    query.search_end = query.end;
    int found = 0;
    // The static grid goes first. The cursor and search_end are not reset in between, so a static
    // hit already limits a thick search of the moving grid.
    for (int g = 0; g < grid_count && found < 2; ++g) {
        int result;
        if (query.flags & kQuorvRayThick) {
            int range[6];
            CQuorvGridWalk::SegmentCells(*grids[g], query.start, query.end, query.radius, range);
            result = TraceRayThickCells(*grids[g], query, range);
        } else {
            result = TraceWalkThin(*grids[g], query);
        }
        // A 2 replaces the total and ends the loop; otherwise hits from both grids are merged as 0
        // or 1.
        found = result == 2 ? 2 : (found | result);
    }
    const t_phys_ray_hit* nearest = query.hits ? query.hits : &own;
    // A callback took every record in turn through the one slot: there is no nearest to report.
    const bool handed_over = (query.flags & kQuorvRayAllHits) && query.callback;
    if (query.flags & kQuorvRayAllHits) {
        // Collected records are not assumed to be in order of distance, so the smallest fraction
        // is searched for, starting from record 0.
        for (int32_t i = 1; !handed_over && i < query.hit_count; ++i) {
            if (query.hits[i].fraction < nearest->fraction)
                nearest = &query.hits[i];
        }
    } else if (found == 1 && (query.flags & kTraceNormal)) {
        // Worked out once for the final hit rather than for each candidate. An any-hit trace ends
        // with found at 2 and gets no normal.
        QuorvHitNormal(query.start, query.end, *query.hit_cursor);
    }
    // Written only on a hit; after a miss the caller's value stays as it was.
    if (found && query.out_fraction && !handed_over)
        *query.out_fraction = nearest->fraction;
    if (!query.hits)
        query.hit_cursor = nullptr;  // it pointed at this call's own slot
    return found ? 1 : 0;
}

// Casts against one body directly, without grids, stamps or filters. Returns the hit's fraction
// along the segment, or -1 for a miss, which cannot be confused with a hit at the start (0).
float CQuorvSimCtx::TraceRayBody(CQuorvRBody* body, const int32_t* node, const Vec3& start, const Vec3& end)
{
    t_phys_ray_hit slot;
    t_phys_ray_query query;
    query.start = start;
    query.end = end;
    query.flags = 0;
    query.hit_cursor = &slot;
    slot.fraction = 1.0f;
    return TraceCastBody(body, node, query) ? slot.fraction : -1.0f;
}
