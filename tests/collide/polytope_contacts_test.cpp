/*
 * Checks the contact points, depths and normals produced for overlapping boxes, cylinders,
 * triangles and ellipsoids. The helper structs turn a float record into a polytope and its
 * transform, which the polytope routines take together; other calls pass the raw records. A caller
 * supplies the contact array and its size, and the returned count says how many entries may be
 * read. In these cases the normal points from the second shape towards the first, so swapping the
 * arguments flips it.
 */
#include "collide/poly/polytope_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace {

void ExpectNear(const Vec3& v, const Vec3& want, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// An oriented box with the identity axes.
struct t_box {
    // The polytope keeps a pointer to this member, so poly is usable only while this object lives.
    ShapeParams params;
    ConvexPolytope poly;
    Matrix44 xform;
    t_box(Vec3 centre, Vec3 half)
    {
        const float obb[16] = {1, 0, 0, centre.x, 0, 1, 0, centre.y, 0, 0, 1, centre.z, half.x, half.y, half.z, 0};
        // This must come before the set-up call, which stores the shape's code through the
        // pointer.
        poly.params = &params;
        ObbToPolytope(obb, poly, xform);
    }
};

struct t_cylinder {
    ShapeParams params;
    ConvexPolytope poly;
    Matrix44 xform;
    t_cylinder(Vec3 p0, Vec3 p1, float r)
    {
        const float record[7] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, r};
        poly.params = &params;
        CylinderToPolytope(record, poly, xform);
    }
};

// Positions in whole thousandths, as a set: order is ignored and float noise is rounded away.
// Equal points merge, so a set of four from four contacts also proves that they are distinct.
std::set<std::tuple<int, int, int>> Rounded(const CollisionContact* c, int n)
{
    std::set<std::tuple<int, int, int>> out;
    for (int i = 0; i < n; ++i)
        out.insert({int(std::lround(c[i].position.x * 1000)), int(std::lround(c[i].position.y * 1000)),
                    int(std::lround(c[i].position.z * 1000))});
    return out;
}

TEST(PolytopeContacts, StackedCubes)
{
    // The top of a is at z = 1 and the bottom of b at 1.9 - 1 = 0.9, so the overlap is 0.1 deep.
    const t_box a(Vec3(0, 0, 0), Vec3(1, 1, 1)), b(Vec3(0, 0, 1.9f), Vec3(1, 1, 1));
    CollisionContact c[8];
    ASSERT_EQ(ContactsPolytopePolytope(a.poly, a.xform, b.poly, b.xform, c, 8), 4);
    EXPECT_EQ(Rounded(c, 4), (std::set<std::tuple<int, int, int>>{
                                 {1000, 1000, 1000}, {-1000, 1000, 1000}, {1000, -1000, 1000}, {-1000, -1000, 1000}}));
    for (const CollisionContact& k : c) {
        // Only the first four of the eight entries were filled, so the loop must stop before the
        // rest.
        if (&k == c + 4)
            break;
        EXPECT_NEAR(k.depth, 0.1f, 1e-5f);
        ExpectNear(k.normal, Vec3(0, 0, -1), 1e-6f);
    }
    // Room for two: the deepest and its angle-order partner, the opposite corner.
    ASSERT_EQ(ContactsPolytopePolytope(a.poly, a.xform, b.poly, b.xform, c, 2), 2);
    EXPECT_NEAR(c[0].position.x, -c[1].position.x, 1e-4f);
    EXPECT_NEAR(c[0].position.y, -c[1].position.y, 1e-4f);
    // Coincident centres: no face looks away from a zero offset, so every face is tried.
    const t_box inner(Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f));
    EXPECT_GT(ContactsPolytopePolytope(a.poly, a.xform, inner.poly, inner.xform, c, 8), 0);
    // Apart, and swapped.
    const t_box far(Vec3(0, 0, 2.1f), Vec3(1, 1, 1));
    // The bottom of this box is at 2.1 - 1 = 1.1, above the top of a at z = 1.
    EXPECT_EQ(ContactsPolytopePolytope(a.poly, a.xform, far.poly, far.xform, c, 8), 0);
    ASSERT_EQ(ContactsPolytopePolytope(b.poly, b.xform, a.poly, a.xform, c, 8), 4);
    ExpectNear(c[0].normal, Vec3(0, 0, 1), 1e-6f);
}

