// The cell walk of a segment through a uniform grid.
#include "quorv/grid/quorv_grid_walk.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kWalkStill = 0.00001f;

// Where a segment that starts beyond the box's faces first enters the box's inside → 1 with the
// point; 0 when it misses the box, only touches it, or starts on or within its faces.
int WalkEntryPoint(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, Vec3* entry)
{
    const Vec3 d = Vec3Sub(end, start);
    float t0 = 0.0f, t1 = 1.0f;
    bool beyond = false;
    for (int axis = 0; axis < 3; ++axis) {
        const float s = Vec3Get(start, axis), lo = Vec3Get(grid.GetBoxMin(), axis), hi = Vec3Get(grid.GetBoxMax(), axis);
        if (!(s >= lo && s <= hi))
            beyond = true;  // also a NaN coordinate, which the slab test below then refuses
        const float v = Vec3Get(d, axis);
        if (v == 0.0f) {
            if (!(s > lo && s < hi))
                return 0;
            continue;
        }
        float ta = (lo - s) / v, tb = (hi - s) / v;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::fmax(t0, ta);
        t1 = std::fmin(t1, tb);
    }
    if (!beyond || !(t0 < t1))
        return 0;
    *entry = Vec3Add(start, Vec3Scale(d, t0));
    return 1;
}

}  // namespace

int CQuorvGridWalk::Begin(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, CQuorvGridWalk& walk)
{
    if (grid.GetCellCount() <= 0)
        return -1;
    // A start beyond the box walks on from where the segment enters it; the walk keeps the start
    // as its origin, so fractions stay those of the whole segment.
    Vec3 first = start;
    if (grid.IsOutside(start) && !WalkEntryPoint(grid, start, end, &first))
        return -1;
    walk.ray.origin = start;
    walk.ray.direction = Vec3Sub(end, start);
    grid.CellOfPoint(first, walk.ray.cell);
    for (int axis = 0; axis < 3; ++axis) {
        const int face = walk.ray.cell[axis] + (Vec3Get(walk.ray.direction, axis) > 0.0f ? 1 : 0);
        Vec3At(walk.ray.boundary, axis) = Vec3Get(grid.GetBoxMin(), axis) + float(face) * Vec3Get(grid.GetCellSize(), axis);
    }
    walk.cell = grid.CellIndex(walk.ray.cell[0], walk.ray.cell[1], walk.ray.cell[2]);
    return walk.cell;
}

int CQuorvGridWalk::Next(const CSpatialGrid3D& grid, CQuorvGridWalk& walk)
{
    int candidates = 0, ending = 0, picked = -1;
    float best_distance = 0.0f, best_speed = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = Vec3Get(walk.ray.direction, axis);
        if (!(std::fabs(d) > kWalkStill))
            continue;
        const float origin = Vec3Get(walk.ray.origin, axis), boundary = Vec3Get(walk.ray.boundary, axis);
        const float distance = d > 0.0f ? boundary - origin : origin - boundary;
        const float speed = std::fabs(d);
        ++candidates;
        if (d > 0.0f ? origin + d <= boundary : origin + d >= boundary)
            ++ending;
        // distance / speed <= best: the later axis wins ties.
        if (picked < 0 || distance * best_speed <= best_distance * speed) {
            picked = axis;
            best_distance = distance;
            best_speed = speed;
        }
    }
    if (candidates == 0 || (candidates == 3 && ending == 3))
        return -1;
    const int step = Vec3Get(walk.ray.direction, picked) > 0.0f ? 1 : -1;
    const int coordinate = walk.ray.cell[picked] + step;
    if (coordinate < 0 || coordinate >= grid.GetAxisCells(picked))
        return -1;
    walk.ray.cell[picked] = coordinate;
    Vec3At(walk.ray.boundary, picked) += float(step) * Vec3Get(grid.GetCellSize(), picked);
    const int stride = picked == 0 ? 1 : picked == 1 ? grid.GetAxisCells(0) * grid.GetAxisCells(2) : grid.GetAxisCells(0);
    walk.cell += step * stride;
    return walk.cell;
}

void CQuorvGridWalk::SegmentCells(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, float radius, int range[6])
{
    Vec3 lo, hi;
    CSpatialGrid3D::OrderCorners(start, end, lo, hi);
    const Vec3 grow(radius, radius, radius);
    grid.CellRangeOfBox(Vec3Sub(lo, grow), Vec3Add(hi, grow), range);
}
