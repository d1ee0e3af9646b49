// The sphere row of the contact table, the capsule-capsule cell and the
// sphere-in-box-frame helper: closed forms and GJK witnesses.
#include "collide/contact/contacts.h"
#include "collide/contact/sphere_box.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"
#include "collide/prim/gjk.h"
#include "collide/prim/prim_read.h"

#include <cmath>

// Finds at most one contact between a sphere and another shape, or between two capsules, and
// returns 1 with it filled or 0 when apart. Boxes share one routine in the box's frame, which
// rejects axis by axis and then picks its case by how many axes have the centre beyond the half
// extents; the callers move the result back to world space. Capsule, cylinder, cone and ellipsoid
// derive the contact from GJK's two witness points. Normals point towards the first shape, with
// fixed ones where centres or axes coincide.
int SphereBoxLocal(const Vec3& l, const Vec3& h, float r, t_sphereBoxRule rule, CollisionContact& out)
{
    int outside = 0, last_out = 0;
    for (int i = 0; i < 3; ++i) {
        const float dist = std::fabs(Vec3Get(l, i));
        const float reach = Vec3Get(h, i) + r;
        // Only z can treat an exact touch as apart; on x or y it goes on and can give a contact of
        // depth 0.
        if (dist > reach || (i == 2 && rule.z_touch_apart && dist == reach))
            return 0;
        if (dist > Vec3Get(h, i)) {
            ++outside;
            last_out = i;
        }
    }
    // With the centre inside, the normal runs from the box centre through the sphere centre, not
    // towards the nearest face.
    if (outside == 0) {
        out.position = l;
        out.normal = Vec3Scale(l, FastInvSqrt2(Vec3LengthSq(l)));
        out.depth = r;
        return 1;
    }
    Vec3 nearest = l;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Vec3Get(l, i)) > Vec3Get(h, i))
            Vec3At(nearest, i) = Vec3Get(l, i) >= 0.0f ? Vec3Get(h, i) : -Vec3Get(h, i);
    if (outside == 1) {
        const float beyond = std::fabs(Vec3Get(l, last_out)) - Vec3Get(h, last_out);
        out.position = nearest;
        out.normal = Vec3(0, 0, 0);
        Vec3At(out.normal, last_out) = Vec3Get(l, last_out) >= 0.0f ? 1.0f : -1.0f;
        // With half extent 1, r = 0.5 and the centre at 1.3, the overlap is 0.2, reported as 0.1
        // or 0.2 by the rule. The clamp below catches rounding that leaves beyond just over r.
        out.depth = rule.half_face_depth ? (r - beyond) * 0.5f : r - beyond;
        if (out.depth < 0.0f)
            out.depth = 0.0f;
        return 1;
    }
    // Two or three axes outside mean an edge or corner, where the slab test is too generous: r =
    // 0.5 at (1.4, 1.4, 0) against half extents of 1 passes it, yet lies about 0.57 away. The
    // depth is half the overlap whatever the rule says.
    Vec3 away = Vec3Sub(l, nearest);
    if (Vec3LengthSq(away) > r * r)
        return 0;
    float length = 0.0f;
    Vec3NormalizeGetLength(away, length);
    out.position = nearest;
    out.normal = away;
    out.depth = (r - length) * 0.5f;
    if (out.depth < 0.0f)
        out.depth = 0.0f;
    return 1;
}

int ContactsSphereSphere(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 ca = PrimPoint(a), cb = PrimPoint(b);
    const float ra = a[3], rb = b[3];
    Vec3 n = Vec3Sub(ca, cb);
    float length = 0.0f;
    Vec3NormalizeGetLength(n, length);
    if (length < 1e-5f) {  // concentric
        contacts[0] = {ca, Vec3(0, 0, 1), ra < rb ? ra : rb};
        return 1;
    }
    const float gap = length - (ra + rb);
    if (gap > 0.0f)
        return 0;
    // The position is midway between the two surface points on the line of centres. Radii 1 and 2
    // with centres at x = 2.5 and 0 give surface points 1.5 and 2, position 1.75 and depth 0.25.
    contacts[0] = {Vec3Scale(Vec3Add(Vec3Add(ca, cb), Vec3Scale(n, rb - ra)), 0.5f), n, -gap * 0.5f};
    return 1;
}

