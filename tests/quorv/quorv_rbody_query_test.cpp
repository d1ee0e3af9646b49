// Geometric queries of one rigid body: the cached inverse, swept bounds, point distances and the
// ray cast.
#include "quorv_sim_fixture.h"

#include <cstring>

namespace quorv_test {
namespace {

using QuorvQueryTest = QuorvSimTest;

Matrix44 At(const Vec3& t)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(t);
    return m;
}

TEST_F(QuorvQueryTest, PointDistancesOfThePrivatePrimitivesInTheBodysFrame)
{
    CQuorvRBody* body = Body(1);
    // The value 2e21 stands for having no distance to give. It is also the answer for primitive
    // codes that the distance query does not handle.
    EXPECT_EQ(body->DistanceSqToPoint(Vec3(0, 0, 0)), 2e21f) << "no primitives";
    body->SetWorldTM(Placement(2, 1, Vec3(10, 0, 0)));  // a quarter turn about z at x = 10

    // The quarter turn takes the local (0, 5, 0) to (-5, 0, 0), and the shift by 10 brings it to
    // (5, 0, 0).
    body->SetPrimitiveSphereAt(1.0f, At(Vec3(0, 5, 0)));  // code 4: its centre at world (5, 0, 0)
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(5, 0, 0)), 0.0f, 1e-6f);
    // The point is 3 from the centre and the radius is 1, so the distance is 2 and its square 4.
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(5, 0, 3)), 4.0f, 1e-5f);

    body->SetWorldTM(At(Vec3(0, 0, 0)));
    body->SetPrimitiveCode3(1.0f, 2.0f, 0.0f);  // a cylinder from (0,0,0) to (0,0,2)
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(0, 0, 4)), 4.0f, 1e-5f) << "on the axis beyond p1";
    // Beyond both the cap and the side the two gaps add up as squares: 0.5 * 0.5 across the axis
    // and 2 * 2 along it make 4.25.
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(1.5f, 0, 4)), 4.25f, 1e-5f);
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(3, 0, 1)), 4.0f, 1e-5f) << "beside the side";
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(0.5f, 0, 1)), 0.0f, 1e-6f) << "inside";

    body->SetPrimitiveSphere(1.0f);  // code 37: no distance
    EXPECT_EQ(body->DistanceSqToPoint(Vec3(0, 0, 0)), 2e21f);

    body->SetPrimitiveBox(Vec3(1, 2, 3));
    // The point is 2 outside the half extent along x and 1 outside along y, which gives 4 + 1.
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(3, 3, 0)), 4.0f + 1.0f, 1e-5f);
    Matrix44 flat = At(Vec3(0, 0, 0));
    // A zero rotation has no inverse to bring the point into the body's frame. The query replaces
    // the body's own transform with the identity, so it changes the body as well as answering.
    flat.m[0] = flat.m[5] = flat.m[10] = 0.0f;
    body->SetWorldTM(flat);
    EXPECT_NEAR(body->DistanceSqToPoint(Vec3(3, 3, 0)), 5.0f, 1e-5f) << "a flat transform counts as the identity";
    EXPECT_EQ(body->GetWorldTM().m[0], 1.0f) << "and is reset";
}

