// Thin casts of single records: each record kind mapped onto a primitive test.
#include "quorv/trace/quorv_ray_cast.h"

#include "collide/prim/distance.h"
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
    // The trace state keeps a pointer to this array, which therefore has to live until
    // TracePrimitive returns.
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
    // One code word and room for 16 floats, which the box record fills completely; a longer list
    // would run past the end. Floats not given stay zero.
    int32_t words[17] = {PrimCodeWord(kind, 0)};
    int n = 1;
    for (float f : floats)
        words[n++] = std::bit_cast<int32_t>(f);
    return CastTraced(words, s, d);
}

// A box of half extents e about the centre c with the world axes.
float CastAlignedBox(const Vec3& c, const Vec3& e, const Vec3& s, const Vec3& d)
{
    // A 3x4 matrix by rows, with the centre in the fourth column, then the half extents and one
    // filler float.
    return CastAs(PRIM_OBB, {1, 0, 0, c.x, 0, 1, 0, c.y, 0, 0, 1, c.z, e.x, e.y, e.z, 0}, s, d);
}

// The unit sphere at the origin against s and d given in the scaled frame.
float CastUnitSphere(const Vec3& s, const Vec3& d) { return CastAs(PRIM_SPHERE, {0, 0, 0, 1}, s, d); }

// The frame of a box record: axes, centre and half extents.
struct t_cast_box {
    // Kinds 5-style boxes without stored axes keep these defaults, and kinds 34 and 35 keep the
    // zero centre too.
    Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    Vec3 centre;
    Vec3 half;
};

// False means the record is not a box, and box is then left untouched.
bool CastBoxOf(const int32_t* record, t_cast_box& box)
{
    const int32_t kind = PrimCodeKind(record[0]);
    if (kind == PRIM_AABB) {
        box.centre = Vec3(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2));
        box.half = Vec3(CastFloat(record, 3), CastFloat(record, 4), CastFloat(record, 5));
    } else if (kind == 34 || kind == 35) {
        box.half = Vec3(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2));
    } else if (kind == PRIM_OBB || kind == PRIM_OBB_ROWS) {
        for (int a = 0; a < 3; ++a) {
            for (int i = 0; i < 3; ++i)
                Vec3At(box.axes[a], i) = CastFloat(record, kind == PRIM_OBB_ROWS ? 4 * a + i : 4 * i + a);
        }
        box.centre = Vec3(CastFloat(record, 3), CastFloat(record, 7), CastFloat(record, 11));
        box.half = Vec3(CastFloat(record, 12), CastFloat(record, 13), CastFloat(record, 14));
    } else {
        return false;
    }
    return true;
}

// The fraction on s-d of its closest point to the edge p-q when they come within r, else a miss.
float CastNearEdge(const Vec3& s, const Vec3& d, const Vec3& p, const Vec3& q, float r)
{
    float on_segment = 0.0f;
    const float dist_sq = SegmentSegmentDistSq(s, Vec3Add(s, d), p, q, &on_segment, nullptr);
    // The answer is where the segment comes closest, not where the swept sphere first touches. A
    // segment from x = 0 to 10 passing 1 away from an edge at x = 5 gives 0.5 for r = 2, though
    // contact begins near x = 3.27.
    return dist_sq <= r * r ? on_segment : kTraceMiss;
}