int ContactsSphereAabb(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 centre = PrimPoint(b);
    const int count = SphereBoxLocal(Vec3Sub(PrimPoint(a), centre), PrimPoint(b + 3), a[3], {true, true}, contacts[0]);
    if (count)
        contacts[0].position = Vec3Add(contacts[0].position, centre);
    return count;
}

int ContactsSphereObb(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 axes[3] = {MatrixColumn(b, 0), MatrixColumn(b, 1), MatrixColumn(b, 2)};
    const Vec3 centre = MatrixTranslation(b);
    const Vec3 d = Vec3Sub(PrimPoint(a), centre);
    const Vec3 l(Vec3Dot(axes[0], d), Vec3Dot(axes[1], d), Vec3Dot(axes[2], d));
    CollisionContact& c = contacts[0];
    if (!SphereBoxLocal(l, PrimPoint(b + 12), a[3], {false, false}, c))
        return 0;
    // The result is still in box axes, so the world vectors are summed in locals; adding into c
    // directly would spoil components yet to be read.
    Vec3 position = centre, normal(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        Vec3AddTo(position, Vec3Scale(axes[i], Vec3Get(c.position, i)));
        Vec3AddTo(normal, Vec3Scale(axes[i], Vec3Get(c.normal, i)));
    }
    c.position = position;
    c.normal = normal;
    return 1;
}

int ContactsCapsuleCapsule(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 a0 = PrimPoint(a), a1 = PrimPoint(a + 3), b0 = PrimPoint(b), b1 = PrimPoint(b + 3);
    const float ra = a[6], rb = b[6];
    float s = 0.0f, t = 0.0f;
    if (SegmentSegmentDistSq(a0, a1, b0, b1, &s, &t) > ra * ra + 2.0f * ra * rb + rb * rb)
        return 0;
    const Vec3 qa = Vec3Add(a0, Vec3Scale(Vec3Sub(a1, a0), s));
    const Vec3 qb = Vec3Add(b0, Vec3Scale(Vec3Sub(b1, b0), t));
    Vec3 n = Vec3Sub(qa, qb);
    float length = 0.0f;
    Vec3NormalizeGetLength(n, length);
    CollisionContact& c = contacts[0];
    if (length < 1e-5f) {  // the axes meet
        c.position = qb;
        c.normal = Vec3(0, 1, 0);
    } else {
        // This position lies on b's surface, not midway as for two spheres.
        c.position = Vec3Add(qb, Vec3Scale(n, rb));
        c.normal = n;
    }
    c.depth = std::fabs(ra + rb - length) * 0.5f;
    return 1;
}

namespace {

using t_gjk = int (*)(const float*, const float*, const float*, float*, float*);

// One contact from the pair's GJK witness: the midpoint of the two witness points, the normal
// from there to the centre, the depth the radius beyond it.
int SphereFromWitness(t_gjk member, const float* sphere, const float* other, CollisionContact& c)
{
    float witness[6];
    if (!member(sphere, other, nullptr, witness, nullptr))
        return 0;
    const Vec3 centre = PrimPoint(sphere);
    const Vec3 mid = Vec3Scale(Vec3Add(PrimPoint(witness), PrimPoint(witness + 3)), 0.5f);
    Vec3 n = Vec3Sub(centre, mid);
    if (Vec3LengthSq(n) == 0.0f) {  // the midpoint at the centre: the concentric rule
        c = {centre, Vec3(0, 0, 1), sphere[3]};
        return 1;
    }
    float length = 0.0f;
    Vec3NormalizeGetLength(n, length);
    // For radius 1 and a midpoint 0.7 from the centre the depth is 0.3; a midpoint beyond the
    // radius still makes a contact, of depth 0.
    const float depth = sphere[3] - length;
    c = {mid, n, depth < 0.0f ? 0.0f : depth};
    return 1;
}

}  // namespace

int ContactsSphereCapsule(const float* a, const float* b, CollisionContact* contacts, int)
{
    return SphereFromWitness(GjkSphereCapsule, a, b, contacts[0]);
}

int ContactsSphereCylinder(const float* a, const float* b, CollisionContact* contacts, int)
{
    return SphereFromWitness(GjkSphereCylinder, a, b, contacts[0]);
}

int ContactsSphereCone(const float* a, const float* b, CollisionContact* contacts, int)
{
    return SphereFromWitness(GjkSphereCone, a, b, contacts[0]);
}

int ContactsSphereEllipsoid(const float* a, const float* b, CollisionContact* contacts, int)
{
    return SphereFromWitness(GjkSphereEllipsoid, a, b, contacts[0]);
}
