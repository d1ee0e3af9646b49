// The box tests against boxes, spheres, oriented boxes, query primitives and
// planes: touching counts, aligned oriented boxes agree with the plain box
// test, rotated ones need the cross-product axes, and the plane test keeps
// only straddled planes.
#include "foundation/geometry/primitive_isec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const Vec3 kMin(0.0f, 0.0f, 0.0f), kMax(2.0f, 2.0f, 2.0f);

// An oriented box with the axes as rows, at the centre, with the half extents.
ObbRecord Box(const Vec3& centre, const Vec3& half, const float (&axes)[3][3])
{
    ObbRecord box;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            box.m[4 * i + j] = axes[i][j];
    }
    box.m[3] = centre.x;
    box.m[7] = centre.y;
    box.m[11] = centre.z;
    box.m[12] = half.x;
    box.m[13] = half.y;
    box.m[14] = half.z;
    return box;
}

// The same with axis 0 turned by the angle about z.
ObbRecord Box(const Vec3& centre, const Vec3& half, float angle_z = 0.0f)
{
    const float c = std::cos(angle_z), s = std::sin(angle_z);
    const float axes[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
    return Box(centre, half, axes);
}

TEST(PrimitiveIsec, BoxesOverlapUnlessSeparatedTouchingIncluded)
{
    struct Case {
        Vec3 min, max;
        int expected;
    } cases[] = {
        {{1, 1, 1}, {3, 3, 3}, 1},            // corner overlap
        {{2, 0, 0}, {3, 2, 2}, 1},            // touching face
        {{2.001f, 0, 0}, {3, 2, 2}, 0},       // just apart on x
        {{0, 0, -3}, {2, 2, -0.5f}, 0},       // apart on z
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 1},   // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AABBOverlap(kMin, kMax, c.min, c.max), c.expected) << c.min.x << " " << c.min.z;
        EXPECT_EQ(AABBOverlap(c.min, c.max, kMin, kMax), c.expected);
    }
}

TEST(PrimitiveIsec, SpheresByDistanceToTheBox)
{
    struct Case {
        Vec3 centre;
        float radius;
        int expected;
    } cases[] = {
        {{3, 1, 1}, 1.0f, 1},                   // touching the face from outside
        {{3, 1, 1}, 0.999f, 0},
        {{1, 1, 1}, 0.1f, 1},                   // inside
        {{3, 3, 3}, std::sqrt(3.0f) + 1e-4f, 1}, // reaching the corner
        {{3, 3, 3}, 1.7f, 0},                   // beside the corner, short of it
    };
    for (const Case& c : cases)
        EXPECT_EQ(SphereOverlapsAABB(kMin, kMax, c.centre, c.radius), c.expected) << c.radius;
}

