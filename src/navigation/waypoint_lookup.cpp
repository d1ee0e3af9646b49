// The spatial lookups of a waypoint set: one uniform grid of waypoint
// indices (100 x 1 x 100 cells) and the queries over it.
#include "navigation/waypoint_data.h"

#include "collide/grid/spatial_grid.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/graph/scene.h"

namespace {

// Used for both x and z; with a single layer, height does not separate waypoints into cells, and
// the queries sort it out by full 3D distance.
constexpr int kGridColumns = 100;
constexpr int kGridLayers = 1;
// Neighbours of the nearest waypoint that FindSurroundingWaypoints tries.
constexpr int kSurroundCandidates = 25;

}  // namespace

// Resetting the scratch pool drops the lists taken from it, so none may be in use across this
// call. Without scene bounds the box shrinks to one point.
int CWaypointData::InitSpatialGrid(CScene* scene)
{
    m_scratch.Reset();
    Vec3 box_min, box_max;
    if (!scene || !scene->GetSubdivisionBounds(&box_min, &box_max))
        box_min = box_max = Vec3();
    m_grid = std::make_unique<CSpatialGrid3D>();
    return LayGrid(box_min, box_max);
}

int CWaypointData::LayGrid(const Vec3& box_min, const Vec3& box_max)
{
    // On failure the grid is dropped, so the queries see a null m_grid and return their empty
    // result instead of using a half-built one.
    if (!m_grid || !m_grid->Init(kGridColumns, kGridLayers, kGridColumns, box_min, box_max)) {
        m_grid.reset();
        return 0;
    }
    for (int32_t i = 0; i < m_count; ++i)
        InsertIntoGrid(i);
    return 1;
}

// Lists still held from CollectWaypointsInRadius or VisitByCost end here as well, since they live
// in the same scratch pool.
int CWaypointData::FreeSpatialGrid()
{
    m_grid.reset();
    m_scratch.Reset();
    return 1;
}

int CWaypointData::InsertIntoGrid(int32_t index)
{
    if (!m_grid)
        return 0;
    int cell[3];
    m_grid->CellOfPoint(m_waypoints[index].position, cell);
    m_grid->Insert(m_grid->CellIndex(cell[0], cell[1], cell[2]), index, cell[0], cell[1], cell[2]);
    return 1;
}

// Without a test, one pass over the grid keeps the nearest waypoint. With one, the pass also lists
// the candidates in range, and the test then runs from the nearest outwards until one passes,
// which keeps the number of tests low. Returns -1 when nothing qualifies.
int32_t CWaypointData::GetNearestWaypointIndex(const Vec3& point, float radius, int flags, WaypointFilter filter,
                                               void* user)
{
    CV_PERF_MONITOR("CWaypointData_GetNearestWaypointIndex", "AI");
    if (!m_grid)
        return -1;
    const float bound = radius * radius;
    const Vec3 reach(radius, radius, radius);
    const bool tested = (flags & LOOKUP_WALKABLE) || filter;
    const int32_t list = tested ? m_scratch.NewHead() : -1;
    int32_t best = -1, best_entry = -1;
    // The comparison below is strict, so a waypoint exactly at the radius is not chosen: with
    // radius 5 the bound is 25, and a squared distance of 25 enters the list but cannot become
    // best.
    float best_d2 = bound;
    CSpatialGrid3D::t_cell_box_iter cells;
    // The box encloses the sphere and its cells can hold waypoints outside it, hence the distance
    // check on what they return.
    for (int cell = m_grid->FirstCellInBox(Vec3Sub(point, reach), Vec3Add(point, reach), cells); cell >= 0;
         cell = m_grid->NextCellInBox(cells)) {
        int32_t cursor = 0;
        for (int w = m_grid->FirstInCell(cell, cursor); w >= 0; w = m_grid->NextInCell(cell, cursor)) {
            if ((flags & LOOKUP_FREE_GROUND) && (m_waypoints[w].flags & WPF_NO_GROUND))
                continue;
            const float d2 = Vec3LengthSq(Vec3Sub(m_waypoints[w].position, point));
            if (d2 > bound)
                continue;
            const int32_t entry = tested ? m_scratch.InsertAfter(list, w) : -1;
            if (d2 < best_d2) {
                best = w;
                best_entry = entry;
                best_d2 = d2;
            }
        }
    }
    if (!tested)
        return best;
    // Nearest first: a candidate that fails leaves the list, and the nearest of the rest is next.
    while (best >= 0) {
        // A filter replaces the walk test rather than adding to it, even with LOOKUP_WALKABLE set.
        if (filter ? filter(point, best, this, user) : IsWalkClear(point, best, m_heights[0]))
            break;
        // The failed entry has to go before the rescan, or it would be picked again without end.
        // With squared distances 4, 9 and 16, a failure at 4 leaves 9 as the next best; if that
        // passes, 16 is not tested.
        m_scratch.Free(best_entry);
        best = best_entry = -1;
        best_d2 = bound;
        // The list is circular and the head carries no waypoint, so the walk ends on coming back
        // to it.
        for (int32_t e = m_scratch.Entry(list).prev; e != list; e = m_scratch.Entry(e).prev) {
            const int32_t w = m_scratch.Entry(e).value;
            const float d2 = Vec3LengthSq(Vec3Sub(m_waypoints[w].position, point));
            if (d2 < best_d2) {
                best = w;
                best_entry = e;
                best_d2 = d2;
            }
        }
    }
    ReleaseList(list);
    return best;
}

