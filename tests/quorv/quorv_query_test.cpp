// The context's primitive query: world boxes by kind; an entry met in several cells found once;
// the category mask; groups against grids; boxes alone, overlap and contacts; a face touch; the
// first-hit stop and an empty search leaving no list and the handle at -1; kinds without a box;
// the result cursor and its records; a shape tree searched through its primitives; and the
// camera's fitting on the real context against the fake context holding the same primitives.
#include "quorv_grid_fixture.h"

#include "game/camera/cam_3rd_person_fit.h"
#include "quorv/sim/quorv_query_box.h"
#include "support/physics/fake_sim_ctx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quorv_test {
namespace {

using Q = CQuorvSimCtx;

t_cd_primitive Prim(uint32_t kind, std::vector<float> floats)
{
    t_cd_primitive prim;
    prim.kind = kind;
    for (size_t i = 0; i < floats.size(); ++i)
        prim.v[i] = floats[i];
    return prim;
}

t_cd_primitive Sphere(const Vec3& c, float r) { return Prim(PRIM_SPHERE, {c.x, c.y, c.z, r}); }

TEST(QuorvPrimQueryBox, WorldBoxesByKind)
{
    struct t_case {
        const char* name;
        t_cd_primitive prim;
        Vec3 centre, half;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const t_case cases[] = {
        {"capsule", Prim(PRIM_CAPSULE, {0, 0, 0, 4, -2, 0, 1}), {2, -1, 0}, {3, 2, 1}},
        {"cylinder upright", Prim(PRIM_CYLINDER, {0, 0, 0, 0, 4, 0, 1}), {0, 2, 0}, {1, 2, 1}},
        // Along the diagonal of x and y: each rim reaches r / sqrt(2) beyond the cap centres in x
        // and y, and r in z.
        {"cylinder diagonal", Prim(PRIM_CYLINDER, {0, 0, 0, 2, 2, 0, 1}), {1, 1, 0},
         {1 + 0.5f * Sqrtf(2.0f), 1 + 0.5f * Sqrtf(2.0f), 1}},
        // Apex above the base: from the base rim up to the apex.
        {"cone", Prim(PRIM_CONE, {0, 0, 0, 0, 3, 0, 1}), {0, 1.5f, 0}, {1, 1.5f, 1}},
        {"sphere", Prim(PRIM_SPHERE, {1, 2, 3, 0.5f}), {1, 2, 3}, {0.5f, 0.5f, 0.5f}},
        {"axis box", Prim(PRIM_AABB, {1, 2, 3, 4, 5, 6}), {1, 2, 3}, {4, 5, 6}},
        // A quarter turn about y: the x and z extents trade places.
        {"oriented box", Prim(PRIM_OBB, {0, 0, 1, 5, 0, 1, 0, 6, -1, 0, 0, 7, 1, 2, 3}), {5, 6, 7}, {3, 2, 1}},
        {"triangle", Prim(PRIM_TRIANGLE, {0, 0, 0, 4, 1, 0, 2, 3, -2}), {2, 1.5f, -1}, {2, 1.5f, 1}},
        {"wall", Prim(PRIM_WALL, {0, 1, 0, 0, 3, 4, 2}), {0, 3, 2}, {0, 2, 2}},
        {"wall hanging down", Prim(PRIM_WALL, {0, 0, 0, 2, 0, 0, -3}), {1, -1.5f, 0}, {1, 1.5f, 0}},
        {"ellipsoid", Prim(PRIM_ELLIPSOID, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 1, 2, 3}), {1, 2, 3}, {1, 2, 3}},
        {"ellipsoid turned", Prim(PRIM_ELLIPSOID, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3}), {0, 0, 0}, {2, 1, 3}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 centre, half;
        ASSERT_EQ(PrimitiveWorldBox(int32_t(c.prim.kind), c.prim.v, &centre, &half), 1);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-4f);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-4f);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-4f);
        EXPECT_NEAR(half.x, c.half.x, 1e-4f);
        EXPECT_NEAR(half.y, c.half.y, 1e-4f);
        EXPECT_NEAR(half.z, c.half.z, 1e-4f);
    }
    // Kinds without a box rule and boxes that are not finite.
    const t_cd_primitive refused[] = {Prim(PRIM_POINT, {1, 2, 3}), Prim(PRIM_LINE, {0, 0, 0, 1, 0, 0}),
                                      Prim(PRIM_RAY, {0, 0, 0, 1, 0, 0}), Prim(PRIM_SEGMENT, {0, 0, 0, 1, 0, 0}),
                                      Prim(PRIM_DIRECTED_POINT, {0, 0, 0, 1, 0, 0, 1}), Prim(PRIM_OBB_ROWS, {}),
                                      Prim(0, {}), Prim(PRIM_SPHERE, {nan, 0, 0, 1}),
                                      Prim(PRIM_CONE, {0, 0, 0, 0, 1, 0, nan})};
    for (const t_cd_primitive& prim : refused) {
        SCOPED_TRACE(prim.kind);
        Vec3 centre(7, 7, 7), half;
        EXPECT_EQ(PrimitiveWorldBox(int32_t(prim.kind), prim.v, &centre, &half), 0);
        EXPECT_EQ(centre.x, 7.0f);
    }
}

