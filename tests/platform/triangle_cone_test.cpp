// The geometry kit's triangle-cone test: corners inside, edges crossing the
// surface, a triangle spanning the cone with every corner outside, and the
// mirrored nappe behind the apex that does not count; cones wider than a half-space.
#include "platform/geomkit/triangle_cone.h"

#include <gtest/gtest.h>

namespace {

struct t_case {
    const char* what;
    float v[3][3];
    int expected;
};

TEST(TriangleConeTest, CasesAgainstAFortyFiveDegreeCone)
{
    const float apex[3] = {0, 0, 0};
    const float axis[3] = {0, 0, 1};
    const float cos45 = 0.70710678f;
    const t_case cases[] = {
        {"inside", {{0, 0, 5}, {0.1f, 0, 5}, {0, 0.1f, 5}}, 1},
        {"behind the apex", {{0, 0, -5}, {0.1f, 0, -5}, {0, 0.1f, -5}}, 0},
        {"spanning the axis, corners outside", {{-10, -10, 1}, {10, -10, 1}, {0, 10, 1}}, 1},
        {"an edge through the cone", {{-10, 0, 5}, {10, 0, 5}, {10, 0.5f, 5}}, 1},
        {"an edge grazing past", {{-10, 6, 5}, {10, 6, 5}, {10, 7, 5}}, 0},
        {"beside the cone", {{10, 0, 1}, {11, 0, 1}, {10, 1, 1}}, 0},
        {"spanning the mirrored nappe", {{-10, -10, -1}, {10, -10, -1}, {0, 10, -1}}, 0},
        {"through the apex", {{-1, 0, 0}, {1, 0, 0}, {0, 1, -1}}, 1},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(TriangleIntersectsCone(c.v[0], c.v[1], c.v[2], apex, axis, cos45), c.expected) << c.what;
    const float side[3][3] = {{10, 0, 1}, {11, 0, 1}, {10, 1, 1}};
    EXPECT_EQ(TriangleIntersectsCone(side[0], side[1], side[2], apex, axis, 0.0f), 1) << "a half-space cone";
}

// A cone of half angle 135 degrees (a spot light of 270) reaches behind the apex, but leaves out
// the 45-degree cone around the axis behind it.
TEST(TriangleConeTest, AConeWiderThanAHalfSpace)
{
    const float apex[3] = {0, 0, 0};
    const float axis[3] = {0, 0, 1};
    const float cos135 = -0.70710678f;
    const t_case cases[] = {
        {"in front", {{0, 0, 5}, {0.1f, 0, 5}, {0, 0.1f, 5}}, 1},
        {"behind the apex, off the axis", {{5, 0, -1}, {6, 0, -1}, {5, 1, -1}}, 1},
        {"straight behind the apex", {{0, 0, -5}, {0.1f, 0, -5}, {0, 0.1f, -5}}, 0},
        {"behind, spanning the left-out cone", {{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, 0},
        {"behind, one corner out of the left-out cone", {{-1, -1, -5}, {1, -1, -5}, {0, 9, -5}}, 1},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(TriangleIntersectsCone(c.v[0], c.v[1], c.v[2], apex, axis, cos135), c.expected) << c.what;
}

} // namespace