// The caller owns the returned list, even when it is empty or there is no grid, and hands it back
// through ReleaseList. Exclusion goes by id, not index: the centre waypoint itself is listed
// unless its id is excluded_id.
int32_t CWaypointData::CollectWaypointsInRadius(int32_t index, float radius, int32_t excluded_id, int use_ids)
{
    const int32_t list = m_scratch.NewHead();
    if (!m_grid)
        return list;
    const Vec3 centre = m_waypoints[index].position;
    const Vec3 reach(radius, radius, radius);
    const float bound = radius * radius;
    CSpatialGrid3D::t_cell_box_iter cells;
    for (int cell = m_grid->FirstCellInBox(Vec3Sub(centre, reach), Vec3Add(centre, reach), cells); cell >= 0;
         cell = m_grid->NextCellInBox(cells)) {
        int32_t cursor = 0;
        for (int v = m_grid->FirstInCell(cell, cursor); v >= 0; v = m_grid->NextInCell(cell, cursor)) {
            const t_waypoint& waypoint = m_waypoints[v];
            if (waypoint.id != excluded_id && Vec3LengthSq(Vec3Sub(waypoint.position, centre)) < bound)
                m_scratch.InsertAfter(list, use_ids ? waypoint.id : v);
        }
    }
    return list;
}

// Waypoints come in cell order, not by distance, and without regard to their flags. Returns 1 as
// soon as visit returns nonzero; 0 means that no visit stopped it.
int CWaypointData::VisitWaypointsInRadius(const Vec3& point, float radius, RadiusVisitFunc visit, void* user)
{
    if (!m_grid || !visit)
        return 0;
    const Vec3 reach(radius, radius, radius);
    const float bound = radius * radius;
    CSpatialGrid3D::t_cell_box_iter cells;
    for (int cell = m_grid->FirstCellInBox(Vec3Sub(point, reach), Vec3Add(point, reach), cells); cell >= 0;
         cell = m_grid->NextCellInBox(cells)) {
        int32_t cursor = 0;
        for (int w = m_grid->FirstInCell(cell, cursor); w >= 0; w = m_grid->NextInCell(cell, cursor))
            if (Vec3LengthSq(Vec3Sub(m_waypoints[w].position, point)) < bound && visit(w, &m_waypoints[w], user))
                return 1;
    }
    return 0;
}

void CWaypointData::ReleaseList(int32_t head)
{
    if (head >= 0)
        m_scratch.FreeList(head);
}

// The result is the number of valid entries in out: 3 for an enclosing triangle, 1 for the nearest
// waypoint alone, 0 for none. With 1, out[1] and out[2] are not written.
int CWaypointData::FindSurroundingWaypoints(const Vec3& point, float radius, int32_t out[3])
{
    if (!HasNeighbourLists())
        return 0;
    const int32_t nearest = GetNearestWaypointIndex(point, radius, LOOKUP_FREE_GROUND | LOOKUP_WALKABLE);
    out[0] = nearest;
    if (nearest < 0)
        return 0;
    const t_waypoint& n = m_waypoints[nearest];
    int32_t candidates[kSurroundCandidates];
    int count = 0;
    for (int32_t i = 0; i < n.neighbour_count && count < kSurroundCandidates; ++i) {
        const int32_t v = n.neighbours[i];
        if (Vec3LengthSq(Vec3Sub(m_waypoints[v].position, point)) < radius * radius)
            candidates[count++] = v;
    }
    // The nearest waypoint is a corner of each triangle tried, and the first pair of neighbours
    // that encloses the point wins. 25 candidates make at most 25 x 24 / 2 = 300 pairs.
    for (int k = 0; k < count; ++k) {
        for (int l = k + 1; l < count; ++l) {
            if (IsPointInTriangleXZ(n.position, m_waypoints[candidates[k]].position,
                                    m_waypoints[candidates[l]].position, point)) {
                out[1] = candidates[k];
                out[2] = candidates[l];
                return 3;
            }
        }
    }
    return 1;
}

// Works for either winding: the point is inside when it lies on the same side of all three edges.
// For corners (0,0), (4,0), (0,4) in x and z, the point (1,1) gives 8, 4 and 4, three positives,
// so inside; (5,5) gives -24, 20 and 20, two positives, so outside.
int CWaypointData::IsPointInTriangleXZ(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p)
{
    const float s1 = (c.x - b.x) * (p.z - b.z) - (c.z - b.z) * (p.x - b.x);
    const float s2 = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
    const float s3 = (a.x - c.x) * (p.z - c.z) - (a.z - c.z) * (p.x - c.x);
    const int positive = (s1 > 0.0f) + (s2 > 0.0f) + (s3 > 0.0f);
    return positive == 0 || positive == 3;
}
