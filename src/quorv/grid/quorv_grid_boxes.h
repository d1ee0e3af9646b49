// The box operations of the context's two uniform grids: the world oriented box of a shape-tree
// node, and the insertion and removal of an entry index over a box's cells. Cells are visited
// y outermost, then z, x innermost. Boxes use the row layout that OverlapBoxes3x4 reads: floats
// 0-2, 4-6 and 8-10 the three unit axes (one per row), 3, 7 and 11 the centre, 12-14 the half
// extents along those axes, 15 the value 1.0.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>

class CSpatialGrid3D;

// Extents below this count as degenerate in the node boxes (segment and triangle edge lengths,
// triangle normals).
constexpr float kGridDegenerateLength = 0.00001f;

// The world box of one node of a body's packed shape (word 0 the node's size word, word 1 the
// code word of its bound or of its one primitive, data from word 2) under the body's world
// transform → out. A tree node or bucket gives the box of its bounding record, which covers every
// primitive below it; a kind without a rule gives a point box at the body's origin.
float* ShapeNodeWorldBox(const int32_t* node, const Matrix44& tm, float* out);
// The axis-aligned bounds of a row-layout box: per world axis centre +- the sum of the half
// extents weighted by the absolute axis components.
void OrientedBoxBounds(const float* box, Vec3* minimum, Vec3* maximum);

// The value into every cell of the cell range of the box the corners a and b span.
void InsertBox(CSpatialGrid3D& grid, int32_t value, const Vec3& a, const Vec3& b);
// The value out of every cell of that range that holds it (harmless for the others).
void RemoveBox(CSpatialGrid3D& grid, int32_t value, const Vec3& a, const Vec3& b);
// 1 when the cell ranges of the boxes (a1, b1) and (a2, b2) differ in any bound, else 0.
int BoxCellRangesDiffer(const CSpatialGrid3D& grid, const Vec3& a1, const Vec3& b1, const Vec3& a2, const Vec3& b2);
// The value into each cell of the box's bounds whose cell box the oriented box overlaps
// (OverlapBoxes3x4) → 1.
int InsertOrientedBox(CSpatialGrid3D& grid, int32_t value, const float* box);
// The world box of a cell given by its index (ix + nx iz + nx nz iy).
void CellBox(const CSpatialGrid3D& grid, int cell, Vec3* minimum, Vec3* maximum);
