/*
 * Computes an axis-aligned box, held as centre and half extents, for a primitive chosen by its
 * kind, and merges two such boxes into one. Cylinders, cones and ellipsoids supply a support
 * function that returns their farthest point in a given direction, and BoxOfSupport queries it
 * both ways along each axis. The other shapes get their box straight from their corners, radii or
 * matrix rows. No call depends on an earlier one.
 */
#include "collide/tree/prim_bounds.h"

#include "collide/fast_math.h"
#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBoundsParallel = 0.00001f;

Vec3 Point(const float* data) { return Vec3(data[0], data[1], data[2]); }

t_prim_box BoxOfCorners(const Vec3& lo, const Vec3& hi)
{
    return {Vec3Scale(Vec3Add(lo, hi), 0.5f), Vec3Scale(Vec3Sub(hi, lo), 0.5f)};
}

// The box around `origin` of the support offsets in the six axis directions.
template <typename TSupport>
t_prim_box BoxOfSupport(const Vec3& origin, TSupport support)
{
    static const Vec3 kDirections[6] = {Vec3(1, 0, 0),  Vec3(0, 1, 0),  Vec3(0, 0, 1),
                                        Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, -1)};
    Vec3 lo = support(kDirections[0]), hi = lo;
    for (int i = 1; i < 6; ++i) {
        const Vec3 offset = support(kDirections[i]);
        // Folding in all three components cannot overgrow the box, because each offset is itself a
        // point of the shape.
        lo = Vec3(std::min(lo.x, offset.x), std::min(lo.y, offset.y), std::min(lo.z, offset.z));
        hi = Vec3(std::max(hi.x, offset.x), std::max(hi.y, offset.y), std::max(hi.z, offset.z));
    }
    t_prim_box box = BoxOfCorners(lo, hi);
    // The corners are relative to origin, so only the centre has to be moved; the half extents
    // stay as they are.
    box.centre = Vec3Add(origin, box.centre);
    return box;
}

// The unit axis of p0 -> p1 (zero for coincident points) and its length.
Vec3 AxisOf(const Vec3& p0, const Vec3& p1, float& length)
{
    Vec3 axis = Vec3Sub(p1, p0);
    length = Vec3Length(axis);
    return length > 0.0f ? Vec3Scale(axis, 1.0f / length) : Vec3();
}

// r times the unit part of d across the axis u; zero when d runs along the axis.
Vec3 RimOffset(const Vec3& d, const Vec3& u, float r)
{
    const Vec3 across = Vec3Sub(d, Vec3Scale(u, Vec3Dot(d, u)));
    const float length_sq = Vec3LengthSq(across);
    // Without this exit a direction along the axis would take the inverse square root of zero. The
    // zero offset then stands for the centre of the cap or base, which is as far that way as its
    // rim.
    if (length_sq <= kBoundsParallel * kBoundsParallel)
        return Vec3();
    return Vec3Scale(across, r * FastInvSqrt2(length_sq));
}

// The farthest point lies on the rim of the cap that d faces. For p0 (0,0,0), p1 (6,8,0) and
// radius 1, the +x direction gives a rim offset of 0.8 and a half axis of 3, so the box ends at 3
// + 3.8 = 6.8.
t_prim_box CylinderBounds(const float* data)
{
    const Vec3 p0 = Point(data), p1 = Point(data + 3);
    float length;
    const Vec3 u = AxisOf(p0, p1, length);
    const Vec3 half_axis = Vec3Scale(u, length * 0.5f);
    return BoxOfSupport(Vec3Scale(Vec3Add(p0, p1), 0.5f), [&](const Vec3& d) {
        const Vec3 rim = RimOffset(d, u, data[6]);
        return Vec3Dot(d, u) >= 0.0f ? Vec3Add(rim, half_axis) : Vec3Sub(rim, half_axis);
    });
}

t_prim_box ConeBounds(const float* data)
{
    const Vec3 p0 = Point(data), p1 = Point(data + 3);
    const float r = data[6];
    float length;
    const Vec3 u = AxisOf(p0, p1, length);
    return BoxOfSupport(p0, [&](const Vec3& d) {
        // The farthest point is either the apex, at length * e from the base centre along d, or
        // the base rim, at r times the sine between d and u. The test compares their squares to
        // avoid a root, and since squaring drops the sign, e > 0 must be checked first.
        const float e = Vec3Dot(d, u);
        if (e > 0.0f && r * r * (Vec3LengthSq(d) - e * e) < length * length * e * e)
            return Vec3Sub(p1, p0);
        return RimOffset(d, u, r);
    });
}