TEST(PrimitiveIsec, OrientedBoxesAlignedAgreeWithTheBoxTestRotatedNeedTheCrossAxes)
{
    // Aligned: the same answers as AABBOverlap for the same boxes.
    for (float x : {-1.0f, 0.0f, 2.9f, 3.0f, 3.01f, 5.0f}) {
        const Vec3 centre(x, 1.0f, 1.0f), half(1.0f, 0.5f, 0.5f);
        const Vec3 min(x - 1.0f, 0.5f, 0.5f), max(x + 1.0f, 1.5f, 1.5f);
        EXPECT_EQ(OBBIntersectsAABB(kMin, kMax, Box(centre, half)), AABBOverlap(kMin, kMax, min, max)) << x;
    }
    // A thin box tilted about x and y beside the box: no face axis of either box separates them
    // at z = -0.1, only a cross product of their edges does; at z = 0.1 they meet.
    const float tilted[3][3] = {{0.99396f, 0.0f, 0.10978f}, {0.06108f, 0.83094f, -0.55300f},
                                {-0.09122f, 0.55636f, 0.82592f}};
    struct Case {
        ObbRecord box;
        int expected;
    } cases[] = {
        // A thin box turned 45 degrees about z beside the box's edge at (2, 2): the world axes
        // overlap, its own short axis separates it; turned the other way it points into the box.
        {Box({3.3f, 3.3f, 1.0f}, {3.0f, 0.2f, 0.2f}, -0.7853982f), 0},
        {Box({2.1f, 2.1f, 1.0f}, {3.0f, 0.2f, 0.2f}, -0.7853982f), 1},
        {Box({3.3f, 3.3f, 1.0f}, {3.0f, 0.2f, 0.2f}, 0.7853982f), 1},
        {Box({2.8f, 1.0f, -0.1f}, {2.0f, 0.1f, 0.1f}, tilted), 0},
        {Box({2.8f, 1.0f, 0.1f}, {2.0f, 0.1f, 0.1f}, tilted), 1},
        {Box({1.0f, 1.0f, 9.0f}, {1.0f, 1.0f, 1.0f}, 0.3f), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OBBIntersectsAABB(kMin, kMax, c.box), c.expected) << c.box.m[3] << " " << c.box.m[11];
}

TEST(PrimitiveIsec, PrimitivesDispatchOnTheirKind)
{
    BoundingVolume sphere, box, oriented, unsupported;
    sphere.kind = BOUNDING_SPHERE;
    const float sphere_data[4] = {3.0f, 1.0f, 1.0f, 1.0f};
    std::copy(sphere_data, sphere_data + 4, sphere.data);
    box.kind = BOUNDING_AABB;
    const float box_data[6] = {2.5f, 0.0f, 0.0f, 3.0f, 1.0f, 1.0f};
    std::copy(box_data, box_data + 6, box.data);
    oriented.kind = BOUNDING_OBB;
    const ObbRecord record = Box({1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, 0.4f);
    std::copy(record.m, record.m + 16, oriented.data);
    unsupported.kind = 2;
    EXPECT_EQ(AABBIntersectsPrimitive(sphere, kMin, kMax), 1);
    EXPECT_EQ(AABBIntersectsPrimitive(box, kMin, kMax), 0);
    EXPECT_EQ(AABBIntersectsPrimitive(oriented, kMin, kMax), 1);
    EXPECT_EQ(AABBIntersectsPrimitive(unsupported, kMin, kMax), 0) << "kind 2 is not a query primitive";
}

TEST(PrimitiveIsec, PlanesKeepStraddledBitsDropInsideOnesAndStopOutside)
{
    // x >= -1 (inside), x <= 1 (straddled), y >= 5 (outside), z >= 1 (straddled).
    const float planes[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, -5}, {0, 0, 1, -1}};
    uint32_t mask = 0x1 | 0x2 | 0x8;
    EXPECT_EQ(AABBPlanesTest(kMin, kMax, planes, &mask), 1);
    EXPECT_EQ(mask, 0x2u | 0x8u);
    mask = 0x1;
    EXPECT_EQ(AABBPlanesTest(kMin, kMax, planes, &mask), 1);
    EXPECT_EQ(mask, 0u) << "wholly inside: nothing left to test for the contents";
    mask = 0xF;
    EXPECT_EQ(AABBPlanesTest(kMin, kMax, planes, &mask), 0);
    EXPECT_EQ(mask, 0x2u) << "the planes straddled before the outside one";
    mask = 0;
    EXPECT_EQ(AABBPlanesTest(kMin, kMax, nullptr, &mask), 1);
}

}  // namespace

TEST(SegmentSphere, EntersAtTheNearSurfaceStartsInsideAtTheStartAndMissesOtherwise)
{
    const Vec3 centre(1.0f, 0.0f, 0.0f);
    const float nan = std::nanf("");
    struct Case {
        Vec3 p0, p1;
        float radius;
        int hit;
        Vec3 entry;
    } cases[] = {
        {{-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 2.0f, 1, {-1.0f, 0.0f, 0.0f}},  // through the centre
        {{1.0f, 0.5f, 0.0f}, {9.0f, 0.5f, 0.0f}, 2.0f, 1, {1.0f, 0.5f, 0.0f}},    // starts inside
        {{-5.0f, 0.0f, 0.0f}, {-1.5f, 0.0f, 0.0f}, 2.0f, 0, {}},                  // ends short of it
        {{5.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 0.0f}, 2.0f, 0, {}},                    // points away
        {{-5.0f, 2.5f, 0.0f}, {5.0f, 2.5f, 0.0f}, 2.0f, 0, {}},                   // passes beside
        {{-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 0.0f, 0, {}},                   // no radius
        {{nan, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 2.0f, 0, {}},                     // not finite
    };
    for (const Case& c : cases) {
        Vec3 entry(7.0f, 7.0f, 7.0f);
        ASSERT_EQ(SegmentIntersectsSphere(centre, c.radius, c.p0, c.p1, &entry), c.hit) << c.p0.x << " " << c.p0.y;
        if (c.hit) {
            EXPECT_NEAR(entry.x, c.entry.x, 1e-5f);
            EXPECT_NEAR(entry.y, c.entry.y, 1e-5f);
        }
    }
}
