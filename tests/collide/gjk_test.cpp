#include "collide/prim/gjk.h"
#include "collide/prim/gjk_loop.h"

#include "prim_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using namespace gjk;

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(GjkSupports, BoxCylinderAndConeEdgeDirections)
{
    const float aabb[6] = {5, 5, 5, 1, 2, 3};
    // A zero coordinate takes the negative half extent.
    ExpectVec(CAabbSupport(aabb).Support(Vec3(1, 0, -1)), 1, -2, -3);

    const float cylinder[7] = {0, 0, -1, 0, 0, 3, 0.5f};  // midpoint (0, 0, 1), half length 2
    const CCylinderSupport cyl(cylinder);
    ExpectVec(cyl.Reference(), 0, 0, 1);
    ExpectVec(cyl.Support(Vec3(0, 0, -7)), 0, 0, -2);   // parallel: the facing cap's centre
    ExpectVec(cyl.Support(Vec3(3, 0, 0)), 0.5f, 0, 2);  // perpendicular: the rim of the p1 cap
    const float axis_form[8] = {0, 0, 1, 0, 0, 1, 2, 0.5f};
    ExpectVec(CAxisCylinderSupport(axis_form).Support(Vec3(0, 0, 7)), 0, 0, 2);
    const Vec3 rim = CAxisCylinderSupport(axis_form).Support(Vec3(0, 3, -1));
    EXPECT_NEAR(rim.y, 0.5f, 1e-5f);
    EXPECT_EQ(rim.z, -2.0f);

    const float cone[7] = {0, 0, 0, 0, 1, 0, 1};  // apex one unit above the base centre, radius 1
    const CConeSupport cn(cone);
    ExpectVec(cn.Support(Vec3(2, 0, 0)), 1, 0, 0);     // t = 0: the rim, never the apex
    ExpectVec(cn.Support(Vec3(1, 1, 0)), 1, 0, 0);     // L t = r |q|: still the rim
    ExpectVec(cn.Support(Vec3(1, 1.01f, 0)), 0, 1, 0);  // the apex
    ExpectVec(cn.Support(Vec3(0, -1, 0)), 0, 0, 0);    // straight down: the base centre

    const float triangle[9] = {1, 1, 1, 2, 1, 1, 1, 3, 1};
    ExpectVec(CTriangleSupport(triangle).Support(Vec3(-1, -1, 0)), 0, 0, 0);
    ExpectVec(CTriangleSupport(triangle).Support(Vec3(1, 1, 0)), 0, 2, 0);
}

TEST(GjkSimplex, EqualSmallestWeightsDropTheLowerSlot)
{
    // The origin's projection (0, 0, 1) lies beyond W0 with the weights (8, -2, -2).
    t_simplex<false> simplex;
    simplex.w[0] = Vec3(-1, 0, 1), simplex.w[1] = Vec3(-2, 1, 1), simplex.w[2] = Vec3(-2, -1, 1);
    simplex.count = 3;
    simplex.ComputeWeights();
    EXPECT_EQ(simplex.weight[1], -2.0f);
    EXPECT_EQ(simplex.weight[2], -2.0f);
    simplex.Reduce<false>();
    ASSERT_EQ(simplex.count, 1);
    // Slot 1 went first (slot 2 moved into it), then the pair dropped its last slot.
    ExpectVec(simplex.w[1], -2, -1, 1);
}

TEST(GjkSimplex, FlatTetrahedronReportsSlotZero)
{
    t_simplex<true> simplex;
    simplex.count = 4;
    for (int i = 0; i < 4; ++i) {
        simplex.a[i] = Vec3(float(i), 0, 0);
        simplex.b[i] = Vec3(0, float(i), 0);
        simplex.weight[i] = 2e-6f;
    }
    float witness[6];
    WriteWitness(simplex, Vec3(10, 0, 0), Vec3(0, 10, 0), witness);
    EXPECT_EQ(witness[0], 10.0f);
    EXPECT_EQ(witness[4], 10.0f);
    simplex.weight[0] = 1.0f;
    WriteWitness(simplex, Vec3(10, 0, 0), Vec3(0, 10, 0), witness);
    EXPECT_GT(witness[0], 10.0f);
}

const float kUnitEllipsoid[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0};

