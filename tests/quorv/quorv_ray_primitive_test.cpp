// The movers' ray test of one world primitive (distance and surface normal by kind) and the
// point-to-segment distance.
#include "quorv/trace/quorv_ray_primitive.h"

#include "collide/prim_types.h"
#include "quorv/shape/quorv_convert_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorv_test {
namespace {

// A ray straight down from (0.5, 10, 0.25) against primitives whose top lies at y = 2 under it.
TEST(QuorvRayPrimitive, ARayDownMeetsEachKindWithItsNormal)
{
    // The sine and cosine of 45 degrees, for the turned box.
    const float s = 0.70710678f;
    struct t_case {
        const char* what;
        int32_t kind;
        std::vector<float> data;
        float t;
        Vec3 normal;  // direction only
    };
    // The ray stands at x = 0.5, z = 0.25, so solids about the origin are met off their top. The
    // sphere record of radius 2 has its surface at y = sqrt(4 - 0.25 - 0.0625) = 1.9203, hence t =
    // 8.0797. The off-centre sphere is 1.2 aside, which leaves sqrt(4 - 1.44) = 1.6 of height and
    // t = 8.4. An ellipsoid's normal is the point divided by the squared radii, by axis, not the
    // direction from the centre.
    const t_case cases[] = {
        {"sphere", PRIM_SPHERE, {0.5f, 0, 0.25f, 2}, 8.0f, Vec3(0, 1, 0)},
        {"off-centre sphere", PRIM_SPHERE, {0.5f - 1.2f, 0, 0.25f, 2}, 8.4f, Vec3(1.2f, 1.6f, 0)},
        {"capsule", PRIM_CAPSULE, {-5, 1, 0.25f, 5, 1, 0.25f, 1}, 8.0f, Vec3(0, 1, 0)},
        {"cylinder", PRIM_CYLINDER, {0.5f, -3, 0.25f, 0.5f, 2, 0.25f, 4}, 8.0f, Vec3(0, 1, 0)},
        {"axis-aligned box", PRIM_AABB, {0, 1, 0, 3, 1, 3}, 8.0f, Vec3(0, 1, 0)},
        // Turned 45 degrees about z (its corner up at y = 2 + 2 s): the ray meets the face of the
        // first axis (s, s, 0) at y = 2 - 2 s + 2 / s - 0.5.
        {"turned box", PRIM_OBB, {s, -s, 0, 0, s, s, 0, 2 - 2 * s, 0, 0, 1, 0, 2, 2, 2, 1}, 7.0857864f,
         Vec3(s, s, 0)},
        {"triangle", PRIM_TRIANGLE, {-5, 2, -5, 0, 2, 5, 5, 2, -5}, 8.0f, Vec3(0, 1, 0)},
        {"ellipsoid", PRIM_ELLIPSOID, {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0.25f, 3, 2, 3, 1}, 8.0f, Vec3(0, 1, 0)},
        {"sphere record", QBP_SPHERE, {2}, 8.0797136f, Vec3(0.5f, 1.9202864f, 0.25f)},
        {"box record", QBP_BOX, {3, 2, 3}, 8.0f, Vec3(0, 1, 0)},
        {"ellipsoid record", QBP_ELLIPSOID, {4, 2, 4}, 8.0196276f, Vec3(0.5f / 16, 1.9803724f / 4, 0.25f / 16)},
    };
    // The direction has unit length, so t is a distance here.
    const Vec3 origin(0.5f, 10, 0.25f), down(0, -1, 0);
    for (const t_case& c : cases) {
        // A negative start value cannot pass for one of the expected distances if the test leaves
        // t unwritten.
        float t = -5.0f;
        Vec3 n;
        ASSERT_EQ(RayPrimitiveTest(c.kind, c.data.data(), origin, down, &t, &n), 1) << c.what;
        EXPECT_NEAR(t, c.t, 1e-3f) << c.what;
        // The normal may come back at any length, so both sides are made unit first. A dot product
        // near 1 also fixes the sign: a normal pointing into the solid would give -1.
        const Vec3 unit = Vec3Scale(n, 1.0f / Vec3Length(n));
        const Vec3 want = Vec3Scale(c.normal, 1.0f / Vec3Length(c.normal));
        EXPECT_NEAR(Vec3Dot(unit, want), 1.0f, 1e-3f) << c.what << " " << n.x << " " << n.y << " " << n.z;
    }
}

TEST(QuorvRayPrimitive, AMissOrAKindWithoutATestAnswersZero)
{
    const Vec3 origin(0, 10, 0), down(0, -1, 0);
    const float far_sphere[4] = {20, 0, 0, 2};
    const float segment[6] = {-1, 0, 0, 1, 0, 0};
    // On the ray's line but above its start: the ray leaves y = 10 downwards, and this sphere
    // spans y = 18 to 22.
    const float below_up[4] = {0, 20, 0, 2};
    // Start values that differ from the answer show what a miss writes: t becomes -1, while the
    // normal keeps its old value, so a caller must look at the result before using it.
    float t = 3.0f;
    Vec3 n(1, 2, 3);
    EXPECT_EQ(RayPrimitiveTest(PRIM_SPHERE, far_sphere, origin, down, &t, &n), 0);
    EXPECT_EQ(t, -1.0f);
    EXPECT_EQ(n.y, 2.0f) << "untouched";
    EXPECT_EQ(RayPrimitiveTest(PRIM_SEGMENT, segment, origin, down, &t, &n), 0);
    EXPECT_EQ(RayPrimitiveTest(PRIM_SPHERE, below_up, origin, down, &t, &n), 0) << "behind the origin";
}

TEST(QuorvRayPrimitive, PointSegmentDistanceClampsToTheEnds)
{
    const Vec3 a(0, 0, 0), b(10, 0, 0);
    struct t_case {
        Vec3 p;
        float dist_sq;
        float t;
    };
    // Beyond an end the distance is taken to that end: (-3, 4, 0) projects to t = -0.3, is clamped
    // to 0 and gives 9 + 16 = 25. Inside, only the offset across the segment counts: 3 squared is
    // 9 at t = 0.25.
    for (const t_case& c : {t_case{Vec3(-3, 4, 0), 25.0f, 0.0f}, t_case{Vec3(13, 0, 4), 25.0f, 1.0f},
                            t_case{Vec3(2.5f, 3, 0), 9.0f, 0.25f}, t_case{Vec3(10, 2, 0), 4.0f, 1.0f}}) {
        float t = -1.0f;
        EXPECT_NEAR(PointSegmentDistSq(c.p, a, b, &t), c.dist_sq, 1e-5f) << c.p.x;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.p.x;
    }
    float t = -1.0f;
    // With both ends equal there is no length to divide by; the distance is that to the point, and
    // t is 1, not 0.
    EXPECT_EQ(PointSegmentDistSq(Vec3(0, 3, 0), a, a, &t), 9.0f) << "a segment of no length";
    EXPECT_EQ(t, 1.0f);
    // The parameter is optional: a null pointer asks for the distance alone.
    EXPECT_EQ(PointSegmentDistSq(Vec3(0, 3, 0), a, b, nullptr), 9.0f);
}

}  // namespace
}  // namespace quorv_test
