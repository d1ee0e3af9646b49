// The 2-D convex hull (degenerate and bad input, collinear and duplicate points, random sets
// against a monotone-chain hull) and the body footprint: walls from the hull of the world
// vertices of boxes, cylinders and shape trees; nothing from spheres and capsules.
#include "quorv_sim_fixture.h"

#include "quorv/hull/quorv_hull2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace quorv_test {
namespace {

using t_points = std::vector<std::pair<float, float>>;

// The hull's edges in walk order, or empty when the build fails (its result in *result).
std::vector<std::pair<int, int>> HullEdges(const t_points& points, int* result)
{
    HullBuilder2D hull;
    *result = hull.Build(points.empty() ? nullptr : &points[0].first, int(points.size()), int(sizeof(points[0])));
    std::vector<std::pair<int, int>> edges;
    int from = 0, to = 0;
    for (int more = hull.FirstEdge(&from, &to); more; more = hull.NextEdge(&from, &to))
        edges.emplace_back(from, to);
    EXPECT_EQ(int(edges.size()), hull.GetEdgeCount());
    return edges;
}

// The vertex indices of the edges, after checking that they close one loop with every point the
// builder takes (finite, within its range) on the inner (right) side or on an edge.
std::set<int> CheckedLoop(const t_points& points, const std::vector<std::pair<int, int>>& edges)
{
    std::set<int> vertices;
    for (const auto& edge : edges) {
        const int from = edge.first, to = edge.second;
        vertices.insert(from);
        const int next = int(std::count_if(edges.begin(), edges.end(), [&](const auto& e) { return e.first == to; }));
        EXPECT_EQ(next, 1) << "one edge leaves every vertex";
        const double ax = points[size_t(from)].first, ay = points[size_t(from)].second;
        const double bx = points[size_t(to)].first, by = points[size_t(to)].second;
        for (const auto& [px, py] : points) {
            if (std::fabs(px) <= HullBuilder2D::kMaxCoordinate && std::fabs(py) <= HullBuilder2D::kMaxCoordinate) {
                // Within the builder's margin, and the rounding of this check among huge values.
                const double margin = 1e-5 + 1e-9 * std::hypot(bx - ax, by - ay) * std::hypot(px - ax, py - ay);
                EXPECT_LE((bx - ax) * (py - ay) - (by - ay) * (px - ax), margin) << from << "->" << to;
            }
        }
    }
    return vertices;
}

TEST(QuorvHull2D, KeepsTheCornersAndDropsInnerDuplicateCollinearAndNonFinitePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        t_points points;
        int result;
        std::set<int> vertices;
    } cases[] = {
        {"square with its centre and a repeated corner", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {4, 4}}, 0, {0, 1, 2, 3}},
        {"points on the first line are no corners", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}}, 0, {0, 3, 4}},
        {"one x, spread in z: the z pair, two edges", {{0, 0}, {0, 5}, {0, 2}}, 0, {0, 1}},
        {"NaN and infinite points take no part", {{nan, 0}, {0, 0}, {4, 0}, {inf, 1}, {4, 4}, {0, -inf}, {0, 4}, {1, nan}},
         0, {1, 2, 4, 6}},
        {"huge points take no part", {{0, 0}, {4, 0}, {1e30f, 1e30f}, {2, 3}}, 0, {0, 1, 3}},
        {"no points", {}, -1, {}},
        {"one point", {{1, 2}}, -1, {}},
        {"two points closer than the limit", {{1, 2}, {1.001f, 2.001f}}, -1, {}},
        {"no finite point", {{nan, nan}, {inf, 0}}, -1, {}},
    };
    for (const auto& c : cases) {
        int result = 99;
        const auto edges = HullEdges(c.points, &result);
        EXPECT_EQ(result, c.result) << c.name;
        if (result != 0) {
            EXPECT_TRUE(edges.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(CheckedLoop(c.points, edges), c.vertices) << c.name;
    }
}

// Coordinates of very different sizes: a float side test of a corner 8 from the end of an edge
// 1e18 long gives 0, which once dropped that corner (left far outside the later edges) or made
// an apex see every edge and refused the build; an apex that is not the farthest point leaves
// the points beyond it outside an edge the expansion keeps.
TEST(QuorvHull2D, CornersAmongHugeAndTinyCoordinatesAreKept)
{
    const struct {
        const char* name;
        t_points points;
        std::set<int> vertices;
    } cases[] = {
        {"a corner 15 past the end of an edge 1e18 long",
         {{-3, -3}, {-1e18f, 1.13686824e-13f}, {-1e18f, 1e5f}, {2, 0}, {0, -8}, {-8, -8}, {-8, -7}, {3, 7}, {7, -8}, {7, 5}},
         {1, 2, 5, 7, 8, 9}},
        {"a point 1e11 away beside points 8 apart", {{95.5f, 126924963840.0f}, {-1.1800927e-38f, 0}, {-8, -8}, {-8, 0}},
         {0, 1, 2, 3}},
        {"of two points 2 apart whose distances from an edge 1e18 long round alike, the farther is the apex",
         {{-3, 7.19402471e-36f}, {-1e18f, 1.13686824e-13f}, {-1e18f, 1e5f}, {-8, -8}, {-2, 0}, {-1e18f, -3}, {7, -5}, {3, -8},
          {-7, 1.03006937e-12f}, {-2, 0}, {3.57331108e-43f, 0}},
         {2, 3, 5, 6, 7, 8, 10}},
    };
    for (const auto& c : cases) {
        int result = 99;
        const auto edges = HullEdges(c.points, &result);
        ASSERT_EQ(result, 0) << c.name;
        EXPECT_EQ(CheckedLoop(c.points, edges), c.vertices) << c.name;
    }
}

// The strict corners of the hull by the monotone chain (collinear points dropped).
std::set<int> MonotoneChain(const t_points& points)
{
    std::vector<int> order(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return points[size_t(a)] < points[size_t(b)]; });
    order.erase(std::unique(order.begin(), order.end(), [&](int a, int b) { return points[size_t(a)] == points[size_t(b)]; }),
                order.end());
    auto cross = [&](int o, int a, int b) {
        const auto [ox, oy] = points[size_t(o)];
        return (points[size_t(a)].first - ox) * (points[size_t(b)].second - oy) -
               (points[size_t(a)].second - oy) * (points[size_t(b)].first - ox);
    };
    std::vector<int> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t start = hull.size();
        for (int i : order) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), i) <= 0)
                hull.pop_back();
            hull.push_back(i);
        }
        hull.pop_back();
        std::reverse(order.begin(), order.end());
    }
    return std::set<int>(hull.begin(), hull.end());
}