float CastThickBox(const t_cast_box& box, const Vec3& s, const Vec3& d, float r)
{
    // Start and direction are taken into the box's own frame, m and e, where the box is centred
    // and axis-aligned. The axes are taken as unit length and perpendicular, so fractions along
    // the segment do not change.
    const Vec3 from = Vec3Sub(s, box.centre);
    Vec3 m, e;
    for (int a = 0; a < 3; ++a) {
        Vec3At(m, a) = Vec3Dot(box.axes[a], from);
        Vec3At(e, a) = Vec3Dot(box.axes[a], d);
    }
    int picked = -1;
    float best_sq = 0.0f, best_len = 1.0f;
    Vec3 picked_v;
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
        // Each candidate separating direction is perpendicular to both the segment and one box
        // axis. These three are enough to tell whether the segment's endless line misses the box.
        const Vec3 v = Vec3Cross(axis, e);
        const float reach = box.half.x * std::fabs(v.x) + box.half.y * std::fabs(v.y) + box.half.z * std::fabs(v.z);
        const float projection = std::fabs(Vec3Dot(m, v));
        // Not separated along v. A segment parallel to this axis gives v = 0 and is skipped here
        // as well, so len_sq is not zero below.
        if (!(projection > reach))
            continue;
        const float gap = projection - reach, len_sq = Vec3LengthSq(v);
        // The gap is scaled by the length of v, so both sides are squared instead of normalising.
        // With a gap of 3, v of length 2 and r = 1, 9 > 4 is a miss: the true distance is 1.5.
        if (gap * gap > r * r * len_sq)
            return kTraceMiss;
        // Compares gap squared over length squared by cross-multiplying, to keep the widest
        // separation without a division. On a tie the earlier axis stays.
        if (picked < 0 || gap * gap * best_len > best_sq * len_sq) {
            picked = i, best_sq = gap * gap, best_len = len_sq, picked_v = v;
        }
    }
    // The line passes through the box, so the box itself is cast without the radius. The frame is
    // already the box's, hence unit axes and a zero centre.
    if (picked < 0)
        return CastAs(PRIM_OBB, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, box.half.x, box.half.y, box.half.z, 0}, m, e);
    // The edge along the picked axis on the side of the separating axis where the segment lies.
    const float side = Vec3Dot(m, picked_v) >= 0.0f ? 1.0f : -1.0f;
    Vec3 p, q;
    for (int j = 0; j < 3; ++j) {
        const float h = Vec3Get(box.half, j);
        if (j == picked) {
            Vec3At(p, j) = -h, Vec3At(q, j) = h;
        } else {
            // The corner furthest along the separating direction. With z picked and side times v =
            // (-1, 2, 0), the edge runs at x = -h.x, y = +h.y. The component of v on the picked
            // axis is zero, so that coordinate can span the whole edge.
            Vec3At(p, j) = Vec3At(q, j) = side * Vec3Get(picked_v, j) >= 0.0f ? h : -h;
        }
    }
    // The gaps above were measured to the endless line; this measures the segment itself, so one
    // that stops short of the edge can still miss.
    return CastNearEdge(m, e, p, q, r);
}

// A flat convex polygon (a triangle or a wall's rectangle) with its edges in test order and its
// plane through the first corner with normal n.
float CastThickPolygon(const Vec3* corners, int count, const int (*edges)[2], const Vec3& n, const Vec3& s,
                       const Vec3& d, float r)
{
    // The mean of the corners lies inside a convex polygon. It serves to tell which side of an
    // edge the polygon is on.
    Vec3 inside;
    for (int i = 0; i < count; ++i)
        inside = Vec3Add(inside, Vec3Scale(corners[i], 1.0f / float(count)));
    int picked = -1;
    float best_sq = 0.0f, best_len = 1.0f;
    for (int k = 0; k < count; ++k) {
        const Vec3& p = corners[edges[k][0]];
        // The normal of the plane that holds the edge and runs parallel to the segment; its length
        // is not 1, so gap is scaled by it as in the box test.
        const Vec3 v = Vec3Cross(Vec3Sub(corners[edges[k][1]], p), d);
        // Positive when the segment's line passes on the other side of the edge than the polygon.
        const float gap = Vec3Dot(v, Vec3Sub(s, p)) * (Vec3Dot(v, Vec3Sub(inside, p)) > 0.0f ? -1.0f : 1.0f);
        if (!(gap > 0.0f))
            continue;
        const float len_sq = Vec3LengthSq(v);
        if (gap * gap > r * r * len_sq)
            return kTraceMiss;
        // The strict comparison lets the earlier edge win a tie, so the order of the edge table
        // matters.
        if (picked < 0 || gap * gap * best_len > best_sq * len_sq)
            picked = k, best_sq = gap * gap, best_len = len_sq;
    }
    const float nd = Vec3Dot(n, d);
    // No edge separates the line from the polygon, so the plane crossing is the hit. The length
    // and sign of n cancel out: for the plane z = 0, s.z = 4 and d.z = -8 give 0.5. The result is
    // not limited to 0..1; the caller's comparison does that.
    if (picked < 0 && nd != 0.0f)
        return -Vec3Dot(n, Vec3Sub(s, corners[0])) / nd;
    // With the segment parallel to the plane and no edge picked there is no crossing to compute,
    // so the first edge of the table stands in.
    const int k = picked < 0 ? 0 : picked;
    return CastNearEdge(s, d, corners[edges[k][0]], corners[edges[k][1]], r);
}

}  // namespace

