// Points, spheres and capsules against each other and against boxes and triangles.
#include "collide/prim/distance.h"
#include "collide/prim/overlap.h"
#include "collide/prim/prim_read.h"

#include <cmath>

namespace {

// Whether the squared distance from x to the segment p0-p1 is at most r_sq, compared without
// dividing: beyond an end the end point's distance, else |(x - p0) x d|^2 against r_sq |d|^2.
bool PointSegmentWithin(const Vec3& x, const Vec3& p0, const Vec3& p1, float r_sq)
{
    const Vec3 d = Vec3Sub(p1, p0), s = Vec3Sub(x, p0);
    const float e = Vec3Dot(s, d);
    if (e < 0.0f)
        return Vec3LengthSq(s) <= r_sq;
    const float d_sq = Vec3LengthSq(d);
    // The inclusive test also catches p0 equal to p1, where e and d_sq are both 0, so a
    // zero-length segment acts as a point.
    if (e >= d_sq)
        return Vec3LengthSq(Vec3Sub(x, p1)) <= r_sq;
    // For p0 = (0,0,0), p1 = (4,0,0), x = (1,2,0) and r_sq = 4, both sides are 64: an exact touch,
    // which counts.
    return Vec3LengthSq(Vec3Cross(s, d)) <= r_sq * d_sq;
}

// (ra + rb)^2 expanded as the sphere and capsule pairs compare it.
float SumSquared(float ra, float rb) { return ra * ra + 2.0f * ra * rb + rb * rb; }

// A sphere of radius r whose centre lies d_i from a box's centre along the box's axes (h_i the
// half extents). An exact touch of the slab on an axis whose bit is set in `touch_rejects`
// counts as apart.
int SphereBoxRegions(const float d[3], const float h[3], float r, int touch_rejects)
{
    // Counts the axes on which the centre lies beyond a face. The d values must be absolute, since
    // only the positive side is tested.
    int outside = 0;
    for (int i = 0; i < 3; ++i) {
        const float reach = h[i] + r;
        if (d[i] > reach || (d[i] == reach && (touch_rejects & (1 << i))))
            return 0;
        if (d[i] > h[i])
            ++outside;
    }
    // With the centre inside or beyond a single face, the slab tests above have already settled
    // the answer.
    if (outside <= 1)
        return 1;
    // Near an edge or corner the slabs are too generous: with h = (1,1,1), r = 1 and d =
    // (1.8,1.8,0) they all pass, but the squared excess 1.28 exceeds 1, so the answer is 0.
    float excess_sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (d[i] > h[i]) {
            const float e = d[i] - h[i];
            excess_sq += e * e;
        }
    }
    return excess_sq <= r * r ? 1 : 0;
}

}  // namespace

int OverlapPointAabb(const float* point, const float* box)
{
    for (int i = 0; i < 3; ++i) {
        // Negating the inclusive range makes a coordinate that is not a number answer 0.
        if (!(box[i] - box[3 + i] <= point[i] && point[i] <= box[i] + box[3 + i]))
            return 0;
    }
    return 1;
}

int OverlapPointSphere(const float* point, const float* sphere)
{
    return Vec3LengthSq(Vec3Sub(PrimPoint(point), PrimPoint(sphere))) <= sphere[3] * sphere[3] ? 1 : 0;
}

int OverlapPointCapsule(const float* point, const float* capsule)
{
    return PointSegmentWithin(PrimPoint(point), PrimPoint(capsule), PrimPoint(capsule + 3), capsule[6] * capsule[6])
               ? 1
               : 0;
}

int OverlapPointObb(const float* point, const float* box)
{
    // The offset is projected onto the box axes, which must be unit length for comparison with the
    // half extents.
    const Vec3 s = Vec3Sub(PrimPoint(point), MatrixTranslation(box));
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(Vec3Dot(MatrixColumn(box, i), s)) <= box[12 + i]))
            return 0;
    }
    return 1;
}

int OverlapPointCylinder(const float* point, const float* cylinder)
{
    const Vec3 p0 = PrimPoint(cylinder);
    const Vec3 d = Vec3Sub(PrimPoint(cylinder + 3), p0), s = Vec3Sub(PrimPoint(point), p0);
    const float e = Vec3Dot(s, d), d_sq = Vec3LengthSq(d), r = cylinder[6];
    // Both sides carry a factor d_sq, which avoids normalising the axis. The half-open range gives
    // a point on the shared cap of two cylinders stacked in the same direction to just one of
    // them, and makes a zero-length axis answer 0.
    return 0.0f <= e && e < d_sq && Vec3LengthSq(Vec3Cross(s, d)) <= r * r * d_sq ? 1 : 0;
}

