// Node boxes and the cell loops of the context's grids.
#include "quorv/grid/quorv_grid_boxes.h"

#include "collide/grid/spatial_grid.h"
#include "collide/prim/box_overlap.h"
#include "collide/prim_types.h"

#include <bit>
#include <cmath>

namespace {

// A box in a body's frame: three axes, a centre and the half extents along the axes.
struct t_node_box {
    Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    Vec3 centre;
    Vec3 half;
};

float NodeBoxFloat(const int32_t* data, int index) { return std::bit_cast<float>(data[index]); }

Vec3 NodeBoxPoint(const int32_t* data, int first)
{
    return Vec3(NodeBoxFloat(data, first), NodeBoxFloat(data, first + 1), NodeBoxFloat(data, first + 2));
}

// The first axis perpendicular to the unit vector w (the second is w x u).
Vec3 NodeBoxPerpendicular(const Vec3& w)
{
    if (std::fabs(w.y) <= std::fabs(w.x))
        return Vec3Scale(Vec3(w.z, 0.0f, -w.x), 1.0f / Sqrtf(w.x * w.x + w.z * w.z));
    return Vec3Scale(Vec3(0.0f, w.z, -w.y), 1.0f / Sqrtf(w.y * w.y + w.z * w.z));
}

// The frame of the segment p0-p1 (the segment along the third axis; identity when it is shorter
// than the degenerate length) centred on its midpoint, with the half extents (r, r, L/2 + cap).
void NodeBoxSegment(const Vec3& p0, const Vec3& p1, float r, float cap, t_node_box& box)
{
    const Vec3 delta = Vec3Sub(p1, p0);
    const float length = Vec3Length(delta);
    box.centre = Vec3Scale(Vec3Add(p0, p1), 0.5f);
    box.half = Vec3(r, r, 0.5f * length + cap);
    if (!(length >= kGridDegenerateLength))
        return;
    const Vec3 w = Vec3Scale(delta, 1.0f / length);
    box.axes[0] = NodeBoxPerpendicular(w);
    box.axes[1] = Vec3Cross(w, box.axes[0]);
    box.axes[2] = w;
}

// The flat box of a triangle: its longest edge (ties to P1-P2, then P0-P2) on the first axis.
void NodeBoxTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, t_node_box& box)
{
    const float a = Vec3LengthSq(Vec3Sub(p0, p1));
    const float b = Vec3LengthSq(Vec3Sub(p0, p2));
    const float c = Vec3LengthSq(Vec3Sub(p1, p2));
    Vec3 from = p1, to = p2, other = p0;
    float longest = c;
    if (b > longest) {
        from = p0, to = p2, other = p1, longest = b;
    }
    if (a > longest) {
        from = p0, to = p1, other = p2, longest = a;
    }
    if (!(longest >= kGridDegenerateLength)) {
        box.centre = from;
        return;
    }
    const Vec3 edge = Vec3Sub(to, from);
    const float edge_length = Vec3Length(edge);
    const Vec3 u = Vec3Scale(edge, 1.0f / edge_length);
    const Vec3 n = Vec3Cross(edge, Vec3Sub(other, from));
    const float n_length = Vec3Length(n);
    const Vec3 mid = Vec3Scale(Vec3Add(from, to), 0.5f);
    if (n_length >= kGridDegenerateLength) {
        const Vec3 normal = Vec3Scale(n, 1.0f / n_length);
        const Vec3 v = Vec3GetNormalized(Vec3Cross(normal, u));
        const float t = Vec3Dot(Vec3Sub(other, from), v);
        box.axes[0] = u, box.axes[1] = v, box.axes[2] = normal;
        box.half = Vec3(0.5f * edge_length, 0.5f * t, 0.0f);
        box.centre = Vec3Add(mid, Vec3Scale(v, 0.5f * t));
        return;
    }
    box.axes[0] = u;
    box.axes[1] = NodeBoxPerpendicular(u);
    box.axes[2] = Vec3Cross(u, box.axes[1]);
    box.half = Vec3(0.5f * edge_length, 0.0f, 0.0f);
    box.centre = mid;
}