TEST(PolytopeContacts, SmallBoxOnALargeBoxGivesItsCorners)
{
    // The small box reaches down to 1.45 - 0.5 = 0.95, which is 0.05 into the floor's top at z =
    // 1. Its corners are at x = 0.3 -/+ 0.5 and y = 0.2 -/+ 0.5, the -200, 800, -300 and 700
    // expected below.
    const t_box floor(Vec3(0, 0, 0), Vec3(2, 2, 1)), box(Vec3(0.3f, 0.2f, 1.45f), Vec3(0.5f, 0.5f, 0.5f));
    CollisionContact c[8];
    ASSERT_EQ(ContactsPolytopePolytope(box.poly, box.xform, floor.poly, floor.xform, c, 8), 4);
    std::set<std::pair<int, int>> corners;
    for (int i = 0; i < 4; ++i) {
        corners.insert({int(std::lround(c[i].position.x * 1000)), int(std::lround(c[i].position.y * 1000))});
        EXPECT_NEAR(c[i].depth, 0.05f, 1e-5f);
        ExpectNear(c[i].normal, Vec3(0, 0, 1), 1e-6f);
    }
    EXPECT_EQ(corners, (std::set<std::pair<int, int>>{{-200, -300}, {800, -300}, {-200, 700}, {800, 700}}));
}

TEST(PolytopeContacts, CylinderOnABoxAndSingularFrames)
{
    const t_box floor(Vec3(0, 0, 0), Vec3(2, 2, 1));
    const float upright[7] = {0, 0, 0.98f, 0, 0, 2, 0.5f};
    const float floor_obb[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 1, 0};
    CollisionContact c[16];
    const int n = ContactsCylinderObb(upright, floor_obb, c, 16);
    // The cylinder's polytope has 16 vertices around each cap, and the whole lower rim rests on
    // the floor, so the array is filled exactly. The depth is 1 - 0.98 = 0.02.
    ASSERT_EQ(n, 16);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::hypot(c[i].position.x, c[i].position.y), 0.5f, 1e-4f);
        EXPECT_NEAR(c[i].depth, 0.02f, 1e-4f);
        ExpectNear(c[i].normal, Vec3(0, 0, 1), 1e-5f);
    }
    // A cylinder stacked on another: room for four of the rim's contacts, along the axis.
    const float below[7] = {0, 0, -1, 0, 0, 1, 0.5f};
    // The lower cylinder ends at z = 1 and this one starts at 0.95, so the depth is 0.05.
    const float above[7] = {0, 0, 0.95f, 0, 0, 2, 0.5f};
    ASSERT_EQ(ContactsCylinderCylinder(above, below, c, 4), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[i].depth, 0.05f, 1e-4f);
        ExpectNear(c[i].normal, Vec3(0, 0, 1), 1e-5f);
    }
    // With no length along its axis the transform is singular. The position lies inside the floor,
    // so the 0 comes from that and not from a gap.
    const t_cylinder flat(Vec3(0, 0, 0.98f), Vec3(0, 0, 0.98f), 0.5f);  // coincident caps
    EXPECT_EQ(ContactsPolytopePolytope(flat.poly, flat.xform, floor.poly, floor.xform, c, 16), 0);
    // This box spans z from 0.5 to 2.5 and so cuts into the floor; only the flat y extent makes
    // the answer 0.
    const t_box thin(Vec3(0, 0, 1.5f), Vec3(1, 0, 1));  // a zero half extent
    EXPECT_EQ(ContactsPolytopePolytope(thin.poly, thin.xform, floor.poly, floor.xform, c, 16), 0);
}

// Counter-clockwise seen from +z, in the plane z = 0, and large enough to hold the cylinders'
// contacts well inside its edges.
const Vec3 kT0(-10, -10, 0), kT1(10, -10, 0), kT2(0, 10, 0);

TEST(PolytopeTriangle, UprightCylinderOnATriangle)
{
    const t_cylinder cyl(Vec3(0, 0, -0.01f), Vec3(0, 0, 1), 0.5f);
    CollisionContact c[8], d[8];
    const float record[7] = {0, 0, -0.01f, 0, 0, 1, 0.5f};
    const float triangle[9] = {kT0.x, kT0.y, kT0.z, kT1.x, kT1.y, kT1.z, kT2.x, kT2.y, kT2.z};
    const int n = ContactsCylinderTriangle(record, triangle, c, 8);
    // The rim offers 16 points, so the array's size of 8 is what limits the count.
    ASSERT_EQ(n, 8);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::hypot(c[i].position.x, c[i].position.y), 0.5f, 1e-4f);
        EXPECT_NEAR(c[i].depth, 0.01f, 1e-5f);
        ExpectNear(c[i].normal, Vec3(0, 0, 1), 1e-5f);
    }
    ASSERT_EQ(ContactsPolytopeVsTriangle(cyl.poly, cyl.xform, kT0, kT2, kT1, d, 8), 8);  // winding swapped
    // Reversing the winding turns the triangle's own normal round, yet the contact positions must
    // stay the same.
    EXPECT_EQ(Rounded(c, 8), Rounded(d, 8));
    const t_cylinder above(Vec3(0, 0, 0.01f), Vec3(0, 0, 1), 0.5f);
    EXPECT_EQ(ContactsPolytopeVsTriangle(above.poly, above.xform, kT0, kT1, kT2, c, 8), 0);
    EXPECT_EQ(ContactsPolytopeVsTriangle(cyl.poly, cyl.xform, kT0, kT1, Vec3(0, -10, 0), c, 8), 0);  // zero area
}