// Axes in the columns of a row-major 3x4 matrix, centre in elements 3, 7 and 11, radii in 12-14.
t_prim_box EllipsoidBounds(const float* m)
{
    const Vec3 axes[3] = {Vec3(m[0], m[4], m[8]), Vec3(m[1], m[5], m[9]), Vec3(m[2], m[6], m[10])};
    return BoxOfSupport(Vec3(m[3], m[7], m[11]), [&](const Vec3& d) {
        float w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = m[12 + i] * Vec3Dot(axes[i], d);
        // w is d in the ellipsoid's frame scaled by the radii. Normalising it gives a point on the
        // unit sphere, which the loop below scales by the radii again and turns back to world
        // space.
        const float y = FastInvSqrt2(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        Vec3 offset;
        for (int i = 0; i < 3; ++i)
            Vec3AddTo(offset, Vec3Scale(axes[i], m[12 + i] * w[i] * y));
        return offset;
    });
}

t_prim_box ObbBounds(const float* m)
{
    Vec3 half;
    for (int row = 0; row < 3; ++row) {
        const float* r = m + 4 * row;
        // A row holds one world component of each of the three box axes, and the absolute values
        // pick the corner farthest along that world axis. A unit cube of half extents 1 turned 45
        // degrees about z reaches about 0.707 + 0.707 = 1.414 in x.
        Vec3At(half, row) = std::fabs(r[0] * m[12]) + std::fabs(r[1] * m[13]) + std::fabs(r[2] * m[14]);
    }
    return {Vec3(m[3], m[7], m[11]), half};
}

t_prim_box TriangleBounds(const float* data)
{
    Vec3 lo = Point(data), hi = lo;
    for (int i = 1; i < 3; ++i) {
        const Vec3 v = Point(data + 3 * i);
        lo = Vec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    return BoxOfCorners(lo, hi);
}

// The vertical quad p0, p1, p1 + (0, h, 0), p0 + (0, h, 0): the height's centre is stated as
// (p0.y + p1.y + h) / 2, and the half height reaches every corner from it.
t_prim_box WallBounds(const float* data)
{
    const Vec3 p0 = Point(data), p1 = Point(data + 3);
    const float h = data[6];
    // The lowest and highest corners always add up to p0.y + p1.y + h, so this is their exact
    // middle even for a sloping bottom edge: heights 0 and 2 with h = 3 give centre 2.5 and half
    // height 2.5.
    const float centre_y = (p0.y + p1.y + h) * 0.5f;
    float half_y = 0.0f;
    for (float corner : {p0.y, p1.y, p0.y + h, p1.y + h})
        half_y = std::max(half_y, std::fabs(corner - centre_y));
    return {Vec3((p0.x + p1.x) * 0.5f, centre_y, (p0.z + p1.z) * 0.5f),
            Vec3(std::fabs(p0.x - p1.x) * 0.5f, half_y, std::fabs(p0.z - p1.z) * 0.5f)};
}

}  // namespace

t_prim_box PrimitiveBounds(int32_t kind, const float* data)
{
    switch (kind) {
    case PRIM_CAPSULE: {
        const Vec3 p0 = Point(data), p1 = Point(data + 3);
        const float r = data[6];
        const Vec3 d = Vec3Sub(p0, p1);
        // The segment's own box grows by the radius on each side; the absolute values make the
        // order of the end points irrelevant.
        return {Vec3Scale(Vec3Add(p0, p1), 0.5f),
                Vec3(std::fabs(d.x) * 0.5f + r, std::fabs(d.y) * 0.5f + r, std::fabs(d.z) * 0.5f + r)};
    }
    case PRIM_CYLINDER:
        return CylinderBounds(data);
    case PRIM_SPHERE:
        return {Point(data), Vec3(data[3], data[3], data[3])};
    case PRIM_AABB:
        return {Point(data), Point(data + 3)};
    case PRIM_OBB:
        return ObbBounds(data);
    case PRIM_TRIANGLE:
        return TriangleBounds(data);
    case PRIM_CONE:
        return ConeBounds(data);
    case PRIM_ELLIPSOID:
        return EllipsoidBounds(data);
    case PRIM_WALL:
        return WallBounds(data);
    default:
        // The count check keeps Point from reading three floats where the kind is reported to have
        // fewer.
        return {PrimRecordFloatCount(kind) >= 3 ? Point(data) : Vec3(), Vec3()};
    }
}

t_prim_box UnionBounds(const t_prim_box& a, const t_prim_box& b)
{
    // Centres and half extents cannot be merged directly, so both boxes go through their corners:
    // centre 0, half 1 and centre 5, half 2 span -1 to 7, giving centre 3, half 4. A box of zero
    // size still counts as a point and stretches the union to its centre.
    const Vec3 lo(std::min(a.centre.x - a.half.x, b.centre.x - b.half.x),
                  std::min(a.centre.y - a.half.y, b.centre.y - b.half.y),
                  std::min(a.centre.z - a.half.z, b.centre.z - b.half.z));
    const Vec3 hi(std::max(a.centre.x + a.half.x, b.centre.x + b.half.x),
                  std::max(a.centre.y + a.half.y, b.centre.y + b.half.y),
                  std::max(a.centre.z + a.half.z, b.centre.z + b.half.z));
    return BoxOfCorners(lo, hi);
}