float CastThickRecord(const int32_t* record, const Vec3& s, const Vec3& d, float r)
{
    t_cast_box box;
    if (CastBoxOf(record, box))
        return CastThickBox(box, s, d, r);
    const int32_t kind = PrimCodeKind(record[0]);
    if (kind == PRIM_TRIANGLE) {
        static constexpr int kTriangleEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        const Vec3 corners[3] = {Vec3(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2)),
                                 Vec3(CastFloat(record, 3), CastFloat(record, 4), CastFloat(record, 5)),
                                 Vec3(CastFloat(record, 6), CastFloat(record, 7), CastFloat(record, 8))};
        const Vec3 n = Vec3Cross(Vec3Sub(corners[1], corners[0]), Vec3Sub(corners[2], corners[0]));
        return CastThickPolygon(corners, 3, kTriangleEdges, n, s, d, r);
    }
    if (kind == PRIM_WALL) {
        // The two upright edges come first, then the base and the top, as indices into corners
        // below.
        static constexpr int kWallEdges[4][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}};
        const Vec3 p0(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2));
        const Vec3 p1(CastFloat(record, 3), CastFloat(record, 4), CastFloat(record, 5));
        // The wall's height is float 6 and runs along y in the frame of the record.
        const Vec3 up(0.0f, CastFloat(record, 6), 0.0f);
        const Vec3 corners[4] = {p0, p1, Vec3Add(p1, up), Vec3Add(p0, up)};
        const Vec3 n(p0.z - p1.z, 0.0f, p1.x - p0.x);
        return CastThickPolygon(corners, 4, kWallEdges, n, s, d, r);
    }
    // Far larger than any fraction on the segment, so a caller that asks for t below its best
    // refuses it.
    return kTraceNoTest;
}

float CastCone(float h, float r, const Vec3& s, const Vec3& d)
{
    // The side's radius at height z is r - k z, which falls to 0 at the apex. h must not be zero.
    const float k = r / h;
    // Coefficients of a t² + 2 b t + c = 0, from x² + y² = (k z - r)². As b is half the usual
    // middle term, the roots are (-b ± sqrt(b² - a c)) / a.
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
    // a is negative when the segment is steeper than the side, which reverses the roots. For h =
    // 2, r = 1, s = (0.5, 0, -1) and d = (0, 0, 4), a is -4, b is 3 and c is -2, giving 1 and 0.5
    // before the swap.
    if (t1 > t2) {
        const float swap = t1;
        t1 = t2, t2 = swap;
    }
    // The nearer crossing lies behind the start, so the farther one takes its place; both behind
    // is a miss.
    if (t1 < 0.0f) {
        if (t2 < 0.0f)
            return kTraceMiss;
        t1 = t2;
    }
    // The quadratic describes an endless double cone, so the height of a crossing decides whether
    // it lies on the real side.
    const float z1 = s.z + t1 * d.z;
    // Where the base plane is met within the base disc, or a miss.
    auto base = [&]() {
        // A segment parallel to the base plane cannot cross it, and the test also keeps the
        // division from a zero d.z.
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
        // The base disc may be met before the side. In the example above the side is met at 0.5
        // but the base at 0.25, so 0.25 is returned. A base miss is negative and leaves t1.
        return tb >= 0.0f && tb < t1 ? tb : t1;
    }
    // The first crossing was on the mirrored cone above the apex, so the second may be where the
    // segment enters the real one.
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
        // These kinds are stored in the layout TracePrimitive reads, so the record is passed on
        // without a copy.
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
        // The record holds length, then radius; the built one holds both axis ends, then the
        // radius.
        return CastAs(PRIM_CYLINDER, {0, 0, 0, 0, 0, CastFloat(record, 0), CastFloat(record, 1)}, s, d);
    case 33:
        return CastAs(PRIM_CAPSULE, {0, 0, 0, 0, 0, CastFloat(record, 0), CastFloat(record, 1)}, s, d);
    case 38:
        return CastCone(CastFloat(record, 0), CastFloat(record, 1), s, d);
    case 46: {  // axis-aligned ellipsoid: each axis divided by its radius
        // Scaling the start and direction alike keeps the fraction. With r.x = 2, s.x = -4 and d.x
        // = 8 become -2 and 4, which meet the unit sphere at 0.25, and -4 + 0.25 * 8 is -2, on the
        // ellipsoid. No radius may be zero.
        const Vec3 r(CastFloat(record, 0), CastFloat(record, 1), CastFloat(record, 2));
        return CastUnitSphere(Vec3(s.x / r.x, s.y / r.y, s.z / r.z), Vec3(d.x / r.x, d.y / r.y, d.z / r.z));
    }
    case PRIM_ELLIPSOID: {  // the frame's axes in the columns, the radii in place of half extents
        Vec3 ss, dd;
        // The centre is taken off the start alone; a direction has no position. Projecting on each
        // axis and dividing by its radius then gives the unit sphere's frame.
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
