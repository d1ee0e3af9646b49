// Thin casts of single records: each record kind mapped onto a primitive test.
#include "quorv/trace/quorv_ray_cast.h"

#include "collide/prim_types.h"
#include "quorv/shape/quorv_prim_trace.h"

#include <bit>
#include <cmath>
#include <initializer_list>

namespace {

float CastFloat(const int32_t* record, int i) { return std::bit_cast<float>(record[1 + i]); }

// The shape's two-sided test of a record from s along d.
float CastTraced(const int32_t* record, const Vec3& s, const Vec3& d)
{
    const float start[3] = {s.x, s.y, s.z};
    t_shape_trace state;
    state.start = start;
    state.one_sided = false;
    state.dir = d;
    return TracePrimitive(record, state);
}

// A record of the kind and floats made on the stack, traced as above.
float CastAs(int32_t kind, std::initializer_list<float> floats, const Vec3& s, const Vec3& d)
{
    int32_t words[17] = {PrimCodeWord(kind, 0)};
    int n = 1;
    for (float f : floats)
        words[n++] = std::bit_cast<int32_t>(f);
    return CastTraced(words, s, d);
}

// A box of half extents e about the centre c with the world axes.
float CastAlignedBox(const Vec3& c, const Vec3& e, const Vec3& s, const Vec3& d)
{
    return CastAs(PRIM_OBB, {1, 0, 0, c.x, 0, 1, 0, c.y, 0, 0, 1, c.z, e.x, e.y, e.z, 0}, s, d);
}

// The unit sphere at the origin against s and d given in the scaled frame.
float CastUnitSphere(const Vec3& s, const Vec3& d) { return CastAs(PRIM_SPHERE, {0, 0, 0, 1}, s, d); }

}  // namespace

float CastCone(float h, float r, const Vec3& s, const Vec3& d)
{
    const float k = r / h;
    const float a = d.x * d.x + d.y * d.y - (k * d.z) * (k * d.z);
    const float b = d.x * s.x + d.y * s.y - (k * s.z - r) * k * d.z;
    const float c = s.x * s.x + s.y * s.y - (k * s.z - r) * (k * s.z - r);
    const float disc = b * b - a * c;
    if (disc < -kTraceEpsilon)
        return kTraceMiss;
    if (disc < kTraceEpsilon) {
        const float t = -b / a;
        const float z = s.z + t * d.z;
        return t >= 0.0f && z >= 0.0f && z <= h ? t : kTraceMiss;
    }
    const float q = std::sqrt(disc);
    float t1 = (-b - q) / a, t2 = (-b + q) / a;
    if (t1 > t2) {
        const float swap = t1;
        t1 = t2, t2 = swap;
    }
    if (t1 < 0.0f) {
        if (t2 < 0.0f)
            return kTraceMiss;
        t1 = t2;
    }
    const float z1 = s.z + t1 * d.z;
    // Where the base plane is met within the base disc, or a miss.
    auto base = [&]() {
        if (!(std::fabs(d.z) > 0.0f))
            return kTraceMiss;
        const float tb = -s.z / d.z;
        const float x = s.x + tb * d.x, y = s.y + tb * d.y;
        return x * x + y * y <= r * r ? tb : kTraceMiss;
    };
    if (z1 < 0.0f)
        return s.z <= 0.0f && d.z >= 0.0f ? base() : kTraceMiss;
    if (z1 <= h) {
        const float tb = base();
        return tb >= 0.0f && tb < t1 ? tb : t1;
    }
    const float z2 = s.z + t2 * d.z;
    return z2 >= 0.0f && z2 <= h ? t2 : kTraceMiss;
}

float CastThinRecord(const int32_t* record, const Vec3& s, const Vec3& d)
{
    switch (PrimCodeKind(record[0])) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER:
    case PRIM_SPHERE:
    case PRIM_OBB:
    case PRIM_TRIANGLE:
    case PRIM_WALL:
        return CastTraced(record, s, d);
    case PRIM_AABB:
        return CastAlignedBox(Vec3(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2)),
                              Vec3(CastFloat(record, 3), CastFloat(record, 4), CastFloat(record, 5)), s, d);
    case 34:
    case 35:
        return CastAlignedBox(Vec3(), Vec3(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2)), s, d);
    case 37:
        return CastAs(PRIM_SPHERE, {0, 0, 0, CastFloat(record, 0)}, s, d);
    case 32:
        return CastAs(PRIM_CYLINDER, {0, 0, 0, 0, 0, CastFloat(record, 0), CastFloat(record, 1)}, s, d);
    case 33:
        return CastAs(PRIM_CAPSULE, {0, 0, 0, 0, 0, CastFloat(record, 0), CastFloat(record, 1)}, s, d);
    case 38:
        return CastCone(CastFloat(record, 0), CastFloat(record, 1), s, d);
    case 46: {  // axis-aligned ellipsoid: each axis divided by its radius
        const Vec3 r(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2));
        return CastUnitSphere(Vec3(s.x / r.x, s.y / r.y, s.z / r.z), Vec3(d.x / r.x, d.y / r.y, d.z / r.z));
    }
    case PRIM_ELLIPSOID: {  // the frame's axes in the columns, the radii in place of half extents
        Vec3 ss, dd;
        const Vec3 m = Vec3Sub(s, Vec3(CastFloat(record, 3), CastFloat(record, 7), CastFloat(record, 11)));
        for (int a = 0; a < 3; ++a) {
            const Vec3 axis(CastFloat(record, a), CastFloat(record, 4 + a), CastFloat(record, 8 + a));
            const float radius = CastFloat(record, 12 + a);
            Vec3At(ss, a) = Vec3Dot(axis, m) / radius;
            Vec3At(dd, a) = Vec3Dot(axis, d) / radius;
        }
        return CastUnitSphere(ss, dd);
    }
    default:
        return kTraceNoTest;
    }
}
