/*
 * Checks the fake simulation context that other physics tests can stand on: ray traces, primitive
 * queries and the creation calls. The fixture places two boxes, whose order of adding gives their
 * index in bodies. Traces answer directly through the query's out pointers, while a primitive
 * query hands back a result id that is walked with a cursor and stays open until ReleaseQuery.
 * OpenQueries is compared around these calls to catch a query left open.
 */
#include "support/physics/fake_sim_ctx.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Two boxes along +x: the near one spans x 10..12, the far one x 20..22, both y and z -1..1.
class FakeSimCtxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ctx.AddBox(Vec3(10, -1, -1), Vec3(12, 1, 1));
        m_ctx.AddBox(Vec3(20, -1, -1), Vec3(22, 1, 1));
    }
    FakeSimCtx m_ctx;
};

TEST_F(FakeSimCtxTest, RayHitsTheNearerBoxFromEitherSide)
{
    const struct {
        Vec3 start, end;
        float fraction;
        size_t body;
        float normal_x;
    } cases[] = {
        {Vec3(0, 0, 0), Vec3(30, 0, 0), 10.0f / 30.0f, 0, -1.0f},
        {Vec3(30, 0, 0), Vec3(0, 0, 0), 8.0f / 30.0f, 1, 1.0f},
        {Vec3(15, 0, 0), Vec3(25, 0, 0), 0.5f, 1, -1.0f},  // leaving the first box's side
    };
    for (const auto& c : cases) {
        // Starts outside the 0..1 range of a real fraction, so a trace that never writes it fails
        // the comparison. For the reversed ray the far box's x = 22 face is met first: (30 - 22) /
        // 30 = 8/30, with the normal turned to +x.
        float fraction = -1.0f;
        t_phys_ray_hit hit;
        t_phys_ray_query ray;
        ray.start = c.start;
        ray.end = c.end;
        ray.out_fraction = &fraction;
        ray.hits = &hit;
        ASSERT_EQ(m_ctx.TraceRay(ray), 1);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
        EXPECT_EQ(hit.body, &m_ctx.bodies[c.body]);
        EXPECT_FLOAT_EQ(hit.normal[0], c.normal_x);
    }
    t_phys_ray_query miss;
    miss.start = Vec3(0, 5, 0);
    miss.end = Vec3(30, 5, 0);
    EXPECT_EQ(m_ctx.TraceRay(miss), 0);
    miss.start = Vec3(0, 0, 0);
    miss.end = Vec3(9, 0, 0);  // stops short
    EXPECT_EQ(m_ctx.TraceRay(miss), 0);
}

TEST_F(FakeSimCtxTest, BoxQueryGivesBothOverlappingBoxesThroughTheCursorUntilReleased)
{
    t_cd_primitive box = FakeShape(PRIM_AABB, {16, 0, 0, 5, 0.5f, 0.5f});  // x 11..21
    int32_t result = -1;
    t_phys_prim_query query;
    query.primitive = &box;
    query.out_result = &result;
    ASSERT_EQ(m_ctx.QueryPrimitive(query), 1);
    ASSERT_GE(result, 0);
    // A set, because the order in which the cursor yields the bodies is not part of what is
    // checked.
    std::set<CPhysObjRigid*> found;
    t_phys_query_cursor cursor;
    for (CPhysObjRigid* body = m_ctx.FirstQueryResult(result, &cursor); body; body = m_ctx.NextQueryResult(&cursor)) {
        found.insert(body);
        ASSERT_NE(m_ctx.FirstResultPrim(&cursor), nullptr);
        EXPECT_EQ(m_ctx.NextResultPrim(&cursor), nullptr);
    }
    EXPECT_EQ(found, (std::set<CPhysObjRigid*>{&m_ctx.bodies[0], &m_ctx.bodies[1]}));
    EXPECT_EQ(m_ctx.OpenQueries(), 1);
    m_ctx.ReleaseQuery(result);
    EXPECT_EQ(m_ctx.OpenQueries(), 0);
    EXPECT_EQ(m_ctx.FirstQueryResult(result, &cursor), nullptr);

    // The query holds a pointer to box, so assigning a new shape changes what the next call tests.
    // It now spans x 15..17 and touches neither box.
    box = FakeShape(PRIM_AABB, {16, 0, 0, 1, 1, 1});  // between the two
    ASSERT_EQ(m_ctx.QueryPrimitive(query), 1);
    // The call still returns 1 when nothing overlaps. Only the -1 written to result tells that
    // there is no list to walk or release.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(m_ctx.OpenQueries(), 0);
}

TEST_F(FakeSimCtxTest, SphereIsFreeBesideTheBoxesAndNotInsideOne)
{
    EXPECT_EQ(CPhysQueryHelper::IsSphereFree(&m_ctx, Vec3(16, 0, 0), 1.0f), 1);
    EXPECT_EQ(CPhysQueryHelper::IsSphereFree(&m_ctx, Vec3(0, 0, 0), 2.0f), 1);
    EXPECT_EQ(CPhysQueryHelper::IsSphereFree(&m_ctx, Vec3(11, 0, 0), 0.5f), 0);
    EXPECT_EQ(m_ctx.OpenQueries(), 0);  // the contact query was released
    // The helper asks for a kind-4 sphere, flags 0x245, category 1, at most 10 contacts.
    EXPECT_EQ(m_ctx.last_query.flags, 0x245u);
    EXPECT_EQ(m_ctx.last_query.mask, 1u);
    EXPECT_EQ(m_ctx.last_query.max_contacts, 10);
}

TEST_F(FakeSimCtxTest, CreatorsRecordWhatTheyWereGiven)
{
    CPhysSimCtx* ctx = &m_ctx;
    CPhysObjBase* a = ctx->CreatePhysObj(PHT_RIGID, PHCF_STATIC);
    CPhysObjBase* b = ctx->CreatePhysObj(PHT_ROCKET, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetCreateFlags(), PHCF_STATIC);
    EXPECT_EQ(b->GetPhysType(), PHT_ROCKET);
    CPhysSimJoint* joint = ctx->CreateJoint(1, a, b);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetJointType(), 1);
    EXPECT_EQ(joint->GetBody(1), b);
    EXPECT_EQ(joint->GetBody(2), nullptr);
    EXPECT_EQ(ctx->DestroyJoint(joint), 1);
    EXPECT_EQ(ctx->DestroyPhysObj(a), 1);
    // Destroying the same object again answers 0, which leaves b as the one entry in created.
    EXPECT_EQ(ctx->DestroyPhysObj(a), 0);
    EXPECT_EQ(m_ctx.created.size(), 1u);
}

} // namespace
