/*
 * Checks pairwise overlap routines that answer 1 or 0 for two shapes stored as flat float records.
 * The tests build tables of cases, and RunTable hands both records of a case to the routine and
 * compares the answer. Split adapts routines that want their second shape as two pointers, so one
 * table form serves both kinds. Many cases come in pairs, one shape exactly touching and one
 * slightly off, which pins down whether a given routine counts its boundary as overlap.
 */
#include "collide/prim/overlap.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using t_floats = std::vector<float>;
using t_overlap = std::function<int(const float*, const float*)>;

// One case of a two-record routine: A's floats, B's floats, the expected answer.
struct t_case {
    const char* what;
    // The routines get only the data() pointers and no lengths, so a record must hold as many
    // floats as its routine reads.
    t_floats a;
    t_floats b;
    int expected;
};

void RunTable(const char* routine, const t_overlap& overlap, const std::vector<t_case>& cases)
{
    // The comparison is with the exact value, so an answer of 2 for a hit would fail. EXPECT_EQ
    // lets the remaining cases run after a failure.
    for (const t_case& c : cases)
        EXPECT_EQ(overlap(c.a.data(), c.b.data()), c.expected) << routine << ": " << c.what;
}

// Routines that take their second operand as two pointers into one record.
t_overlap Split(int (*routine)(const float*, const float*, const float*))
{
    // The lambda keeps its own copy of the function pointer. The second record must hold six
    // floats: two points, or for the ray an origin followed by a direction.
    return [routine](const float* a, const float* b) { return routine(a, b, b + 3); };
}

// Centre, then half extents: the box spans -1 to 1 on each axis, so an equal box centred at x = 2
// shares a face with it.
const t_floats kUnitAabb = {0, 0, 0, 1, 1, 1};
// An oriented box turned 90 degrees about z (axes in the columns), centre (5, 0, 0), half extents 1, 2, 3.
const t_floats kTurnedObb = {0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 0};
const t_floats kUnitObb = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0};
// End points p0 and p1, then the radius: the axis runs from z = 0 to z = 2.
const t_floats kCylinder = {0, 0, 0, 0, 0, 2, 1};
// End points, then a radius of 2: the axis stops at y = 2 but the round end reaches y = 4.
const t_floats kCapsule = {0, 0, 0, 0, 2, 0, 2};
const t_floats kTriangle = {0, 0, 0, 2, 0, 0, 0, 2, 0};
const t_floats kWall = {0, 0, 0, 4, 0, 0, 2};  // in the plane z = 0, x from 0 to 4, y from 0 to 2

TEST(OverlapTests, PointsAgainstSolids)
{
    RunTable("OverlapPointAabb", OverlapPointAabb,
             {{"on the x face", {1, 0, 0}, {0, 0, 0, 1, 2, 3}, 1},
              {"beyond the x face", {1.0001f, 0, 0}, {0, 0, 0, 1, 2, 3}, 0},
              {"on the z face", {0, 0, -3}, {0, 0, 0, 1, 2, 3}, 1}});
    RunTable("OverlapPointSphere", OverlapPointSphere,
             {{"on the surface", {1, 0, 0}, {0, 0, 0, 1}, 1}, {"outside", {1.01f, 0, 0}, {0, 0, 0, 1}, 0}});
    // The last point is about 2.12 away from p0, just outside the round end, although it is less
    // than 2 away along x and along y.
    RunTable("OverlapPointCapsule", OverlapPointCapsule,
             {{"beside the axis", {2, 1, 0}, kCapsule, 1},
              {"on the end cap", {0, 4, 0}, kCapsule, 1},
              {"beyond the end cap", {0, 4.01f, 0}, kCapsule, 0},
              {"near the p0 corner, outside", {1.5f, -1.5f, 0}, kCapsule, 0}});
    RunTable("OverlapPointObb", OverlapPointObb,
             {{"on the first axis' face", {5, 1, 0}, kTurnedObb, 1},
              {"on the second axis' face", {7, 0, 0}, kTurnedObb, 1},
              {"beyond the first axis' face", {5, 1.01f, 0}, kTurnedObb, 0},
              {"beyond the second axis' face", {7.01f, 0, 0}, kTurnedObb, 0}});
    // The range along the axis is half open: z = 0 at p0 is in, z = 2 at p1 is out. At z = 1.9 a
    // cone narrowing to p1 would be only 0.05 wide, so the last point shows that the radius does
    // not taper.
    RunTable("OverlapPointCylinder", OverlapPointCylinder,
             {{"on the p0 cap plane", {0.5f, 0, 0}, kCylinder, 1},
              {"on the p1 cap plane", {0.5f, 0, 2}, kCylinder, 0},
              {"on the side", {1, 0, 1}, kCylinder, 1},
              {"beside the side", {1.01f, 0, 1}, kCylinder, 0},
              {"beside a cone's slant, inside its cylinder", {0.9f, 0, 1.9f}, kCylinder, 1}});
}

