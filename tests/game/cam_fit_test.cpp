// The third-person camera's obstacle fitting: the cone sweep with bisection over a fake physics
// context, the pivot lift, the primitive conversion and the GJK overlap test.
#include "support/physics/fake_sim_ctx.h"
#include "game/camera/cam_3rd_person_fit.h"
#include "game/camera/cam_3rd_person_gjk.h"

#include <gtest/gtest.h>

namespace {

constexpr float kSlope = 0.14f;
// Sweep lengths run from this radius to kDist + kNear, here 1 to 21, and the radius is taken off
// again in the answer.
constexpr float kNear = 1.0f;
constexpr float kDist = 20.0f;
const Vec3 kOrigin(0.0f, 0.0f, 0.0f);
const Vec3 kBack(0.0f, 0.0f, 1.0f);

// Both points are the origin and the sweep runs along +z, so a wall's z can be compared directly
// with the sweep length.
float Fit(FakeSimCtx* ctx, float* fraction) { return FitCameraDistance(ctx, kOrigin, kOrigin, kBack, kDist, kSlope, kNear, fraction); }

// A wall across the sweep whose near face is at z.
CFakeRigid Wall(float z) { return FakeBody(Vec3(0.0f, 0.0f, z + 0.5f), FakeBox(50.0f, 50.0f, 0.5f)); }

// The bisection of the fitting with a blocking predicate of its own: what 14 steps leave.
float ExpectedBisection(float blocked_from)
{
    float lo = kNear, hi = kDist + kNear, d = kDist + kNear;
    for (int step = 0; step < 14; ++step) {
        if (d > blocked_from) {
            hi = d;
            d = lo + (d - lo) * 0.5f;
        } else {
            // A free first try means the whole length is clear, so d keeps 21 and the answer is
            // the full 20.
            if (step == 0)
                break;
            lo = d;
            d = d + (hi - d) * 0.5f;
        }
    }
    // The last d is the middle of the remaining interval and has not been tried itself. After 14
    // steps it lies within 10 / 8192, about 0.0012, of the blocking edge.
    return d - kNear;
}

TEST(CamFit, NothingNearAnswersFullDistanceAfterOneQuery)
{
    FakeSimCtx ctx;
    float fraction = 0.0f;
    EXPECT_FLOAT_EQ(Fit(&ctx, &fraction), kDist);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    EXPECT_EQ(ctx.queries, 1);
    // With no body returned by the query there is no shape to test, so the primitives are not
    // walked at all.
    EXPECT_EQ(ctx.prim_walks, 0);
    ctx.bodies.push_back(Wall(5.0f));
    // A failed query counts as a clear view: the wall at 5 would block, yet the full distance
    // comes back.
    ctx.query_fails = 1;
    EXPECT_FLOAT_EQ(Fit(&ctx, &fraction), kDist);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
}

TEST(CamFit, FreeConeAtStepZeroEndsTheBisection)
{
    FakeSimCtx ctx;
    ctx.answer_every_body = 1;  // the query hands over the body beside the sweep as well
    // The box covers x 35 to 45, far beside the sweep along z, so its shape is tested once at full
    // length and found free. The query result still has to be released.
    ctx.bodies.push_back(FakeBody(Vec3(40.0f, 0.0f, 10.0f), FakeBox(5.0f, 5.0f, 5.0f)));
    float fraction = 0.0f;
    EXPECT_FLOAT_EQ(Fit(&ctx, &fraction), kDist);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    EXPECT_EQ(ctx.prim_walks, 1);
    EXPECT_EQ(ctx.released, 1);
}

TEST(CamFit, WallHalfwayIsBisectedForFourteenSteps)
{
    FakeSimCtx ctx;
    ctx.bodies.push_back(Wall(10.0f));
    float fraction = 0.0f;
    const float free = Fit(&ctx, &fraction);
    EXPECT_NEAR(free, ExpectedBisection(10.0f), 1e-4f);
    // The wall's near face is at 10, but the answer is 9 because the near radius of 1 is
    // subtracted.
    EXPECT_NEAR(free, 9.0f, 0.01f);
    EXPECT_NEAR(fraction, free / kDist, 1e-6f);
    // Each bisection step walks the primitives again, while the query result is released just
    // once.
    EXPECT_EQ(ctx.prim_walks, 14);
    EXPECT_EQ(ctx.released, 1);
}

TEST(CamFit, WallInsideTheNearRadiusLeavesAlmostNothing)
{
    FakeSimCtx ctx;
    // The face at 0.5 lies inside the near radius, so every step is blocked and d shrinks to 1 +
    // 20 / 16384. The answer is about 0.0012, small but still above zero.
    ctx.bodies.push_back(Wall(0.5f));
    float fraction = 0.0f;
    const float free = Fit(&ctx, &fraction);
    EXPECT_GT(free, 0.0f);
    EXPECT_LT(free, 0.01f);
}

// Boxes, cylinders and spheres hold the camera back. Capsules, ellipsoids and inner shapes do not,
// and the view stays at full distance through them.
TEST(CamFit, OnlyBoxesAndCylindersBlockAmongShapes)
{
    struct t_case {
        const char* name;
        t_cd_primitive prim;
        bool blocks;
    };
    // Every shape stands across the sweep at z = 10 (the axial ones lie along world z there).
    const t_case cases[] = {
        {"box", FakeBox(3.0f, 3.0f, 3.0f), true},
        {"cylinder", FakeShape(CDS_CYLINDER, {6.0f, 2.0f}), true},
        {"sphere", FakeShape(CDS_SPHERE, {3.0f}), true},
        {"local cylinder", FakeShape(CDP_CYLINDER, {-5, 0, 0, 5, 0, 0, 1}), true},
        {"capsule", FakeShape(CDS_CAPSULE, {6.0f, 2.0f}), false},
        {"local capsule", FakeShape(CDP_CAPSULE, {-5, 0, 0, 5, 0, 0, 1}), false},
        {"ellipsoid", FakeShape(CDS_ELLIPSOID, {3.0f, 3.0f, 3.0f}), false},
        {"inner shape", FakeShape(CDS_INNER, {3.0f, 3.0f, 3.0f}), false},
    };
    for (const t_case& c : cases) {
        FakeSimCtx ctx;
        ctx.bodies.push_back(FakeBody(Vec3(0.0f, 0.0f, 10.0f), c.prim));
        float fraction = 0.0f;
        const float free = Fit(&ctx, &fraction);
        // A blocking shape reaches in front of its centre at z 10, so the answer must fall below
        // 10. The box, for example, begins at z 7, which leaves about 6.
        if (c.blocks)
            EXPECT_LT(free, 10.0f) << c.name;
        else
            EXPECT_FLOAT_EQ(free, kDist) << c.name;
    }
}

TEST(CamFit, FlaggedAndSmallBodiesAreSkipped)
{
    struct t_case {
        uint32_t mask;
        Vec3 box_max;
        bool blocks;
    };
    // Mask bits 0x20 and 0x100 exclude a body, bit 0x1 does not. A body is also skipped when all
    // its extents are below 2: 0.9 each way gives 1.8, while 1.0 gives exactly 2 and is tested.
    const t_case cases[] = {
        {0x20, Vec3(5, 5, 5), false},
        {0x100, Vec3(5, 5, 5), false},
        {0x0, Vec3(0.9f, 0.9f, 0.9f), false},
        {0x0, Vec3(0.9f, 1.0f, 0.9f), true},   // one extent of exactly 2 is tested
        {0x1, Vec3(5, 5, 5), true},
    };
    for (const t_case& c : cases) {
        FakeSimCtx ctx;
        CFakeRigid wall = Wall(10.0f);
        wall.mask = c.mask;
        // Only the body's bounding box changes here; its primitive stays the large wall. The size
        // rule therefore goes by the bounding box and not by the shape.
        wall.box_min = Vec3Negate(c.box_max);
        wall.box_max = c.box_max;
        ctx.bodies.push_back(wall);
        float fraction = 0.0f;
        EXPECT_EQ(Fit(&ctx, &fraction) < kDist, c.blocks) << c.mask << " " << c.box_max.y;
    }
}

TEST(CamFit, WithoutAContextEverythingIsFree)
{
    float fraction = 0.0f;
    EXPECT_FLOAT_EQ(FitCameraDistance(nullptr, kOrigin, kOrigin, kBack, kDist, kSlope, kNear, &fraction), kDist);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    Vec3 point(1.0f, 2.0f, 3.0f);
    // With no context nothing limits the lift, so y goes the full way from 2 to 7.
    RaiseWithClearance(nullptr, &point, Vec3(0.0f, 1.0f, 0.0f), 5.0f, 2.0f);
    EXPECT_FLOAT_EQ(point.y, 7.0f);
}

TEST(CamFit, RaiseKeepsClearanceBelowCeilings)
{
    const struct {
        float ceiling;
        // The lift is the ceiling minus the clearance of 2, held between 0 and the requested 5. A
        // ceiling at 4 gives 2, one at 1 would give -1 and leaves the point where it is, and one
        // at 7 just allows all 5.
        float lifted;
    } cases[] = {{4.0f, 2.0f}, {1.0f, 0.0f}, {100.0f, 5.0f}, {7.0f, 5.0f}};
    for (const auto& c : cases) {
        FakeSimCtx ctx;
        ctx.ceilings.push_back(c.ceiling);
        Vec3 point(3.0f, 0.0f, -2.0f);
        RaiseWithClearance(&ctx, &point, Vec3(0.0f, 1.0f, 0.0f), 5.0f, 2.0f);
        EXPECT_NEAR(point.y, c.lifted, 1e-5f) << c.ceiling;
        EXPECT_FLOAT_EQ(point.x, 3.0f);
    }
}

TEST(CamGjk, ConeAgainstEachPrimitiveKind)
{
    // The cone runs along z from radius 2 at the origin to radius 1 at z 10, so it is 1.5 wide
    // halfway, where many of the cases sit.
    t_view_cone cone;
    cone.end = Vec3(0.0f, 0.0f, 10.0f);
    cone.start_radius = 2.0f;
    cone.end_radius = 1.0f;
    // Sine and cosine of 45 degrees, which turn the oriented boxes so that a corner points at the
    // cone. That corner is 1.414 from the centre: at x 3.5 it reaches 2.09 and misses, at 2.5 it
    // reaches 1.09 and cuts in.
    const float s = 0.70710678f;
    struct t_case {
        const char* name;
        t_cd_primitive prim;
        int overlaps;
    };
    // Most cases come in pairs just either side of contact. A sphere at z 10.5 with radius 0.45
    // ends at 10.05, beyond the end face, and with 0.55 at 9.95, inside it. The capsule and the
    // segment pass through the axis and still answer 0.
    const t_case cases[] = {
        {"sphere apart", FakeShape(CDP_SPHERE, {0, 3, 5, 1.0f}), 0},
        {"sphere across", FakeShape(CDP_SPHERE, {0, 3, 5, 2.0f}), 1},
        {"sphere beyond the end face", FakeShape(CDP_SPHERE, {0, 0, 10.5f, 0.45f}), 0},
        {"sphere touching the end face", FakeShape(CDP_SPHERE, {0, 0, 10.5f, 0.55f}), 1},
        {"sphere inside", FakeShape(CDP_SPHERE, {0, 0, 5, 0.2f}), 1},
        {"box apart", FakeShape(CDP_AABOX, {0, 0, 12, 1, 1, 1}), 0},
        {"box across the end", FakeShape(CDP_AABOX, {0, 0, 10.5f, 1, 1, 1}), 1},
        {"box beside the start", FakeShape(CDP_AABOX, {2.9f, 0, 0, 1, 1, 1}), 1},
        {"oriented box apart", FakeShape(CDP_OBOX, {s, -s, 0, 3.5f, s, s, 0, 0, 0, 0, 1, 5, 1, 1, 1}), 0},
        {"oriented box corner in", FakeShape(CDP_OBOX, {s, -s, 0, 2.5f, s, s, 0, 0, 0, 0, 1, 5, 1, 1, 1}), 1},
        {"cylinder apart", FakeShape(CDP_CYLINDER, {-5, 3, 5, 5, 3, 5, 1.0f}), 0},
        {"cylinder across", FakeShape(CDP_CYLINDER, {-5, 3, 5, 5, 3, 5, 2.0f}), 1},
        {"triangle beyond", FakeShape(CDP_TRIANGLE, {-5, -5, 11, 5, -5, 11, 0, 5, 11}), 0},
        {"triangle across", FakeShape(CDP_TRIANGLE, {-5, -5, 9.5f, 5, -5, 9.5f, 0, 5, 9.5f}), 1},
        {"triangle beside", FakeShape(CDP_TRIANGLE, {3, -5, 0, 3, 5, 0, 3, 0, 10}), 0},
        {"capsule is never tested", FakeShape(CDP_CAPSULE, {-5, 0, 5, 5, 0, 5, 3}), 0},
        {"segment is never tested", FakeShape(CDP_SEGMENT, {-5, 0, 5, 5, 0, 5}), 0},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(CamConeOverlapsPrimitive(cone, c.prim), c.overlaps) << c.name;
}

TEST(CamGjk, ShapeRecordsGoToWorldSpace)
{
    Matrix44 world;   // a quarter turn about y (local x becomes world -z), then moved
    world.SetIdentity();
    // The axes are the matrix columns: column 0 is (m[0], m[4], m[8]) = (0, 0, -1) and column 2 is
    // (1, 0, 0).
    world.m[0] = 0.0f;
    world.m[2] = 1.0f;
    world.m[8] = -1.0f;
    world.m[10] = 0.0f;
    world.SetTranslation(Vec3(10.0f, 1.0f, 0.0f));

    const t_cd_primitive tri = CamPrimitiveToWorld(FakeShape(CDS_TRIANGLE, {1, 0, 0, 2, 0, 0}), world);
    EXPECT_EQ(tri.kind, CDP_TRIANGLE);
    EXPECT_FLOAT_EQ(tri.v[0], 10.0f);   // u along the first axis (world -z)
    EXPECT_FLOAT_EQ(tri.v[2], -1.0f);
    EXPECT_FLOAT_EQ(tri.v[3], 12.0f);   // v along the third axis (world +x)

    // A local box with its own centre becomes an oriented box, since the matrix may turn it. Its
    // centre (1, 0, 0) lands at (10, 1, -1), held in v[3], v[7] and v[11], and the half extents
    // follow unturned from v[12].
    const t_cd_primitive box = CamPrimitiveToWorld(FakeShape(CDP_AABOX, {1, 0, 0, 1, 2, 3}), world);
    EXPECT_EQ(box.kind, CDP_OBOX);
    EXPECT_FLOAT_EQ(box.v[3], 10.0f);
    EXPECT_FLOAT_EQ(box.v[11], -1.0f);
    EXPECT_FLOAT_EQ(box.v[13], 2.0f);

    // This record has no centre of its own. It stays axis-aligned even under a turned matrix and
    // is centred on the translation.
    const t_cd_primitive aabox = CamPrimitiveToWorld(FakeShape(CDS_AABOX, {1, 2, 3}), world);
    EXPECT_EQ(aabox.kind, CDP_AABOX);
    EXPECT_FLOAT_EQ(aabox.v[0], 10.0f);
    EXPECT_FLOAT_EQ(aabox.v[4], 2.0f);

    // The cylinder lies along local z, which is world +x here, so an end 4 units out has x 10 + 4
    // = 14. The radius is carried over unchanged.
    const t_cd_primitive cyl = CamPrimitiveToWorld(FakeShape(CDS_CYLINDER, {4, 0.5f}), world);
    EXPECT_EQ(cyl.kind, CDP_CYLINDER);
    EXPECT_FLOAT_EQ(cyl.v[3], 14.0f);
    EXPECT_FLOAT_EQ(cyl.v[6], 0.5f);
}

}   // namespace
