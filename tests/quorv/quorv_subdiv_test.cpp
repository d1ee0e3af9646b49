// The context's grids: node boxes by kind (segment frames, triangles flat or degenerate, the
// body-origin records, the body's transform); the static grid over the static bodies' x and z and
// the scene's y range (1 to 100 cells a side), refused without a static body, a shape or a scene;
// nodes split above the limit and whole at it; flat triangles on a cell face in the cells of both
// sides; moving entries re-placed only when their cells change; removals keeping the others'
// order; a rebuilt moving-body grid taking its bodies afresh.
#include "quorv_grid_fixture.h"

#include "quorv/grid/quorv_grid_boxes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace quorv_test {
namespace {

TEST(QuorvGridBoxes, NodeBoxesByKind)
{
    struct t_case {
        const char* name;
        std::vector<int32_t> node;
        Vec3 centre, half;
        Vec3 axis0;  // the first axis (row 0 of the box)
    };
    const t_case cases[] = {
        // Coincident capsule ends: identity axes, a cube of half size r.
        {"capsule, one point", PrimNode(PRIM_CAPSULE, {1, 2, 3, 1, 2, 3, 0.5f}), {1, 2, 3}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}},
        // Along x: the segment on the third axis, half length + r there.
        {"capsule along x", PrimNode(PRIM_CAPSULE, {0, 0, 0, 4, 0, 0, 1}), {2, 0, 0}, {1, 1, 3}, {0, 0, -1}},
        {"cylinder along y", PrimNode(PRIM_CYLINDER, {0, 0, 0, 0, 6, 0, 2}), {0, 3, 0}, {2, 2, 3}, {0, 0, -1}},
        // The longest edge (P1-P2 wins ties) on the first axis, the box reaching over the third
        // vertex along the second.
        {"triangle", PrimNode(PRIM_TRIANGLE, {0, 0, 0, 4, 0, 0, 0, 0, 2}), {1.6f, 0, 0.2f}, {Sqrtf(5.0f), 0.4f * Sqrtf(5.0f), 0}, {-0.4f * Sqrtf(5.0f), 0, 0.2f * Sqrtf(5.0f)}},
        // Edges below about 0.00316: a point at B.
        {"tiny triangle", PrimNode(PRIM_TRIANGLE, {1, 1, 1, 1.001f, 1, 1, 1, 1.001f, 1}), {1.001f, 1, 1}, {0, 0, 0}, {1, 0, 0}},
        {"collinear triangle", PrimNode(PRIM_TRIANGLE, {0, 0, 0, 2, 0, 0, 6, 0, 0}), {3, 0, 0}, {3, 0, 0}, {1, 0, 0}},
        {"cylinder record", PrimNode(32, {4, 1}), {0, 0, 2}, {1, 1, 2}, {1, 0, 0}},
        {"capsule record", PrimNode(33, {4, 1}), {0, 0, 2}, {1, 1, 3}, {1, 0, 0}},
        {"box record", PrimNode(34, {1, 2, 3}), {0, 0, 0}, {1, 2, 3}, {1, 0, 0}},
        {"sphere record", PrimNode(37, {2}), {0, 0, 0}, {2, 2, 2}, {1, 0, 0}},
        {"wall", PrimNode(PRIM_WALL, {0, 1, 0, 0, 1, 4, 3}), {0, 2.5f, 2}, {2, 1.5f, 0}, {0, 0, 1}},
    };
    Matrix44 identity;
    identity.SetIdentity();
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        float box[16];
        ShapeNodeWorldBox(c.node.data(), identity, box);
        EXPECT_NEAR(box[3], c.centre.x, 1e-5f);
        EXPECT_NEAR(box[7], c.centre.y, 1e-5f);
        EXPECT_NEAR(box[11], c.centre.z, 1e-5f);
        EXPECT_NEAR(box[12], c.half.x, 1e-5f);
        EXPECT_NEAR(box[13], c.half.y, 1e-5f);
        EXPECT_NEAR(box[14], c.half.z, 1e-5f);
        EXPECT_NEAR(box[0], c.axis0.x, 1e-5f);
        EXPECT_NEAR(box[1], c.axis0.y, 1e-5f);
        EXPECT_NEAR(box[2], c.axis0.z, 1e-5f);
        EXPECT_EQ(box[15], 1.0f);
    }
}