// A vertical wall: its base edge on the first axis, up on the second, flat along the third; the
// box spans both base heights and the height above them.
void NodeBoxWall(const Vec3& p0, const Vec3& p1, float height, t_node_box& box)
{
    const Vec3 base = Vec3(p1.x - p0.x, 0.0f, p1.z - p0.z);
    const float length = Vec3Length(base);
    const float low = std::fmin(p0.y, p1.y), high = std::fmax(p0.y, p1.y) + std::fabs(height);
    box.centre = Vec3(0.5f * (p0.x + p1.x), 0.5f * (low + high), 0.5f * (p0.z + p1.z));
    box.half = Vec3(0.5f * length, 0.5f * (high - low), 0.0f);
    if (!(length >= kGridDegenerateLength))
        return;
    box.axes[0] = Vec3Scale(base, 1.0f / length);
    box.axes[2] = Vec3Cross(box.axes[0], box.axes[1]);
}

// The 16-float box of kinds 6 and 16 (axes in the columns) or 15 (axes in the rows).
void NodeBoxMatrix(const int32_t* data, bool rows, t_node_box& box)
{
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 3; ++i)
            Vec3At(box.axes[a], i) = NodeBoxFloat(data, rows ? 4 * a + i : 4 * i + a);
    }
    box.centre = Vec3(NodeBoxFloat(data, 3), NodeBoxFloat(data, 7), NodeBoxFloat(data, 11));
    box.half = NodeBoxPoint(data, 12);
}

void NodeBoxLocal(int32_t kind, const int32_t* data, t_node_box& box)
{
    switch (kind) {
    case PRIM_CAPSULE:
        NodeBoxSegment(NodeBoxPoint(data, 0), NodeBoxPoint(data, 3), NodeBoxFloat(data, 6), NodeBoxFloat(data, 6), box);
        break;
    case PRIM_CYLINDER:
    case PRIM_CONE:
        NodeBoxSegment(NodeBoxPoint(data, 0), NodeBoxPoint(data, 3), NodeBoxFloat(data, 6), 0.0f, box);
        break;
    case PRIM_SPHERE: {
        const float r = NodeBoxFloat(data, 3);
        box.centre = NodeBoxPoint(data, 0);
        box.half = Vec3(r, r, r);
        break;
    }
    case PRIM_AABB:
        box.centre = NodeBoxPoint(data, 0);
        box.half = NodeBoxPoint(data, 3);
        break;
    case PRIM_OBB:
    case PRIM_ELLIPSOID:
    case PRIM_OBB_ROWS:
        NodeBoxMatrix(data, kind == PRIM_OBB_ROWS, box);
        break;
    case PRIM_TRIANGLE:
        NodeBoxTriangle(NodeBoxPoint(data, 0), NodeBoxPoint(data, 3), NodeBoxPoint(data, 6), box);
        break;
    case PRIM_WALL:
        NodeBoxWall(NodeBoxPoint(data, 0), NodeBoxPoint(data, 3), NodeBoxFloat(data, 6), box);
        break;
    case 32:  // cylinder, capsule and cone records: from the origin up the z axis
    case 33:
    case 38: {
        const float h = NodeBoxFloat(data, 0), r = NodeBoxFloat(data, 1);
        box.centre = Vec3(0.0f, 0.0f, 0.5f * h);
        box.half = Vec3(r, r, 0.5f * h + (kind == 33 ? r : 0.0f));
        break;
    }
    case 34:  // box and axis-aligned ellipsoid records about the origin
    case 35:
    case 46:
        box.half = NodeBoxPoint(data, 0);
        break;
    case 37: {
        const float r = NodeBoxFloat(data, 0);
        box.half = Vec3(r, r, r);
        break;
    }
    default:  // no rule: a point at the origin
        break;
    }
}

// The cell range {x0, y0, z0, x1, y1, z1} of the box two corners span.
void NodeBoxCellRange(const CSpatialGrid3D& grid, const Vec3& a, const Vec3& b, int range[6])
{
    Vec3 lo, hi;
    CSpatialGrid3D::OrderCorners(a, b, lo, hi);
    grid.CellRangeOfBox(lo, hi, range);
}

}  // namespace