TEST(GjkEndings, CoincidentReferencePointsAndSmallStartVectors)
{
    const float sphere[4] = {0.001f, 0, 0, 1};
    const float cylinder[7] = {0, 0, -1, 0, 0, 1, 1};
    float witness[6] = {9, 9, 9, 9, 9, 9};
    float simplex[12];
    std::fill(simplex, simplex + 12, 7.0f);
    EXPECT_EQ(GjkSphereCylinder(sphere, cylinder, nullptr, witness, simplex), 1);
    // No simplex point was gathered: the witness is the two reference points, the slots are empty.
    const float expected[6] = {0.001f, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(witness[i], expected[i]);
    for (float f : simplex)
        EXPECT_EQ(f, 0.0f);

    // A start vector of squared length at most 1e-5 answers 1 whatever the shapes.
    const float far_sphere[4] = {50, 0, 0, 1};
    const float small_start[3] = {0.003f, 0.0f, 0.0f};
    EXPECT_EQ(GjkSphereCylinder(far_sphere, cylinder, small_start, nullptr, nullptr), 1);
    EXPECT_EQ(GjkSphereCylinder(far_sphere, cylinder, nullptr, nullptr, nullptr), 0);
}

TEST(GjkEndings, ExactTouchingIsNotASeparation)
{
    // The first support point lies exactly on the plane through the origin (w . v = 0).
    const float box[6] = {0, 0, 0, 1, 1, 1};
    const float touching[7] = {2, 0, -1, 2, 0, 1, 1}, apart[7] = {2.01f, 0, -1, 2.01f, 0, 1, 1};
    EXPECT_EQ(GjkAabbCylinder(box, touching, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GjkAabbCylinder(box, apart, nullptr, nullptr, nullptr), 0);
}

// The box and capsule member answers from the segment's distance when no output is asked: beside
// the +x face of a turned box, surfaces overlapping, exactly touching, within the loop's tolerance
// and clearly apart; the loop (asked for a witness) agrees away from the tolerance band.
TEST(GjkEndings, BoxAndCapsuleAnswerByTheSegmentsDistance)
{
    const t_box box = Box(0.2f, 0.4f, 0.5236f, 0, 0, 0, 1, 0.5f, 0.75f);
    const Vec3 x(box[0], box[4], box[8]), z(box[2], box[6], box[10]);
    const struct {
        float gap;
        int answer;
        bool loop_agrees;
    } cases[] = {{-0.01f, 1, true}, {0.0f, 1, true}, {0.002f, 1, false}, {0.01f, 0, true}};
    for (const auto& c : cases) {
        const Vec3 p = Vec3Add(Vec3Scale(x, 1.3f + c.gap), Vec3Scale(z, -0.5f));
        const Vec3 q = Vec3Add(p, z);
        const float capsule[7] = {p.x, p.y, p.z, q.x, q.y, q.z, 0.3f};
        EXPECT_EQ(GjkObbCapsule(box.data(), capsule, nullptr, nullptr, nullptr), c.answer) << c.gap;
        float witness[6];
        if (c.loop_agrees) {
            EXPECT_EQ(GjkObbCapsule(box.data(), capsule, nullptr, witness, nullptr), c.answer) << c.gap;
        }
    }
}

TEST(GjkEndings, SeparatedWritesNothingOverlapWritesAWitness)
{
    const float cylinder[7] = {0, 0, -1, 0, 0, 3, 1};
    const float inside[4] = {0.2f, 0.1f, 2.5f, 0.3f};  // centre inside, far from the midpoint
    const float apart[4] = {3, 0, 0, 1};
    float witness[6] = {9, 9, 9, 9, 9, 9};
    float simplex[12] = {};
    EXPECT_EQ(GjkSphereCylinder(apart, cylinder, nullptr, witness, simplex), 0);
    EXPECT_EQ(witness[0], 9.0f);
    EXPECT_EQ(GjkSphereCylinder(inside, cylinder, nullptr, witness, simplex), 1);
    for (float f : witness)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_LE(std::hypot(witness[0] - witness[3], witness[1] - witness[4], witness[2] - witness[5]), 0.0032f);
}

TEST(GjkEndings, PassCapAnswersOverlapWithTheReferencePoints)
{
    // An ellipsoid of zero radii has no support direction (0 * inf): every weight is not a
    // number, the ellipsoid members drop such points, and the loop runs into its cap.
    const float sphere[4] = {5, 0, 0, 1};
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    float witness[6] = {9, 9, 9, 9, 9, 9};
    float simplex[12];
    std::fill(simplex, simplex + 12, 7.0f);
    EXPECT_EQ(GjkSphereEllipsoid(sphere, flat, nullptr, witness, simplex), 1);
    const float expected[6] = {5, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(witness[i], expected[i]);
    for (float f : simplex)
        EXPECT_EQ(f, 7.0f);
}

// A shape whose support is not a number for its first g_converge_at calls and then a point
// 0.001 from its reference point (the origin), and a point at the origin. With the rule that
// drops points of weights that are not numbers, each pass keeps only its new point and never
// stalls, until the finite point converges on pass g_converge_at + 1.
int g_converge_at = 0;
int g_calls = 0;
struct CLateSupport {
    static constexpr bool kUnitDirection = false;
    explicit CLateSupport(const float*) {}
    bool Valid() const { return true; }
    Vec3 Reference() const { return Vec3(); }
    Vec3 Support(const Vec3&) const
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return g_calls++ < g_converge_at ? Vec3(nan, nan, nan) : Vec3(0.001f, 0, 0);
    }
};
struct COriginSupport {
    static constexpr bool kUnitDirection = false;
    explicit COriginSupport(const float*) {}
    bool Valid() const { return true; }
    Vec3 Reference() const { return Vec3(); }
    Vec3 Support(const Vec3&) const { return Vec3(); }
};

TEST(GjkEndings, ConvergingOnTheThousandthPassIsTheCap)
{
    const float start[3] = {1, 0, 0};
    for (int converge_at : {kMaxPasses - 1, kMaxPasses - 2}) {
        g_converge_at = converge_at;
        g_calls = 0;
        float witness[6] = {9, 9, 9, 9, 9, 9}, simplex[12];
        std::fill(simplex, simplex + 12, 7.0f);
        EXPECT_EQ((Overlap<CLateSupport, COriginSupport, true>(nullptr, nullptr, start, witness, simplex)), 1);
        EXPECT_EQ(g_calls, converge_at + 1);
        if (converge_at + 1 == kMaxPasses) {
            // The cap: the reference points as witness, no simplex.
            for (float f : witness)
                EXPECT_EQ(f, 0.0f);
            EXPECT_EQ(simplex[0], 7.0f);
        } else {
            // Converged on pass 999: the simplex and its witness.
            EXPECT_EQ(witness[0], 0.001f);
            EXPECT_EQ(simplex[0], 0.001f);
        }
    }
}

TEST(GjkEndings, DegenerateCylindersAndConesAreApart)
{
    const float sphere[4] = {0, 0, 0, 1};
    const float point_cylinder[7] = {0, 0, 0, 0, 0, 0.000005f, 1};
    float witness[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(GjkSphereCylinder(sphere, point_cylinder, nullptr, witness, nullptr), 0);
    EXPECT_EQ(GjkSphereCone(sphere, point_cylinder, nullptr, witness, nullptr), 0);
    EXPECT_EQ(GjkConeTriangle(point_cylinder, kUnitEllipsoid, nullptr, witness, nullptr), 0);
    EXPECT_EQ(witness[0], 9.0f);
    float axis_form[8] = {};
    EXPECT_EQ(CylinderAxisForm(point_cylinder, axis_form), 0);
    const float cylinder[7] = {1, 2, 3, 1, 2, 7, 0.5f};
    ASSERT_EQ(CylinderAxisForm(cylinder, axis_form), 1);
    const float expected[8] = {1, 2, 5, 0, 0, 1, 2, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(axis_form[i], expected[i]);
}

TEST(GjkEllipsoid, SpheresAndBoxesAgainstTurnedEllipsoids)
{
    const float far_sphere[4] = {3, 0, 0, 1}, near_sphere[4] = {1.9f, 0, 0, 1};
    EXPECT_EQ(GjkSphereEllipsoid(far_sphere, kUnitEllipsoid, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GjkSphereEllipsoid(near_sphere, kUnitEllipsoid, nullptr, nullptr, nullptr), 1);
    // Radii (2, 0.5, 0.5), turned 90 degrees about y: the long axis (first column) runs along z.
    const float turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2, 0.5f, 0.5f, 0};
    const float box_on_z[6] = {0, 0, 2.2f, 0.5f, 0.5f, 0.5f}, box_on_x[6] = {2.2f, 0, 0, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(GjkEllipsoidAabb(turned, box_on_z, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GjkEllipsoidAabb(turned, box_on_x, nullptr, nullptr, nullptr), 0);
}

}  // namespace