TEST(QuorvGridBoxes, NodeBoxFollowsTheBodyAndBoundsCoverIt)
{
    // An oriented box record (axes in the columns) turned a quarter about y and moved by the body.
    std::vector<float> obb = {0, 0, 1, 5, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 0};
    const std::vector<int32_t> node = PrimNode(PRIM_OBB, obb);
    const Matrix44 tm = Placement(1, 1, Vec3(10, 20, 30));
    float box[16];
    ShapeNodeWorldBox(node.data(), tm, box);
    Vec3 lo, hi;
    OrientedBoxBounds(box, &lo, &hi);
    // Local centre (5, 0, 0) turned a quarter about y and moved; extents swap back onto x and z.
    const Vec3 centre = Vec3(box[3], box[7], box[11]);
    EXPECT_NEAR(Vec3Get(hi, 0) - Vec3Get(lo, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(Vec3Get(hi, 1) - Vec3Get(lo, 1), 4.0f, 1e-5f);
    EXPECT_NEAR(Vec3Get(hi, 2) - Vec3Get(lo, 2), 6.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(centre, Vec3(10, 20, 30))), 5.0f, 1e-5f);
}

TEST_F(QuorvGridTest, StaticGridSpansTheBodiesAndTheSceneHeight)
{
    struct t_case {
        float width;
        int cells_x;
    };
    for (const t_case& c : {t_case{19.0f, 1}, t_case{2000.0f, 100}, t_case{60.0f, 3}}) {
        SCOPED_TRACE(c.width);
        CQuorvRBody* body = StaticBox(Vec3(0.5f * c.width, 100, 5), Vec3(0, 0, 0));
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        CSpatialGrid3D* grid = Ctx().m_staticGrid;
        ASSERT_NE(grid, nullptr);
        EXPECT_FLOAT_EQ(grid->GetCellSize().x, c.width / float(c.cells_x));
        // y from the scene (0..40: two cells) although the body reaches from -100 to 100.
        EXPECT_EQ(grid->GetBoxMin().y, 0.0f);
        EXPECT_EQ(grid->GetBoxMax().y, 40.0f);
        EXPECT_FLOAT_EQ(grid->GetCellSize().y, 20.0f);
        EXPECT_EQ(Ctx().m_staticRecords.GetSize(), 1);
        Ctx().DestroyPhysObj(body);
    }
}

TEST_F(QuorvGridTest, StaticBuildFailsWithoutABodyAShapeOrAScene)
{
    EXPECT_EQ(Ctx().BuildStaticSubdiv(), 0);  // no static body
    EXPECT_EQ(Ctx().m_staticGrid, nullptr);

    StaticBox(Vec3(1, 1, 1), Vec3());
    Body(2);  // a static body without a shape
    EXPECT_EQ(Ctx().BuildStaticSubdiv(), 0);
    EXPECT_EQ(Ctx().m_staticGrid, nullptr);
    EXPECT_EQ(Ctx().m_staticRecords.GetSize(), 0);

    m_scene.m_subdivision = nullptr;
    EXPECT_EQ(Ctx().BuildDynamicSubdiv(), 0);
    EXPECT_EQ(Ctx().m_dynamicGrid, nullptr);
    EXPECT_EQ(TakeErrors(), "The physics grids need a scene with a subdivision\n");
}

TEST_F(QuorvGridTest, InnerNodesSplitOnlyAboveTheLimit)
{
    CQuorvRBody* body = StaticBox(Vec3(50, 10, 50), Vec3());
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    // An inner node with two leaves of one sphere each; half extents (20, 20, z).
    for (const auto& [z, entries] : {std::pair{20.0f, 1}, std::pair{20.001f, 2}}) {
        SCOPED_TRACE(z);
        std::vector<int32_t> leaf = {-16, kTreeNodeBoxCode};
        for (float f : {0.0f, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f})
            leaf.push_back(std::bit_cast<int32_t>(f));
        leaf.push_back(0);
        const std::vector<int32_t> sphere = PrimNode(PRIM_SPHERE, {0, 10, 0, 1});
        leaf.insert(leaf.end(), sphere.begin() + 1, sphere.end());
        ASSERT_EQ(leaf.size(), 16u);
        std::vector<int32_t> inner = {41, kTreeNodeBoxCode};
        for (float f : {0.0f, 10.0f, 0.0f, 20.0f, 20.0f, z})
            inner.push_back(std::bit_cast<int32_t>(f));
        inner.push_back(0);
        inner.insert(inner.end(), leaf.begin(), leaf.end());
        inner.insert(inner.end(), leaf.begin(), leaf.end());
        const int32_t before = Ctx().m_staticRecords.GetSize();
        EXPECT_EQ(body->InsertStaticNode(inner.data()), 1);
        EXPECT_EQ(Ctx().m_staticRecords.GetSize() - before, entries);
        Ctx().RemoveFromStaticSubdiv(body);
    }
}

TEST_F(QuorvGridTest, FlatAndTinyTrianglesReachTheirCells)
{
    CQuorvRBody* body = StaticBox(Vec3(100, 10, 100), Vec3());
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);  // 10 x 2 x 10 cells of 20 units
    CSpatialGrid3D& grid = *Ctx().m_staticGrid;
    // Flat on the face y = 20 between the two layers, its box inside cell column (5, 5).
    const std::vector<int32_t> flat = PrimNode(PRIM_TRIANGLE, {6, 20, 6, 14, 20, 6, 6, 20, 14});
    // A point-sized one near the corner of four columns at y = 10.
    const std::vector<int32_t> tiny = PrimNode(PRIM_TRIANGLE, {0.0005f, 10, 0.0005f, 0.0006f, 10, 0.0005f, 0.0005f, 10, 0.0006f});
    ASSERT_EQ(Ctx().AddToSubdiv(body, flat.data(), 1, 0.0f), 1);
    const int32_t flat_index = Ctx().m_recordPool.Entry(Ctx().m_staticRecords.GetHead()).next;
    ASSERT_EQ(Ctx().AddToSubdiv(body, tiny.data(), 1, 0.0f), 1);
    const int32_t tiny_index = Ctx().m_recordPool.Entry(Ctx().m_staticRecords.GetHead()).next;
    auto holds = [&](int i, int j, int k, int32_t value) {
        const std::vector<int32_t> values = CellValues(grid, grid.CellIndex(i, j, k));
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    EXPECT_TRUE(holds(5, 0, 5, flat_index));
    EXPECT_TRUE(holds(5, 1, 5, flat_index));
    EXPECT_FALSE(holds(4, 0, 5, flat_index));
    const SubdivEntry& entry = Ctx().m_recordPool.Entry(tiny_index).value;
    EXPECT_NEAR(entry.max[0] - entry.min[0], 0.002f, 1e-6f);
    EXPECT_NEAR(entry.max[1] - entry.min[1], 0.002f, 1e-6f);
    for (int i : {4, 5}) {
        for (int k : {4, 5})
            EXPECT_TRUE(holds(i, 0, k, tiny_index)) << i << " " << k;
    }
}

TEST_F(QuorvGridTest, RemovalKeepsTheOthersInOrder)
{
    CQuorvRBody* a = StaticBox(Vec3(1, 1, 1), Vec3(-10, 5, 0));
    CQuorvRBody* b = StaticBox(Vec3(1, 1, 1), Vec3(0, 5, 0));
    CQuorvRBody* c = StaticBox(Vec3(1, 1, 1), Vec3(10, 5, 0));
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    const std::vector<int32_t> extra = PrimNode(37, {1});
    ASSERT_EQ(Ctx().AddToSubdiv(b, extra.data(), 1, 0.0f), 1);
    ASSERT_EQ(Ctx().AddToSubdiv(a, extra.data(), 1, 0.0f), 1);
    EXPECT_EQ(StaticBodies(), (std::vector<CQuorvRBody*>{a, b, c, b, a}));
    EXPECT_EQ(Ctx().RemoveFromStaticSubdiv(b), 1);
    EXPECT_EQ(StaticBodies(), (std::vector<CQuorvRBody*>{a, c, a}));
    CSpatialGrid3D& grid = *Ctx().m_staticGrid;
    for (int cell = 0; cell < grid.GetCellCount(); ++cell) {
        for (int32_t value : CellValues(grid, cell))
            EXPECT_NE(Ctx().m_recordPool.Entry(value).value.body, b);
    }
    Ctx().DestroyStaticSubdiv();
    EXPECT_EQ(Ctx().RemoveFromStaticSubdiv(a), 0);
}

TEST_F(QuorvGridTest, MovingEntriesFollowTheirBodies)
{
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);  // 2 x 1 x 2 cells of 100 x 40 x 100
    CSpatialGrid3D& grid = *Ctx().m_dynamicGrid;
    CQuorvRBody* body = Body(1);
    body->SetPrimitiveBox(Vec3(1, 1, 1));
    body->SetWorldTM(Placement(0, 0, Vec3(-50, 20, -50)));
    ASSERT_EQ(body->InsertIntoGrid(0.0f), 1);
    const int32_t index = body->gridLink;
    ASSERT_NE(index, -1);
    const int first = grid.CellIndex(0, 0, 0), second = grid.CellIndex(1, 0, 0);
    EXPECT_EQ(CellValues(grid, first), std::vector<int32_t>{index});

    // Within the same cell: the lists stay, the stored box moves.
    body->SetWorldTM(Placement(0, 0, Vec3(-40, 20, -50)));
    EXPECT_EQ(body->UpdateInGrid(0.0f), 1);
    EXPECT_EQ(CellValues(grid, first), std::vector<int32_t>{index});
    EXPECT_EQ(Ctx().m_recordPool.Entry(index).value.min[0], -41.0f);

    // Into the next cell.
    body->SetWorldTM(Placement(0, 0, Vec3(50, 20, -50)));
    EXPECT_EQ(body->UpdateInGrid(0.0f), 1);
    EXPECT_TRUE(CellValues(grid, first).empty());
    EXPECT_EQ(CellValues(grid, second), std::vector<int32_t>{index});

    // A rebuilt grid: the body forgot its entry and is taken afresh.
    ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    EXPECT_EQ(body->gridLink, -1);
    EXPECT_EQ(Ctx().m_dynamicRecords.GetSize(), 0);
    ASSERT_EQ(body->InsertIntoGrid(0.0f), 1);
    CSpatialGrid3D& rebuilt = *Ctx().m_dynamicGrid;
    EXPECT_EQ(CellValues(rebuilt, second), std::vector<int32_t>{body->gridLink});
    EXPECT_EQ(body->RemoveFromGrid(), 1);
    EXPECT_EQ(body->gridLink, -1);
    EXPECT_TRUE(CellValues(rebuilt, second).empty());
    EXPECT_EQ(Ctx().m_dynamicRecords.GetSize(), 0);
}

}  // namespace
}  // namespace quorv_test
