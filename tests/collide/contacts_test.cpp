#include "collide/contact/contacts.h"
#include "collide/prim/prim_read.h"
#include "prim_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using t_record = std::array<float, 16>;

constexpr float kTol = 1e-4f;

void ExpectVec(const Vec3& v, float x, float y, float z, float tol = kTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectContact(const CollisionContact& c, Vec3 position, Vec3 normal, float depth, float tol = kTol)
{
    ExpectVec(c.position, position.x, position.y, position.z, tol);
    ExpectVec(c.normal, normal.x, normal.y, normal.z, tol);
    EXPECT_NEAR(c.depth, depth, tol);
}

const t_box kUnitBox = Box(0, 0, 0, 0, 0, 0, 1, 1, 1);

// One record of every kind, all about the origin, so that every pair with a test overlaps.
t_record CentredRecord(int kind)
{
    switch (kind) {
    case PRIM_CAPSULE: return {-1, 0, 0, 1, 0, 0, 0.5f};
    case PRIM_CYLINDER: return {0, -1, 0, 0, 1, 0, 0.5f};
    case PRIM_SPHERE: return {0, 0, 0, 1};
    case PRIM_AABB: return {0, 0, 0, 1, 1, 1};
    case PRIM_OBB:
    case PRIM_ELLIPSOID: return kUnitBox;
    case PRIM_OBB_ROWS: return Box(0, 0, 0, 0, 0, 0, 1, 1, 1, true);
    case PRIM_LINE:
    case PRIM_SEGMENT: return {-1, 0, 0, 1, 0, 0};
    case PRIM_RAY: return {-2, 0, 0, 1, 0, 0};
    case PRIM_TRIANGLE: return {-1, 0, -1, 1, 0, -1, 0, 0, 1};
    case PRIM_CONE: return {0, -1, 0, 0, 1, 0, 1};
    case PRIM_WALL: return {-1, -1, 0, 1, -1, 0, 2};
    default: return {};  // the point at the origin; kinds 0, 11, 12, 13 and beyond
    }
}

const std::set<std::pair<int, int>> kOverlapPairs = {
    {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6},  {1, 14}, {2, 2},   {2, 3},   {2, 4},  {2, 5},   {2, 6},
    {2, 10}, {2, 14}, {3, 3},  {3, 4},  {3, 5},  {3, 6},  {3, 10},  {3, 14},  {4, 4},  {4, 5},   {4, 6},
    {4, 7},  {4, 8},  {4, 9},  {4, 10}, {4, 14}, {4, 17}, {5, 5},   {5, 6},   {5, 7},  {5, 9},   {5, 10},
    {5, 14}, {5, 15}, {5, 16}, {5, 17}, {6, 6},  {6, 9},  {6, 10},  {6, 14},  {10, 14}, {14, 14}, {15, 15},
};

TEST(CollideOverlap, ExactlyTheListedPairsInBothOrders)
{
    ASSERT_EQ(kOverlapPairs.size(), 44u);
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const t_record ra = CentredRecord(a), rb = CentredRecord(b);
            const bool listed = kOverlapPairs.count({a, b}) || kOverlapPairs.count({b, a});
            EXPECT_EQ(CollideOverlap(a, ra.data(), b, rb.data()), listed ? 1 : 0) << a << " " << b;
        }
    }
    // Only the low byte counts: 0x104 is a sphere.
    const t_record sphere = CentredRecord(PRIM_SPHERE), box = CentredRecord(PRIM_AABB);
    EXPECT_EQ(CollideOverlap(0x104, sphere.data(), PRIM_AABB, box.data()), 1);
    EXPECT_EQ(CollideOverlap(PRIM_AABB, box.data(), 0x104, sphere.data()), 1);
}

TEST(CollideOverlap, ConeAsCylinderForPointsAndEllipsoidAsBoxForAabbs)
{
    const float cone[7] = {0, 0, 0, 0, 2, 0, 1};
    const float point[3] = {0.9f, 1.9f, 0};
    const float sphere[4] = {0.9f, 1.9f, 0, 0.1f};
    EXPECT_EQ(CollideOverlap(PRIM_POINT, point, PRIM_CONE, cone), 1);
    EXPECT_EQ(CollideOverlap(PRIM_CONE, cone, PRIM_SPHERE, sphere), 0);

    const t_box ellipsoid = Box(0, 0, 0, 0, 0, 0, 2, 2, 1);
    const float aabb[6] = {1.9f, 1.9f, 0, 0.1f, 0.1f, 0.1f};
    EXPECT_EQ(CollideOverlap(PRIM_ELLIPSOID, ellipsoid.data(), PRIM_AABB, aabb), 1);
}

