/*
 * Finds the outline of a box as a ring of corner numbers and derives its screen area or edge
 * planes from it. The viewpoint is classified against the six faces, and that code picks a row of
 * a table built at compile time. The area path projects the row's corners and sums around the
 * ring; the plane paths turn them into positions and share one helper. A row with count 0 ends
 * each path early.
 */
#include "foundation/geometry/box_silhouette.h"

#include <array>

namespace {

struct t_silhouette_entry {
    int code;
    int count;
    int corners[6];
};

// One set bit means one visible face and its 4 corners; two or three bits give 6 corners. With
// three bits the nearest and farthest corners drop out: code 21 (x, y and z below min) omits 0 and
// 6. Each ring runs counter-clockwise seen from the viewpoint in right-handed axes, and the plane
// normals depend on that order.
constexpr t_silhouette_entry c_silhouettes[] = {
    {1, 4, {0, 4, 7, 3}},          {2, 4, {1, 2, 6, 5}},          {4, 4, {0, 1, 5, 4}},
    {5, 6, {0, 1, 5, 4, 7, 3}},    {6, 6, {0, 1, 2, 6, 5, 4}},    {8, 4, {2, 3, 7, 6}},
    {9, 6, {0, 4, 7, 6, 2, 3}},    {10, 6, {1, 2, 3, 7, 6, 5}},   {16, 4, {0, 3, 2, 1}},
    {17, 6, {0, 4, 7, 3, 2, 1}},   {18, 6, {0, 3, 2, 6, 5, 1}},   {20, 6, {0, 3, 2, 1, 5, 4}},
    {21, 6, {1, 5, 4, 7, 3, 2}},   {22, 6, {0, 3, 2, 6, 5, 4}},   {24, 6, {0, 3, 7, 6, 2, 1}},
    {25, 6, {0, 4, 7, 6, 2, 1}},   {26, 6, {0, 3, 7, 6, 5, 1}},   {32, 4, {4, 5, 6, 7}},
    {33, 6, {0, 4, 5, 6, 7, 3}},   {34, 6, {1, 2, 6, 7, 4, 5}},   {36, 6, {0, 1, 5, 6, 7, 4}},
    {37, 6, {0, 1, 5, 6, 7, 3}},   {38, 6, {0, 1, 2, 6, 7, 4}},   {40, 6, {2, 3, 7, 4, 5, 6}},
    {41, 6, {0, 4, 5, 6, 2, 3}},   {42, 6, {1, 2, 3, 7, 4, 5}},
};

constexpr std::array<t_silhouette_row, 64> MakeSilhouetteTable()
{
    std::array<t_silhouette_row, 64> table{};
    // Codes without an entry keep count 0, which callers test before reading corners; -1 also
    // stays in the last two slots of 4-corner rows.
    for (auto& row : table)
        row = {{-1, -1, -1, -1, -1, -1}, 0, 0};
    for (const auto& entry : c_silhouettes) {
        for (int i = 0; i < entry.count; ++i)
            table[entry.code].corners[i] = entry.corners[i];
        table[entry.code].count = entry.count;
    }
    return table;
}

constexpr std::array<t_silhouette_row, 64> c_silhouette_table = MakeSilhouetteTable();

// Distance of the virtual viewpoint placed against the direction.
constexpr float c_far_viewpoint = 99999.0f;

int PositionCode(const Vec3& p, const Vec3& min, const Vec3& max)
{
    // Strict comparisons count a point on a face as within that slab. A point with x below min and
    // z above max gives 1 | 32 = 33.
    return (p.x < min.x ? 1 : 0) | (p.x > max.x ? 2 : 0) | (p.y < min.y ? 4 : 0) |
           (p.y > max.y ? 8 : 0) | (p.z < min.z ? 16 : 0) | (p.z > max.z ? 32 : 0);
}

// Planes through the edges v[i] -> v[i+1] (cyclic), each containing the direction.
void EdgePlanes(const Vec3* corners, int count, const Vec3& direction, float planes[6][4])
{
    for (int i = 0; i < count; ++i) {
        const Vec3& v = corners[i];
        // With the table's winding, edge x direction points into the outline, so points inside it
        // get n . p + d > 0.
        Vec3 n = Vec3Cross(Vec3Sub(corners[(i + 1) % count], v), direction);
        Vec3NormalizeFast(n);
        planes[i][0] = n.x;
        planes[i][1] = n.y;
        planes[i][2] = n.z;
        planes[i][3] = -Vec3Dot(n, v);
    }
}

}  // namespace

