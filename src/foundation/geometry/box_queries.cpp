/*
 * Answers segment, point and transform queries on boxes and bounding volumes, and finds the
 * nearest hit in an indexed triangle list. Plain yes-or-no tests look for a separating axis and
 * stop at the first gap; queries that need a position clip the segment, ask the installed geometry
 * kit or keep the smallest hit parameter. No state is kept between calls, but IntersectSegmentBox
 * finds nothing until a kit is installed. Hit points are written only when there is a hit, and
 * touching counts in the segment-box tests worked out here.
 */
#include "foundation/geometry/box_queries.h"

#include "foundation/geometry/ray_triangle.h"
#include "foundation/geometry_kit.h"
#include "foundation/kernel/debug_output.h"

#include <cmath>
#include <cstring>
#include <utility>

// Separating-axis test on the segment from s to s + d, held as its midpoint offset and half vector
// h. The three box axes come first, then their cross products with the segment. The box axes must
// have unit length, or the projections would not compare with the extents.
int SegmentIntersectsObb(const Vec3& s, const Vec3& d, const ObbRecord& box)
{
    const Vec3 h = Vec3Scale(d, 0.5f);
    const Vec3 offset = Vec3Sub(Vec3Add(s, h), box.Centre());
    const Vec3 u[3] = {box.Axis(0), box.Axis(1), box.Axis(2)};
    const float e[3] = {box.Extent(0), box.Extent(1), box.Extent(2)};
    float hu[3];
    for (int i = 0; i < 3; ++i) {
        hu[i] = std::fabs(Vec3Dot(h, u[i]));
        if (std::fabs(Vec3Dot(offset, u[i])) > e[i] + hu[i])
            return 0;
    }
    // Dotting c with u[0] gives the offset along the cross product of u[0] and h, so one cross
    // product serves all three edge tests. The box has no reach along its own axis there, which is
    // why e[0] is absent.
    const Vec3 c = Vec3Cross(h, offset);
    if (std::fabs(Vec3Dot(c, u[0])) > e[1] * hu[2] + e[2] * hu[1])
        return 0;
    if (std::fabs(Vec3Dot(c, u[1])) > e[0] * hu[2] + e[2] * hu[0])
        return 0;
    if (std::fabs(Vec3Dot(c, u[2])) > e[0] * hu[1] + e[1] * hu[0])
        return 0;
    return 1;
}

int SegmentOverlapsAABB(const Vec3& min, const Vec3& max, const Vec3& p0, const Vec3& p1)
{
    constexpr float kGrow = 0.05f;
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    float e[3], m[3], h[3], ah[3];
    for (int i = 0; i < 3; ++i) {
        // The margin is added on each side: a box from 0 to 2 gets half extent 1.05, so a segment
        // lying at 2.04 still overlaps.
        e[i] = (hi[i] - lo[i]) * 0.5f + kGrow;
        h[i] = (b[i] - a[i]) * 0.5f;
        m[i] = a[i] + h[i] - (lo[i] + hi[i]) * 0.5f;
        ah[i] = std::fabs(h[i]);
        if (std::fabs(m[i]) > e[i] + ah[i])
            return 0;
    }
    // With a zero-length segment both sides of these edge tests are 0, so the interval tests above
    // decide alone.
    if (std::fabs(m[1] * h[2] - m[2] * h[1]) > e[1] * ah[2] + e[2] * ah[1])
        return 0;
    if (std::fabs(m[0] * h[2] - m[2] * h[0]) > e[0] * ah[2] + e[2] * ah[0])
        return 0;
    if (std::fabs(m[0] * h[1] - m[1] * h[0]) > e[0] * ah[1] + e[1] * ah[0])
        return 0;
    return 1;
}

