// The sphere and the capsule against a triangle: contacts from the point-triangle
// and line-triangle distances, normals to the triangle's front.
#include "collide/contact/contacts.h"

#include "collide/fast_math.h"
#include "collide/prim/distance.h"
#include "collide/prim/prim_read.h"

#include <cmath>

// Tests a sphere or a capsule against one triangle by closest-point distances. The sphere gives at
// most one contact; the capsule tries both end points as spheres and, unless both hit, the inside
// of its axis, so it needs room for two. Slots past the returned count may have been written and
// must not be read.
int ContactsSphereTriangle(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 c = PrimPoint(a);
    const float r = a[3];
    CollisionContact& out = contacts[0];
    int region = 0;
    Vec3 face;
    const float dist_sq = PointTriangleDistSq(c, PrimPoint(b), PrimPoint(b + 3), PrimPoint(b + 6), 0, &region,
                                              &out.position, &face);
    if (r * r < dist_sq)
        return 0;
    // Over the face the front normal is used whichever side the centre is on; at an edge or corner
    // the normal runs from the closest point to the centre.
    const Vec3 n = region != TRI_REGION_FACE ? Vec3Sub(c, out.position) : face;
    out.normal = Vec3Scale(n, FastInvSqrt2(Vec3LengthSq(n)));
    out.depth = r - std::sqrt(dist_sq);
    return 1;
}

namespace {

// The contact of a capsule end point within r of the triangle into out: 1 made, 0 not.
int EndPointContact(const Vec3& p, float r, const Vec3& t0, const Vec3& t1, const Vec3& t2, CollisionContact& out)
{
    Vec3 face;
    if (!(PointTriangleDistSq(p, t0, t1, t2, 0, nullptr, &out.position, &face) < r * r))
        return 0;
    Vec3 n = Vec3Sub(p, out.position);
    float length = 0.0f;
    Vec3NormalizeGetLength(n, length);
    if (length < 1e-5f)
        out.normal = Vec3Scale(face, FastInvSqrt2(Vec3LengthSq(face)));
    else
        out.normal = Vec3Dot(n, face) < 0.0f ? Vec3Negate(n) : n;
    out.depth = std::fabs(r - length);
    return 1;
}

}  // namespace

int ContactsCapsuleTriangle(const float* a, const float* b, CollisionContact* contacts, int)
{
    const Vec3 p0 = PrimPoint(a), p1 = PrimPoint(a + 3);
    const float r = a[6];
    const Vec3 t0 = PrimPoint(b), t1 = PrimPoint(b + 3), t2 = PrimPoint(b + 6);
    int count = EndPointContact(p0, r, t0, t1, t2, contacts[0]);
    // Indexing by count puts this contact in slot 0 when the first end point missed.
    count += EndPointContact(p1, r, t0, t1, t2, contacts[count]);
    if (count == 2)
        return count;

    const Vec3 axis = Vec3Sub(p1, p0);
    const float length_sq = Vec3LengthSq(axis);
    const Vec3 u = Vec3Scale(axis, FastInvSqrt2(length_sq));
    CollisionContact& out = contacts[count];
    float tau = 0.0f;
    const float dist_sq = LineTriangleDistSq(t0, t1, t2, p0, u, 0, &out.position, &tau, nullptr);
    // The closest point must lie strictly between the ends: for an axis of length 2, tau = 1.5
    // gives 2.25 < 4 and passes. A zero-length axis fails here.
    if (!(dist_sq < r * r && tau > 0.0f && tau * tau < length_sq))
        return count;
    if (count == 1 && Vec3LengthSq(Vec3Sub(out.position, contacts[0].position)) < 1e-5f)
        return count;
    const Vec3 face = Vec3Cross(Vec3Sub(t1, t0), Vec3Sub(t2, t0));
    Vec3 n = Vec3Sub(Vec3Add(p0, Vec3Scale(u, tau)), out.position);
    if (Vec3LengthSq(n) < 1e-5f) {  // the axis passes through the triangle
        out.normal = Vec3Scale(face, FastInvSqrt2(Vec3LengthSq(face)));
        // The depth is what lifts the lower end clear of the plane: heights 2 and -0.5 with r = 1
        // give 1.5.
        const float d0 = Vec3Dot(out.normal, Vec3Sub(p0, t0)), d1 = Vec3Dot(out.normal, Vec3Sub(p1, t0));
        out.depth = std::fabs((d0 < d1 ? d0 : d1) - r);
    } else {
        float length = 0.0f;
        Vec3NormalizeGetLength(n, length);
        out.depth = std::fabs(r - length);
        out.normal = Vec3Dot(n, face) < 0.0f ? Vec3Negate(n) : n;
    }
    return count + 1;
}
