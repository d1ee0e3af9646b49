// The world trace over a static box (its top face at y = 11) and a moving box: nearest hit with
// its fraction and normal, the cameras' ray without records, kinds admitted when the body is of
// any requested kind, the group filter, any-hit and all-hits endings (no normal; records in walk
// order up to the limit), acceptance up to 1.0001 against the one-body cast's 1.0, a start on
// the grid's face or above the grid, thick segments beside the box and shortened by their nearest hit, a group of
// primitives found in each of its cells, a segment of no length.
#include "quorv_grid_fixture.h"

#include "quorv/trace/quorv_cast_node.h"
#include "quorv/trace/quorv_hit_normal.h"

namespace quorv_test {
namespace {

class QuorvWorldTraceTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_box = StaticBox(Vec3(5, 1, 5), Vec3(0, 10, 0));
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    }
    // A query from start to end with the flags, one record per slot.
    t_phys_ray_query Query(const Vec3& start, const Vec3& end, uint32_t flags)
    {
        t_phys_ray_query query;
        query.start = start;
        query.end = end;
        query.flags = flags;
        query.hits = m_slots;
        query.hit_limit = 4;
        return query;
    }

    CQuorvRBody* m_box = nullptr;
    t_phys_ray_hit m_slots[4];
};

TEST_F(QuorvWorldTraceTest, NearestHitWithItsNormal)
{
    t_phys_ray_query query = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), 0x10001);
    float fraction = -1.0f;
    query.out_fraction = &fraction;
    ASSERT_EQ(Ctx().TraceRay(query), 1);
    EXPECT_NEAR(m_slots[0].fraction, 19.0f / 30.0f, 1e-6f);
    EXPECT_EQ(fraction, m_slots[0].fraction);
    EXPECT_EQ(m_slots[0].body, m_box);
    EXPECT_EQ(m_slots[0].normal[0], 0.0f);
    EXPECT_EQ(m_slots[0].normal[1], 1.0f);
    EXPECT_EQ(m_slots[0].normal[2], 0.0f);

    // The cameras' ray: no records, the fraction only.
    t_phys_ray_query camera;
    camera.start = Vec3(1, 30, 1);
    camera.end = Vec3(1, 0, 1);
    camera.out_fraction = &fraction;
    fraction = -1.0f;
    EXPECT_EQ(Ctx().TraceRay(camera), 1);
    EXPECT_NEAR(fraction, 19.0f / 30.0f, 1e-6f);
    EXPECT_EQ(camera.hit_cursor, nullptr);
}

TEST_F(QuorvWorldTraceTest, AdmissionAndFilters)
{
    struct t_case {
        const char* name;
        uint32_t flags;
        uint32_t group_mask;
        int hit;
    };
    const uint32_t category = m_box->categoryFlags;
    const t_case cases[] = {
        {"static", 0x1, 0, 1},
        {"static or moving", 0x3, 0, 1},  // any requested kind admits
        {"moving only", 0x2, 0, 0},
        {"group shared", 0x41, category, 1},
        {"group not shared", 0x41, ~category, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        t_phys_ray_query query = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), c.flags);
        query.group_mask = c.group_mask;
        EXPECT_EQ(Ctx().TraceRay(query), c.hit);
    }
}

TEST_F(QuorvWorldTraceTest, AnyAndAllHitsEndWithoutTheNormal)
{
    CQuorvRBody* lower = StaticBox(Vec3(5, 1, 5), Vec3(0, 4, 0));
    ASSERT_EQ(lower->InsertIntoStaticGrid(), 1);
    const t_phys_ray_query any = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), 0x10009);
    EXPECT_EQ(Ctx().TraceRay(any), 1);
    EXPECT_EQ(m_slots[0].normal[1], 0.0f);

    const t_phys_ray_query all = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), 0x81);
    EXPECT_EQ(Ctx().TraceRay(all), 1);
    ASSERT_EQ(all.hit_count, 2);
    EXPECT_EQ(m_slots[0].body, m_box);  // the older entry of the shared cell first
    EXPECT_EQ(m_slots[1].body, lower);

    t_phys_ray_query limited = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), 0x10081);
    limited.hit_limit = 1;
    m_slots[0] = m_slots[1] = t_phys_ray_hit{};
    EXPECT_EQ(Ctx().TraceRay(limited), 1);
    EXPECT_EQ(limited.hit_count, 1);
    EXPECT_EQ(m_slots[0].normal[1], 0.0f);  // the limit's ending skips the normal too
    EXPECT_EQ(m_slots[1].body, nullptr);

    // The limit reached inside a cell: the cell's later entries are still cast, and a nearer hit
    // replaces the last record. Both boxes lie in the lower layer of cells with the start.
    CQuorvRBody* upper = StaticBox(Vec3(5, 1, 5), Vec3(0, 14, 0));
    ASSERT_EQ(upper->InsertIntoStaticGrid(), 1);
    t_phys_ray_query in_cell = Query(Vec3(1, 18, 1), Vec3(1, 0, 1), 0x81);
    in_cell.hit_limit = 1;
    EXPECT_EQ(Ctx().TraceRay(in_cell), 1);
    EXPECT_EQ(in_cell.hit_count, 1);
    EXPECT_EQ(m_slots[0].body, upper);
    EXPECT_NEAR(m_slots[0].fraction, 3.0f / 18.0f, 1e-6f);

    // Collecting every hit with nowhere to put them is refused.
    t_phys_ray_query nowhere = Query(Vec3(1, 30, 1), Vec3(1, 0, 1), 0x81);
    nowhere.hits = nullptr;
    EXPECT_EQ(Ctx().TraceRay(nowhere), 0);
    EXPECT_EQ(TakeErrors(), "A ray query collecting every hit needs hit records or a callback\n");
}