TEST(QuorvHull2D, RandomPointsGiveTheCornersOfTheMonotoneChain)
{
    std::mt19937 random(128);
    std::uniform_int_distribution<int> coordinate(-50, 50);
    for (int round = 0; round < 200; ++round) {
        t_points points(size_t(3 + round % 60));
        for (auto& p : points)
            p = {float(coordinate(random)), float(coordinate(random))};
        int result = 99;
        const auto edges = HullEdges(points, &result);
        ASSERT_EQ(result, 0) << round;
        // Compared by position (of two equal corners either may be kept). The first two vertices
        // are the first extreme points found, which may lie inside a side of the hull: beside the
        // corners only they may be vertices.
        std::set<std::pair<float, float>> built, expected;
        for (int i : CheckedLoop(points, edges))
            built.insert(points[size_t(i)]);
        for (int i : MonotoneChain(points))
            expected.insert(points[size_t(i)]);
        EXPECT_TRUE(std::includes(built.begin(), built.end(), expected.begin(), expected.end())) << round;
        EXPECT_LE(built.size(), expected.size() + 2) << round;
    }
}

// The walls a footprint added to a shape: per wall its bottom points, height and flags.
struct t_wall {
    Vec3 p0, p1;
    float height;
    uint32_t flags;
};
std::vector<t_wall> Walls(CQuorvCDShapeRigid& shape)
{
    std::vector<t_wall> walls;
    for (int i = 0; i < shape.GetPrimitiveCount(); ++i) {
        const ShapeRecord* record = shape.GetPrim(i);
        EXPECT_EQ(record->code, SHAPE_WALL);
        const float* p = record->params;
        walls.push_back({Vec3(p[0], p[1], p[2]), Vec3(p[3], p[4], p[5]), p[6], record->flags});
    }
    return walls;
}

class QuorvFootprintTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        m_target = std::make_unique<CQuorvCDShapeRigid>(m_engine.get());
    }
    void TearDown() override
    {
        m_target.reset();
        QuorvSimTest::TearDown();
    }
    std::unique_ptr<CQuorvCDShapeRigid> m_target;
};

TEST_F(QuorvFootprintTest, AnUprightBoxGivesFourWallsFromItsBottomUpItsHeight)
{
    const struct {
        float margin, min_height;
        float base, height;
    } cases[] = {{0, 0, 3, 4}, {0, 20, 3, 20}, {0.5f, 0, 2.5f, 5}, {0.5f, 4.5f, 2.5f, 5}};
    for (const auto& c : cases) {
        m_target->Clear();
        CQuorvRBody* body = Body(2);
        body->SetPrimitiveBox(Vec3(1, 2, 3));
        body->SetWorldTM(Placement(1, 1, Vec3(10, 5, 0)));  // a quarter turn about y stays upright
        EXPECT_EQ(body->CollectVertices(body->GetPrimitiveRoot(), nullptr), 8);
        ASSERT_EQ(body->BuildFootprint(m_target.get(), c.margin, c.min_height, 2), 1);
        const std::vector<t_wall> walls = Walls(*m_target);
        ASSERT_EQ(walls.size(), 4u) << c.margin << " " << c.min_height;
        std::set<std::pair<float, float>> corners;
        for (const t_wall& wall : walls) {
            EXPECT_EQ(wall.p0.y, c.base);
            EXPECT_EQ(wall.p1.y, c.base);
            EXPECT_EQ(wall.height, c.height);
            EXPECT_EQ(wall.flags, 2u);
            corners.insert({wall.p0.x, wall.p0.z});
        }
        // Turned a quarter about y, the box spans x 7..13 and z -1..1.
        EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{7, -1}, {7, 1}, {13, -1}, {13, 1}}));
        Ctx().DestroyPhysObj(body);
    }
}

