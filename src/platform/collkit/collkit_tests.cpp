// The per-triangle tests of the collision kit.
#include "platform/collkit/collkit_tests.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides whether a ray, sphere, axis-aligned box or oriented box meets a single triangle, with
// functions that keep no state between calls. The sphere test compares squared distances. Both box
// tests end in TriBoxOverlap, which moves the triangle to the box's centre, searches for a
// separating axis and leaves the triangle's plane to PlaneBoxOverlap; an oriented box gets there
// by expressing the corners in its own axes. The ray test solves for barycentric coordinates and
// distance, and writes its outputs only on a hit.
constexpr float kBarycentricTolerance = 0.00001f;
// Squared sine of the smallest angle between a ray and a triangle's plane that still hits.
constexpr float kGrazingSineSq = 1e-12f;

// True when the projections of the three points on the axis all lie beyond radius on one side.
bool SeparatedOnAxis(const Vec3& axis, const Vec3 v[3], const Vec3& half)
{
    const float p0 = Vec3Dot(axis, v[0]), p1 = Vec3Dot(axis, v[1]), p2 = Vec3Dot(axis, v[2]);
    const float radius = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius;
}

// The squared distance from p to the segment a .. b.
float SegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = Vec3Sub(b, a);
    const float length_sq = Vec3LengthSq(ab);
    // When a and b coincide the length is zero, so t stays 0 and the distance is measured to a
    // instead of dividing by zero.
    float t = length_sq > 0.0f ? Vec3Dot(Vec3Sub(p, a), ab) / length_sq : 0.0f;
    t = Clamp(t, 0.0f, 1.0f);
    return Vec3LengthSq(Vec3Sub(p, Vec3Add(a, Vec3Scale(ab, t))));
}

// The squared distance from p to the triangle: inside its face the distance to the plane,
// otherwise to the nearest edge.
float TriangleDistanceSq(const Vec3& p, const Vec3 c[3])
{
    const Vec3 normal = Vec3Cross(Vec3Sub(c[1], c[0]), Vec3Sub(c[2], c[0]));
    const float normal_sq = Vec3LengthSq(normal);
    // A triangle without area has no usable normal and falls through to the edge distances.
    if (normal_sq > 0.0f) {
        bool inside = true;
        for (int e = 0; e < 3; ++e) {
            const Vec3 edge = Vec3Sub(c[(e + 1) % 3], c[e]);
            // The normal comes from the same corner order as the edges, so the sign test works for
            // either winding; a point exactly over an edge gives 0 and stays inside.
            if (Vec3Dot(Vec3Cross(edge, Vec3Sub(p, c[e])), normal) < 0.0f)
                inside = false;
        }
        if (inside) {
            const float height = Vec3Dot(Vec3Sub(p, c[0]), normal);
            // The normal is not unit length, so height carries its length as a factor. With normal
            // (0,0,2) and p 3 above the plane, height is 6 and 36 / 4 gives the squared distance
            // 9.
            return height * height / normal_sq;
        }
    }
    return std::min({SegmentDistanceSq(p, c[0], c[1]), SegmentDistanceSq(p, c[1], c[2]),
                     SegmentDistanceSq(p, c[2], c[0])});
}

} // namespace

int PlaneBoxOverlap(const Vec3& normal, float d, const Vec3& half_extents)
{
    Vec3 toward, away;
    for (int axis = 0; axis < 3; ++axis) {
        const float h = CollKitAxis(half_extents, axis);
        // Picks the two opposite box corners that lie furthest against and furthest along the
        // normal. A zero component adds nothing to either dot product, so its sign choice does not
        // matter.
        const bool positive = CollKitAxis(normal, axis) > 0.0f;
        SetCollKitAxis(away, axis, positive ? -h : h);
        SetCollKitAxis(toward, axis, positive ? h : -h);
    }
    if (Vec3Dot(normal, away) + d > 0.0f)
        return 0;
    // With normal (0,0,1), d = -2 and half extents of 1, the corners give -3 and -1: both lie
    // behind the plane, so the answer is 0.
    return Vec3Dot(normal, toward) + d >= 0.0f ? 1 : 0;
}

