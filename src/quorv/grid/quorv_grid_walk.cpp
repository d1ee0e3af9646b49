// The cell walk of a segment through a uniform grid.
#include "quorv/grid/quorv_grid_walk.h"

#include <cmath>

namespace {

constexpr float kWalkStill = 0.00001f;

}  // namespace

int CQuorvGridWalk::Begin(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, CQuorvGridWalk& walk)
{
    if (grid.GetCellCount() <= 0 || grid.IsOutside(start))
        return -1;
    walk.ray.origin = start;
    walk.ray.direction = Vec3Sub(end, start);
    grid.CellOfPoint(start, walk.ray.cell);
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