TEST_F(QuorvWorldTraceTest, AcceptanceEdges)
{
    // The top face a hair beyond the end: the trace takes fractions up to 1.0001, the one-body
    // cast only below 1.
    const Vec3 start(1, 30, 1), end(1, 11.0009f, 1);
    EXPECT_EQ(Ctx().TraceRay(Query(start, end, 0x1)), 1);
    EXPECT_GE(m_slots[0].fraction, 1.0f);
    EXPECT_EQ(Ctx().TraceRayBody(m_box, m_box->GetPrimitiveRoot(), start, end), -1.0f);
    EXPECT_NEAR(Ctx().TraceRayBody(m_box, m_box->GetPrimitiveRoot(), start, Vec3(1, 0, 1)), 19.0f / 30.0f, 1e-6f);

    // A start on the grid's face (x = -5) finds nothing in the thin walk; one above the grid (its
    // top at y = 40) finds the box, its fraction that of the whole segment.
    EXPECT_EQ(Ctx().TraceRay(Query(Vec3(-5, 10, 0), Vec3(5, 10, 0), 0x1)), 0);
    EXPECT_EQ(Ctx().TraceRay(Query(Vec3(1, 60, 1), Vec3(1, 0, 1), 0x1)), 1);
    EXPECT_NEAR(m_slots[0].fraction, 49.0f / 60.0f, 1e-6f);
    // Thick: beside the box within the radius, not beyond it.
    t_phys_ray_query thick = Query(Vec3(-20, 11.3f, 0), Vec3(20, 11.3f, 0), 0x21);
    thick.radius = 0.5f;
    EXPECT_EQ(Ctx().TraceRay(thick), 1);
    thick.start.y = thick.end.y = 12.0f;
    EXPECT_EQ(Ctx().TraceRay(thick), 0);
}

