// The overlap and contact dispatchers, the contact table and the validation of
// contact sets.
#include "collide/contact/contacts.h"

#include "collide/poly/polytope_contacts.h"
#include "collide/prim/box_overlap.h"
#include "collide/prim/gjk.h"
#include "collide/prim/overlap.h"

namespace {

using t_gjk = int (*)(const float*, const float*, const float*, float*, float*);

// Routes a pair of primitive kinds to the code that can answer for it, once for plain overlap and
// once for contacts. Overlap goes through a switch over listed pairs and contacts through a table
// of function pointers built at compile time; both try the pair as given and then swapped, and the
// swapped contact path also reverses the normals. A second table, derived from the first, tells
// which kinds can make contacts together. The validated entry points mask the kinds, collect the
// contacts and drop the whole set if one record is out of range.
int Gjk(t_gjk member, const float* a, const float* b) { return member(a, b, nullptr, nullptr, nullptr); }

// The GJK routine is fed cylinders in axis form, so both records are converted first; if either
// conversion fails the pair counts as not overlapping.
int GjkCylinders(const float* a, const float* b)
{
    float axis_a[8], axis_b[8];
    if (!CylinderAxisForm(a, axis_a) || !CylinderAxisForm(b, axis_b))
        return 0;
    return Gjk(GjkCylinderCylinder, axis_a, axis_b);
}

// The packing is unique only while kind_b fits in 8 bits, which CollideOverlap ensures by masking
// both kinds first. It has to be constexpr to serve as a case label, and listing the same ordered
// pair twice then fails to compile.
constexpr int Key(int32_t kind_a, int32_t kind_b) { return kind_a << 8 | kind_b; }

// The test of the pair in the order it is listed with a first; -1 when this order has none.
int OverlapListed(int32_t kind_a, const float* a, int32_t kind_b, const float* b)
{
    // Each pair needs listing in one order only, since the caller retries with the arguments
    // swapped. Some cases pass b before a because the routine takes its operands in that order.
    // The -1 default must stay distinct from 0, which is a real answer of no overlap.
    switch (Key(kind_a, kind_b)) {
    case Key(PRIM_POINT, PRIM_CAPSULE): return OverlapPointCapsule(a, b);
    case Key(PRIM_POINT, PRIM_CYLINDER): return OverlapPointCylinder(a, b);
    case Key(PRIM_POINT, PRIM_SPHERE): return OverlapPointSphere(a, b);
    case Key(PRIM_POINT, PRIM_AABB): return OverlapPointAabb(a, b);
    case Key(PRIM_POINT, PRIM_OBB): return OverlapPointObb(a, b);
    case Key(PRIM_POINT, PRIM_CONE): return OverlapPointCylinder(a, b);  // the cone's cylinder
    case Key(PRIM_CAPSULE, PRIM_CAPSULE): return OverlapCapsuleCapsule(a, b);
    case Key(PRIM_CAPSULE, PRIM_CYLINDER): return Gjk(GjkCylinderCapsule, b, a);
    case Key(PRIM_CAPSULE, PRIM_SPHERE): return OverlapSphereCapsule(b, a);
    case Key(PRIM_CAPSULE, PRIM_AABB): return Gjk(GjkAabbCapsule, b, a);
    case Key(PRIM_CAPSULE, PRIM_OBB): return Gjk(GjkObbCapsule, b, a);
    case Key(PRIM_CAPSULE, PRIM_TRIANGLE): return Gjk(GjkCapsuleTriangle, a, b);
    case Key(PRIM_CAPSULE, PRIM_CONE): return Gjk(GjkCapsuleCone, a, b);
    case Key(PRIM_CYLINDER, PRIM_CYLINDER): return GjkCylinders(a, b);
    case Key(PRIM_CYLINDER, PRIM_SPHERE): return Gjk(GjkSphereCylinder, b, a);
    case Key(PRIM_CYLINDER, PRIM_AABB): return Gjk(GjkAabbCylinder, b, a);
    case Key(PRIM_CYLINDER, PRIM_OBB): return Gjk(GjkObbCylinder, b, a);
    case Key(PRIM_CYLINDER, PRIM_TRIANGLE): return Gjk(GjkCylinderTriangle, a, b);
    case Key(PRIM_CYLINDER, PRIM_CONE): return Gjk(GjkCylinderCone, a, b);
    case Key(PRIM_SPHERE, PRIM_SPHERE): return OverlapSphereSphere(a, b);
    case Key(PRIM_SPHERE, PRIM_AABB): return OverlapSphereAabb(a, b);
    case Key(PRIM_SPHERE, PRIM_OBB): return OverlapSphereObb(a, b);
    case Key(PRIM_SPHERE, PRIM_LINE): return OverlapSphereLine(a, b, b + 3);
    case Key(PRIM_SPHERE, PRIM_RAY): return OverlapSphereRay(a, b, b + 3);
    case Key(PRIM_SPHERE, PRIM_SEGMENT): return OverlapSphereSegment(a, b, b + 3);
    case Key(PRIM_SPHERE, PRIM_TRIANGLE): return OverlapSphereTriangle(a, b);
    case Key(PRIM_SPHERE, PRIM_CONE): return Gjk(GjkSphereCone, a, b);
    case Key(PRIM_SPHERE, PRIM_WALL): return OverlapSphereWall(a, b);
    case Key(PRIM_AABB, PRIM_AABB): return OverlapAabbAabb(a, b);
    case Key(PRIM_AABB, PRIM_OBB): return OverlapAabbObb(a, a + 3, b);
    case Key(PRIM_AABB, PRIM_LINE): return OverlapAabbLine(a, b, b + 3);
    case Key(PRIM_AABB, PRIM_SEGMENT): return OverlapAabbSegment(a, b, b + 3);
    case Key(PRIM_AABB, PRIM_TRIANGLE): return OverlapAabbTriangle(a, b, b + 3, b + 6);
    case Key(PRIM_AABB, PRIM_CONE): return Gjk(GjkAabbCone, a, b);
    case Key(PRIM_AABB, PRIM_OBB_ROWS): return OverlapAabbBox3x4(a, a + 3, b);
    // The ellipsoid's radii sit at the same offsets, 12 to 14, as a box's half extents, so the box
    // test can read the record as it is. The answer is for that enclosing box, whose corners reach
    // beyond the ellipsoid.
    case Key(PRIM_AABB, PRIM_ELLIPSOID): return OverlapAabbObb(a, a + 3, b);  // the ellipsoid's box
    case Key(PRIM_AABB, PRIM_WALL): return OverlapAabbWall(a, b);
    case Key(PRIM_OBB, PRIM_OBB): return OverlapObbObb(a, b);
    case Key(PRIM_OBB, PRIM_SEGMENT): return OverlapObbSegment(a, b, b + 3);
    case Key(PRIM_OBB, PRIM_TRIANGLE): return OverlapObbTriangle(a, b, b + 3, b + 6);
    case Key(PRIM_OBB, PRIM_CONE): return Gjk(GjkObbCone, a, b);
    case Key(PRIM_TRIANGLE, PRIM_CONE): return Gjk(GjkConeTriangle, b, a);
    case Key(PRIM_CONE, PRIM_CONE): return Gjk(GjkConeCone, a, b);
    case Key(PRIM_OBB_ROWS, PRIM_OBB_ROWS): return OverlapBoxes3x4(a, b);
    default: return -1;
    }
}

constexpr bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // NaN fails

}  // namespace