TEST(CollideContacts, TableCellsAndSwappedOrder)
{
    int filled = 0;
    for (const auto& row : g_contactGenerators)
        for (const ContactGenerator g : row)
            filled += g != nullptr;
    EXPECT_EQ(filled, 28);

    CollisionContact direct[8], swapped[8];
    const float sphere[4] = {1.2f, 0, 1, 0.5f};
    const float capsule[7] = {0, 0, 0, 0, 0, 2, 1};
    ASSERT_EQ(CollideContacts(PRIM_SPHERE, sphere, PRIM_CAPSULE, capsule, direct, 8), 1);
    ASSERT_EQ(CollideContacts(PRIM_CAPSULE, capsule, PRIM_SPHERE, sphere, swapped, 8), 1);
    ExpectContact(swapped[0], direct[0].position, Vec3Negate(direct[0].normal), direct[0].depth, 0);

    // Capsule-box and box-capsule each have their own cell; neither result is negated.
    EXPECT_EQ(g_contactGenerators[PRIM_CAPSULE][PRIM_OBB], &ContactsCapsuleObb);
    EXPECT_EQ(g_contactGenerators[PRIM_OBB][PRIM_CAPSULE], &ContactsObbCapsule);
    const float lying[7] = {0.3f, -0.5f, 1.3f, 0.3f, 0.5f, 1.3f, 0.5f};
    ASSERT_EQ(CollideContacts(PRIM_CAPSULE, lying, PRIM_OBB, kUnitBox.data(), direct, 8), 2);
    ASSERT_EQ(CollideContacts(PRIM_OBB, kUnitBox.data(), PRIM_CAPSULE, lying, swapped, 8), 2);
    for (int i = 0; i < 2; ++i) {
        ExpectVec(direct[i].normal, 0, 0, 1);
        ExpectContact(swapped[i], direct[i].position, Vec3Negate(direct[i].normal), direct[i].depth, 0);
    }
}

TEST(CollideContacts, PairsWithoutContacts)
{
    CollisionContact contacts[8];
    const std::pair<int, int> none[] = {{PRIM_SPHERE, PRIM_SEGMENT}, {PRIM_ELLIPSOID, PRIM_SEGMENT},
                                        {PRIM_ELLIPSOID, PRIM_ELLIPSOID}, {PRIM_AABB, PRIM_AABB},
                                        {PRIM_CYLINDER, PRIM_CONE}, {PRIM_POINT, PRIM_POINT}};
    for (const auto& [a, b] : none) {
        const t_record ra = CentredRecord(a), rb = CentredRecord(b);
        EXPECT_EQ(CollideContacts(a, ra.data(), b, rb.data(), contacts, 8), 0) << a << " " << b;
        EXPECT_EQ(CollideContacts(b, rb.data(), a, ra.data(), contacts, 8), 0) << b << " " << a;
    }
    // Kinds outside the table answer 0 unmasked; the validated entry masks them first.
    const t_record sphere = CentredRecord(PRIM_SPHERE);
    EXPECT_EQ(CollideContacts(0x104, sphere.data(), PRIM_SPHERE, sphere.data(), contacts, 8), 0);
    EXPECT_EQ(CollideContacts(-1, sphere.data(), PRIM_SPHERE, sphere.data(), contacts, 8), 0);
    EXPECT_EQ(PrimContacts(0x104, sphere.data(), PRIM_SPHERE, sphere.data(), contacts, 8), 1);
    EXPECT_EQ(PrimContacts(18, sphere.data(), PRIM_SPHERE, sphere.data(), contacts, 8), 0);
}

// A pair of kinds that are not partners is never given a contact: every pair that makes one from
// the centred records, in either order, is a partner both ways; kinds outside the table have none.
TEST(ContactKindPartners, EveryPairThatMakesContactsIsAPartner)
{
    CollisionContact contacts[8];
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            SCOPED_TRACE(testing::Message() << a << " " << b);
            const bool partners = (ContactKindPartners(a) >> b) & 1u;
            EXPECT_EQ(partners, bool((ContactKindPartners(b) >> a) & 1u));
            const t_record ra = CentredRecord(a), rb = CentredRecord(b);
            if (CollideContacts(a, ra.data(), b, rb.data(), contacts, 8) > 0) {
                EXPECT_TRUE(partners);
            }
        }
    }
    const uint32_t box = ContactKindPartners(PRIM_OBB);
    EXPECT_EQ(box >> PRIM_OBB & 1u, 1u);
    EXPECT_EQ(box >> PRIM_TRIANGLE & 1u, 1u);
    EXPECT_EQ(box >> PRIM_WALL & 1u, 0u) << "a box makes no contacts with a wall";
    EXPECT_EQ(ContactKindPartners(PRIM_WALL), 1u << PRIM_ELLIPSOID);
    EXPECT_EQ(ContactKindPartners(PRIM_SEGMENT), 0u) << "cells without contacts do not count";
    EXPECT_EQ(ContactKindPartners(-1), 0u);
    EXPECT_EQ(ContactKindPartners(kContactKinds), 0u);
}

TEST(ValidateContacts, BoundsAndNonFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CollisionContact good{Vec3(99999, -99999, 0), Vec3(0, 1, 0), 0.5f};
    struct t_case {
        CollisionContact bad;
        int valid;
    } cases[] = {
        {{Vec3(0, 0, 0), Vec3(0, 1, 0), 0.0f}, 1},     {{Vec3(0, 0, 0), Vec3(0, 1, 0), 99999.0f}, 1},
        {{Vec3(0, 0, 0), Vec3(0, 1, 0), -0.001f}, 0},  {{Vec3(0, 0, 0), Vec3(0, 1, 0), 100000.0f}, 0},
        {{Vec3(0, 0, 0), Vec3(nan, 1, 0), 0.1f}, 0},   {{Vec3(0, 0, 100000), Vec3(0, 1, 0), 0.1f}, 0},
        {{Vec3(0, 0, 0), Vec3(0, 1, 0), nan}, 0},
    };
    for (const t_case& c : cases) {
        const CollisionContact set[3] = {good, c.bad, good};
        EXPECT_EQ(ValidateContacts(set, 3), c.valid) << c.bad.depth;
    }
    EXPECT_EQ(ValidateContacts(nullptr, 0), 1);
}

