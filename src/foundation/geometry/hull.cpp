/*
 * Builds a planar convex hull by recursive splitting and uses it to outline eight points seen
 * along a direction. The points are flattened onto two axes perpendicular to the direction, the
 * hull reorders their indices, and each hull edge is then extended along the direction into a
 * plane. A failed outline leaves the count at 0 and yields no planes.
 */
#include "foundation/geometry/hull.h"

#include "foundation/geometry/ray_triangle.h"
#include "foundation/kernel/debug_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

typedef const float (*t_points)[2];

// Which side of the line s -> t the point p lies on (negative: right).
float Side(t_points pts, int s, int t, int p)
{
    // Twice the signed area of triangle s, t, p. For a fixed s and t it is proportional to the
    // distance from the line, so it can rank points without a division.
    return (pts[t][0] - pts[s][0]) * (pts[p][1] - pts[s][1]) -
           (pts[t][1] - pts[s][1]) * (pts[p][0] - pts[s][0]);
}

// Appends the hull chain from s to t over candidates that lie right of s -> t.
void Chain(t_points pts, int s, int t, const std::vector<int>& candidates, std::vector<int>& hull)
{
    if (candidates.size() <= 1) {
        hull.insert(hull.end(), candidates.begin(), candidates.end());
        return;
    }
    int far = candidates[0];
    float far_distance = -1.0f;
    for (int p : candidates) {
        const float distance = std::fabs(Side(pts, s, t, p));
        if (distance >= far_distance) {
            far_distance = distance;
            far = p;
        }
    }
    std::vector<int> before, after;
    for (int p : candidates) {
        if (p == far)
            continue;
        // Points inside the triangle s, far, t or on its two new sides enter neither list. Since
        // far is left out too, both lists are shorter than the input and the recursion ends.
        if (Side(pts, s, far, p) < 0.0f)
            before.push_back(p);
        else if (Side(pts, far, t, p) < 0.0f)
            after.push_back(p);
    }
    // Appending in the order before, far, after keeps the hull sorted along the way from s to t.
    Chain(pts, s, far, before, hull);
    hull.push_back(far);
    Chain(pts, far, t, after, hull);
}

}  // namespace

int ConvexHull2D(const float (*points)[2], int* indices, int count)
{
    if (count < 3)
        return count;
    std::stable_sort(indices, indices + count,
                     [&](int a, int b) { return points[a][0] < points[b][0]; });
    // The leftmost and rightmost points are certainly on the hull and split the rest into two
    // chains.
    const int b = indices[0], a = indices[count - 1];
    std::vector<int> lower, upper;
    for (int i = 1; i < count - 1; ++i)
        (Side(points, b, a, indices[i]) < 0.0f ? lower : upper).push_back(indices[i]);

    std::vector<int> hull{b};
    Chain(points, b, a, lower, hull);
    hull.push_back(a);
    Chain(points, a, b, upper, hull);

    // The hull first, then the dropped indices, so the array stays a permutation.
    std::vector<int> rest;
    // Membership is tested by index value, so the incoming indices must be distinct.
    for (int i = 0; i < count; ++i)
        if (std::find(hull.begin(), hull.end(), indices[i]) == hull.end())
            rest.push_back(indices[i]);
    std::copy(hull.begin(), hull.end(), indices);
    std::copy(rest.begin(), rest.end(), indices + hull.size());
    return static_cast<int>(hull.size());
}

int PointsSilhouetteHull(const Vec3 points[8], const Vec3& direction, int indices[8], int* count)
{
    *count = 0;
    Vec3 l = direction;
    if (Vec3Normalize(l) < 1e-6f)
        return 0;
    Vec3 u, v;
    MakePerpendicularBasis(l, u, v);
    float flat[8][2];
    for (int i = 0; i < 8; ++i) {
        // Offsets from the first point keep the flat coordinates small, which preserves float
        // precision far from the origin.
        const Vec3 offset = Vec3Sub(points[i], points[0]);
        flat[i][0] = Vec3Dot(u, offset);
        flat[i][1] = Vec3Dot(v, offset);
        indices[i] = i;
    }
    const int hull = ConvexHull2D(flat, indices, 8);
    if (hull <= 3) {
        DebugPrintf("PointsSilhouetteHull: degenerate hull of %d points\n", hull);
        return 0;
    }
    *count = hull;
    return 1;
}

int CalcPolygonEdgePlanes(const Vec3 points[8], const Vec3& direction, float planes[8][4], int* count)
{
    int indices[8];
    if (!PointsSilhouetteHull(points, direction, indices, count))
        return 0;
    for (int i = 0; i < *count; ++i) {
        const Vec3& q = points[indices[i]];
        // The hull turns counter-clockwise about the direction, so direction x edge points into
        // it. The operand order is tied to that winding.
        Vec3 n = Vec3Cross(direction, Vec3Sub(points[indices[(i + 1) % *count]], q));
        Vec3NormalizeFast(n);
        planes[i][0] = n.x;
        planes[i][1] = n.y;
        planes[i][2] = n.z;
        planes[i][3] = -Vec3Dot(n, q);
    }
    return 1;
}