// Narrows the parameter range 0 to 1 by the box's slab on each axis; an empty range is a miss. For
// a slab from 0 to 2 and a segment from -1 to 3, near is 0.25 and far 0.75, so entry lies at 0.
int SegmentIntersectsAABB(const Vec3& min, const Vec3& max, const Vec3& p0, const Vec3& p1, Vec3* entry)
{
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    const float a[3] = {p0.x, p0.y, p0.z}, d[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    bool inside = true;
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        inside = inside && a[i] >= lo[i] && a[i] <= hi[i];
        // A segment parallel to the slab cannot be divided by d[i]; it misses unless its start
        // already lies between the faces.
        if (d[i] == 0.0f) {
            if (!(a[i] >= lo[i] && a[i] <= hi[i]))
                return SEGMENT_MISSES_BOX;
            continue;
        }
        float near = (lo[i] - a[i]) / d[i], far = (hi[i] - a[i]) / d[i];
        if (std::isnan(near) || std::isnan(far))
            return SEGMENT_MISSES_BOX;
        if (near > far)
            std::swap(near, far);
        t0 = near > t0 ? near : t0;
        t1 = far < t1 ? far : t1;
        if (t0 > t1)
            return SEGMENT_MISSES_BOX;
    }
    if (inside) {
        *entry = p0;
        return SEGMENT_STARTS_INSIDE;
    }
    *entry = Vec3(a[0] + d[0] * t0, a[1] + d[1] * t0, a[2] + d[2] * t0);
    return SEGMENT_ENTERS_BOX;
}

// Sums the squared overshoot beyond each face pair, so a point inside gives 0. With extent 2 and
// coordinate 5 an axis adds 9. The optional closest receives coordinates along the box axes from
// the centre, not a world position.
float PointObbDistanceSq(const Vec3& point, const ObbRecord& box, Vec3* closest)
{
    const Vec3 offset = Vec3Sub(point, box.Centre());
    float coords[3], distance_sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = Vec3Dot(box.Axis(i), offset), e = box.Extent(i);
        if (c < -e) {
            distance_sq += (c + e) * (c + e);
            coords[i] = -e;
        } else if (c > e) {
            distance_sq += (c - e) * (c - e);
            coords[i] = e;
        } else {
            coords[i] = c;
        }
    }
    if (closest)
        *closest = Vec3(coords[0], coords[1], coords[2]);
    return distance_sq;
}

void TransformAabb(const Vec3& min, const Vec3& max, Vec3& out_min, Vec3& out_max, const Matrix44& m)
{
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    float result_lo[3], result_hi[3];
    for (int r = 0; r < 3; ++r) {
        // Starts both bounds at the translation, then adds the smaller and larger product per
        // term. A negative coefficient swaps the ends: -2 times the range 1 to 3 adds -6 and -2.
        result_lo[r] = result_hi[r] = m.m[4 * r + 3];
        for (int j = 0; j < 3; ++j) {
            const float e = m.m[4 * r + j] * hi[j], f = m.m[4 * r + j] * lo[j];
            result_lo[r] += e < f ? e : f;
            result_hi[r] += e < f ? f : e;
        }
    }
    out_min = Vec3(result_lo[0], result_lo[1], result_lo[2]);
    out_max = Vec3(result_hi[0], result_hi[1], result_hi[2]);
}

