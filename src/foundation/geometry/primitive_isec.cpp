/*
 * Answers overlap questions between an axis-aligned box and other shapes, and finds where a
 * segment enters a sphere. The box tests look for a separation and report overlap when none is
 * found. One dispatcher unpacks a tagged volume and forwards it to the matching test. The plane
 * test also narrows a bit mask, which can be passed on when testing boxes contained in this one.
 */
#include "foundation/geometry/primitive_isec.h"

#include "foundation/kernel/debug_output.h"

#include <cmath>

namespace {

float Component(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

int AABBOverlap(const Vec3& min_a, const Vec3& max_a, const Vec3& min_b, const Vec3& max_b)
{
    // A NaN bound makes its comparisons false, so it can't separate the boxes.
    if (max_b.x < min_a.x || min_b.x > max_a.x || max_b.z < min_a.z || min_b.z > max_a.z || max_b.y < min_a.y ||
        min_b.y > max_a.y)
        return 0;
    return 1;
}

int SphereOverlapsAABB(const Vec3& min, const Vec3& max, const Vec3& centre, float radius)
{
    float distance_sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = Component(centre, i), lo = Component(min, i), hi = Component(max, i);
        // Distance past the nearer face on this axis, or 0 within the slab. Box 0 .. 1 and centre
        // (2, 2, 0.5) give 1 + 1 + 0 = 2, which radius 1.5 reaches (2.25).
        const float outside = c < lo ? lo - c : c > hi ? c - hi : 0.0f;
        distance_sq += outside * outside;
    }
    return distance_sq <= radius * radius ? 1 : 0;
}

int OBBIntersectsAABB(const Vec3& min, const Vec3& max, const ObbRecord& box)
{
    // Frame A: the world axes through the box centre; frame B: the oriented box.
    float ea[3] = {}, eb[3] = {}, t[3] = {}, r[3][3] = {}, abs_r[3][3] = {};
    bool parallel = false;
    for (int i = 0; i < 3; ++i) {
        const float lo = Component(min, i), hi = Component(max, i);
        ea[i] = (hi - lo) * 0.5f;
        t[i] = Component(box.Centre(), i) - (lo + ea[i]);
        eb[i] = box.Extent(i);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Component(box.Axis(j), i);  // world axis i . box axis j
            abs_r[i][j] = std::fabs(r[i][j]);
            parallel = parallel || abs_r[i][j] > 0.99999f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Half width of the oriented box projected on world axis i. Half extents of 1 turned 45
        // degrees about z reach about 1.414 along x. Unit axes are assumed.
        const float rb = eb[0] * abs_r[i][0] + eb[1] * abs_r[i][1] + eb[2] * abs_r[i][2];
        if (std::fabs(t[i]) > ea[i] + rb)
            return 0;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * abs_r[0][j] + ea[1] * abs_r[1][j] + ea[2] * abs_r[2][j];
        const float distance = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(distance) > ra + eb[j])
            return 0;
    }
    // Cross products of nearly parallel axes shrink towards zero, where rounding could fake a
    // separation. With a shared axis the face axes already decide the matter.
    if (parallel)
        return 1;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is world axis i cross box axis j. Its component along either source axis is
            // zero, so just two extents of each box contribute.
            const float ra = ea[i1] * abs_r[i2][j] + ea[i2] * abs_r[i1][j];
            const float rb = eb[j1] * abs_r[i][j2] + eb[j2] * abs_r[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb)
                return 0;
        }
    }
    return 1;
}

int AABBIntersectsPrimitive(const BoundingVolume& primitive, const Vec3& min, const Vec3& max)
{
    // The kind fixes the layout: centre and radius, min then max, or the 16 floats of an oriented
    // box record.
    const float* d = primitive.data;
    switch (primitive.kind) {
    case BOUNDING_SPHERE:
        return SphereOverlapsAABB(min, max, Vec3(d[0], d[1], d[2]), d[3]);
    case BOUNDING_AABB:
        return AABBOverlap(min, max, Vec3(d[0], d[1], d[2]), Vec3(d[3], d[4], d[5]));
    case BOUNDING_OBB: {
        ObbRecord box;
        for (int i = 0; i < 16; ++i)
            box.m[i] = d[i];
        return OBBIntersectsAABB(min, max, box);
    }
    default:
        DebugPrintf("AABBIntersectsPrimitive: primitive kind %d is not supported\n", int(primitive.kind));
        return 0;
    }
}

int AABBPlanesTest(const Vec3& min, const Vec3& max, const float (*planes)[4], uint32_t* mask)
{
    const uint32_t given = *mask;
    if (!given)
        return 1;
    const Vec3 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    const Vec3 h(max.x - c.x, max.y - c.y, max.z - c.z);
    uint32_t straddled = 0;
    // Stops after the highest set bit; the 64-bit shift keeps the comparison valid up to bit 31.
    // Mask 5 tests planes 0 and 2, so the array must reach the highest set bit.
    for (int k = 0; k < 32 && (uint64_t(1) << k) <= given; ++k) {
        const uint32_t bit = uint32_t(1) << k;
        if (!(given & bit))
            continue;
        const float* p = planes[k];
        const float s = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
        // Largest change of the plane value from the centre to a corner. Both s and reach scale
        // with the normal, so it need not be unit length. With s = 0.5 and reach = 1 the corners
        // span -0.5 .. 1.5, a straddle.
        const float reach = std::fabs(p[0]) * h.x + std::fabs(p[1]) * h.y + std::fabs(p[2]) * h.z;
        if (s + reach < 0.0f) {
            *mask = straddled;
            return 0;
        }
        if (s - reach < 0.0f)
            straddled |= bit;
    }
    *mask = straddled;
    return 1;
}

int SegmentIntersectsSphere(const Vec3& centre, float radius, const Vec3& p0, const Vec3& p1, Vec3* entry)
{
    // Written as a negation so that a NaN radius is rejected as well.
    if (!(radius > 0.0f))
        return 0;
    const Vec3 d = Vec3Sub(p1, p0);
    const Vec3 m = Vec3Sub(p0, centre);
    const float c = Vec3Dot(m, m) - radius * radius;
    if (!std::isfinite(c) || !std::isfinite(Vec3Dot(d, d)))
        return 0;
    if (c <= 0.0f) {
        *entry = p0;
        return 1;
    }
    // |m + t d|² = r² for the smallest t in 0 .. 1.
    const float a = Vec3Dot(d, d), b = Vec3Dot(m, d);
    // The start is outside here, so a segment of no length or one not heading towards the centre
    // can't enter.
    if (a <= 0.0f || b >= 0.0f)
        return 0;
    const float disc = b * b - a * c;
    if (disc < 0.0f)
        return 0;
    // Both roots are positive, as c > 0 and b < 0, and the smaller is the entry. For a unit sphere
    // at the origin and a segment from x = -3 to x = 1: a = 16, b = -12, c = 8, so t = (12 - 4) /
    // 16 = 0.5 and the entry is x = -1.
    const float t = (-b - std::sqrt(disc)) / a;
    if (t > 1.0f)
        return 0;
    *entry = Vec3Add(p0, Vec3Scale(d, t));
    return 1;
}
