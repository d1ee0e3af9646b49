#include "platform/geomkit/triangle_cone.h"

#include <cmath>

namespace {

struct t_dvec {
    double x, y, z;
};

t_dvec Sub(const float a[3], const float b[3]) { return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]}; }
double DotD(const t_dvec& a, const t_dvec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
t_dvec CrossD(const t_dvec& a, const t_dvec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Whether the point at offset d from the apex lies inside the cone.
bool PointInside(const t_dvec& d, const t_dvec& axis, double cos_half)
{
    const double along = DotD(axis, d);
    if (cos_half < 0.0)  // wider than a half-space: everything but a narrow cone behind the apex
        return along >= cos_half * std::sqrt(DotD(d, d));
    return along >= 0.0 && along * along >= cos_half * cos_half * DotD(d, d);
}

// Whether the segment from apex + d to apex + d + e crosses the cone's surface on its open side.
bool EdgeCrosses(const t_dvec& d, const t_dvec& e, const t_dvec& axis, double cos_half)
{
    const double c2 = cos_half * cos_half;
    const double ad = DotD(axis, d), ae = DotD(axis, e);
    const double a = ae * ae - c2 * DotD(e, e);
    const double b = ad * ae - c2 * DotD(d, e);
    const double c = ad * ad - c2 * DotD(d, d);
    double roots[2];
    int count = 0;
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            roots[count++] = -c / (2.0 * b);
    } else {
        const double disc = b * b - a * c;
        if (disc < 0.0)
            return false;
        const double s = std::sqrt(disc);
        roots[count++] = (-b - s) / a;
        roots[count++] = (-b + s) / a;
    }
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        if (t >= 0.0 && t <= 1.0 && ad + t * ae >= 0.0)
            return true;
    }
    return false;
}

// Whether the ray apex + s axis (s >= 0) meets the triangle (corners as offsets from the apex).
bool AxisHitsTriangle(const t_dvec& p0, const t_dvec& p1, const t_dvec& p2, const t_dvec& axis)
{
    const t_dvec e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const t_dvec e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const t_dvec p = CrossD(axis, e2);
    const double det = DotD(e1, p);
    if (std::fabs(det) < 1e-20)
        return false;
    const t_dvec t{-p0.x, -p0.y, -p0.z};
    const double u = DotD(t, p) / det;
    if (u < 0.0 || u > 1.0)
        return false;
    const t_dvec q = CrossD(t, e1);
    const double v = DotD(axis, q) / det;
    if (v < 0.0 || u + v > 1.0)
        return false;
    return DotD(e2, q) / det >= 0.0;
}

} // namespace

int TriangleIntersectsCone(const float v0[3], const float v1[3], const float v2[3], const float apex[3],
                           const float axis_in[3], float cos_half_angle)
{
    const t_dvec axis{axis_in[0], axis_in[1], axis_in[2]};
    const double cos_half = cos_half_angle;
    const t_dvec d[3] = {Sub(v0, apex), Sub(v1, apex), Sub(v2, apex)};
    for (const t_dvec& corner : d)
        if (PointInside(corner, axis, cos_half))
            return 1;
    if (cos_half <= 0.0)
        return 0;  // every corner in the convex cone left out behind the apex: so is the triangle
    for (int i = 0; i < 3; ++i) {
        const t_dvec& a = d[i];
        const t_dvec& b = d[(i + 1) % 3];
        if (EdgeCrosses(a, {b.x - a.x, b.y - a.y, b.z - a.z}, axis, cos_half))
            return 1;
    }
    return AxisHitsTriangle(d[0], d[1], d[2], axis) ? 1 : 0;
}