TEST(OverlapTests, SpheresCapsulesAndBoxesTouchingCountsAsOverlap)
{
    RunTable("OverlapAabbAabb", OverlapAabbAabb,
             {{"faces touching", kUnitAabb, {2, 0, 0, 1, 1, 1}, 1}, {"apart", kUnitAabb, {0, 2.01f, 0, 1, 1, 1}, 0}});
    RunTable("OverlapSphereSphere", OverlapSphereSphere,
             {{"touching", {0, 0, 0, 1}, {3, 0, 0, 2}, 1}, {"apart", {0, 0, 0, 1}, {3.01f, 0, 0, 2}, 0}});
    RunTable("OverlapSphereCapsule", OverlapSphereCapsule,
             {{"touching the side", {3, 1, 0, 1}, kCapsule, 1},
              {"beside the side", {3.01f, 1, 0, 1}, kCapsule, 0},
              {"touching the end", {0, 5, 0, 1}, kCapsule, 1}});
    RunTable("OverlapCapsuleCapsule", OverlapCapsuleCapsule,
             {{"touching", kCapsule, {3, 0, 0, 3, 2, 0, 1}, 1}, {"apart", kCapsule, {3.01f, 0, 0, 3.01f, 2, 0, 1}, 0}});
    RunTable("OverlapSphereSegment", Split(OverlapSphereSegment),
             {{"touching the middle", {1, 1, 0, 1}, {0, 0, 0, 0, 2, 0}, 1},
              {"touching the end", {0, 3, 0, 1}, {0, 0, 0, 0, 2, 0}, 1},
              {"beyond the end", {0, 3.01f, 0, 1}, {0, 0, 0, 0, 2, 0}, 0}});
    RunTable("OverlapSphereLine", Split(OverlapSphereLine),
             {{"touching beyond the points", {1, 5, 0, 1}, {0, 0, 0, 0, 1, 0}, 1},
              {"beside", {1.01f, 5, 0, 1}, {0, 0, 0, 0, 1, 0}, 0}});
    // The direction need not have unit length, as the cases with lengths 2 and 3 show. A ray that
    // starts outside and points away misses, even though its line passes through the sphere.
    RunTable("OverlapSphereRay", Split(OverlapSphereRay),
             {{"pointing away from inside", {0, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 1}, 1},
              {"pointing away from outside", {0, 0, 0, 1}, {0, 0, 2, 0, 0, 1}, 0},
              {"through, long direction", {0, 0, 0, 1}, {0, 0, -5, 0, 0, 2}, 1},
              {"touching", {0, 0, 0, 1}, {1, 0, -5, 0, 0, 3}, 1}});
    // A touch counts on the x and y faces but not on the z face. For the edge at (1, 1) the centre
    // is 0.75 and 1 away, which makes a distance of 1.25, so radius 1.25 reaches it and 1.24 does
    // not.
    RunTable("OverlapSphereAabb", OverlapSphereAabb,
             {{"touching an x face", {2, 0, 0, 1}, kUnitAabb, 1},
              {"touching a y face", {0, -2, 0, 1}, kUnitAabb, 1},
              {"touching a z face", {0, 0, 2, 1}, kUnitAabb, 0},
              {"reaching into a z face", {0, 0, 1.99f, 1}, kUnitAabb, 1},
              {"touching an edge", {1.75f, 2, 0, 1.25f}, kUnitAabb, 1},
              {"beside an edge", {1.75f, 2, 0, 1.24f}, kUnitAabb, 0},
              {"centre inside", {0.5f, 0, 0, 0.1f}, kUnitAabb, 1}});
    // Touching a face is a miss here, while touching an edge at exactly 1.25 still counts.
    RunTable("OverlapSphereObb", OverlapSphereObb,
             {{"touching a face", {2, 0, 0, 1}, kUnitObb, 0},
              {"reaching into a face", {1.99f, 0, 0, 1}, kUnitObb, 1},
              {"touching an edge", {1.75f, 2, 0, 1.25f}, kUnitObb, 1},
              {"touching a turned box's face", {5, 2, 0, 1}, kTurnedObb, 0},
              {"centre inside", {5, 0, 0, 0.1f}, kTurnedObb, 1}});
}

