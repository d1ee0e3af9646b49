/*
 * Intersects a line with a triangle by the Möller-Trumbore method and builds two axes
 * perpendicular to a direction. Both public tests share one routine and differ in whether a
 * negative determinant is accepted. Outputs are written on a hit alone, and t may be negative or
 * above 1, so callers must limit the range themselves.
 */
#include "foundation/geometry/ray_triangle.h"

#include <cmath>

namespace {

constexpr float c_parallel_epsilon = 0.0001f;
constexpr float c_edge_tolerance = 0.00001f;

int RayTriangle(const Vec3& origin, const Vec3& dir, const Vec3& v0, const Vec3& v1,
                const Vec3& v2, float* u, float* v, float* t, bool one_sided)
{
    const Vec3 edge1 = Vec3Sub(v1, v0), edge2 = Vec3Sub(v2, v0);
    const Vec3 p = Vec3Cross(dir, edge2);
    const float det = Vec3Dot(edge1, p);
    // det grows with the length of dir and the triangle's size, so the threshold is absolute, not
    // an angle.
    if (one_sided ? det < c_parallel_epsilon : std::fabs(det) < c_parallel_epsilon)
        return 0;
    const float inv_det = 1.0f / det;
    const Vec3 s = Vec3Sub(origin, v0);
    const float bu = Vec3Dot(s, p) * inv_det;
    if (bu < -c_edge_tolerance || bu > 1.0f + c_edge_tolerance)
        return 0;
    const Vec3 q = Vec3Cross(s, edge1);
    const float bv = Vec3Dot(dir, q) * inv_det;
    if (bv < -c_edge_tolerance || bu + bv > 1.0f + c_edge_tolerance)
        return 0;
    *u = bu;
    *v = bv;
    *t = Vec3Dot(edge2, q) * inv_det;
    return 1;
}

}  // namespace

int RayTriangleIntersectCulled(const Vec3& origin, const Vec3& dir, const Vec3& v0, const Vec3& v1,
                               const Vec3& v2, float* u, float* v, float* t)
{
    return RayTriangle(origin, dir, v0, v1, v2, u, v, t, true);
}

int RayTriangleIntersect(const Vec3& origin, const Vec3& dir, const Vec3& v0, const Vec3& v1,
                         const Vec3& v2, float* u, float* v, float* t)
{
    return RayTriangle(origin, dir, v0, v1, v2, u, v, t, false);
}

void MakePerpendicularBasis(const Vec3& d, Vec3& u, Vec3& v)
{
    // Picking the branch by the larger of x and y keeps the divisor above zero for a unit d: (0,
    // 0, 1) takes the second one and gives u = (0, -1, 0), v = (1, 0, 0).
    if (std::fabs(d.y) < std::fabs(d.x))
        u = Vec3Scale(Vec3(d.z, 0.0f, -d.x), 1.0f / Sqrtf(d.x * d.x + d.z * d.z));
    else
        u = Vec3Scale(Vec3(0.0f, -d.z, d.y), 1.0f / Sqrtf(d.y * d.y + d.z * d.z));
    v = Vec3Cross(d, u);
}
