// The context's subdivision: the static grid of the obstacles' shape nodes (cells of 20 units)
// and the grid of the moving bodies' swept boxes (cells of 70 units), both over the scene's
// height range, each entry an index into m_recordPool.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/grid/spatial_grid.h"
#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/grid/quorv_grid_boxes.h"
#include "quorv/shape/quorv_shape_walk.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <new>

namespace {

constexpr float kStaticCellEdge = 20.0f;
constexpr float kMovingCellEdge = 70.0f;
constexpr int kMaxCellsPerAxis = 100;
// Gives a flat shape's box some thickness along an axis where its half extent is zero.
constexpr float kSmallestHalfExtent = 0.001f;

// Cells along an extent: its whole part over the edge, clamped to [1, 100] (NaN gives 1).
int SubdivCellCount(float extent, float edge)
{
    // With an edge of 20, an extent of 250 gives 12 cells, 15 gives 1, and 5000 would give 250 but
    // is held at 100. The upper clamp comes before the conversion to int, which is undefined for a
    // float out of int's range.
    const float cells = std::floor(extent / edge);
    if (!(cells >= 1.0f))
        return 1;
    return cells >= float(kMaxCellsPerAxis) ? kMaxCellsPerAxis : int(cells);
}

// A grid of cells of the given edge laid over the box → it, or null.
CSpatialGrid3D* SubdivNewGrid(const Vec3& lo, const Vec3& hi, float edge)
{
    auto* grid = new (std::nothrow) CSpatialGrid3D;
    // A grid that fails to initialise is deleted here, so callers have just null to check for.
    if (grid && !grid->Init(SubdivCellCount(hi.x - lo.x, edge), SubdivCellCount(hi.y - lo.y, edge),
                            SubdivCellCount(hi.z - lo.z, edge), lo, hi)) {
        delete grid;
        grid = nullptr;
    }
    return grid;
}

// The stored box is what later removals use to find the entry's cells, so it must cover the same
// cells as the box the entry was inserted with.
void SubdivStoreBox(SubdivEntry& entry, const Vec3& lo, const Vec3& hi)
{
    entry.min[0] = lo.x, entry.min[1] = lo.y, entry.min[2] = lo.z;
    entry.max[0] = hi.x, entry.max[1] = hi.y, entry.max[2] = hi.z;
}

}  // namespace

int CQuorvSimCtx::SubdivSceneBox(Vec3* lo, Vec3* hi)
{
    CScene* scene = ConstraintScene();
    if (!scene || !scene->GetWorldBounds(lo, hi)) {
        Out()->Error("The physics grids need a scene with a subdivision");
        return 0;
    }
    return 1;
}

// Adds one record and links its index into the grid's cells. Moving bodies are linked by their
// swept box over dt, static nodes by their oriented world box, for which dt is not used. Returns 0
// when the grid does not exist.
int CQuorvSimCtx::AddToSubdiv(CQuorvRBody* body, const int32_t* node, int isStatic, float dt)
{
    CSpatialGrid3D* grid = isStatic ? m_staticGrid : m_dynamicGrid;
    if (!grid)
        return 0;
    if (!isStatic) {
        CV_ASSERT(body->gridLink == -1);
        // A moving body has a single entry, remembered in gridLink; a second one would overwrite
        // that index and leave the first beyond reach. Static entries are not tracked this way, so
        // a body may have several.
        if (body->gridLink != -1)
            return 0;
    }
    SubdivEntry record{body, node, {}, {}, 0, body->categoryFlags, m_visitStamp, ShapeNodeKinds(node)};
    const int32_t index = (isStatic ? m_staticRecords : m_dynamicRecords).Insert(record);
    // Both record lists draw on m_recordPool, so an index from either one can be resolved here and
    // by the trace.
    SubdivEntry& entry = m_recordPool.Entry(index).value;
    Vec3 lo, hi;
    if (!isStatic) {
        body->gridLink = index;
        body->GetSweptAABB(dt, &lo, &hi);
        SubdivStoreBox(entry, lo, hi);
        InsertBox(*grid, index, lo, hi);
        return 1;
    }
    float box[16];
    ShapeNodeWorldBox(node, body->worldTM, box);
    // Elements 12 to 14 are the half extents. A flat floor with half height 0 gets 0.001, and this
    // has to happen before the box is used for the cells and the bounds below.
    for (int a = 12; a < 15; ++a)
        box[a] = std::fmax(box[a], kSmallestHalfExtent);
    InsertOrientedBox(*grid, index, box);
    // The cells come from the oriented box, but the entry keeps its axis-aligned bounds, which
    // RemoveFromStaticSubdiv later uses to find them.
    OrientedBoxBounds(box, &lo, &hi);
    SubdivStoreBox(entry, lo, hi);
    return 1;
}