TEST_F(QuorvFootprintTest, CylindersGiveOctagonsSpheresAndCapsulesNothing)
{
    CQuorvRBody* body = Body(2);
    const Matrix44 upright = Placement(0, 3, Vec3(0, 1, 0));  // the body's z axis up the world's y
    body->SetWorldTM(upright);
    const struct {
        const char* name;
        int (*set)(CQuorvRBody& body);
        int vertices;
        size_t walls;
    } cases[] = {
        {"cylinder", [](CQuorvRBody& b) { return b.SetPrimitiveCylinder(1.0f, 2.0f); }, 16, 8},
        {"cylinder as two points", [](CQuorvRBody& b) { return b.SetPrimitiveCode3(1.0f, 2.0f, 0.0f); }, 16, 8},
        {"sphere", [](CQuorvRBody& b) { return b.SetPrimitiveSphere(1.0f); }, 0, 0},
        {"capsule", [](CQuorvRBody& b) { return b.SetPrimitiveCapsule(1.0f, 2.0f); }, 0, 0},
        {"axis-aligned box", [](CQuorvRBody& b) { return b.SetPrimitiveAABB(Vec3(1, 1, 1)); }, 0, 0},
    };
    for (const auto& c : cases) {
        m_target->Clear();
        ASSERT_EQ(c.set(*body), 1);
        EXPECT_EQ(body->CollectVertices(body->GetPrimitiveRoot(), nullptr), c.vertices) << c.name;
        EXPECT_EQ(body->BuildFootprint(m_target.get(), 0.0f, 0.0f, 4), 1) << c.name;
        const std::vector<t_wall> walls = Walls(*m_target);
        EXPECT_EQ(walls.size(), c.walls) << c.name;
        for (const t_wall& wall : walls) {
            EXPECT_NEAR(wall.p0.y, 1.0f, 1e-6f) << c.name;
            EXPECT_NEAR(wall.height, 2.0f, 1e-6f) << c.name;
            EXPECT_NEAR(std::hypot(wall.p0.x, wall.p0.z), 1.0f, 1e-5f) << c.name << ": on the rim";
        }
    }
    Matrix44 lost = upright;
    lost.m[3] = std::numeric_limits<float>::quiet_NaN();
    body->SetWorldTM(lost);
    body->SetPrimitiveCylinder(1.0f, 2.0f);
    m_target->Clear();
    EXPECT_EQ(body->BuildFootprint(m_target.get(), 0.0f, 0.0f, 4), 1) << "non-finite vertices are left out";
    EXPECT_EQ(m_target->GetPrimitiveCount(), 0);
}

TEST_F(QuorvFootprintTest, AShapeTreeGivesTheHullOfAllItsBoxes)
{
    CQuorvCDShapeRigid shape(m_engine.get());
    const Vec3 size(2, 2, 2);  // the full size of a box
    const Matrix44 far = Placement(0, 0, Vec3(10, 0, 10));
    shape.AddBox(&size);
    shape.AddBox(&size);
    shape.SetLastTM(&far);
    shape.AddSphere(30.0f);  // no vertices
    CQuorvRBody* body = Body(2);
    body->SetShape(&shape);
    ASSERT_NE(body->GetPrimitiveRoot(), nullptr);
    EXPECT_NE(body->GetPrimitiveRoot()[0], 0) << "a tree, not one primitive";
    EXPECT_EQ(body->CollectVertices(body->GetPrimitiveRoot(), nullptr), 16);
    ASSERT_EQ(body->BuildFootprint(m_target.get(), 0.0f, 20.0f, 2), 1);
    std::set<std::pair<float, float>> corners;
    for (const t_wall& wall : Walls(*m_target))
        corners.insert({wall.p0.x, wall.p0.z});
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{-1, -1}, {1, -1}, {11, 9}, {11, 11}, {9, 11}, {-1, 1}}));
    Ctx().DestroyPhysObj(body);
}

TEST_F(QuorvFootprintTest, DegenerateFootprintsAddNothingAndFail)
{
    CQuorvRBody* body = Body(2);
    EXPECT_EQ(body->BuildFootprint(m_target.get(), 0.0f, 0.0f, 2), 1) << "no primitives: nothing to do";
    body->SetPrimitiveBox(Vec3(0, 1, 0));  // every corner on one vertical line
    EXPECT_EQ(body->BuildFootprint(m_target.get(), 0.0f, 0.0f, 2), 0);
    EXPECT_EQ(m_target->GetPrimitiveCount(), 0);
}

} // namespace
} // namespace quorv_test