TEST(PrimContacts, DropsTheNonFiniteEllipsoidAabbRecord)
{
    // Concentric: GJK hands back the reference points, the gradient is zero and the record NaN.
    const t_box ellipsoid = Box(0, 0, 0, 0, 0, 0, 1, 2, 1);
    const float aabb[6] = {0, 0, 0, 0.5f, 0.5f, 0.5f};
    CollisionContact contacts[8];
    ASSERT_EQ(CollideContacts(PRIM_ELLIPSOID, ellipsoid.data(), PRIM_AABB, aabb, contacts, 8), 1);
    EXPECT_FALSE(ValidateContacts(contacts, 1));
    EXPECT_EQ(PrimContacts(PRIM_ELLIPSOID, ellipsoid.data(), PRIM_AABB, aabb, contacts, 8), 0);
}

TEST(SphereContacts, SpheresAndAabb)
{
    CollisionContact c[1];
    const float a[4] = {0, 0, 0, 1}, touching[4] = {2, 0, 0, 1}, inner[4] = {0, 0, 0, 0.5f};
    ASSERT_EQ(ContactsSphereSphere(a, touching, c, 1), 1);
    ExpectContact(c[0], Vec3(1, 0, 0), Vec3(-1, 0, 0), 0);
    ASSERT_EQ(ContactsSphereSphere(a, inner, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 0, 1), 0.5f);

    const float box[6] = {0, 0, 0, 1, 1, 1};
    const float face[4] = {1.2f, 0, 0, 0.5f}, edge[4] = {1.2f, 1.2f, 0, 0.5f}, centre[4] = {0, 0, 0, 0.5f};
    ASSERT_EQ(ContactsSphereAabb(face, box, c, 1), 1);
    ExpectContact(c[0], Vec3(1, 0, 0), Vec3(1, 0, 0), 0.15f);  // half the overlap
    ASSERT_EQ(ContactsSphereAabb(edge, box, c, 1), 1);
    ExpectContact(c[0], Vec3(1, 1, 0), Vec3(0.70711f, 0.70711f, 0), (0.5f - std::sqrt(0.08f)) * 0.5f);
    ASSERT_EQ(ContactsSphereAabb(centre, box, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 0, 0), 0.5f);  // kept: the zero normal
    const float x_touch[4] = {1.5f, 0, 0, 0.5f}, z_touch[4] = {0, 0, 1.5f, 0.5f};
    ASSERT_EQ(ContactsSphereAabb(x_touch, box, c, 1), 1);
    EXPECT_EQ(c[0].depth, 0.0f);
    EXPECT_EQ(ContactsSphereAabb(z_touch, box, c, 1), 0);
}

TEST(SphereContacts, CapsulesWithCrossingAxes)
{
    const float a[7] = {-1, 0, 0, 1, 0, 0, 0.5f}, b[7] = {0, 0, -1, 0, 0, 1, 0.3f};
    CollisionContact c[1];
    ASSERT_EQ(ContactsCapsuleCapsule(a, b, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 1, 0), 0.4f);
    const float apart[7] = {0, 1, -1, 0, 1, 1, 0.3f};
    EXPECT_EQ(ContactsCapsuleCapsule(a, apart, c, 1), 0);
}

TEST(SphereContacts, ObbRegions)
{
    struct t_case {
        Vec3 centre;
        int count;
        Vec3 position, normal;
        float depth;
    } cases[] = {
        {Vec3(1.2f, 0, 0), 1, Vec3(1, 0, 0), Vec3(1, 0, 0), 0.3f},
        {Vec3(1.2f, 1.2f, 0), 1, Vec3(1, 1, 0), Vec3(0.70711f, 0.70711f, 0), 0.1086f},
        {Vec3(0.5f, 0, 0), 1, Vec3(0.5f, 0, 0), Vec3(1, 0, 0), 0.5f},
        {Vec3(1.6f, 0, 0), 0, {}, {}, 0},
        {Vec3(1.4f, 1.4f, 1.4f), 0, {}, {}, 0},
    };
    for (const t_case& t : cases) {
        const float sphere[4] = {t.centre.x, t.centre.y, t.centre.z, 0.5f};
        CollisionContact c[1];
        ASSERT_EQ(ContactsSphereObb(sphere, kUnitBox.data(), c, 1), t.count) << t.centre.x;
        if (t.count)
            ExpectContact(c[0], t.position, t.normal, t.depth);
    }
}

TEST(SphereContacts, CapsuleThroughGjkWitness)
{
    const float capsule[7] = {0, 0, 0, 0, 0, 2, 1};
    const float sphere[4] = {1.5f, 0, 1, 1};
    CollisionContact c[1];
    ASSERT_EQ(ContactsSphereCapsule(sphere, capsule, c, 1), 1);
    const Vec3 to_centre = Vec3Sub(PrimPoint(sphere), c[0].position);
    EXPECT_LE(Vec3Length(to_centre), 1.0f + 0.01f);                                  // inside the sphere
    EXPECT_LE(std::hypot(c[0].position.x, c[0].position.y), 1.0f + 0.01f);         // inside the capsule
    ExpectVec(c[0].normal, Vec3GetNormalized(to_centre).x, Vec3GetNormalized(to_centre).y,
              Vec3GetNormalized(to_centre).z);
    EXPECT_NEAR(c[0].depth, 1.0f - Vec3Length(to_centre), kTol);

    const float far[4] = {2.5f, 0, 1, 1};
    c[0].depth = -7;
    EXPECT_EQ(ContactsSphereCapsule(far, capsule, c, 1), 0);
    EXPECT_EQ(c[0].depth, -7.0f);  // untouched

    // The witness midpoint at the centre (GJK hands back the coinciding reference points): the
    // concentric rule, normal (0, 0, 1) and depth r.
    const t_box ellipsoid = Box(0.3f, 0.2f, 0.1f, 0, 0, 0, 1, 2, 0.5f);
    const float at_centre[4] = {0, 0, 0, 0.25f};
    ASSERT_EQ(ContactsSphereEllipsoid(at_centre, ellipsoid.data(), c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 0, 1), 0.25f, 0);

    // Concentric with the capsule: a valid record whatever the witness, depth about r.
    const float centred[4] = {0, 0, 0, 0.25f}, symmetric[7] = {0, 0, -1, 0, 0, 1, 1};
    ASSERT_EQ(ContactsSphereCapsule(centred, symmetric, c, 1), 1);
    EXPECT_TRUE(ValidateContacts(c, 1));
    EXPECT_NEAR(c[0].depth, 0.25f, kTol);
}