TEST(PolytopeTriangle, CylinderOnItsSide)
{
    // The axis is 0.49 above the triangle and the radius is 0.5, so the lowest line of the side is
    // 0.01 below it.
    const t_cylinder cyl(Vec3(-1, 0, 0.49f), Vec3(1, 0, 0.49f), 0.5f);
    CollisionContact c[8], d[8];
    const int n = ContactsPolytopeVsTriangle(cyl.poly, cyl.xform, kT0, kT1, kT2, c, 8);
    ASSERT_GE(n, 2);
    float lo = 10.0f, hi = -10.0f;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(c[i].position.y, 0.0f, 0.05f);
        EXPECT_GT(c[i].depth, 0.0f);
        EXPECT_LE(c[i].depth, 0.0105f);  // the prism's edge reaches the true radius
        // The prism has 16 sides, 22.5 degrees apart, so a side face next to the lowest edge is
        // tilted by 11.25 degrees. The cosine of that is 0.9808, which this bound still admits.
        EXPECT_GT(c[i].normal.z, 0.98f);
        lo = std::min(lo, c[i].position.x);
        hi = std::max(hi, c[i].position.x);
    }
    // The contacts must reach both ends of the cylinder, or it could tip over on its supports.
    EXPECT_NEAR(lo, -1.0f, 1e-4f);
    EXPECT_NEAR(hi, 1.0f, 1e-4f);
    ASSERT_EQ(ContactsPolytopeVsTriangle(cyl.poly, cyl.xform, kT0, kT2, kT1, d, 8), n);
    EXPECT_EQ(Rounded(c, n), Rounded(d, n));
}

struct t_ellipsoidCase {
    const char* name;
    float cylinder[7];
    // When this is 0 the position, normal and depth of the case are not compared.
    int hit;
    Vec3 position, normal;
    float depth;
};

TEST(EllipsoidCylinder, Cases)
{
    const float unit[15] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1};
    // The hits beside the centre measure depth as 1 minus the squared distance to the unit
    // sphere's centre: the nearest point at x = 0.8 gives 1 - 0.64 = 0.36, not 0.2. Touching gives
    // 1 - 1 = 0 and counts as a miss. With the ellipsoid's centre inside the cylinder, the normal
    // runs from the cylinder's middle, here (0.2, 0, 1), to that centre.
    const t_ellipsoidCase cases[] = {
        {"beside", {1.3f, 0, -1, 1.3f, 0, 1, 0.5f}, 1, Vec3(0.8f, 0, 0), Vec3(-1, 0, 0), 0.36f},
        {"centre inside", {0.2f, 0, -1, 0.2f, 0, 3, 0.5f}, 1, Vec3(0, 0, 0), Vec3(-0.2f, 0, -1), 1.0f},
        {"touching", {1.5f, 0, -1, 1.5f, 0, 1, 0.5f}, 0, Vec3(), Vec3(), 0},
        {"far", {3, 0, -1, 3, 0, 1, 0.5f}, 0, Vec3(), Vec3(), 0},
        {"small and far", {3, 0, -0.001f, 3, 0, 0.001f, 0.001f}, 0, Vec3(), Vec3(), 0},
        {"small and near", {0.9f, 0, -0.001f, 0.9f, 0, 0.001f, 0.001f}, 1, Vec3(0.899f, 0, -0.001f), Vec3(-1, 0, 0),
         0.192f},
        {"shorter than 1e-5", {0.5f, 0, 0, 0.5f, 0, 0.000001f, 0.5f}, 0, Vec3(), Vec3(), 0},
    };
    for (const t_ellipsoidCase& k : cases) {
        SCOPED_TRACE(k.name);
        Vec3 position, normal;
        // A value that no hit expects, so a hit that leaves the depth unwritten fails.
        float depth = -1.0f;
        // A wrong answer ends the whole test here, because the values below mean nothing without a
        // hit.
        ASSERT_EQ(EllipsoidCylinderContact(unit, k.cylinder, position, normal, depth), k.hit);
        if (!k.hit)
            continue;
        ExpectNear(position, k.position, 1e-3f);
        ExpectNear(normal, Vec3GetNormalized(k.normal), 2e-3f);
        EXPECT_NEAR(depth, k.depth, 1e-3f);
    }
    // An oblate ellipsoid around the cylinder's own centre: the centre-inside depth is the smallest radius.
    const float oblate[15] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 0.5f};
    // The middle of this cylinder coincides with the ellipsoid's centre, so the offset between
    // them gives no direction; the normal is left unchecked.
    const float through[7] = {0, 0, -1, 0, 0, 1, 0.1f};
    Vec3 position, normal;
    float depth = 0;
    ASSERT_EQ(EllipsoidCylinderContact(oblate, through, position, normal, depth), 1);
    EXPECT_FLOAT_EQ(depth, 0.5f);
}

}  // namespace
