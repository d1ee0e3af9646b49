#include "quorv/sim/quorv_query_box.h"

#include "collide/fast_math.h"
#include "collide/prim_types.h"

#include <cmath>

namespace {

constexpr float kQueryBoxTolerance = 0.00001f;

Vec3 QueryBoxPoint(const float* p) { return Vec3(p[0], p[1], p[2]); }

// The unit axis p1 - p0 of a two-point primitive and its length (0 with a zero axis when the
// points coincide within the tolerance).
Vec3 QueryBoxAxis(const float* prim, float* length)
{
    const Vec3 offset = Vec3Sub(QueryBoxPoint(prim + 3), QueryBoxPoint(prim));
    *length = Vec3Length(offset);
    return *length > kQueryBoxTolerance ? Vec3Scale(offset, 1.0f / *length) : Vec3();
}

// The part of d across the unit axis at length r; nothing when it is no longer than the tolerance.
Vec3 QueryBoxRim(const Vec3& d, const Vec3& axis, float r)
{
    const Vec3 across = Vec3Sub(d, Vec3Scale(axis, Vec3Dot(d, axis)));
    const float length = Vec3Length(across);
    return length > kQueryBoxTolerance ? Vec3Scale(across, r / length) : Vec3();
}

Vec3 CylinderSupport(const float* prim, const Vec3& d)
{
    float length = 0.0f;
    const Vec3 axis = QueryBoxAxis(prim, &length);
    const Vec3 centre = Vec3Scale(Vec3Add(QueryBoxPoint(prim), QueryBoxPoint(prim + 3)), 0.5f);
    const float half = Vec3Dot(d, axis) >= 0.0f ? length * 0.5f : -length * 0.5f;
    return Vec3Add(Vec3Add(centre, Vec3Scale(axis, half)), QueryBoxRim(d, axis, prim[6]));
}

// The apex when d points along the axis steeply enough, else the base rim (its centre when d is
// parallel to the axis).
Vec3 ConeSupport(const float* prim, const Vec3& d)
{
    float length = 0.0f;
    const Vec3 axis = QueryBoxAxis(prim, &length);
    const float t = Vec3Dot(d, axis);
    const Vec3 across = Vec3Sub(d, Vec3Scale(axis, t));
    if (t > 0.0f && length * t > prim[6] * Vec3Length(across))
        return QueryBoxPoint(prim + 3);
    return Vec3Add(QueryBoxPoint(prim), QueryBoxRim(d, axis, prim[6]));
}

// c + R diag(r) u with u = diag(r) R^T d at unit length (R the rotation in the 3x4 matrix).
Vec3 EllipsoidSupport(const float* prim, const Vec3& d)
{
    const float dv[3] = {d.x, d.y, d.z};
    float u[3];
    for (int j = 0; j < 3; ++j)
        u[j] = prim[12 + j] * (prim[j] * dv[0] + prim[4 + j] * dv[1] + prim[8 + j] * dv[2]);
    const float k = FastInvSqrt2(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    float out[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = prim[i * 4 + 3];
        for (int j = 0; j < 3; ++j)
            out[i] += prim[i * 4 + j] * prim[12 + j] * u[j] * k;
    }
    return Vec3(out[0], out[1], out[2]);
}

// The box over the support points along +x, +y, +z, -x, -y, -z → 1; 0 when a point is not finite.
template <typename Support>
int SupportBox(const float* prim, Support support, Vec3* lo, Vec3* hi)
{
    static const Vec3 kDirections[6] = {Vec3(1, 0, 0),  Vec3(0, 1, 0),  Vec3(0, 0, 1),
                                        Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, -1)};
    *lo = *hi = support(prim, kDirections[0]);
    float sum = lo->x + lo->y + lo->z;
    for (int i = 1; i < 6; ++i) {
        const Vec3 p = support(prim, kDirections[i]);
        sum += p.x + p.y + p.z;
        *lo = Vec3(std::fmin(lo->x, p.x), std::fmin(lo->y, p.y), std::fmin(lo->z, p.z));
        *hi = Vec3(std::fmax(hi->x, p.x), std::fmax(hi->y, p.y), std::fmax(hi->z, p.z));
    }
    return std::isfinite(sum) ? 1 : 0;
}

}  // namespace