// Front side +y: (t1 - t0) x (t2 - t0) points up.
const float kFloor[9] = {-5, 0, 5, 5, 0, 5, 0, 0, -5};

TEST(TriangleContacts, Sphere)
{
    CollisionContact c[1];
    const float above[4] = {0, 0.5f, 0, 1}, behind[4] = {0, -0.2f, 0, 1}, edge[4] = {0, 0, 6, 1};
    ASSERT_EQ(ContactsSphereTriangle(above, kFloor, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 1, 0), 0.5f);
    ASSERT_EQ(ContactsSphereTriangle(behind, kFloor, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 0), Vec3(0, 1, 0), 0.8f);  // the face normal, also behind
    ASSERT_EQ(ContactsSphereTriangle(edge, kFloor, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0, 5), Vec3(0, 0, 1), 0);
    const float apart[4] = {0, 0, 6.1f, 1};
    EXPECT_EQ(ContactsSphereTriangle(apart, kFloor, c, 1), 0);
}

TEST(TriangleContacts, Capsule)
{
    struct t_case {
        const char* what;
        float capsule[7];
        int count;
        Vec3 position;
        float depth;
    } cases[] = {
        {"lying across, ends off the triangle", {-20, 0.3f, 0, 20, 0.3f, 0, 0.5f}, 1, Vec3(-2.5f, 0, 0), 0.2f},
        {"standing on the face", {0, 0.3f, 0, 0, 3, 0, 0.5f}, 1, Vec3(0, 0, 0), 0.2f},
        {"axis piercing the face", {1, -1, 0, 1, 3, 0, 0.5f}, 1, Vec3(1, 0, 0), 1.5f},
        {"end point on the face", {1, 0, 0, 1, 3, 0, 0.5f}, 1, Vec3(1, 0, 0), 0.5f},
        {"both ends above the face", {-1, 0.2f, 0, 1, 0.4f, 0, 0.5f}, 2, Vec3(-1, 0, 0), 0.3f},
    };
    for (const t_case& t : cases) {
        SCOPED_TRACE(t.what);
        CollisionContact c[2];
        ASSERT_EQ(ContactsCapsuleTriangle(t.capsule, kFloor, c, 0), t.count);
        ExpectContact(c[0], t.position, Vec3(0, 1, 0), t.depth, 1e-3f);  // the axis direction is estimated
    }
    // An end point within r and the axis passing within r away from it: a second contact.
    const float tilted[7] = {-2, 0.3f, 0, 2, 0.9f, 0, 0.5f};
    CollisionContact c[2];
    EXPECT_EQ(ContactsCapsuleTriangle(tilted, kFloor, c, 2), 1);  // the axis nears the plane only at p0
    // A degenerate triangle gives no end-point contacts.
    const float line[9] = {-1, 0, 0, 0, 0, 0, 1, 0, 0};
    const float standing[7] = {0, 0.1f, 0, 0, 0.1f, 0.01f, 0.5f};
    EXPECT_EQ(ContactsCapsuleTriangle(standing, line, c, 2), 0);
}

TEST(EllipsoidContacts, TriangleAndWall)
{
    CollisionContact c[1];
    const t_box unit = Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    const float low[9] = {-5, -0.5f, -5, 5, -0.5f, -5, 0, -0.5f, 5};
    ASSERT_EQ(ContactsEllipsoidTriangle(unit.data(), low, c, 1), 1);
    ExpectContact(c[0], Vec3(0, -0.5f, 0), Vec3(0, 1, 0), 0.75f);
    const float lower[9] = {-5, -1.5f, -5, 5, -1.5f, -5, 0, -1.5f, 5};
    EXPECT_EQ(ContactsEllipsoidTriangle(unit.data(), lower, c, 1), 0);
    const t_box long_x = Box(0, 0, 0, 0, 0, 0, 2, 1, 1);
    const float side[9] = {1.5f, -9, -9, 1.5f, 9, -9, 1.5f, 0, 9};
    ASSERT_EQ(ContactsEllipsoidTriangle(long_x.data(), side, c, 1), 1);
    ExpectContact(c[0], Vec3(1.5f, 0, 0), Vec3(-1, 0, 0), 0.875f);

    const float wall[7] = {-1, 0, 1, 1, 0, 1, 2};
    ASSERT_EQ(ContactsEllipsoidWall(Box(0, 0, 0, 0, 0.5f, 0.2f, 1, 1, 1).data(), wall, c, 1), 1);
    ExpectContact(c[0], Vec3(0, 0.5f, 1), Vec3(0, 0, -1), 0.36f);  // T1
    ASSERT_EQ(ContactsEllipsoidWall(Box(0, 0, 0, -0.5f, 1.5f, 0.2f, 1, 1, 1).data(), wall, c, 1), 1);
    ExpectContact(c[0], Vec3(-0.5f, 1.5f, 1), Vec3(0, 0, -1), 0.36f);  // T2
    EXPECT_EQ(ContactsEllipsoidWall(Box(0, 0, 0, 0, 1, -0.1f, 1, 1, 1).data(), wall, c, 1), 0);
}