// Refreshes a moving body's swept box, relinking it only when its range of cells changes. With
// 70-unit cells starting at 0, a move from 10..30 to 20..40 stays in the first cell and rewrites
// just the stored box.
int CQuorvSimCtx::UpdateDynamicSubdiv(CQuorvRBody* body, float dt)
{
    if (body->gridLink == -1 || !m_dynamicGrid)
        return 0;
    SubdivEntry& entry = m_dynamicRecords.Value(body->gridLink);
    // Copied before the entry is overwritten, since the old cells can be found only from the old
    // box.
    const Vec3 old_lo(entry.min[0], entry.min[1], entry.min[2]);
    const Vec3 old_hi(entry.max[0], entry.max[1], entry.max[2]);
    Vec3 lo, hi;
    body->GetSweptAABB(dt, &lo, &hi);
    if (BoxCellRangesDiffer(*m_dynamicGrid, old_lo, old_hi, lo, hi)) {
        RemoveBox(*m_dynamicGrid, body->gridLink, old_lo, old_hi);
        InsertBox(*m_dynamicGrid, body->gridLink, lo, hi);
    }
    // Stored even when the cells are unchanged; the ranges are then equal, so a later removal
    // still reaches the right cells.
    SubdivStoreBox(entry, lo, hi);
    return 1;
}

int CQuorvSimCtx::RemoveFromDynamicSubdiv(CQuorvRBody* body)
{
    CV_ASSERT(body->gridLink != -1);
    if (body->gridLink == -1)
        return 0;
    const int32_t index = body->gridLink;
    body->gridLink = -1;
    // A reference into the record list, so the record may be removed only after its box has been
    // used to clear the cells.
    const SubdivEntry& entry = m_dynamicRecords.Value(index);
    if (m_dynamicGrid) {
        RemoveBox(*m_dynamicGrid, index, Vec3(entry.min[0], entry.min[1], entry.min[2]),
                  Vec3(entry.max[0], entry.max[1], entry.max[2]));
    }
    m_dynamicRecords.Remove(index);
    return 1;
}

// Static bodies keep no link to their entries, so the whole list is searched and every entry of
// the body removed. Returns 1 even if there were none.
int CQuorvSimCtx::RemoveFromStaticSubdiv(CQuorvRBody* body)
{
    if (!m_staticGrid)
        return 0;
    for (int32_t index = m_staticRecords.FirstEntry(); index != -1;) {
        // Read before the removal below, which would take away the entry the walk stands on.
        const int32_t next = m_staticRecords.NextEntry(index);
        const SubdivEntry& entry = m_staticRecords.Value(index);
        if (entry.body == body) {
            RemoveBox(*m_staticGrid, index, Vec3(entry.min[0], entry.min[1], entry.min[2]),
                      Vec3(entry.max[0], entry.max[1], entry.max[2]));
            m_staticRecords.Remove(index);
        }
        index = next;
    }
    return 1;
}

// Measures the static bodies first, then lays the grid over them and inserts each one. Afterwards
// the grid is either complete or null.
int CQuorvSimCtx::BuildStaticSubdiv()
{
    DestroyStaticSubdiv();
    Vec3 lo, hi;
    bool any = false;
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor)) {
        if (!(GetBodyFlags(body) & QBF_GROUP1))
            continue;
        Vec3 body_lo, body_hi;
        body->GetWorldAABB(&body_lo, &body_hi);
        for (int i = 0; i < 3; ++i) {
            // The first body's bounds are taken as they are, because lo and hi hold nothing
            // meaningful until then.
            Vec3At(lo, i) = any ? std::fmin(Vec3Get(lo, i), Vec3Get(body_lo, i)) : Vec3Get(body_lo, i);
            Vec3At(hi, i) = any ? std::fmax(Vec3Get(hi, i), Vec3Get(body_hi, i)) : Vec3Get(body_hi, i);
        }
        any = true;
    }
    Vec3 scene_lo, scene_hi;
    if (!any || !SubdivSceneBox(&scene_lo, &scene_hi))
        return 0;
    // Only x and z keep to the obstacles' bounds; the height comes from the scene.
    lo.y = scene_lo.y, hi.y = scene_hi.y;
    m_staticGrid = SubdivNewGrid(lo, hi, kStaticCellEdge);
    if (!m_staticGrid)
        return 0;
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor)) {
        // One failed insertion discards the whole grid, so traces never run on a partly filled
        // one.
        if ((GetBodyFlags(body) & QBF_GROUP1) && !body->InsertIntoStaticGrid()) {
            DestroyStaticSubdiv();
            return 0;
        }
    }
    return 1;
}

void CQuorvSimCtx::DestroyStaticSubdiv()
{
    m_staticRecords.Unlink();
    delete m_staticGrid;
    // Null marks the grid as absent: TraceRay leaves it out and AddToSubdiv returns 0.
    m_staticGrid = nullptr;
}

// Covers the whole scene box, as the bodies will move, and starts empty. Every gridLink is -1
// after the destroy, which makes StepSweptBounds insert the active moving bodies on the next
// sub-step.
int CQuorvSimCtx::BuildDynamicSubdiv()
{
    DestroyDynamicSubdiv();
    Vec3 lo, hi;
    if (!SubdivSceneBox(&lo, &hi))
        return 0;
    m_dynamicGrid = SubdivNewGrid(lo, hi, kMovingCellEdge);
    return m_dynamicGrid ? 1 : 0;
}

void CQuorvSimCtx::DestroyDynamicSubdiv()
{
    // The bodies forget their entries with the list, so that a rebuilt grid takes them afresh.
    int32_t cursor = -1;
    // Goes over all bodies, not just active ones, since a sleeping body's old index would
    // otherwise point at a record that is gone.
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor))
        body->gridLink = -1;
    m_dynamicRecords.Unlink();
    delete m_dynamicGrid;
    m_dynamicGrid = nullptr;
}
