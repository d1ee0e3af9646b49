// The ellipsoid row of the contact table: flat primitives and the box in the
// ellipsoid's unit-sphere space, the curved ones from the GJK witness, the
// cylinder through the polytope routine. At most one record each.
#include "collide/contact/contacts.h"

#include "collide/fast_math.h"
#include "collide/poly/polytope_contacts.h"
#include "collide/prim/distance.h"
#include "collide/prim/gjk.h"
#include "collide/prim/prim_read.h"

#include <cmath>

namespace {

// An ellipsoid record's frame: centre, unit axes, radii. Unit-sphere coordinates of a world point
// are its local coordinates divided by the radii.
struct t_ellipsoidFrame {
    Vec3 centre;
    Vec3 axes[3];
    float radii[3];
    explicit t_ellipsoidFrame(const float* e)
        : centre(MatrixTranslation(e)), axes{MatrixColumn(e, 0), MatrixColumn(e, 1), MatrixColumn(e, 2)},
          radii{e[12], e[13], e[14]}
    {
    }
    Vec3 ToUnitVector(const Vec3& v) const
    {
        return Vec3(Vec3Dot(axes[0], v) / radii[0], Vec3Dot(axes[1], v) / radii[1], Vec3Dot(axes[2], v) / radii[2]);
    }
    Vec3 ToUnit(const Vec3& p) const { return ToUnitVector(Vec3Sub(p, centre)); }
    // The local vector x turned into world axes.
    Vec3 ToWorldVector(const Vec3& x) const
    {
        return Vec3Add(Vec3Add(Vec3Scale(axes[0], x.x), Vec3Scale(axes[1], x.y)), Vec3Scale(axes[2], x.z));
    }
    // The unit-sphere point q back in the world.
    Vec3 FromUnit(const Vec3& q) const
    {
        return Vec3Add(centre, ToWorldVector(Vec3(q.x * radii[0], q.y * radii[1], q.z * radii[2])));
    }
    // |(r0 n0, r1 n1, r2 n2)|: the local unit normal n scaled by the radii.
    float ScaledLength(const Vec3& n) const
    {
        return Vec3Length(Vec3(n.x * radii[0], n.y * radii[1], n.z * radii[2]));
    }
};

// The ellipsoid against the world triangle v0, v1, v2; s receives the squared unit-sphere
// distance. 1 with out written when s <= 1.
int EllipsoidTriangle(const t_ellipsoidFrame& f, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                      CollisionContact& out, float& s)
{
    Vec3 q;
    s = PointTriangleDistSq(Vec3(0, 0, 0), f.ToUnit(v0), f.ToUnit(v1), f.ToUnit(v2), 0, nullptr, &q, nullptr);
    if (!(s <= 1.0f))
        return 0;
    Vec3 n(-q.x / f.radii[0], -q.y / f.radii[1], -q.z / f.radii[2]);
    n = Vec3Scale(n, FastInvSqrt2(Vec3LengthSq(n)));
    out.depth = f.ScaledLength(n) * (1.0f - s);
    out.position = f.FromUnit(q);
    out.normal = f.ToWorldVector(n);
    return 1;
}

using t_gjk = int (*)(const float*, const float*, const float*, float*, float*);

// A touching contact (depth 0) at the ellipsoid's witness point, with the ellipsoid's inward
// normal there. `guarded` returns 0 for a gradient shorter than 1e-5 instead of dividing by it.
int EllipsoidFromWitness(t_gjk member, const float* ellipsoid, const float* other, bool guarded,
                         CollisionContact& out)
{
    float witness[6];
    if (!member(ellipsoid, other, nullptr, witness, nullptr))
        return 0;
    const t_ellipsoidFrame f(ellipsoid);
    const Vec3 w = PrimPoint(witness);
    const Vec3 to_centre = Vec3Sub(f.centre, w);
    Vec3 g;
    for (int i = 0; i < 3; ++i)
        Vec3At(g, i) = Vec3Dot(f.axes[i], to_centre) / (f.radii[i] * f.radii[i]);
    const float length = Vec3Length(g);
    if (guarded && length < 1e-5f)
        return 0;
    g = Vec3Scale(g, 1.0f / length);
    Vec3 m(g.x * f.radii[0], g.y * f.radii[1], g.z * f.radii[2]);
    m = Vec3Scale(m, FastInvSqrt2(Vec3LengthSq(m)));
    out = {w, f.ToWorldVector(m), 0.0f};
    return 1;
}

}  // namespace

int ContactsEllipsoidTriangle(const float* a, const float* b, CollisionContact* contacts, int)
{
    float s = 0.0f;
    return EllipsoidTriangle(t_ellipsoidFrame(a), PrimPoint(b), PrimPoint(b + 3), PrimPoint(b + 6), contacts[0], s);
}