int IntersectSegmentBox(const Vec3& start, const Vec3& end, const ObbRecord& box, Vec3* out)
{
    IGeometryKit* kit = GetGeometryKit();
    if (!kit) {
        DebugPrintf("IntersectSegmentBox: no geometry kit installed\n");
        return 0;
    }
    t_kit_box kit_box;
    for (int i = 0; i < 3; ++i) {
        kit_box.centre[i] = box.m[4 * i + 3];
        kit_box.extents[i] = box.m[12 + i];
        for (int k = 0; k < 3; ++k)
            kit_box.axes[i][k] = box.m[4 * i + k];
    }
    const float origin[3] = {start.x, start.y, start.z};
    const float direction[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
    float points[2][3];
    const int count = kit->IntersectSegmentBox(origin, direction, kit_box, points);
    if (count == 0)
        return 0;
    const Vec3 first(points[0][0], points[0][1], points[0][2]);
    Vec3 nearest = first;
    if (count == 2) {
        const Vec3 second(points[1][0], points[1][1], points[1][2]);
        // The kit's two points are compared by distance from start, so their order does not
        // matter.
        if (Vec3LengthSq(Vec3Sub(second, start)) <= Vec3LengthSq(Vec3Sub(first, start)))
            nearest = second;
    }
    *out = nearest;
    return 1;
}

int IntersectSegmentTriangleList(const void* first_vertex, int stride, const uint16_t* indices,
                                 int triangle_count, const Vec3& start, const Vec3& end, Vec3* out,
                                 int one_sided)
{
    const Vec3 d = Vec3Sub(end, start);
    const char* base = static_cast<const char*>(first_vertex);
    auto vertex = [&](uint16_t index) {
        Vec3 v;
        // Copying the bytes lets the position sit at any alignment; it must be the first field of
        // each vertex.
        std::memcpy(&v, base + static_cast<size_t>(index) * stride, sizeof(v));
        return v;
    };
    float best = 1e9f;
    bool found = false;
    for (int i = 0; i < triangle_count; ++i) {
        const Vec3 v0 = vertex(indices[3 * i]), v1 = vertex(indices[3 * i + 1]),
                   v2 = vertex(indices[3 * i + 2]);
        float u, v, t;
        const int hit = one_sided ? RayTriangleIntersectCulled(start, d, v0, v1, v2, &u, &v, &t)
                                  : RayTriangleIntersect(start, d, v0, v1, v2, &u, &v, &t);
        if (!hit)
            continue;
        found = true;
        // Parameters are in units of d, so the smallest is the hit nearest start, whatever the
        // triangle order.
        if (best > t)
            best = t;
    }
    if (!found)
        return 0;
    *out = Vec3Add(start, Vec3Scale(d, best));
    return 1;
}

// Each case reads what it needs before overwriting it, so in and out may be the same volume. Kinds
// without a case write nothing to out, and the result is still 1.
int TransformBoundingVolume(const BoundingVolume& in, BoundingVolume& out, const Matrix44& m)
{
    switch (in.kind) {
    case BOUNDING_SPHERE: {
        const Vec3 c = m.TransformPoint(Vec3(in.data[0], in.data[1], in.data[2]));
        out.kind = in.kind;
        out.data[0] = c.x;
        out.data[1] = c.y;
        out.data[2] = c.z;
        // The radius is copied as it is, so a scale in m does not reach it.
        out.data[3] = in.data[3];
        break;
    }
    case BOUNDING_AABB: {
        Vec3 lo, hi;
        TransformAabb(Vec3(in.data[0], in.data[1], in.data[2]),
                      Vec3(in.data[3], in.data[4], in.data[5]), lo, hi, m);
        out.kind = in.kind;
        const float values[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        std::memcpy(out.data, values, sizeof(values));
        break;
    }
    case BOUNDING_OBB: {
        out.kind = in.kind;
        for (int i = 0; i < 3; ++i) {
            const Vec3 axis = Mat34RotateVector(m, Vec3(in.data[4 * i], in.data[4 * i + 1],
                                                        in.data[4 * i + 2]));
            out.data[4 * i] = axis.x;
            out.data[4 * i + 1] = axis.y;
            out.data[4 * i + 2] = axis.z;
        }
        const Vec3 c = m.TransformPoint(Vec3(in.data[3], in.data[7], in.data[11]));
        out.data[3] = c.x;
        out.data[7] = c.y;
        out.data[11] = c.z;
        for (int k = 12; k < 16; ++k)
            out.data[k] = in.data[k];
        break;
    }
    default:
        break;
    }
    return 1;
}