TEST(OverlapTests, SphereTriangleIsStrictAndRefusesDegenerateTriangles)
{
    // The last triangle lies wholly inside the sphere and is still refused: the cross product of
    // its legs is only 0.05 * 0.05 = 0.0025 long.
    RunTable("OverlapSphereTriangle", OverlapSphereTriangle,
             {{"touching the face", {0.5f, 0.5f, 1, 1}, kTriangle, 0},
              {"reaching into the face", {0.5f, 0.5f, 0.99f, 1}, kTriangle, 1},
              {"legs of 0.05", {0.01f, 0.01f, 0, 1}, {0, 0, 0, 0.05f, 0, 0, 0, 0.05f, 0}, 0}});
}

TEST(OverlapTests, WallsAgainstSpheresAndBoxes)
{
    // Faces and edges count a touch, corners do not: the p0 corner is 1.25 away from (-0.75, -1),
    // so radius 1.25 misses and 1.26 hits. The last two walls have a bottom edge with next to no
    // horizontal length and give 0, although the sphere is centred on p0.
    RunTable("OverlapSphereWall", OverlapSphereWall,
             {{"touching the face", {2, 1, 1, 1}, kWall, 1},
              {"before the face", {2, 1, 1.01f, 1}, kWall, 0},
              {"touching the bottom edge", {2, -1, 0, 1}, kWall, 1},
              {"touching the top edge", {2, 3, 0, 1}, kWall, 1},
              {"touching a vertical end edge", {-1, 1, 0, 1}, kWall, 1},
              {"touching the p0 corner", {-0.75f, -1, 0, 1.25f}, kWall, 0},
              {"reaching the p0 corner", {-0.75f, -1, 0, 1.26f}, kWall, 1},
              {"touching the top p1 corner", {4.75f, 3, 0, 1.25f}, kWall, 0},
              {"reaching the top p1 corner", {4.75f, 3, 0, 1.26f}, kWall, 1},
              {"short wall", {0, 0, 0, 5}, {0, 0, 0, 0.001f, 0, 0.001f, 2}, 0},
              {"vertical bottom edge", {0, 0, 0, 5}, {0, 0, 0, 0, 3, 0, 2}, 0}});
    // The diagonal walls overlap the box's range on x, y and z, so only a test across the wall
    // itself can part them. The box reaches x + z = 2 at its corner: a wall on x + z = 2.1 misses
    // it, and one on x + z = 2 touches, which counts.
    RunTable("OverlapAabbWall", OverlapAabbWall,
             {{"touching the face", kUnitAabb, {-2, 0, 1, 2, 0, 1, 1}, 1},
              {"before the face", kUnitAabb, {-2, 0, 1.01f, 2, 0, 1.01f, 1}, 0},
              {"bottom on the top face", kUnitAabb, {-2, 1, 0, 2, 1, 0, 1}, 1},
              {"above the box", kUnitAabb, {-2, 1.01f, 0, 2, 1.01f, 0, 1}, 0},
              {"diagonal wall past the corner", kUnitAabb, {2.1f, 0, 0, 0, 0, 2.1f, 1}, 0},
              {"diagonal wall through the corner", kUnitAabb, {2, 0, 0, 0, 0, 2, 1}, 1}});
}

TEST(OverlapTests, BoxesAgainstLines)
{
    // Two equal points define no direction, and the expected answer is then 1, even though (5, 5,
    // 5) is outside the box.
    RunTable("OverlapAabbLine", Split(OverlapAabbLine),
             {{"beside", kUnitAabb, {2, 0, 0, 2, 1, 0}, 0},
              {"touching a face", kUnitAabb, {1, 0, 0, 1, 5, 0}, 1},
              {"through, points far away", kUnitAabb, {-9, -9, -9, -8, -8, -8}, 1},
              {"two equal points", kUnitAabb, {5, 5, 5, 5, 5, 5}, 1}});
}

}  // namespace