int ContactsEllipsoidWall(const float* a, const float* b, CollisionContact* contacts, int)
{
    const t_ellipsoidFrame f(a);
    const Vec3 p0 = PrimPoint(b), p1 = PrimPoint(b + 3), up(0, b[6], 0);
    const Vec3 top0 = Vec3Add(p0, up), top1 = Vec3Add(p1, up);
    CollisionContact c1, c2;
    float s = 0.0f;
    const int hit1 = EllipsoidTriangle(f, p0, p1, top1, c1, s);
    const int hit2 = EllipsoidTriangle(f, p0, top0, top1, c2, s);
    if (!hit1 && !hit2)
        return 0;
    contacts[0] = hit2 && (!hit1 || c2.depth > c1.depth) ? c2 : c1;
    return 1;
}

int ContactsEllipsoidAabb(const float* a, const float* b, CollisionContact* contacts, int)
{
    return EllipsoidFromWitness(GjkEllipsoidAabb, a, b, false, contacts[0]);
}

int ContactsEllipsoidCapsule(const float* a, const float* b, CollisionContact* contacts, int)
{
    return EllipsoidFromWitness(GjkEllipsoidCapsule, a, b, true, contacts[0]);
}

int ContactsEllipsoidCone(const float* a, const float* b, CollisionContact* contacts, int)
{
    return EllipsoidFromWitness(GjkEllipsoidCone, a, b, true, contacts[0]);
}

int ContactsEllipsoidCylinder(const float* a, const float* b, CollisionContact* contacts, int)
{
    return EllipsoidCylinderContact(a, b, contacts[0].position, contacts[0].normal, contacts[0].depth);
}

int ContactsEllipsoidObb(const float* a, const float* b, CollisionContact* contacts, int)
{
    const t_ellipsoidFrame f(a);
    const Vec3 box_axes[3] = {MatrixColumn(b, 0), MatrixColumn(b, 1), MatrixColumn(b, 2)};
    const float h[3] = {b[12], b[13], b[14]};
    const Vec3 c = f.ToUnit(MatrixTranslation(b));
    const Vec3 to_origin = Vec3Negate(c);
    Vec3 u[3];
    for (int j = 0; j < 3; ++j)
        u[j] = f.ToUnitVector(box_axes[j]);

    // The face of each axis pair that faces the origin, and how far in front of it the origin is.
    Vec3 mid[3], normal[3];
    float value[3], side[3];
    for (int j = 0; j < 3; ++j) {
        const Vec3 face = Vec3Cross(u[(j + 1) % 3], u[(j + 2) % 3]);
        side[j] = Vec3Dot(face, to_origin) > 0.0f ? 1.0f : -1.0f;
        mid[j] = Vec3Add(c, Vec3Scale(u[j], side[j] * h[j]));
        normal[j] = Vec3Scale(face, side[j]);
        value[j] = -Vec3Dot(mid[j], normal[j]);
    }
    int best = -1;
    for (int j = 0; j < 3; ++j) {
        if (!(value[j] > 0.0f))
            continue;
        if (best < 0 ||
            value[j] * value[j] * Vec3LengthSq(normal[best]) > value[best] * value[best] * Vec3LengthSq(normal[j]))
            best = j;
    }
    CollisionContact& out = contacts[0];
    if (best < 0) {  // the centre inside the box: the pair the origin is least far behind
        int inside = 0;
        for (int j = 1; j < 3; ++j)
            if (value[j] >= value[inside])
                inside = j;
        out = {f.centre, Vec3Scale(box_axes[inside], side[inside]), 0.0f};
        return 1;
    }

    // The half of the chosen face nearest the origin, as a triangle.
    Vec3 corner = mid[best], half[2];
    for (int k = 0, m = 0; m < 3; ++m) {
        if (m == best)
            continue;
        half[k] = Vec3Scale(u[m], Vec3Dot(mid[best], u[m]) > 0.0f ? -h[m] : h[m]);
        Vec3AddTo(corner, half[k++]);
    }
    Vec3 q;
    const float dist_sq = PointTriangleDistSq(Vec3(0, 0, 0), corner, Vec3Sub(corner, Vec3Scale(half[0], 2.0f)),
                                              Vec3Sub(corner, Vec3Scale(half[1], 2.0f)), 0, nullptr, &q, nullptr);
    if (!(dist_sq <= 1.0f))
        return 0;
    Vec3 n = Vec3Negate(q);
    if (Vec3Dot(n, to_origin) < 0.0f)
        n = Vec3Negate(n);
    n = Vec3(n.x / f.radii[0], n.y / f.radii[1], n.z / f.radii[2]);
    n = Vec3Scale(n, FastInvSqrt2(Vec3LengthSq(n)));
    out = {f.FromUnit(q), f.ToWorldVector(n), f.ScaledLength(n) * (1.0f - dist_sq)};
    return 1;
}
