// CQuorvGridWalk: a segment walked through the cells of a CSpatialGrid3D in the order it crosses
// them (a 3-D DDA on exit parameters, compared by cross-multiplication); and the cell range a
// thick segment covers. The world ray tracing walks the context's grids with it.
//
// A walk starts from a point strictly inside the grid's box, or, for a start beyond the box's
// faces, from the cell where the segment enters it; a start on a face walks nothing. Next ends
// when the segment's end lies in the current cell on all three axes, or when the walk leaves the
// grid; a segment parallel to a grid axis is therefore walked on to the grid's border (its caller
// stops it early once the best hit lies in the current cell). A walk takes at most nx + ny + nz
// steps.
#pragma once

#include "collide/grid/spatial_grid.h"

#include <cstdint>

struct CQuorvGridWalk {
    t_grid_ray_walk ray;  // origin (the start), direction (end - start), cell coordinates, next boundaries
    int32_t cell = -1;    // the current cell's index

    // The first cell of the segment start-end → its index (for a start beyond the box, the cell
    // where the segment enters it), or -1 when the start lies on the box's faces or the segment
    // misses the box (the walk is then left unset).
    static int Begin(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, CQuorvGridWalk& walk);
    // The next cell the segment enters → its index; -1 when the end lies in the current cell on
    // every axis, when no axis moves more than 0.00001, or when the walk leaves the grid. Equal
    // exit parameters go to the later axis (y over x, z over both).
    static int Next(const CSpatialGrid3D& grid, CQuorvGridWalk& walk);
    // 1 when the point at the fraction lies before every exit plane of the current cell.
    int HitInCurrentCell(float fraction) const { return GridRayWithinBounds(ray, fraction); }
    // The cell range {x0, y0, z0, x1, y1, z1} of the segment's box grown by the radius on every
    // side, clamped to the grid.
    static void SegmentCells(const CSpatialGrid3D& grid, const Vec3& start, const Vec3& end, float radius, int range[6]);
};