TEST(EllipsoidContacts, CapsuleAndConeTouchAndTurnWithThePair)
{
    const t_box ellipsoid = Box(0, 0, 0, 0, 0, 0, 2, 1, 1);
    const float capsule[7] = {1.5f, -1, 0.3f, 1.5f, 1, 0.3f, 0.4f};
    const float cone[7] = {1.2f, -1, 0, 1.2f, 1, 0, 1};
    // The same pair turned 90 degrees about y: (x, y, z) -> (z, y, -x).
    const t_box turned = Box(0, 1.57079633f, 0, 0, 0, 0, 2, 1, 1);
    const float capsule_t[7] = {0.3f, -1, -1.5f, 0.3f, 1, -1.5f, 0.4f};
    const float cone_t[7] = {0, -1, -1.2f, 0, 1, -1.2f, 1};
    const struct {
        ContactGenerator generator;
        const float *b, *b_turned;
    } cases[] = {{ContactsEllipsoidCapsule, capsule, capsule_t}, {ContactsEllipsoidCone, cone, cone_t}};
    for (const auto& t : cases) {
        CollisionContact c[1], ct[1];
        ASSERT_EQ(t.generator(ellipsoid.data(), t.b, c, 1), 1);
        ASSERT_EQ(t.generator(turned.data(), t.b_turned, ct, 1), 1);
        EXPECT_EQ(c[0].depth, 0.0f);
        EXPECT_EQ(ct[0].depth, 0.0f);
        ExpectVec(ct[0].position, c[0].position.z, c[0].position.y, -c[0].position.x, 2e-3f);
        ExpectVec(ct[0].normal, c[0].normal.z, c[0].normal.y, -c[0].normal.x, 2e-3f);
        EXPECT_LT(c[0].normal.x, 0.0f);  // towards the ellipsoid
    }
}

TEST(EllipsoidContacts, Box)
{
    struct t_case {
        Vec3 centre, radii;
        int count;
        Vec3 position, normal;
        float depth;
    } cases[] = {
        {Vec3(0.2f, 0.1f, 1.8f), Vec3(1, 1, 1), 1, Vec3(0.2f, 0.1f, 1), Vec3(0, 0, 1), 0.36f},
        {Vec3(0.2f, 0.1f, 1.5f), Vec3(1, 1, 1), 1, Vec3(0.2f, 0.1f, 1), Vec3(0, 0, 1), 0.75f},
        {Vec3(0.2f, 0.1f, 1.3f), Vec3(0.5f, 0.5f, 0.5f), 1, Vec3(0.2f, 0.1f, 1), Vec3(0, 0, 1), 0.32f},
        {Vec3(0.2f, 0.1f, 1.3f), Vec3(2, 2, 0.5f), 1, Vec3(0.2f, 0.1f, 1), Vec3(0, 0, 1), 0.32f},
        {Vec3(1.3f, 1.3f, 1.3f), Vec3(0.6f, 0.6f, 0.6f), 1, Vec3(1, 1, 1), Vec3(0.57735f, 0.57735f, 0.57735f), 0.15f},
        {Vec3(0.3f, 0.2f, 0.1f), Vec3(0.5f, 0.5f, 0.5f), 1, Vec3(0.3f, 0.2f, 0.1f), Vec3(1, 0, 0), 0},
        {Vec3(-0.3f, 0.2f, 0.1f), Vec3(0.5f, 0.5f, 0.5f), 1, Vec3(-0.3f, 0.2f, 0.1f), Vec3(-1, 0, 0), 0},
        {Vec3(0.5f, 0.5f, 0.1f), Vec3(0.5f, 0.5f, 0.5f), 1, Vec3(0.5f, 0.5f, 0.1f), Vec3(0, 1, 0), 0},
        {Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f), 1, Vec3(0, 0, 0), Vec3(0, 0, -1), 0},
        {Vec3(0.2f, 0.1f, 3), Vec3(0.5f, 0.5f, 0.5f), 0, {}, {}, 0},
    };
    for (const t_case& t : cases) {
        const t_box e = Box(0, 0, 0, t.centre.x, t.centre.y, t.centre.z, t.radii.x, t.radii.y, t.radii.z);
        CollisionContact c[1];
        ASSERT_EQ(ContactsEllipsoidObb(e.data(), kUnitBox.data(), c, 1), t.count) << t.centre.x << " " << t.centre.z;
        if (t.count)
            ExpectContact(c[0], t.position, t.normal, t.depth);
    }
}

const float kQuarter = 0.785398163f;