const t_silhouette_row& GetSilhouetteRow(int code)
{
    return c_silhouette_table[code & 63];
}

Vec3 BoxCorner(int i, const Vec3& min, const Vec3& max)
{
    // Corners 0 to 3 circle the min z face, and 4 to 7 repeat them at max z. Adding 1 before
    // testing bit 1 shifts x one step ahead of y: for i = 0..3, x is min, max, max, min and y is
    // min, min, max, max.
    return Vec3(((i + 1) & 2) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
}

float ProjectedBoxArea(const Vec3& viewpoint, const Matrix44& view_projection, const Vec3& min,
                       const Vec3& max, float rect_min[2], float rect_max[2])
{
    const t_silhouette_row& row = GetSilhouetteRow(PositionCode(viewpoint, min, max));
    if (row.count == 0)
        return 1e9f;
    rect_min[0] = rect_min[1] = 1e9f;
    rect_max[0] = rect_max[1] = -1e9f;
    const float* m = view_projection.m;
    float xs[6], ys[6];
    for (int i = 0; i < row.count; ++i) {
        const Vec3 v = BoxCorner(row.corners[i], min, max);
        const float w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15];
        // Dividing by a w near or below zero would mirror or blow up the corner. The rectangle
        // then covers just the corners handled so far, so it is not to be used when the result is
        // 1e9.
        if (w < 0.00001f)
            return 1e9f;
        xs[i] = ((m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3]) / w + 1.0f) / 2.0f;
        ys[i] = (1.0f - (m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7]) / w) / 2.0f;
        rect_min[0] = xs[i] < rect_min[0] ? xs[i] : rect_min[0];
        rect_min[1] = ys[i] < rect_min[1] ? ys[i] : rect_min[1];
        rect_max[0] = xs[i] > rect_max[0] ? xs[i] : rect_max[0];
        rect_max[1] = ys[i] > rect_max[1] ? ys[i] : rect_max[1];
    }
    float area = 0.0f;
    for (int i = 0; i < row.count; ++i) {
        const int next = (i + 1) % row.count;
        // Shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) adds up to 2, halved to 1.
        // Reversing the ring flips the sign.
        area += (xs[i] - xs[next]) * (ys[i] + ys[next]);
    }
    return 0.5f * area;
}

int ObbSilhouettePlanes(const ObbRecord& box, const Vec3& direction, float planes[6][4], int* count)
{
    const Vec3 centre = box.Centre();
    const Vec3 axes[3] = {box.Axis(0), box.Axis(1), box.Axis(2)};
    const Vec3 offset = Vec3Scale(direction, -c_far_viewpoint);
    // Dotting with the axes expresses the viewpoint in the box's own frame, where the box is
    // simply -extent .. extent. This needs unit axes.
    const Vec3 viewpoint(Vec3Dot(axes[0], offset), Vec3Dot(axes[1], offset), Vec3Dot(axes[2], offset));
    const Vec3 extent(box.Extent(0), box.Extent(1), box.Extent(2));
    const t_silhouette_row& row = GetSilhouetteRow(PositionCode(viewpoint, Vec3Negate(extent), extent));
    *count = row.count;
    if (row.count == 0)
        return 0;
    Vec3 corners[6];
    for (int i = 0; i < row.count; ++i) {
        const Vec3 local = BoxCorner(row.corners[i], Vec3Negate(extent), extent);
        corners[i] = Vec3Add(centre, Vec3Add(Vec3Scale(axes[0], local.x),
                                             Vec3Add(Vec3Scale(axes[1], local.y),
                                                     Vec3Scale(axes[2], local.z))));
    }
    EdgePlanes(corners, row.count, direction, planes);
    return 1;
}

int AabbSilhouettePlanes(const Vec3& min, const Vec3& max, const Vec3& direction,
                         float planes[6][4], int* count)
{
    // The box is classified where it stands, not around its centre, so its coordinates must be
    // small against the viewpoint distance.
    const t_silhouette_row& row =
        GetSilhouetteRow(PositionCode(Vec3Scale(direction, -c_far_viewpoint), min, max));
    *count = row.count;
    if (row.count == 0)
        return 0;
    Vec3 corners[6];
    for (int i = 0; i < row.count; ++i)
        corners[i] = BoxCorner(row.corners[i], min, max);
    EdgePlanes(corners, row.count, direction, planes);
    return 1;
}