float* ShapeNodeWorldBox(const int32_t* node, const Matrix44& tm, float* out)
{
    t_node_box box;
    NodeBoxLocal(PrimCodeKind(node[1]), node + 2, box);
    const float* m = tm.m;
    for (int row = 0; row < 3; ++row) {
        const Vec3 r(m[4 * row], m[4 * row + 1], m[4 * row + 2]);
        for (int a = 0; a < 3; ++a)
            out[4 * a + row] = Vec3Dot(r, box.axes[a]);
        out[4 * row + 3] = Vec3Dot(r, box.centre) + m[4 * row + 3];
    }
    out[12] = box.half.x, out[13] = box.half.y, out[14] = box.half.z;
    out[15] = 1.0f;
    return out;
}

void OrientedBoxBounds(const float* box, Vec3* minimum, Vec3* maximum)
{
    for (int w = 0; w < 3; ++w) {
        float reach = 0.0f;
        for (int a = 0; a < 3; ++a)
            reach += std::fabs(box[4 * a + w]) * box[12 + a];
        Vec3At(*minimum, w) = box[4 * w + 3] - reach;
        Vec3At(*maximum, w) = box[4 * w + 3] + reach;
    }
}

void InsertBox(CSpatialGrid3D& grid, int32_t value, const Vec3& a, const Vec3& b)
{
    int range[6];
    NodeBoxCellRange(grid, a, b, range);
    for (int j = range[1]; j <= range[4]; ++j) {
        for (int k = range[2]; k <= range[5]; ++k) {
            for (int i = range[0]; i <= range[3]; ++i)
                grid.Insert(grid.CellIndex(i, j, k), value, i, j, k);
        }
    }
}

void RemoveBox(CSpatialGrid3D& grid, int32_t value, const Vec3& a, const Vec3& b)
{
    int range[6];
    NodeBoxCellRange(grid, a, b, range);
    for (int j = range[1]; j <= range[4]; ++j) {
        for (int k = range[2]; k <= range[5]; ++k) {
            for (int i = range[0]; i <= range[3]; ++i)
                grid.Remove(grid.CellIndex(i, j, k), value, i, j, k);
        }
    }
}

int BoxCellRangesDiffer(const CSpatialGrid3D& grid, const Vec3& a1, const Vec3& b1, const Vec3& a2, const Vec3& b2)
{
    int first[6], second[6];
    NodeBoxCellRange(grid, a1, b1, first);
    NodeBoxCellRange(grid, a2, b2, second);
    for (int i = 0; i < 6; ++i) {
        if (first[i] != second[i])
            return 1;
    }
    return 0;
}

int InsertOrientedBox(CSpatialGrid3D& grid, int32_t value, const float* box)
{
    Vec3 lo, hi;
    OrientedBoxBounds(box, &lo, &hi);
    int range[6];
    grid.CellRangeOfBox(lo, hi, range);
    const Vec3 half = Vec3Scale(grid.GetCellSize(), 0.5f);
    const Vec3& origin = grid.GetBoxMin();
    float cell[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, half.x, half.y, half.z, 1};
    for (int j = range[1]; j <= range[4]; ++j) {
        cell[7] = origin.y + float(2 * j + 1) * half.y;
        for (int k = range[2]; k <= range[5]; ++k) {
            cell[11] = origin.z + float(2 * k + 1) * half.z;
            for (int i = range[0]; i <= range[3]; ++i) {
                cell[3] = origin.x + float(2 * i + 1) * half.x;
                if (OverlapBoxes3x4(cell, box))
                    grid.Insert(grid.CellIndex(i, j, k), value, i, j, k);
            }
        }
    }
    return 1;
}

void CellBox(const CSpatialGrid3D& grid, int cell, Vec3* minimum, Vec3* maximum)
{
    const int nx = grid.GetAxisCells(0);
    const int nxz = nx * grid.GetAxisCells(2);
    const int j = cell / nxz, k = (cell % nxz) / nx, i = cell % nx;
    const Vec3& size = grid.GetCellSize();
    const Vec3& origin = grid.GetBoxMin();
    *minimum = Vec3(origin.x + float(i) * size.x, origin.y + float(j) * size.y, origin.z + float(k) * size.z);
    *maximum = Vec3(origin.x + float(i + 1) * size.x, origin.y + float(j + 1) * size.y, origin.z + float(k + 1) * size.z);
}