TEST(BoxBoxContacts, FaceClipsInOrder)
{
    CollisionContact c[8];
    ASSERT_EQ(ContactsObbObb(kUnitBox.data(), Box(0, 0, 0, 1.5f, 0.2f, 0.1f, 1, 1, 1).data(), c, 1), 4);
    const float yz[4][2] = {{-0.8f, -0.9f}, {-0.8f, 1}, {1, 1}, {1, -0.9f}};
    for (int i = 0; i < 4; ++i)
        ExpectContact(c[i], Vec3(1, yz[i][0], yz[i][1]), Vec3(-1, 0, 0), 0.5f);

    ASSERT_EQ(ContactsObbObb(kUnitBox.data(), Box(0, 0, kQuarter, 0, 0, 1.9f, 1, 1, 1).data(), c, 8), 8);
    for (const CollisionContact& k : c) {
        EXPECT_NEAR(k.position.z, 1.0f, kTol);
        ExpectVec(k.normal, 0, 0, -1);
        EXPECT_NEAR(k.depth, 0.1f, kTol);
        EXPECT_NEAR(std::fmax(std::fabs(k.position.x), std::fabs(k.position.y)), 1.0f, kTol);  // on a's rim
    }
    EXPECT_EQ(ContactsObbObb(kUnitBox.data(), Box(0, 0, 0, 2.01f, 0, 0, 1, 1, 1).data(), c, 8), 0);
}

TEST(BoxBoxContacts, EdgesCrossingAndEqualOrientations)
{
    CollisionContact c[8];
    // a's top edge along x at z = sqrt(2), b's bottom edge along y at 2.7 - sqrt(2).
    ASSERT_EQ(ContactsObbObb(Box(kQuarter, 0, 0, 0, 0, 0, 1, 1, 1).data(),
                             Box(0, kQuarter, 0, 0, 0, 2.7f, 1, 1, 1).data(), c, 8),
              1);
    ExpectContact(c[0], Vec3(0, 0, 1.35f), Vec3(0, 0, -1), (2 * 1.41421356f - 2.7f) * 0.5f, 2e-4f);

    // Equal orientations never give the edge-edge record: every normal is a box axis.
    const t_box a = Box(0.3f, 0.5f, 0.7f, 0, 0, 0, 1, 0.6f, 0.8f);
    for (int i = 0; i < 20; ++i) {
        const float s = float(i) * 0.31f;
        const t_box b = Box(0.3f, 0.5f, 0.7f, std::sin(s) * 1.2f, std::cos(s * 1.3f) * 1.2f, std::sin(s * 2.1f), 0.7f,
                            0.9f, 0.5f);
        const int n = ContactsObbObb(a.data(), b.data(), c, 8);
        for (int k = 0; k < n; ++k) {
            float best = 0;
            for (int j = 0; j < 3; ++j)
                best = std::fmax(best, std::fabs(Vec3Dot(c[k].normal, MatrixColumn(a.data(), j))));
            EXPECT_NEAR(best, 1.0f, 1e-5f) << i;
        }
    }
}

// Area of the polygon the face contacts outline (in their order) projected on the plane z = const.
double OutlineArea(const CollisionContact* c, int n)
{
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const Vec3& p = c[i].position;
        const Vec3& q = c[(i + 1) % n].position;
        twice += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::fabs(twice) * 0.5;
}

// Equal boxes resting face on face, the upper one turned by a hair about the vertical: the clip
// keeps every corner of the overlap, so the contacts outline the whole touching face.
TEST(BoxBoxContacts, NearlyAlignedEqualFacesKeepEveryCorner)
{
    CollisionContact c[8];
    const struct {
        float angle;
        int count;
    } kTurns[] = {{0, 4}, {1e-6f, 8}, {2e-6f, 8}, {5e-6f, 8}, {2e-5f, 8}};
    for (const auto& t : kTurns) {
        const t_box upper = Box(0, 0, t.angle, 0, 0, 1.999f, 1, 1, 1);
        ASSERT_EQ(ContactsObbObb(upper.data(), kUnitBox.data(), c, 8), t.count) << t.angle;
        for (int i = 0; i < t.count; ++i)
            ExpectContact(c[i], Vec3(c[i].position.x, c[i].position.y, 0.999f), Vec3(0, 0, 1), 0.001f);
        EXPECT_NEAR(OutlineArea(c, t.count), 4.0, 1e-3) << t.angle;
    }
    // Near-aligned poses with the upper box shifted: the outline is the overlap of the two faces.
    uint32_t seed = 1;
    const auto uniform = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1 << 24) - 0.5f) * 2 * range;
    };
    for (int pose = 0; pose < 10000; ++pose) {
        const float angle = uniform(5e-6f), dx = uniform(0.2f), dy = uniform(0.2f);
        const int n = ContactsObbObb(Box(0, 0, angle, dx, dy, 1.999f, 1, 1, 1).data(), kUnitBox.data(), c, 8);
        ASSERT_GE(n, 4) << pose;
        ASSERT_NEAR(OutlineArea(c, n), (2.0 - std::fabs(dx)) * (2.0 - std::fabs(dy)), 1e-3) << pose;
    }
}

