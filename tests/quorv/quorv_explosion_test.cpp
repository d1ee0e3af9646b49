// The context's explosion push: each overlapping primitive of a moving body pushed away from the
// centre with the square falloff, soft bodies weakened or skipped, static walls blocking the sight.
#include "quorv_grid_fixture.h"

#include "quorv/model/quorv_model_interface.h"

namespace quorv_test {
namespace {

class QuorvExplosionTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        StaticBox(Vec3(50, 1, 50), Vec3(0, 1, 0));
        ASSERT_EQ(Ctx().Prepare(), 1);
        TakeLines();
    }
    // A driven sphere of radius 0.5 at the point, in the moving-body grid.
    CQuorvRBody* Ball(const Vec3& at)
    {
        CQuorvRBody* body = Body(4);
        body->SetMass(1.0f);
        body->SetPrimitiveSphere(0.5f);
        body->SetWorldTM(Placement(1, 0, at));
        body->SyncPhysObject();
        EXPECT_EQ(body->InsertIntoGrid(0.0f), 1);
        return body;
    }
    static Vec3 Force(const CQuorvRBody* body) { return body->physBody->m_force; }

    const Vec3 m_centre{0, 10, 0};
};

TEST_F(QuorvExplosionTest, EachPrimitiveIsPushedAwayByTheSquareFalloffUnlessAtTheCentreOrBeyond)
{
    // Strength 10, radius 4.
    struct t_case {
        Vec3 at;
        float force;
    } cases[] = {
        {Vec3(2, 10, 0), 7.5f},                          // half the radius: 0.75 S
        {Vec3(0, 10, -3.99f), 10.0f * (1 - 3.99f * 3.99f / 16)},  // just inside: nearly nothing
        {Vec3(-4.3f, 10, 0), 0.0f},                      // its point beyond the radius
        {Vec3(0, 10, 0), 0.0f},                          // at the centre: no direction
    };
    std::vector<CQuorvRBody*> balls;
    for (const t_case& c : cases)
        balls.push_back(Ball(c.at));
    EXPECT_EQ(Ctx().RadialQuery(&m_centre, 4.0f, 10.0f, 0, 1), 1);
    for (size_t i = 0; i < balls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Vec3Length(Force(balls[i])), cases[i].force, 1e-4f);
        if (cases[i].force > 0.01f) {
            const Vec3 away = Vec3Scale(Vec3Sub(cases[i].at, m_centre), 1.0f / Vec3Length(Vec3Sub(cases[i].at, m_centre)));
            EXPECT_NEAR(Vec3Dot(Force(balls[i]), away), cases[i].force, 1e-4f);
        }
    }
}

TEST_F(QuorvExplosionTest, ASoftBodyGetsLessOrNothingAndAStaticWallBlocksThePrimitiveBehindIt)
{
    CQuorvRBody* soft = Ball(Vec3(2, 10, 0));
    soft->categoryFlags |= QBC_SOFT;
    CQuorvRBody* hidden = Ball(Vec3(0, 10, 2));
    CQuorvRBody* open = Ball(Vec3(0, 10, -2));
    StaticBox(Vec3(1, 1, 0.1f), Vec3(0, 10, 1));
    ASSERT_EQ(Ctx().RebuildStaticSubdiv(), 1);
    EXPECT_EQ(Ctx().RadialQuery(&m_centre, 4.0f, 10.0f, 0, 0), 1);
    EXPECT_NEAR(Vec3Length(Force(soft)), 7.5f * kExplosionSoftFactor, 1e-4f);
    EXPECT_EQ(Vec3Length(Force(hidden)), 0.0f) << "behind the wall";
    EXPECT_NEAR(Vec3Length(Force(open)), 7.5f, 1e-4f);
    soft->physBody->m_force = Vec3(0, 0, 0);
    EXPECT_EQ(Ctx().RadialQuery(&m_centre, 4.0f, 10.0f, 0, 1), 1);
    EXPECT_EQ(Vec3Length(Force(soft)), 0.0f) << "soft bodies skipped";
}

TEST_F(QuorvExplosionTest, APrimitiveWithoutAPointOfItsOwnIsNotPushed)
{
    CQuorvRBody* cone = Body(4);
    cone->SetMass(1.0f);
    cone->SetPrimitiveCode38(0.5f, 0.0f, 1.0f);
    cone->SetWorldTM(Placement(1, 0, Vec3(2, 10, 0)));
    cone->SyncPhysObject();
    ASSERT_EQ(cone->InsertIntoGrid(0.0f), 1);
    // The query reports the cone's record: the push has a primitive to decide about.
    t_cd_primitive sphere;
    sphere.kind = CDP_SPHERE;
    sphere.v[0] = m_centre.x, sphere.v[1] = m_centre.y, sphere.v[2] = m_centre.z, sphere.v[3] = 4.0f;
    int32_t handle = -1;
    t_phys_prim_query query;
    query.primitive = &sphere;
    query.flags = 0x202;
    query.out_result = &handle;
    ASSERT_EQ(Ctx().QueryPrimitive(query), 1);
    t_phys_query_cursor cursor;
    ASSERT_EQ(Ctx().FirstQueryResult(handle, &cursor), cone);
    const t_cd_primitive* prim = Ctx().FirstResultPrim(&cursor);
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(prim->kind & 0xffu, uint32_t(CDS_KIND14));
    Ctx().ReleaseQuery(handle);
    EXPECT_EQ(Ctx().RadialQuery(&m_centre, 4.0f, 10.0f, 0, 1), 1);
    EXPECT_EQ(Vec3Length(Force(cone)), 0.0f);
}

}  // namespace
}  // namespace quorv_test