int TriBoxOverlap(const Vec3& centre, const Vec3& half_extents, const Vec3& v0, const Vec3& v1, const Vec3& v2)
{
    const Vec3 v[3] = {Vec3Sub(v0, centre), Vec3Sub(v1, centre), Vec3Sub(v2, centre)};
    const Vec3 edges[3] = {Vec3Sub(v[1], v[0]), Vec3Sub(v[2], v[1]), Vec3Sub(v[0], v[2])};
    const Vec3 box_axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    for (const Vec3& edge : edges) {
        for (const Vec3& axis : box_axes) {
            // An edge parallel to a box axis yields a zero vector; projections and radius are then
            // all 0 and the strict comparisons never report a separation.
            if (SeparatedOnAxis(Vec3Cross(axis, edge), v, half_extents))
                return 0;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float p0 = CollKitAxis(v[0], axis), p1 = CollKitAxis(v[1], axis), p2 = CollKitAxis(v[2], axis);
        const float h = CollKitAxis(half_extents, axis);
        if (std::min({p0, p1, p2}) > h || std::max({p0, p1, p2}) < -h)
            return 0;
    }
    const Vec3 normal = Vec3Cross(edges[0], edges[1]);
    // The plane passes through v[0], hence this d. A zero normal makes both plane tests compare 0
    // and answer 1, leaving the verdict to the axes already tried.
    return PlaneBoxOverlap(normal, -Vec3Dot(normal, v[0]), half_extents);
}

bool CollKitRayTriangle(const Vec3& origin, const Vec3& dir, const Vec3 corners[3], bool culling, float* t, float* u,
                        float* v)
{
    const Vec3 edge1 = Vec3Sub(corners[1], corners[0]), edge2 = Vec3Sub(corners[2], corners[0]);
    const Vec3 p = Vec3Cross(dir, edge2);
    const float det = Vec3Dot(edge1, p);
    // For a unit dir, the determinant's size is the normal's length times the sine of the angle
    // between ray and plane. Scaling the limit by normal_sq therefore makes it independent of the
    // triangle's size.
    const float normal_sq = Vec3LengthSq(Vec3Cross(edge1, edge2));
    // A triangle without area has no face to hit, however its rounding leaves the determinant.
    if (!(normal_sq > 0.0f) || !(det * det > kGrazingSineSq * normal_sq) || (culling && !(det > 0.0f)))
        return false;
    const float inv_det = 1.0f / det;
    const Vec3 s = Vec3Sub(origin, corners[0]);
    const float bu = Vec3Dot(s, p) * inv_det;
    // The range checks are written as negated acceptances so that NaN, which fails every
    // comparison, is rejected.
    if (!(bu >= -kBarycentricTolerance && bu <= 1.0f + kBarycentricTolerance))
        return false;
    const Vec3 q = Vec3Cross(s, edge1);
    const float bv = Vec3Dot(dir, q) * inv_det;
    if (!(bv >= -kBarycentricTolerance && bu + bv <= 1.0f + kBarycentricTolerance))
        return false;
    const float distance = Vec3Dot(edge2, q) * inv_det;
    if (!(distance >= 0.0f))
        return false;
    *t = distance;
    *u = bu;
    *v = bv;
    return true;
}

bool CollKitSphereTriangle(const t_collkit_sphere& sphere, const Vec3 corners[3])
{
    // Squaring loses the radius's sign, so a negative radius is refused separately; a radius of 0
    // still touches a triangle through the centre.
    return TriangleDistanceSq(sphere.centre, corners) <= sphere.radius * sphere.radius && sphere.radius >= 0.0f;
}

bool CollKitBoxTriangle(const t_collkit_box& box, const Vec3 corners[3])
{
    return TriBoxOverlap(box.centre, box.extents, corners[0], corners[1], corners[2]) != 0;
}

bool CollKitObbTriangle(const t_collkit_obb& box, const Vec3 corners[3])
{
    Vec3 local[3];
    for (int c = 0; c < 3; ++c) {
        const Vec3 offset = Vec3Sub(corners[c], box.centre);
        // Dot products with the box's axes give the corner's coordinates in the box's frame, where
        // the box is axis-aligned around the origin.
        local[c] = Vec3(Vec3Dot(offset, box.axis[0]), Vec3Dot(offset, box.axis[1]), Vec3Dot(offset, box.axis[2]));
    }
    return TriBoxOverlap(Vec3(), box.extents, local[0], local[1], local[2]) != 0;
}