int PrimitiveWorldBox(int32_t kind, const float* prim, Vec3* centre, Vec3* half)
{
    Vec3 c, h;
    switch (PrimCodeKind(kind)) {
    case PRIM_CAPSULE: {
        const Vec3 p0 = QueryBoxPoint(prim), p1 = QueryBoxPoint(prim + 3);
        const float r = prim[6];
        c = Vec3Scale(Vec3Add(p0, p1), 0.5f);
        h = Vec3(std::fabs(p1.x - p0.x) * 0.5f + r, std::fabs(p1.y - p0.y) * 0.5f + r, std::fabs(p1.z - p0.z) * 0.5f + r);
        break;
    }
    case PRIM_SPHERE:
        c = QueryBoxPoint(prim);
        h = Vec3(prim[3], prim[3], prim[3]);
        break;
    case PRIM_AABB:
        c = QueryBoxPoint(prim);
        h = QueryBoxPoint(prim + 3);
        break;
    case PRIM_OBB: {
        c = Vec3(prim[3], prim[7], prim[11]);
        float e[3];
        for (int i = 0; i < 3; ++i) {
            e[i] = 0.0f;
            for (int j = 0; j < 3; ++j)
                e[i] += std::fabs(prim[i * 4 + j] * prim[12 + j]);
        }
        h = Vec3(e[0], e[1], e[2]);
        break;
    }
    case PRIM_TRIANGLE: {
        const Vec3 a = QueryBoxPoint(prim), b = QueryBoxPoint(prim + 3), d = QueryBoxPoint(prim + 6);
        const Vec3 lo(std::fmin(a.x, std::fmin(b.x, d.x)), std::fmin(a.y, std::fmin(b.y, d.y)),
                      std::fmin(a.z, std::fmin(b.z, d.z)));
        const Vec3 hi(std::fmax(a.x, std::fmax(b.x, d.x)), std::fmax(a.y, std::fmax(b.y, d.y)),
                      std::fmax(a.z, std::fmax(b.z, d.z)));
        c = Vec3Scale(Vec3Add(lo, hi), 0.5f);
        h = Vec3Scale(Vec3Sub(hi, lo), 0.5f);
        break;
    }
    case PRIM_WALL: {
        // The box of the quad's four corners: the bottom edge and the edge h above it.
        const float* p0 = prim;
        const float* p1 = prim + 3;
        const float height = prim[6];
        c = Vec3((p0[0] + p1[0]) * 0.5f, (p0[1] + p1[1] + height) * 0.5f, (p0[2] + p1[2]) * 0.5f);
        h = Vec3(std::fabs(p0[0] - p1[0]) * 0.5f, (std::fabs(p0[1] - p1[1]) + std::fabs(height)) * 0.5f,
                 std::fabs(p0[2] - p1[2]) * 0.5f);
        break;
    }
    case PRIM_CYLINDER:
    case PRIM_CONE:
    case PRIM_ELLIPSOID: {
        Vec3 lo, hi;
        const int k = PrimCodeKind(kind);
        const int finite = k == PRIM_CYLINDER ? SupportBox(prim, CylinderSupport, &lo, &hi)
                           : k == PRIM_CONE   ? SupportBox(prim, ConeSupport, &lo, &hi)
                                              : SupportBox(prim, EllipsoidSupport, &lo, &hi);
        if (!finite)
            return 0;
        c = Vec3Scale(Vec3Add(lo, hi), 0.5f);
        h = Vec3Scale(Vec3Sub(hi, lo), 0.5f);
        break;
    }
    default:
        return 0;
    }
    const float all = c.x + c.y + c.z + h.x + h.y + h.z;
    if (!std::isfinite(all))
        return 0;
    *centre = c;
    *half = h;
    return 1;
}
