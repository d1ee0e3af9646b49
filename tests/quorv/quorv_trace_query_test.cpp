// The engine's trace query over a world of a floor of two triangles (a shape, y = 5, in group
// 0x10000), a static box without shape (top at y = 11) and a moving box: the engine's body kinds
// and their group masks, the records filled from the shape or with -1s, any-hit and all-hits
// modes, thick rays.
#include "quorv_grid_fixture.h"

#include "physics/iface/phys_types.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdint>

namespace quorv_test {
namespace {

constexpr uint32_t kStatic = 0x10000000, kMoving = 0x20000000;

class QuorvTraceQueryTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        CQuorvCDShapeRigid& floor = NewShape();
        const Vec3 corners[4] = {{-50, 0, -50}, {50, 0, -50}, {-50, 0, 50}, {50, 0, 50}};
        const int32_t indices[6] = {0, 2, 1, 1, 2, 3};
        ASSERT_EQ(floor.AddMesh(corners, 4, 8, indices, 6, nullptr, 0), 0);
        m_floor = StaticShape(floor, Vec3(0, 5, 0));
        m_floor->SetCategoryMask(0x10000);
        m_box = StaticBox(Vec3(5, 1, 5), Vec3(0, 10, 0));
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
        m_mover = Body(1);
        m_mover->SetPrimitiveBox(Vec3(1, 1, 1));
        m_mover->SetWorldTM(Placement(0, 0, Vec3(30, 20, 30)));
        ASSERT_EQ(m_mover->InsertIntoGrid(0.0f), 1);
    }
    // An engine query from start to end into m_hits.
    t_trace_query Query(uint32_t flags, int32_t capacity = 1)
    {
        t_trace_query query;
        query.start = &m_start;
        query.end = &m_end;
        query.flags = flags;
        query.hits = m_hits;
        query.capacity = capacity;
        for (t_trace_hit& hit : m_hits) {
            hit = t_trace_hit();
            hit.mesh_hit.point = Vec3(-1, -1, -1);
        }
        return query;
    }

    CQuorvRBody* m_floor = nullptr;
    CQuorvRBody* m_box = nullptr;
    CQuorvRBody* m_mover = nullptr;
    Vec3 m_start{1, 30, 1}, m_end{1, 0, 1};
    t_trace_hit m_hits[3];
};

TEST_F(QuorvTraceQueryTest, EngineKindsAndTheirGroups)
{
    struct t_case {
        const char* name;
        uint32_t flags;
        Vec3 start, end;
        uint32_t box_category;
        CQuorvRBody* hit;  // null: none
    };
    const t_case cases[] = {
        {"static rays test group 0x10000: the box of group 1 is passed", kStatic, {1, 30, 1}, {1, 0, 1}, 1, m_floor},
        {"a static box of group 0x10000", kStatic, {1, 30, 1}, {1, 0, 1}, 0x10000, m_box},
        {"moving rays test group 1", kMoving, {30, 35, 30}, {30, 5, 30}, 1, m_mover},
        {"a moving ray passes the static bodies", kMoving, {1, 30, 1}, {1, 0, 1}, 0x10001, nullptr},
        {"static and moving rays test group 0x10000: the mover is passed", kStatic | kMoving, {30, 35, 30}, {30, 0, 30}, 1, m_floor},
        {"no kind: no grid", 0, {1, 30, 1}, {1, 0, 1}, 0x10001, nullptr},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        m_box->SetCategoryMask(c.box_category);
        Ctx().DestroyStaticSubdiv();
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);  // the entries take the category when made
        m_start = c.start;
        m_end = c.end;
        t_trace_query query = Query(c.flags);
        EXPECT_EQ(Ctx().TraceQuery(&query), c.hit ? 1 : 0);
        EXPECT_EQ(m_hits[0].phys_object, c.hit);
    }
}

// The group of static rays is the category bit that a model node's physics sets through body
// flag 2: cleared (the bit set) for every body it makes except a static one without a physics
// record, which stays in the navigation outline and out of static rays.
TEST_F(QuorvTraceQueryTest, BodyFlagTwoOffPutsAStaticFloorInTheGroupOfStaticRays)
{
    for (const int flag_two : {0, 1}) {
        SCOPED_TRACE(flag_two);
        m_floor->SetCategoryMask(1);  // as the context creates it
        ASSERT_EQ(m_floor->SetBodyFlag(PHB_SWITCH_2, flag_two), 1);
        Ctx().DestroyStaticSubdiv();
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        t_trace_query query = Query(kStatic);
        EXPECT_EQ(Ctx().TraceQuery(&query), flag_two ? 0 : 1);
        EXPECT_EQ(m_hits[0].phys_object, flag_two ? nullptr : m_floor);
    }
}