// The keyed box-box records: with margin 0 the records of ContactsObbObb; each key non-zero and
// its own within the set; a record made by the same features after a small move keeps its key; the
// boxes given the other way round name the same features (the key's halves swapped); a margin
// keeps the corners a hair above the face, with their negative depth. (Where corners of both
// boxes coincide, as for equal boxes set exactly on each other, a hair's move decides which
// features make the point, and so its key.)
TEST(BoxBoxContacts, KeysFollowTheFeaturesThatMadeEachRecord)
{
    const auto swapped = [](uint32_t key) { return kBoxBoxKeyed | (key & 63u) << 6 | (key >> 6 & 63u); };
    // The record of set (c, n) at p, or -1.
    const auto at = [](const CollisionContact* c, int n, const Vec3& p, float tol) {
        for (int i = 0; i < n; ++i)
            if (Vec3Length(Vec3Sub(c[i].position, p)) < tol)
                return i;
        return -1;
    };
    CollisionContact plain[8], c[8], other[8];
    uint32_t keys[8], other_keys[8];
    const struct {
        const char* name;
        t_box upper;
        t_box lower;
        int count;
    } kPoses[] = {
        {"turned", Box(0, 0, 0.1f, 0.2f, 0.1f, 1.999f, 1, 1, 1), kUnitBox, 5},
        {"octagon", Box(0, 0, kQuarter, 0, 0, 1.999f, 1, 1, 1), kUnitBox, 8},
        {"small", Box(0, 0, 0.3f, 0.1f, -0.2f, 1.299f, 0.3f, 0.3f, 0.3f), kUnitBox, 4},
        {"shifted", Box(0, 0, 0.02f, 1.2f, -0.5f, 1.99f, 1, 1, 1), kUnitBox, 4},
        {"edges", Box(0, kQuarter, 0, 0, 0, 2.7f, 1, 1, 1), Box(kQuarter, 0, 0, 0, 0, 0, 1, 1, 1), 1},
    };
    for (const auto& pose : kPoses) {
        SCOPED_TRACE(pose.name);
        const int n = ContactsObbObbKeyed(pose.upper.data(), pose.lower.data(), 0.0f, c, keys);
        ASSERT_EQ(n, pose.count);
        ASSERT_EQ(ContactsObbObb(pose.upper.data(), pose.lower.data(), plain, 8), n);
        for (int i = 0; i < n; ++i) {
            ExpectContact(c[i], plain[i].position, plain[i].normal, plain[i].depth, 0.0f);
            EXPECT_NE(keys[i] & kBoxBoxKeyed, 0u);
            EXPECT_EQ(keys[i] & kBoxBoxOddKey, 0u);
            for (int k = 0; k < i; ++k)
                EXPECT_NE(keys[i], keys[k]) << i << " " << k;
        }
        // Moved by a hair: the same records (a crossing of edges 0.1 rad apart moves ten times as
        // far as the box), the same keys.
        t_box moved = pose.upper;
        moved[3] += 3e-4f, moved[7] -= 2e-4f, moved[11] -= 1e-4f;
        ASSERT_EQ(ContactsObbObbKeyed(moved.data(), pose.lower.data(), 0.0f, other, other_keys), n);
        for (int i = 0; i < n; ++i) {
            const int k = at(c, n, other[i].position, 1e-2f);
            ASSERT_GE(k, 0) << i;
            EXPECT_EQ(other_keys[i], keys[k]) << i;
        }
        // The other way round: the points where the same features meet, the key's halves swapped.
        {
            ASSERT_EQ(ContactsObbObbKeyed(pose.lower.data(), pose.upper.data(), 0.0f, other, other_keys), n);
            for (int i = 0; i < n; ++i) {
                const int k = at(c, n, other[i].position, 0.02f);  // on the other face, depth apart
                ASSERT_GE(k, 0) << i;
                EXPECT_EQ(other_keys[i], swapped(keys[k])) << i;
            }
        }
    }
    // Tilted by 0.004 rad about x: one edge sinks 0.005 in, the other stands 0.003 above the face.
    const t_box tilted = Box(0.004f, 0, 0, 0, 0, 1.999f, 1, 1, 1);
    ASSERT_EQ(ContactsObbObb(tilted.data(), kUnitBox.data(), plain, 8), 2);
    ASSERT_EQ(ContactsObbObbKeyed(tilted.data(), kUnitBox.data(), 0.01f, c, keys), 4);
    int above = 0;
    for (int i = 0; i < 4; ++i) {
        const int k = at(plain, 2, c[i].position, 1e-5f);
        if (k >= 0) {
            EXPECT_EQ(c[i].depth, plain[k].depth);
        } else {
            ++above;
            EXPECT_NEAR(c[i].depth, -0.003f, 1e-4f);
        }
    }
    EXPECT_EQ(above, 2);
    EXPECT_EQ(ContactsObbObbKeyed(tilted.data(), kUnitBox.data(), 0.002f, c, keys), 2);
}

// The same hair's turn of a box resting on a triangle whose edges lie under two of its own: the
// triangle's corners are kept, and its edges cross the box's face boundary where they truly do.
TEST(BoxTriangleContacts, NearlyAlignedEdgesCrossWhereTheyTrulyDo)
{
    const float turn = 1e-6f;
    const t_box box = Box(0, 0, turn, 0, 0, 0.999f, 1, 1, 1);
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 1, 1, 0};  // front +z
    CollisionContact c[7];
    const int n = ContactsObbTriangle(box.data(), triangle, c, 7);
    ASSERT_EQ(n, 6);
    // The box's sides x' = 1 and y' = -1 in the world: with its axes (cx, sx) and (-sx, cx) as
    // stored, the edge y = -1 crosses y' = -1 at x = (1 - cx) / sx, the edge x = 1 crosses x' = 1
    // at y = (1 - cx) / sx (0 here: the stored cosine is 1).
    const double cx = box[0], sx = box[4];
    const Vec3 crossings[2] = {Vec3(float((1 - cx) / sx), -1, 0), Vec3(1, float((1 - cx) / sx), 0)};
    const auto nearest = [&](const Vec3& point) {
        double best = 1e9;
        for (int i = 0; i < n; ++i)
            best = std::fmin(best, Vec3Length(Vec3Sub(c[i].position, point)));
        return best;
    };
    for (const Vec3& crossing : crossings)
        EXPECT_LT(nearest(crossing), 1e-3) << crossing.x << " " << crossing.y;
    for (int k = 0; k < 3; ++k)
        EXPECT_LT(nearest(PrimPoint(triangle + 3 * k)), 1e-5) << k;
    for (int i = 0; i < n; ++i)
        ExpectContact(c[i], Vec3(c[i].position.x, c[i].position.y, 0), Vec3(0, 0, 1), 0.001f);
}