TEST_F(QuorvQueryTest, PrimitiveDistancesByCode)
{
    struct Case {
        int32_t code;
        float params[16];
        Vec3 point;
        float expected;
    };
    // Parameters left out of a row are zero. The oriented box traced: the point less the
    // translation is (0, 4, 0), which lies 4 along the box's x axis, 3 beyond its half extent of
    // 1, so the square is 9. The point capsule has both ends in one place, so its axis has no
    // length to project on, and the bits above its low byte must not change which primitive is
    // meant.
    const Case cases[] = {
        {PRIM_CAPSULE, {0, 0, 0, 0, 0, 4, 1}, Vec3(0, 0, 7), 4.0f},
        {PRIM_CAPSULE, {0, 0, 0, 0, 0, 4, 1}, Vec3(3, 0, 2), 4.0f},
        {PRIM_CAPSULE | (2 << 8), {0, 0, 0, 0, 0, 0, 1}, Vec3(0, 3, 0), 4.0f},  // a point capsule
        {PRIM_SPHERE, {1, 1, 1, 1}, Vec3(1, 1, 4), 4.0f},
        {PRIM_AABB, {10, 0, 0, 1, 1, 1}, Vec3(13, 3, 0), 8.0f},
        {PRIM_OBB, {0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3}, Vec3(5, 4, 0), 9.0f},  // x axis along y
        {PRIM_CYLINDER, {0, 0, 0, 0, 2, 0, 1}, Vec3(0, -2, 0), 4.0f},
        {CDS_BOX, {1, 1, 1}, Vec3(0, 0, -3), 4.0f},
        {CDS_SPHERE, {1}, Vec3(0, 0, 0), 2e21f},
        {PRIM_TRIANGLE, {}, Vec3(0, 0, 0), 2e21f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CQuorvRBody::DistanceSqToPrimitive(c.point, c.code, c.params), c.expected, 1e-4f) << c.code;
}

TEST_F(QuorvQueryTest, TheInverseIsCachedUntilTheTransformChangesAndAFlatRotationIsTheIdentity)
{
    CQuorvRBody* body = Body(1);
    const Matrix44 tm = Placement(1, 1, Vec3(1, 2, 3));
    body->SetWorldTM(tm);
    // This is a copy and not a reference, because the body's cached matrix is overwritten when the
    // inverse is computed again.
    const Matrix44 inverse = body->GetInvWorldTM();
    // The inverse takes the body's origin (the translation) and its x axis back home.
    for (int r = 0; r < 3; ++r) {
        const float* row = inverse.m + 4 * r;
        EXPECT_NEAR(row[0] * 1 + row[1] * 2 + row[2] * 3 + row[3], 0.0f, 1e-6f) << r;
        EXPECT_NEAR(row[0] * tm.m[0] + row[1] * tm.m[4] + row[2] * tm.m[8], r == 0 ? 1.0f : 0.0f, 1e-6f) << r;
    }
    // Writing the field directly skips SetWorldTM, which is what marks the cached inverse as
    // stale. Code that moves a body has to use the setter.
    body->worldTM.m[3] = 50.0f;  // behind the body's back: the cache stays
    EXPECT_EQ(std::memcmp(body->GetInvWorldTM().m, inverse.m, sizeof(inverse.m)), 0);
    body->SetWorldTM(body->worldTM);
    EXPECT_NE(std::memcmp(body->GetInvWorldTM().m, inverse.m, sizeof(inverse.m)), 0) << "recomputed";

    // The rotation part is all zeros and cannot be inverted, so both the inverse and the transform
    // itself become the identity.
    Matrix44 zero{};
    zero.m[15] = 1.0f;
    body->SetWorldTM(zero);
    const Matrix44& reset = body->GetInvWorldTM();
    EXPECT_EQ(reset.m[0], 1.0f);
    EXPECT_EQ(reset.m[5], 1.0f);
    EXPECT_EQ(body->GetWorldTM().m[10], 1.0f);
}

TEST_F(QuorvQueryTest, SweptBoundsStretchOverTheMoveOnlyForSweptBodiesAndCommitTheForceOnce)
{
    const float dt = 1.0f / 60;
    for (int word : {4, 12}) {  // 12 adds the swept bit
        CQuorvRBody* body = Body(word);
        const bool swept = word == 12;
        body->SetDensity(1.0f);
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        body->SyncPhysObject();
        // The push is the mass of 0.00008 times 60, so one step of 1/60 adds 1 to the speed: -120
        // becomes -119.
        const Vec3 fall(0, -120, 0), push(0, 8.0f * 0.00001f * 60.0f, 0);
        body->SetVelocity(&fall, nullptr);
        body->AddForce(&push);

        // The sevens reveal any write to the array by a call that answers 0.
        float sphere[5] = {7, 7, 7, 7, 7};
        EXPECT_EQ(body->GetSweptSphere(dt, sphere), swept ? 1 : 0) << word;
        if (!swept) {
            EXPECT_EQ(sphere[0], 7.0f) << "nothing written";
            EXPECT_EQ(body->physBody->m_force.y, push.y) << "nothing committed";
            Vec3 lo, hi;
            // A body without the swept bit gets its plain box, and asking for it leaves the
            // pending force where it was.
            body->GetSweptAABB(dt, &lo, &hi);
            EXPECT_EQ(lo.y, -1.0f);
            EXPECT_EQ(body->physBody->m_force.y, push.y);
            Ctx().DestroyPhysObj(body);
            continue;
        }
        // The force (+1 unit per second over dt) is committed by the first prediction only.
        const float v = -120.0f + 1.0f;
        EXPECT_NEAR(body->physBody->m_vel.y, v, 1e-3f);
        EXPECT_EQ(body->physBody->m_force.y, 0.0f);
        // The radius grows by the length of the move: 1.732 + 119 / 60 = 3.715. The fifth float
        // keeps the radius without the move.
        EXPECT_NEAR(sphere[3], std::sqrt(3.0f) + std::fabs(v) * dt, 1e-4f);
        EXPECT_NEAR(sphere[4], std::sqrt(3.0f), 1e-5f);

        Vec3 lo, hi;
        // This second prediction must still use -119. Applying the push again would give -118 and
        // a smaller stretch.
        body->GetSweptAABB(dt, &lo, &hi);
        EXPECT_NEAR(lo.y, -1.0f + v * dt, 1e-4f);
        EXPECT_EQ(hi.y, 1.0f);
        EXPECT_EQ(lo.x, -1.0f) << "no move along x";

        float capsule[7] = {0, 0, 0, 0, 0, 0, -5};
        EXPECT_EQ(body->GetSweptCapsule(dt, capsule), 1);
        EXPECT_NEAR(capsule[4], v * dt, 1e-4f);
        EXPECT_EQ(capsule[6], 1.0f);
        const Vec3 slow(0, -1, 0);
        body->SetVelocity(&slow, nullptr);
        capsule[6] = -5.0f;
        // A move of 1/60 is too short for a capsule. The segment is written all the same, but the
        // radius is not, so a caller may read capsule[6] only after a result of 1.
        EXPECT_EQ(body->GetSweptCapsule(dt, capsule), 0);
        EXPECT_EQ(capsule[6], -5.0f) << "no radius for a short move";
        EXPECT_NEAR(capsule[4], -dt, 1e-6f);
        EXPECT_EQ(body->physBody->m_vel.y, -1.0f) << "no force was pending";
    }
}

TEST_F(QuorvQueryTest, ARayCastNeedsPrimitivesAndGivesTheFarValueWithoutAHit)
{
    CQuorvRBody* body = Body(1);
    // A body without primitives answers -1, which is a different value from the -10000 of a ray
    // that misses.
    EXPECT_EQ(body->RayCast(Vec3(0, 0, -5), Vec3(0, 0, 1)), -1.0f);
    body->SetPrimitiveBox(Vec3(1, 1, 1));
    // The ray starts 5 away from the centre and the near face is 1 in front of it, which leaves 4.
    EXPECT_NEAR(body->RayCast(Vec3(0, 0, -5), Vec3(0, 0, 1)), 4.0f, 1e-3f) << "the distance to the face";
    EXPECT_EQ(body->RayCast(Vec3(0, 0, -5), Vec3(0, 0, -1)), -10000.0f) << "no hit: the far value";
}

} // namespace
} // namespace quorv_test