TEST_F(QuorvTraceQueryTest, RecordsComeFromTheShapeOrAreMinusOne)
{
    auto* const owner = reinterpret_cast<CSceneObject*>(uintptr_t(0x1000));  // only stored
    m_floor->m_owner = owner;
    t_trace_query query = Query(kStatic);
    m_start = Vec3(10, 30, 1);  // over the floor's second triangle
    ASSERT_EQ(Ctx().TraceQuery(&query), 1);
    EXPECT_NEAR(m_hits[0].mesh_hit.point.y, 5.0f, 1e-5f);
    EXPECT_NEAR(m_hits[0].mesh_hit.point.x, 10.0f - 9.0f * 25.0f / 30.0f, 1e-4f);
    EXPECT_EQ(m_hits[0].mesh_hit.triangle, 1);
    EXPECT_EQ(m_hits[0].mesh_hit.tag, 0u);
    EXPECT_EQ(m_hits[0].mesh_hit.sub_part, 0);
    EXPECT_EQ(m_hits[0].object, owner);
    EXPECT_EQ(m_hits[0].phys_object, m_floor);
    m_floor->m_owner = nullptr;

    m_start = Vec3(30, 35, 30);
    m_end = Vec3(30, 5, 30);
    query = Query(kMoving);
    ASSERT_EQ(Ctx().TraceQuery(&query), 1);
    EXPECT_NEAR(m_hits[0].mesh_hit.point.y, 21.0f, 1e-5f);
    EXPECT_EQ(m_hits[0].mesh_hit.triangle, -1);
    EXPECT_EQ(m_hits[0].mesh_hit.tag, ~0u);
    EXPECT_EQ(m_hits[0].mesh_hit.sub_part, -1);
    EXPECT_EQ(m_hits[0].phys_object, m_mover);
}

TEST_F(QuorvTraceQueryTest, AnyAllAndThickRays)
{
    m_box->SetCategoryMask(0x10000);
    Ctx().DestroyStaticSubdiv();
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);

    // Any hit: found, no record written.
    t_trace_query any = Query(kStatic | 0x4);
    EXPECT_EQ(Ctx().TraceQuery(&any), 1);
    EXPECT_EQ(m_hits[0].phys_object, nullptr);
    EXPECT_EQ(m_hits[0].mesh_hit.point.y, -1.0f);

    // All hits in walk order (both in one cell: the older floor first), up to the capacity, with
    // the count; each record filled as the nearest hit's.
    t_trace_query all = Query(kStatic | 0x80, 3);
    EXPECT_EQ(Ctx().TraceQuery(&all), 1);
    ASSERT_EQ(all.count, 2);
    EXPECT_EQ(m_hits[0].phys_object, m_floor);
    EXPECT_NEAR(m_hits[0].mesh_hit.point.y, 5.0f, 1e-5f);
    EXPECT_EQ(m_hits[0].mesh_hit.sub_part, 0);
    EXPECT_EQ(m_hits[1].phys_object, m_box);
    EXPECT_NEAR(m_hits[1].mesh_hit.point.y, 11.0f, 1e-5f);
    EXPECT_EQ(m_hits[1].mesh_hit.sub_part, -1);

    t_trace_query one = Query(kStatic | 0x80, 1);
    EXPECT_EQ(Ctx().TraceQuery(&one), 1);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(m_hits[0].phys_object, m_floor);
    EXPECT_EQ(m_hits[1].phys_object, nullptr);
    t_trace_query none = Query(kStatic | 0x80, 0);
    EXPECT_EQ(Ctx().TraceQuery(&none), 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(m_hits[0].phys_object, nullptr);

    // Thick: beside the box within the radius, not beyond it; the thin ray passes.
    m_start = Vec3(5.3f, 30, 0);
    m_end = Vec3(5.3f, 8, 0);
    t_trace_query thin = Query(kStatic);
    EXPECT_EQ(Ctx().TraceQuery(&thin), 0);
    t_trace_query thick = Query(kStatic | 0x400000);
    thick.radius = 0.5f;
    EXPECT_EQ(Ctx().TraceQuery(&thick), 1);
    EXPECT_EQ(m_hits[0].phys_object, m_box);
    thick.radius = 0.2f;
    EXPECT_EQ(Ctx().TraceQuery(&thick), 0);

    // No segment: nothing.
    t_trace_query empty = Query(kStatic);
    empty.end = nullptr;
    EXPECT_EQ(Ctx().TraceQuery(&empty), 0);
}

}  // namespace
}  // namespace quorv_test