class QuorvPrimQueryTest : public QuorvGridTest {
protected:
    struct t_result {
        int answer = 0;
        int32_t handle = -1;
        std::vector<CPhysObjRigid*> bodies;
    };
    // The query's answer, handle and bodies; the results are released.
    t_result Run(const t_cd_primitive& prim, uint32_t flags, uint32_t mask = 0)
    {
        t_result result;
        t_phys_prim_query query;
        query.primitive = &prim;
        query.flags = flags;
        query.mask = mask;
        query.out_result = &result.handle;
        result.answer = Ctx().QueryPrimitive(query);
        t_phys_query_cursor cursor;
        for (CPhysObjRigid* body = Ctx().FirstQueryResult(result.handle, &cursor); body;
             body = Ctx().NextQueryResult(&cursor))
            result.bodies.push_back(body);
        Ctx().ReleaseQuery(&query);
        EXPECT_EQ(result.handle, -1);
        return result;
    }
    // A body of group 2 (creation word 1) with the box, entered into the moving-body grid.
    CQuorvRBody* MovingBox(const Vec3& half, const Vec3& at)
    {
        CQuorvRBody* body = Body(1);
        body->SetPrimitiveBox(half);
        body->SetWorldTM(Placement(0, 0, at));
        EXPECT_EQ(body->InsertIntoGrid(0.0f), 1);
        return body;
    }
    // Pair entries beyond the cache's own.
    int32_t LiveEntries() { return Ctx().GetColCache()->LivePairEntries() - m_cacheEntries; }
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_cacheEntries = Ctx().GetColCache()->LivePairEntries();
    }

    int32_t m_cacheEntries = 0;
};

