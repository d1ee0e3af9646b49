// Box against triangle by separating axes: the nine edge-axis cross products,
// the box's face normals, then the triangle's plane.
#include "collide/prim/box_overlap.h"
#include "collide/prim/prim_read.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the projections pa, pb of the two vertices that can differ miss [-rad, rad].
bool Outside(float pa, float pb, float rad)
{
    return std::min(pa, pb) > rad || std::max(pa, pb) < -rad;
}

// The cross axes of edge f with x, y and z; ux_a/ux_b are the vertex pair for f x x (and f x y),
// uz_a/uz_b the pair for f x z.
bool EdgeSeparates(const Vec3& f, const Vec3& xa, const Vec3& xb, const Vec3& za, const Vec3& zb, const Vec3& h)
{
    const float ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
    if (Outside(f.z * xa.y - f.y * xa.z, f.z * xb.y - f.y * xb.z, h.y * az + h.z * ay))
        return true;
    if (Outside(f.x * xa.z - f.z * xa.x, f.x * xb.z - f.z * xb.x, h.x * az + h.z * ax))
        return true;
    return Outside(f.y * za.x - f.x * za.y, f.y * zb.x - f.x * zb.y, h.x * ay + h.y * ax);
}

// The triangle u0, u1, u2 against the box of half extents h at the origin.
int CentredBoxTriangle(const Vec3& h, const Vec3& u0, const Vec3& u1, const Vec3& u2)
{
    const Vec3 f0 = Vec3Sub(u1, u0), f1 = Vec3Sub(u2, u1), f2 = Vec3Sub(u0, u2);
    // For f x x and f x y: u0, u2 for f0 and f1, u0, u1 for f2. For f x z: u1, u2 for f0 and
    // f2, u0, u1 for f1. The third vertex projects onto one of the pair.
    if (EdgeSeparates(f0, u0, u2, u1, u2, h) || EdgeSeparates(f1, u0, u2, u0, u1, h) ||
        EdgeSeparates(f2, u0, u1, u1, u2, h))
        return 0;
    for (int q = 0; q < 3; ++q) {
        const float a = Vec3Get(u0, q), b = Vec3Get(u1, q), c = Vec3Get(u2, q), hq = Vec3Get(h, q);
        if (std::min({a, b, c}) > hq || std::max({a, b, c}) < -hq)
            return 0;
    }
    const Vec3 n = Vec3Cross(f0, f1);
    const float d = -Vec3Dot(n, u0);
    Vec3 vmin, vmax;
    for (int q = 0; q < 3; ++q) {
        const float hq = Vec3Get(h, q);
        const bool positive = Vec3Get(n, q) > 0.0f;
        Vec3At(vmin, q) = positive ? -hq : hq;
        Vec3At(vmax, q) = positive ? hq : -hq;
    }
    if (Vec3Dot(n, vmin) + d > 0.0f)
        return 0;
    return Vec3Dot(n, vmax) + d >= 0.0f ? 1 : 0;
}

}  // namespace

int OverlapAabbTriangle(const float* box, const float* t0, const float* t1, const float* t2)
{
    const Vec3 c = PrimPoint(box);
    return CentredBoxTriangle(PrimPoint(box + 3), Vec3Sub(PrimPoint(t0), c), Vec3Sub(PrimPoint(t1), c),
                              Vec3Sub(PrimPoint(t2), c));
}

int OverlapObbTriangle(const float* box, const float* t0, const float* t1, const float* t2)
{
    const Vec3 c = MatrixTranslation(box);
    const Vec3 axes[3] = {MatrixColumn(box, 0), MatrixColumn(box, 1), MatrixColumn(box, 2)};
    auto local = [&](const float* t) {
        const Vec3 s = Vec3Sub(PrimPoint(t), c);
        return Vec3(Vec3Dot(axes[0], s), Vec3Dot(axes[1], s), Vec3Dot(axes[2], s));
    };
    return CentredBoxTriangle(PrimPoint(box + 12), local(t0), local(t1), local(t2));
}
