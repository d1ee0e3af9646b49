// An oriented box against a triangle, in the box's frame: 13 separating axes,
// then one edge point, one corner or the triangle clipped to a box face, with
// face normals turned to the triangle's front.
#include "collide/contact/box_frame.h"
#include "collide/contact/contacts.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"

#include <cmath>

namespace {

// Finds where an oriented box and a triangle touch by moving the triangle into the box's frame and
// looking for the axis of least penetration. BoxTriangleLocal ranks box faces, then edge pairs,
// then the triangle's plane, and a gap on a tested axis ends the search without contact. The
// winner is held in best, code and m, and code decides how the records are made. BoxTriangle then
// turns those records to world space in place.
constexpr int kBoxTriangleMax = 7;

// The corner of the box furthest against direction m: +h where m_i <= 0, else -h.
Vec3 CornerAgainst(const t_boxFrame& box, const Vec3& m)
{
    Vec3 s;
    for (int i = 0; i < 3; ++i)
        Vec3At(s, i) = Vec3Get(m, i) <= 0.0f ? box.h[i] : -box.h[i];
    return s;
}

// The records in the box's frame; their number. precise holds the vertices in double precision for
// the clip of the face case.
int BoxTriangleLocal(const t_boxFrame& box, const Vec3 v[3], const double precise[3][3], CollisionContact* contacts)
{
    const Vec3 edges[3] = {Vec3Sub(v[1], v[0]), Vec3Sub(v[2], v[1]), Vec3Sub(v[0], v[2])};
    const Vec3 tri_normal = Vec3Cross(edges[0], edges[1]);
    if (!(Vec3LengthSq(tri_normal) > 0.0f))  // zero area: nothing to push against
        return 0;

    float best = -2e21f;
    int code = 0;
    Vec3 m;
    for (int i = 0; i < 3; ++i) {
        float lo = Vec3Get(v[0], i), hi = lo;
        for (int k = 1; k < 3; ++k) {
            lo = std::fmin(lo, Vec3Get(v[k], i));
            hi = std::fmax(hi, Vec3Get(v[k], i));
        }
        if (hi < -box.h[i] || lo > box.h[i])
            return 0;
        // Both values are zero or negative here, and the larger is the shallower way out. With h =
        // 1 and a triangle spanning 0.75 to 3, d1 = -0.25 and d2 = -4, so m points to the negative
        // side, away from the triangle.
        const float d1 = lo - box.h[i], d2 = -box.h[i] - hi;
        Vec3 unit(0, 0, 0);
        Vec3At(unit, i) = 1.0f;
        if (d1 > d2 && d1 > best) {
            best = d1;
            code = i + 1;
            m = Vec3Negate(unit);
        } else if (d2 > d1 && d2 > best) {
            best = d2;
            code = i + 1;
            m = unit;
        }
    }
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            Vec3 unit(0, 0, 0);
            Vec3At(unit, i) = 1.0f;
            const Vec3 l = Vec3Cross(unit, edges[k]);
            // Both ends of edge k project to the same value on l, so one end and the opposite
            // vertex span the whole triangle.
            const float pa = Vec3Dot(l, v[k]), pb = Vec3Dot(l, v[(k + 2) % 3]);
            const float lo = std::fmin(pa, pb), hi = std::fmax(pa, pb);
            const float r = box.h[0] * std::fabs(l.x) + box.h[1] * std::fabs(l.y) + box.h[2] * std::fabs(l.z);
            if (lo > r || hi < -r)
                return 0;
            const float s = std::fmax(lo - r, -r - hi);
            const float length_sq = Vec3LengthSq(l);
            if (!(length_sq > 1e-5f))
                continue;
            const float q = FastInvSqrt2(length_sq);
            // Separations are negative, so the factor handicaps edges: against a best of -0.25, an
            // edge at -0.23 counts as -0.253 and loses.
            if (best < s * q * 1.1f) {
                best = s * q;
                // Edge 2 with box axis 1 gives 13, which unpacks below as 13 / 4 - 1 = 2 and 13 %
                // 4 = 1.
                code = 4 + 4 * k + i;
                m = Vec3Scale(l, q);
            }
        }
    }

    Vec3 corner = CornerAgainst(box, tri_normal);
    const float a = Vec3Dot(tri_normal, v[0]), b = Vec3Dot(tri_normal, corner);
    // The opposite corner projects to -b. With a = 0.5 and b = -2 the box spans -2 to 2, giving s1
    // = -2.5 and s2 = -1.5; a positive value means the whole box lies on one side of the plane.
    const float s1 = b - a, s2 = b + a;
    if (s1 > 0.0f || s2 > 0.0f)
        return 0;
    const float q = FastInvSqrt2(Vec3LengthSq(tri_normal));
    float sep = s1;
    if (s1 < s2) {
        sep = s2;
        corner = Vec3Negate(corner);
    }
    if (best * 1.1f < sep * q) {
        best = sep * q;
        m = Vec3Scale(tri_normal, q);
        // A triangle nearly parallel to a box face takes the face code, because the clip can give
        // several points where a corner gives one.
        if (std::fabs(m.x) > 0.9f) {
            code = 1;
        } else if (std::fabs(m.y) > 0.9f) {
            code = 2;
        } else if (std::fabs(m.z) > 0.9f) {
            code = 3;
        } else {
            contacts[0] = {corner, m, -best};
            return 1;
        }
    }
    if (code == 0)  // nothing ranked (non-finite input)
        return 0;

    if (code >= 4) {
        const int k = code / 4 - 1, i = code % 4;
        // The cross product's sign is arbitrary; the box centre is the origin, so this points m
        // from the triangle to the box.
        if (Vec3Dot(m, v[0]) > 0.0f)
            m = Vec3Negate(m);
        const Vec3 s = CornerAgainst(box, m);
        Vec3 unit(0, 0, 0);
        Vec3At(unit, i) = 1.0f;
        float t = 0.0f;
        LineLineClosest(s, Vec3Add(s, unit), v[k], Vec3Add(v[k], edges[k]), nullptr, &t);
        contacts[0] = {Vec3Add(v[k], Vec3Scale(edges[k], t)), m, std::fabs(best)};
        return 1;
    }

    const int c = code - 1, c1 = c == 0 ? 1 : 0, c2 = c == 2 ? 1 : 2;
    const bool flag = Vec3Get(m, c) > 0.0f;
    const float plane = flag ? -box.h[c] : box.h[c];
    const Vec3 normal = Vec3Dot(tri_normal, m) < 0.0f ? Vec3Negate(m) : m;
    t_clipVertex poly[kClipRoom];
    for (int k = 0; k < 3; ++k)
        poly[k] = {{precise[k][c1], precise[k][c2], precise[k][c], 1.0}};
    const int n = ClipToFaceRect(poly, 3, true, box.h[c1], box.h[c2]);
    int count = 0;
    // Each of the four side cuts adds at most one vertex to a convex polygon, hence 3 + 4 = 7.
    for (int k = 0; k < n && count < kBoxTriangleMax; ++k) {
        const float z = float(poly[k].v[2]);
        // With flag set and h = 1 the plane is -1: a vertex at -0.8 gives g = -0.2 and is kept at
        // depth 0.2, while one at -1.3 lies outside and is skipped.
        const double g = double(plane) - poly[k].v[2];
        if (flag ? g > 0.0 : g < 0.0)
            continue;
        Vec3 local;
        Vec3At(local, c1) = float(poly[k].v[0]);
        Vec3At(local, c2) = float(poly[k].v[1]);
        Vec3At(local, c) = z;
        contacts[count++] = {local, normal, float(std::fabs(g))};
    }
    return count;
}

// The generator in either argument order: sign -1 negates the world normals.
int BoxTriangle(const float* box_record, const float* triangle, float sign, CollisionContact* contacts)
{
    const t_boxFrame box(box_record);
    const Vec3 v[3] = {box.ToLocal(PrimPoint(triangle)), box.ToLocal(PrimPoint(triangle + 3)),
                       box.ToLocal(PrimPoint(triangle + 6))};
    double precise[3][3];
    for (int k = 0; k < 3; ++k)
        box.ToLocalPrecise(PrimPoint(triangle + 3 * k), precise[k]);
    const int count = BoxTriangleLocal(box, v, precise, contacts);
    for (int k = 0; k < count; ++k) {
        contacts[k].position = box.ToWorld(contacts[k].position);
        contacts[k].normal = Vec3Scale(box.Rotate(contacts[k].normal), sign);
    }
    return count;
}

}  // namespace

int ContactsObbTriangle(const float* a, const float* b, CollisionContact* contacts, int)
{
    return BoxTriangle(a, b, 1.0f, contacts);
}

int ContactsTriangleObb(const float* a, const float* b, CollisionContact* contacts, int)
{
    return BoxTriangle(b, a, -1.0f, contacts);
}