TEST_F(QuorvWorldTraceTest, ThickSearchesShortenToTheNearestHit)
{
    // Boxes at x = -50 and x = 50 (the first and last cells across x) beside the thick segment's
    // line at y = 11.3: the half nearer the start is searched first, and once it holds a hit the
    // farther half misses the shortened segment and its box is never cast.
    CQuorvRBody* west = StaticBox(Vec3(1, 1, 1), Vec3(-50, 10, 0));
    CQuorvRBody* east = StaticBox(Vec3(1, 1, 1), Vec3(50, 10, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);  // the grid spans the static bodies
    struct t_case {
        const char* name;
        float from_x, to_x;
        uint32_t flags;
        CQuorvRBody* hit;
        CQuorvRBody* not_cast;
    };
    const t_case cases[] = {
        {"eastward", -90, 90, 0x21, west, east},
        {"westward", 90, -90, 0x21, east, west},
        {"eastward, any hit", -90, 90, 0x29, west, east},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        t_phys_ray_query query = Query(Vec3(c.from_x, 11.3f, 0), Vec3(c.to_x, 11.3f, 0), c.flags);
        query.radius = 0.5f;
        ASSERT_EQ(Ctx().TraceRay(query), 1);
        EXPECT_EQ(m_slots[0].body, c.hit);
        EXPECT_FALSE(CastByLastTrace(c.not_cast));
        if (!(c.flags & 0x8)) {  // the search end pulled in to the hit
            EXPECT_NEAR(query.search_end.x, c.from_x + m_slots[0].fraction * (c.to_x - c.from_x), 1e-3f);
        }
    }
}

TEST_F(QuorvWorldTraceTest, AGroupOfPrimitivesIsFoundInEveryCellItCovers)
{
    // Two boxes of one shape in different cells (x = -25 and x = 25, the grid's two cells over
    // x = -26 … 26)
    // make a single compiled group, registered as a whole: its box covers both.
    CQuorvCDShapeRigid& shape = NewShape();
    const Vec3 size(2, 2, 2);
    for (float x : {-25.0f, 25.0f}) {
        const Matrix44 at = Placement(0, 0, Vec3(x, 0, 0));
        shape.AddBox(&size);
        shape.SetLastTM(&at);
    }
    CQuorvRBody* pair = StaticShape(shape, Vec3(0, 30, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    ASSERT_EQ(Ctx().m_staticGrid->GetAxisCells(0), 2);
    for (float x : {-25.0f, 25.0f}) {
        SCOPED_TRACE(x);
        ASSERT_EQ(Ctx().TraceRay(Query(Vec3(x, 39, 1e-3f), Vec3(x, 25, 1e-3f), 0x1)), 1);
        EXPECT_EQ(m_slots[0].body, pair);
        EXPECT_NEAR(m_slots[0].fraction, 8.0f / 14.0f, 1e-5f);
    }
}

TEST_F(QuorvWorldTraceTest, ASegmentOfNoLengthCastsItsStartCell)
{
    // Inside the box's cell the box is cast (and the walk ends); in a far cell it is not.
    Ctx().TraceRay(Query(Vec3(1, 10.5f, 1), Vec3(1, 10.5f, 1), 0x1));
    EXPECT_TRUE(CastByLastTrace(m_box));
    EXPECT_EQ(Ctx().TraceRay(Query(Vec3(70, 10.5f, 70), Vec3(70, 10.5f, 70), 0x1)), 0);
    EXPECT_FALSE(CastByLastTrace(m_box));
}

TEST_F(QuorvWorldTraceTest, MovingBodiesThroughTheirGrid)
{
    CQuorvRBody* mover = Body(1);
    mover->SetPrimitiveBox(Vec3(1, 1, 1));
    mover->SetWorldTM(Placement(0, 0, Vec3(30, 20, 30)));
    ASSERT_EQ(mover->InsertIntoGrid(0.0f), 1);
    EXPECT_EQ(Ctx().TraceRay(Query(Vec3(30, 35, 30), Vec3(30, 5, 30), 0x2)), 1);
    EXPECT_EQ(m_slots[0].body, mover);
    EXPECT_NEAR(m_slots[0].fraction, 14.0f / 30.0f, 1e-6f);
    EXPECT_EQ(Ctx().TraceRay(Query(Vec3(30, 35, 30), Vec3(30, 5, 30), 0x1)), 0);
}

TEST_F(QuorvWorldTraceTest, NormalTable)
{
    // Records of the box body (moved up by 10), hit at the world point H; never normalised.
    struct t_case {
        const char* name;
        std::vector<int32_t> node;
        Vec3 h, normal;
    };
    const t_case cases[] = {
        {"triangle: doubled area vector", PrimNode(PRIM_TRIANGLE, {0, 0, 0, 2, 0, 0, 0, 0, 2}), {0.5f, 10, 0.5f}, {0, -4, 0}},
        {"cylinder cap: the full axis", PrimNode(PRIM_CYLINDER, {0, 0, 0, 0, 4, 0, 1}), {0.5f, 14, 0}, {0, 4, 0}},
        {"cylinder side", PrimNode(PRIM_CYLINDER, {0, 0, 0, 0, 4, 0, 1}), {1, 12, 0}, {1, 0, 0}},
        {"capsule end", PrimNode(PRIM_CAPSULE, {0, 0, 0, 0, 4, 0, 1}), {0, 15, 0}, {0, 1, 0}},
        {"sphere", PrimNode(PRIM_SPHERE, {0, 0, 0, 1}), {1, 10, 0}, {0, 1, 0}},
        {"wall", PrimNode(PRIM_WALL, {0, 0, 0, 4, 0, 0, 3}), {1, 11, 0}, {0, 0, 4}},
        {"box side", PrimNode(34, {5, 1, 5}), {-5, 10.5f, 0}, {-1, 0, 0}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        t_phys_ray_hit hit;
        hit.fraction = 0.0f;
        hit.primitive = c.node.data() + 1;
        hit.body = m_box;
        QuorvHitNormal(c.h, Vec3(0, 0, 0), hit);
        EXPECT_NEAR(hit.normal[0], c.normal.x, 1e-5f);
        EXPECT_NEAR(hit.normal[1], c.normal.y, 1e-5f);
        EXPECT_NEAR(hit.normal[2], c.normal.z, 1e-5f);
    }
}

}  // namespace
}  // namespace quorv_test