TEST(BoxTriangleContacts, FaceEdgeAndCornerCases)
{
    CollisionContact c[7], twin[7];
    const float front_up[9] = {-0.5f, -0.5f, 0.9f, 0.8f, -0.4f, 0.9f, 0.1f, 0.7f, 0.9f};
    // Each clip pass starts at the end of the polygon's first edge: v2, v0, v1.
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), front_up, c, 1), 3);
    for (int i = 0; i < 3; ++i)
        ExpectContact(c[i], PrimPoint(front_up + 3 * ((i + 2) % 3)), Vec3(0, 0, 1), 1.9f);
    const float front_down[9] = {0.8f, -0.4f, 0.9f, -0.5f, -0.5f, 0.9f, 0.1f, 0.7f, 0.9f};
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), front_down, c, 1), 3);
    for (int i = 0; i < 3; ++i)
        ExpectContact(c[i], PrimPoint(front_down + 3 * ((i + 2) % 3)), Vec3(0, 0, -1), 0.1f);
    ASSERT_EQ(ContactsTriangleObb(front_down, kUnitBox.data(), twin, 1), 3);
    for (int i = 0; i < 3; ++i)
        ExpectContact(twin[i], c[i].position, Vec3Negate(c[i].normal), c[i].depth, 0);

    const float large[9] = {-9, -9, 0.9f, 9, -9, 0.9f, 0, 9, 0.9f};
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), large, c, 1), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(c[i].position.x), 1.0f, kTol);
        EXPECT_NEAR(std::fabs(c[i].position.y), 1.0f, kTol);
        ExpectContact(c[i], Vec3(c[i].position.x, c[i].position.y, 0.9f), Vec3(0, 0, 1), 1.9f);
    }

    const float tilted[9] = {-0.5f, -0.5f, 0.8f, 0.8f, -0.4f, 1.5f, 0.1f, 0.7f, 1.6f};
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), tilted, c, 1), 1);
    ExpectContact(c[0], Vec3(-0.5f, -0.5f, 0.8f), Vec3(0, 0, 1), 0.2f);

    const float corner[9] = {2.5f, 0, 0, 0, 2.5f, 0, 0, 0, 2.5f};
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), corner, c, 1), 1);
    ExpectContact(c[0], Vec3(1, 1, 1), Vec3(0.57735f, 0.57735f, 0.57735f), 0.5f / std::sqrt(3.0f));
    const float touching[9] = {3, 0, 0, 0, 3, 0, 0, 0, 3};
    ASSERT_EQ(ContactsObbTriangle(kUnitBox.data(), touching, c, 1), 1);
    EXPECT_NEAR(c[0].depth, 0.0f, kTol);

    const float zero_area[9] = {0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f};
    EXPECT_EQ(ContactsObbTriangle(kUnitBox.data(), zero_area, c, 1), 0);
}

TEST(CapsuleBoxContacts, FaceSegmentAndCornerFallback)
{
    struct t_case {
        const char* what;
        float capsule[7];
        int count;
        Vec3 positions[2];
        Vec3 normal;
        float depth;
    } cases[] = {
        {"one end over the face", {0.2f, 0.1f, 1.2f, 0.2f, 0.1f, 3, 0.5f}, 1, {Vec3(0.2f, 0.1f, 1)}, Vec3(0, 0, 1), 0.3f},
        {"lying along y", {0.3f, -0.5f, 1.3f, 0.3f, 0.5f, 1.3f, 0.5f}, 2, {Vec3(0.3f, -0.5f, 1), Vec3(0.3f, 0.5f, 1)},
         Vec3(0, 0, 1), 0.2f},
        {"lying along x", {-0.5f, 0.3f, 1.3f, 0.5f, 0.3f, 1.3f, 0.5f}, 2, {Vec3(-0.5f, 0.3f, 1), Vec3(0.5f, 0.3f, 1)},
         Vec3(0, 0, 1), 0.2f},
        {"clipped to the face", {-3, 0.3f, 1.3f, 3, 0.3f, 1.3f, 0.5f}, 2, {Vec3(-1, 0.3f, 1), Vec3(1, 0.3f, 1)},
         Vec3(0, 0, 1), 0.2f},
        {"corner fallback", {1.2f, 1.2f, 1.2f, 3, 3, 3, 0.5f}, 1, {Vec3(1, 1, 1)}, Vec3(0.57735f, 0.57735f, 0.57735f),
         (0.5f - std::sqrt(0.12f)) * 0.5f},
        {"apart", {0.2f, 0.1f, 1.6f, 0.2f, 0.1f, 3, 0.5f}, 0, {}, {}, 0},
    };
    for (const t_case& t : cases) {
        SCOPED_TRACE(t.what);
        CollisionContact c[2], twin[2];
        ASSERT_EQ(ContactsCapsuleObb(t.capsule, kUnitBox.data(), c, 0), t.count) << t.what;
        ASSERT_EQ(ContactsObbCapsule(kUnitBox.data(), t.capsule, twin, 0), t.count) << t.what;
        for (int i = 0; i < t.count; ++i) {
            ExpectContact(c[i], t.positions[i], t.normal, t.depth);
            ExpectContact(twin[i], c[i].position, Vec3Negate(c[i].normal), c[i].depth, 0);
        }
    }
}

}  // namespace