int OverlapAabbAabb(const float* box_a, const float* box_b)
{
    for (int i = 0; i < 3; ++i) {
        // One separated axis is enough to part the boxes. The strict comparison keeps touching
        // faces overlapping: centres 0 and 3 with half extents 1 and 2 meet at 1.
        if (box_b[i] + box_b[3 + i] < box_a[i] - box_a[3 + i] || box_a[i] + box_a[3 + i] < box_b[i] - box_b[3 + i])
            return 0;
    }
    return 1;
}

int OverlapSphereSphere(const float* sphere_a, const float* sphere_b)
{
    return Vec3LengthSq(Vec3Sub(PrimPoint(sphere_a), PrimPoint(sphere_b))) <= SumSquared(sphere_a[3], sphere_b[3])
               ? 1
               : 0;
}

int OverlapSphereCapsule(const float* sphere, const float* capsule)
{
    // Growing the capsule by the sphere's radius reduces the sphere to a point. Squaring the sum
    // here can round differently from SumSquared, so swapping the forms may change exact touches.
    const float reach = sphere[3] + capsule[6];
    return PointSegmentWithin(PrimPoint(sphere), PrimPoint(capsule), PrimPoint(capsule + 3), reach * reach) ? 1 : 0;
}

int OverlapSphereSegment(const float* sphere, const float* p0, const float* p1)
{
    return PointSegmentWithin(PrimPoint(sphere), PrimPoint(p0), PrimPoint(p1), sphere[3] * sphere[3]) ? 1 : 0;
}

int OverlapSphereLine(const float* sphere, const float* p0, const float* p1)
{
    const Vec3 a = PrimPoint(p0);
    const Vec3 d = Vec3Sub(PrimPoint(p1), a);
    const float r = sphere[3];
    // No end is clamped, as the line is infinite. p0 and p1 must differ: equal points make both
    // sides 0 and the answer 1.
    return Vec3LengthSq(Vec3Cross(Vec3Sub(PrimPoint(sphere), a), d)) <= r * r * Vec3LengthSq(d) ? 1 : 0;
}

int OverlapSphereRay(const float* sphere, const float* origin, const float* direction)
{
    const Vec3 b = Vec3Sub(PrimPoint(sphere), PrimPoint(origin)), v = PrimPoint(direction);
    const float r_sq = sphere[3] * sphere[3];
    // A centre behind the origin is nearest to the origin itself. Otherwise |v|^2 scales both
    // sides, so v = (2,0,0), b = (5,1,0) and r = 1 compare 4 with 4 and touch.
    if (Vec3Dot(b, v) < 0.0f)
        return Vec3LengthSq(b) <= r_sq ? 1 : 0;
    return Vec3LengthSq(Vec3Cross(b, v)) <= r_sq * Vec3LengthSq(v) ? 1 : 0;
}

int OverlapSphereTriangle(const float* sphere, const float* triangle)
{
    const float dist_sq = PointTriangleDistSq(PrimPoint(sphere), PrimPoint(triangle), PrimPoint(triangle + 3),
                                              PrimPoint(triangle + 6), 0, nullptr, nullptr, nullptr);
    return dist_sq < sphere[3] * sphere[3] ? 1 : 0;
}

int OverlapSphereAabb(const float* sphere, const float* box)
{
    const float d[3] = {std::fabs(sphere[0] - box[0]), std::fabs(sphere[1] - box[1]), std::fabs(sphere[2] - box[2])};
    // The mask sets only the z bit, so an exact touch of that slab is the one rejected.
    return SphereBoxRegions(d, box + 3, sphere[3], 1 << 2);
}

int OverlapSphereObb(const float* sphere, const float* box)
{
    const Vec3 s = Vec3Sub(PrimPoint(sphere), MatrixTranslation(box));
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = std::fabs(Vec3Dot(MatrixColumn(box, i), s));
    // Mask 7 sets the bits of all three axes. Like the half extents, the radius is compared with
    // projections, so this too needs unit axes.
    return SphereBoxRegions(d, box + 12, sphere[3], 7);
}

int OverlapCapsuleCapsule(const float* capsule_a, const float* capsule_b)
{
    // Capsules are their core segments thickened by the radii, so the segments' distance against
    // the radius sum decides.
    const float dist_sq = SegmentSegmentDistSq(PrimPoint(capsule_a), PrimPoint(capsule_a + 3), PrimPoint(capsule_b),
                                               PrimPoint(capsule_b + 3), nullptr, nullptr);
    return dist_sq <= SumSquared(capsule_a[6], capsule_b[6]) ? 1 : 0;
}