TEST_F(QuorvPrimQueryTest, AnEntryInSeveralCellsIsListedOnce)
{
    // Two far boxes spread the static grid; the big one straddles cells in x and z.
    StaticBox(Vec3(1, 1, 1), Vec3(-80, 5, -80));
    CQuorvRBody* big = StaticBox(Vec3(15, 1, 15), Vec3(0, 5, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    int cells = 0;
    for (int cell = 0; cell < Ctx().m_staticGrid->GetCellCount(); ++cell)
        cells += static_cast<int>(CellValues(*Ctx().m_staticGrid, cell).size());
    ASSERT_GE(cells, 5);  // the big box in four cells or more, the small one in one

    const t_result found = Run(Prim(PRIM_AABB, {0, 5, 0, 14, 2, 14}), Q::QUERY_GROUP1);
    EXPECT_EQ(found.answer, 1);
    EXPECT_EQ(found.bodies, std::vector<CPhysObjRigid*>{big});
    EXPECT_EQ(LiveEntries(), 0);
}

TEST_F(QuorvPrimQueryTest, MaskAndGroupsDecideWhichBodiesAreFound)
{
    CQuorvRBody* stat = StaticBox(Vec3(2, 2, 2), Vec3(0, 10, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    CQuorvRBody* g2 = MovingBox(Vec3(2, 2, 2), Vec3(0, 10, 0));
    CQuorvRBody* g3 = MovingBox(Vec3(2, 2, 2), Vec3(0, 10, 0));
    Ctx().SetBodyFlags(g3, (g3->bodyFlags & ~QBF_GROUPS) | QBF_GROUP3);  // keeps its grid entry
    // Group 1 but entered into the moving-body grid only: a search of the static grid misses it,
    // one of the moving-body grid admits it by the group-1 flag.
    CQuorvRBody* stray = Body(2);
    stray->SetPrimitiveBox(Vec3(2, 2, 2));
    stray->SetWorldTM(Placement(0, 0, Vec3(0, 10, 0)));
    ASSERT_EQ(stray->InsertIntoGrid(0.0f), 1);
    stat->SetCategoryMask(0x1);
    g2->SetCategoryMask(0x2);
    g3->SetCategoryMask(0x3);
    stray->SetCategoryMask(0x8);

    struct t_case {
        const char* name;
        uint32_t flags;
        uint32_t mask;
        std::vector<CPhysObjRigid*> bodies;  // in any order
    };
    const t_case cases[] = {
        {"group 1", Q::QUERY_GROUP1, 0, {stat}},
        {"group 2", Q::QUERY_GROUP2, 0, {g2}},
        {"group 3", Q::QUERY_GROUP3, 0, {g3}},
        {"groups 2 and 3", 0x6, 0, {g2, g3}},
        {"all groups", 0x7, 0, {stat, stray, g2, g3}},
        {"no group", 0, 0, {}},
        {"mask 0", 0x7 | Q::QUERY_USE_MASK, 0, {}},
        {"mask 1", 0x7 | Q::QUERY_USE_MASK, 1, {stat, g3}},
        {"mask 2", 0x7 | Q::QUERY_USE_MASK, 2, {g2, g3}},
        {"mask unread without the flag", 0x7, 4, {stat, stray, g2, g3}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        t_result found = Run(Sphere(Vec3(0, 10, 0), 1), c.flags, c.mask);
        EXPECT_EQ(found.answer, c.bodies.empty() ? 0 : 1);
        std::vector<CPhysObjRigid*> expected = c.bodies;
        std::sort(found.bodies.begin(), found.bodies.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found.bodies, expected);
        EXPECT_EQ(LiveEntries(), 0);
    }
}

TEST_F(QuorvPrimQueryTest, BoxesAloneOverlapAndContacts)
{
    // A sphere body of radius 2 at the origin of its box; the query sphere sits in the box's
    // corner, clear of the sphere itself.
    CQuorvRBody* ball = Body(2);
    ball->SetPrimitiveSphere(2.0f);
    ball->SetWorldTM(Placement(0, 0, Vec3(0, 10, 0)));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    const t_cd_primitive corner = Sphere(Vec3(1.9f, 11.9f, 1.9f), 0.2f);
    EXPECT_EQ(Run(corner, Q::QUERY_GROUP1).bodies.size(), 1u);
    EXPECT_EQ(Run(corner, Q::QUERY_GROUP1 | Q::QUERY_OVERLAP).answer, 0);
    EXPECT_EQ(Run(corner, Q::QUERY_GROUP1 | Q::QUERY_CONTACTS).answer, 0);

    // Touching the top of the ball: one contact, normal from the body towards the query sphere,
    // the pair's first record null and its second the ball's record.
    CQuorvColCache& cache = *Ctx().GetColCache();
    const t_cd_primitive top = Sphere(Vec3(0, 12.5f, 0), 0.6f);
    int32_t handle = -1;
    ASSERT_EQ(Ctx().QueryPrimitive(PRIM_SPHERE, top.v, Q::QUERY_GROUP1 | Q::QUERY_CONTACTS, 0, &handle), 1);
    const int32_t pair = cache.FirstPairOfList(handle);
    ASSERT_GE(pair, 0);
    EXPECT_EQ(cache.NextPairOfList(handle, pair), -1);
    const int32_t prim = cache.FirstPrimPair(pair);
    ASSERT_GE(prim, 0);
    EXPECT_EQ(cache.PrimPair(prim).first, nullptr);
    EXPECT_EQ(cache.PrimPair(prim).second, ball->GetPrimitiveRoot() + 1);
    const int32_t point = cache.FirstContactPoint(pair);
    ASSERT_GE(point, 0);
    EXPECT_EQ(cache.NextContactPoint(pair, point), -1);
    const CollisionContact& contact = cache.ContactPoint(point).contact;
    EXPECT_NEAR(contact.normal.y, 1.0f, 1e-5f);
    EXPECT_GT(contact.depth, 0.0f);
    Ctx().ReleaseQuery(handle);

    // Both modes asked: overlap only, no contact stored.
    ASSERT_EQ(Ctx().QueryPrimitive(PRIM_SPHERE, top.v, Q::QUERY_GROUP1 | Q::QUERY_CONTACTS | Q::QUERY_OVERLAP, 0,
                                   &handle), 1);
    EXPECT_GE(cache.FirstPrimPair(cache.FirstPairOfList(handle)), 0);
    EXPECT_EQ(cache.FirstContactPoint(cache.FirstPairOfList(handle)), -1);
    EXPECT_EQ(cache.LiveContactPoints(), 0);
    Ctx().ReleaseQuery(handle);
    EXPECT_EQ(LiveEntries(), 0);
    EXPECT_EQ(cache.LivePrimPairs(), 0);
}

TEST_F(QuorvPrimQueryTest, AFaceTouchPassesTheBoxTest)
{
    CQuorvRBody* box = StaticBox(Vec3(2, 2, 2), Vec3(0, 10, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    EXPECT_EQ(Run(Prim(PRIM_AABB, {3, 10, 0, 1, 1, 1}), Q::QUERY_GROUP1).bodies, std::vector<CPhysObjRigid*>{box});
    EXPECT_EQ(Run(Prim(PRIM_AABB, {3.01f, 10, 0, 1, 1, 1}), Q::QUERY_GROUP1).answer, 0);
}

TEST_F(QuorvPrimQueryTest, FirstHitEmptyResultsAndKindsWithoutABox)
{
    StaticBox(Vec3(2, 2, 2), Vec3(0, 10, 0));
    StaticBox(Vec3(2, 2, 2), Vec3(3, 10, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    const int32_t entries = 0;

    // The first body ends the search: 1, nothing left in the cache, the handle back at -1.
    t_cd_primitive both = Sphere(Vec3(1.5f, 10, 0), 1);
    int32_t handle = 5;
    EXPECT_EQ(Ctx().QueryPrimitive(PRIM_SPHERE, both.v, Q::QUERY_GROUP1 | Q::QUERY_FIRST_HIT, 0, &handle), 1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(LiveEntries(), entries);
    EXPECT_EQ(Run(both, Q::QUERY_GROUP1).bodies.size(), 2u);

    // Nothing found: 0 and -1; releasing afterwards changes nothing.
    const t_cd_primitive far = Sphere(Vec3(50, 30, 50), 1);
    t_phys_prim_query query;
    query.primitive = &far;
    query.flags = Q::QUERY_GROUP1 | Q::QUERY_OVERLAP;
    query.out_result = &handle;
    EXPECT_EQ(Ctx().QueryPrimitive(query), 0);
    EXPECT_EQ(handle, -1);
    Ctx().ReleaseQuery(&query);
    Ctx().ReleaseQuery(handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(LiveEntries(), entries);

    // A kind without a box: 0, -1, no grid searched (the stamp stays).
    const int32_t stamp = Ctx().m_visitStamp;
    const t_cd_primitive segment = Prim(PRIM_SEGMENT, {0, 0, 0, 0, 20, 0});
    query.primitive = &segment;
    handle = 5;
    EXPECT_EQ(Ctx().QueryPrimitive(query), 0);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(Ctx().m_visitStamp, stamp);

    // Without a place for the handle the results are released at once.
    query.primitive = &both;
    query.out_result = nullptr;
    EXPECT_EQ(Ctx().QueryPrimitive(query), 1);
    EXPECT_EQ(LiveEntries(), entries);
}

TEST_F(QuorvPrimQueryTest, TheCursorWalksBodiesAndTheirRecordsInTheShapeFrame)
{
    // A shape of two boxes 6 apart under a turned and moved body: a sphere at one of them finds
    // that record only, in the shape's frame; one in the gap between them finds nothing.
    CQuorvCDShapeRigid& shape = NewShape();
    const Vec3 size(1, 1, 1);
    ASSERT_GE(shape.AddBox(&size), 0);
    Matrix44 left = Placement(0, 0, Vec3(-3, 0, 0));
    ASSERT_EQ(shape.SetLastTM(&left), 1);
    ASSERT_GE(shape.AddBox(&size), 0);
    Matrix44 right = Placement(0, 0, Vec3(3, 0, 0));
    ASSERT_EQ(shape.SetLastTM(&right), 1);
    CQuorvRBody* body = StaticShape(shape, Vec3(0, 10, 0));
    body->SetWorldTM(Placement(1, 1, Vec3(0, 10, 0)));  // shape x along world -z
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);

    const t_cd_primitive atRight = Sphere(Vec3(0, 10, -3), 0.5f);
    int32_t handle = -1;
    t_phys_prim_query query;
    query.primitive = &atRight;
    query.flags = Q::QUERY_GROUP1 | Q::QUERY_OVERLAP;
    query.out_result = &handle;
    ASSERT_EQ(Ctx().QueryPrimitive(query), 1);
    t_phys_query_cursor cursor;
    int bodies = 0, records = 0;
    for (CPhysObjRigid* found = Ctx().FirstQueryResult(handle, &cursor); found; found = Ctx().NextQueryResult(&cursor)) {
        EXPECT_EQ(found, body);
        ++bodies;
        for (const t_cd_primitive* prim = Ctx().FirstResultPrim(&cursor); prim; prim = Ctx().NextResultPrim(&cursor)) {
            ++records;
            Vec3 centre, half;
            ASSERT_EQ(PrimitiveWorldBox(int32_t(prim->kind), prim->v, &centre, &half), 1);
            EXPECT_NEAR(centre.x, 3.0f, 1e-5f);
            EXPECT_NEAR(half.y, 0.5f, 1e-5f);
        }
    }
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(records, 1);
    Ctx().ReleaseQuery(&query);
    EXPECT_EQ(Ctx().FirstQueryResult(-1, &cursor), nullptr);
    EXPECT_EQ(Ctx().FirstResultPrim(&cursor), nullptr);

    EXPECT_EQ(Run(Sphere(Vec3(0, 10, 0), 0.5f), Q::QUERY_GROUP1).answer, 1);  // the tree's box
    EXPECT_EQ(Run(Sphere(Vec3(0, 10, 0), 0.5f), Q::QUERY_GROUP1 | Q::QUERY_OVERLAP).answer, 0);
}

// The camera's fitting against the real context and against the fake holding the same bodies:
// their primitives in the shape frame, their world matrices and local boxes.
TEST_F(QuorvPrimQueryTest, CameraFittingMatchesTheFakeContext)
{
    CQuorvRBody* box = StaticBox(Vec3(6, 6, 0.5f), Vec3(0, 10, 14));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    CQuorvRBody* cylinder = Body(1);  // group 2: found in the moving-body grid
    cylinder->SetPrimitiveCylinder(0.8f, 10.0f);

    FakeSimCtx fake;
    const auto mirror = [&](CQuorvRBody* body, const t_cd_primitive& prim) {
        CFakeRigid copy = FakeBody(Vec3(), prim);
        copy.world = body->GetWorldTM();
        body->GetLocalAABB(&copy.box_min, &copy.box_max);
        fake.bodies.push_back(copy);
    };
    mirror(box, FakeBox(6, 6, 0.5f));

    const Vec3 anchor(0, 10, 0), back(0, 0, 1);
    float real_fraction = 0.0f, fake_fraction = 0.0f, unblocked = 20.0f;
    // The box alone, then the cylinder across the sweep (along world x) in front of it.
    for (int scene = 0; scene < 2; ++scene) {
        SCOPED_TRACE(scene);
        if (scene == 1) {
            cylinder->SetWorldTM(Placement(1, 1, Vec3(-5, 10.5f, 7)));
            ASSERT_EQ(cylinder->InsertIntoGrid(0.0f), 1);
            mirror(cylinder, FakeShape(CDS_CYLINDER, {10.0f, 0.8f}));
        }
        const float real = FitCameraDistance(&Ctx(), anchor, anchor, back, 20.0f, 0.14f, 1.0f, &real_fraction);
        const float expected = FitCameraDistance(&fake, anchor, anchor, back, 20.0f, 0.14f, 1.0f, &fake_fraction);
        EXPECT_LT(expected, unblocked);  // each scene blocks the sweep nearer than the one before
        unblocked = expected;
        EXPECT_EQ(real, expected);
        EXPECT_EQ(real_fraction, fake_fraction);
        EXPECT_EQ(LiveEntries(), 0);
    }
}

}  // namespace
}  // namespace quorv_test