int CollideOverlap(int32_t kind_a, const float* a, int32_t kind_b, const float* b)
{
    kind_a &= 0xff;
    kind_b &= 0xff;
    int answer = OverlapListed(kind_a, a, kind_b, b);
    // Only a missing test leads to the swapped order; a 0 from the first order is final.
    if (answer < 0)
        answer = OverlapListed(kind_b, b, kind_a, a);
    return answer < 0 ? 0 : answer;
}

// Unlike a null cell, this one counts as filled, so CollideContacts stops here and does not look
// at the swapped cell.
int NoContacts(const float*, const float*, CollisionContact*, int) { return 0; }

namespace {

constexpr ContactTable BuildContactTable()
{
    // Value initialisation sets the cells to null, and those not assigned below stay that way. One
    // order is enough for a pair, because CollideContacts can swap it; box with capsule and box
    // with triangle have a generator in both orders and so skip the swap.
    ContactTable c{};
    c[PRIM_CAPSULE][PRIM_CAPSULE] = ContactsCapsuleCapsule;
    c[PRIM_CAPSULE][PRIM_OBB] = ContactsCapsuleObb;
    c[PRIM_CAPSULE][PRIM_TRIANGLE] = ContactsCapsuleTriangle;
    c[PRIM_CYLINDER][PRIM_CYLINDER] = ContactsCylinderCylinder;
    c[PRIM_CYLINDER][PRIM_OBB] = ContactsCylinderObb;
    c[PRIM_CYLINDER][PRIM_TRIANGLE] = ContactsCylinderTriangle;
    c[PRIM_SPHERE][PRIM_CAPSULE] = ContactsSphereCapsule;
    c[PRIM_SPHERE][PRIM_CYLINDER] = ContactsSphereCylinder;
    c[PRIM_SPHERE][PRIM_SPHERE] = ContactsSphereSphere;
    c[PRIM_SPHERE][PRIM_AABB] = ContactsSphereAabb;
    c[PRIM_SPHERE][PRIM_OBB] = ContactsSphereObb;
    c[PRIM_SPHERE][PRIM_SEGMENT] = NoContacts;
    c[PRIM_SPHERE][PRIM_TRIANGLE] = ContactsSphereTriangle;
    c[PRIM_SPHERE][PRIM_CONE] = ContactsSphereCone;
    c[PRIM_SPHERE][PRIM_ELLIPSOID] = ContactsSphereEllipsoid;
    c[PRIM_OBB][PRIM_CAPSULE] = ContactsObbCapsule;
    c[PRIM_OBB][PRIM_OBB] = ContactsObbObb;
    c[PRIM_OBB][PRIM_TRIANGLE] = ContactsObbTriangle;
    c[PRIM_TRIANGLE][PRIM_OBB] = ContactsTriangleObb;
    c[PRIM_ELLIPSOID][PRIM_CAPSULE] = ContactsEllipsoidCapsule;
    c[PRIM_ELLIPSOID][PRIM_CYLINDER] = ContactsEllipsoidCylinder;
    c[PRIM_ELLIPSOID][PRIM_AABB] = ContactsEllipsoidAabb;
    c[PRIM_ELLIPSOID][PRIM_OBB] = ContactsEllipsoidObb;
    c[PRIM_ELLIPSOID][PRIM_SEGMENT] = NoContacts;
    c[PRIM_ELLIPSOID][PRIM_TRIANGLE] = ContactsEllipsoidTriangle;
    c[PRIM_ELLIPSOID][PRIM_CONE] = ContactsEllipsoidCone;
    c[PRIM_ELLIPSOID][PRIM_ELLIPSOID] = NoContacts;
    c[PRIM_ELLIPSOID][PRIM_WALL] = ContactsEllipsoidWall;
    return c;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage, and constexpr lets
// the partner masks below be computed from it at compile time.
constexpr ContactTable g_contactGenerators = BuildContactTable();

namespace {

constexpr std::array<uint32_t, kContactKinds> BuildContactPartners()
{
    std::array<uint32_t, kContactKinds> partners{};
    const auto makes = [](ContactGenerator g) { return g != nullptr && g != NoContacts; };
    for (int a = 0; a < kContactKinds; ++a) {
        for (int b = 0; b < kContactKinds; ++b) {
            // Looking at both orders makes the relation symmetric: bit b of a is set exactly when
            // bit a of b is. Sphere with segment gets no bit, as one cell holds NoContacts and the
            // other is null.
            if (makes(g_contactGenerators[a][b]) || makes(g_contactGenerators[b][a]))
                partners[a] |= 1u << b;
        }
    }
    return partners;
}

constexpr std::array<uint32_t, kContactKinds> kContactPartners = BuildContactPartners();

}  // namespace

uint32_t ContactKindPartners(int32_t kind)
{
    return kind >= 0 && kind < kContactKinds ? kContactPartners[size_t(kind)] : 0u;
}

int CollideContacts(int32_t kind_a, const float* a, int32_t kind_b, const float* b, CollisionContact* contacts,
                    int max)
{
    // The kinds index the table directly, so this check has to come before the first lookup.
    if (kind_a < 0 || kind_a >= kContactKinds || kind_b < 0 || kind_b >= kContactKinds)
        return 0;
    if (const ContactGenerator direct = g_contactGenerators[kind_a][kind_b])
        return direct(a, b, contacts, max);
    const ContactGenerator swapped = g_contactGenerators[kind_b][kind_a];
    if (!swapped)
        return 0;
    // The generator sees b as its first shape, so its normals point from a towards b. Negating
    // them restores the rule that normals point from B towards A; positions and depths do not
    // depend on the order.
    const int count = swapped(b, a, contacts, max);
    for (int i = 0; i < count; ++i)
        contacts[i].normal = Vec3Negate(contacts[i].normal);
    return count;
}

int ValidateContacts(const CollisionContact* contacts, int count)
{
    constexpr float kLimit = 99999.0f;
    for (int i = 0; i < count; ++i) {
        const CollisionContact& c = contacts[i];
        const float coords[6] = {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z};
        // One bad component rejects the whole set, not just its record. The test asks for values
        // inside the range, so a NaN is rejected along with large values.
        for (const float v : coords)
            if (!InRange(v, -kLimit, kLimit))
                return 0;
        // A depth of 0, as in a touching contact, passes, while -0.1 fails the set.
        if (!InRange(c.depth, 0.0f, kLimit))
            return 0;
    }
    return 1;
}

int CollideContactsValidated(int32_t kind_a, const float* a, int32_t kind_b, const float* b,
                             CollisionContact* contacts, int max)
{
    // Masking does not replace the range check in CollideContacts: 0x1ff becomes 255, which is
    // still outside the table and gives 0.
    const int count = CollideContacts(kind_a & 0xff, a, kind_b & 0xff, b, contacts, max);
    // An empty set is valid, so a count of 0 comes back as 0 either way.
    return ValidateContacts(contacts, count) ? count : 0;
}

int PrimContacts(int32_t kind_a, const float* a, int32_t kind_b, const float* b, CollisionContact* contacts,
                 int max)
{
    return CollideContactsValidated(kind_a, a, kind_b, b, contacts, max);
}
