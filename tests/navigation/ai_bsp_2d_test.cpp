// The point tree of AI locations: when a node splits and on which axis, the
// empty tree, the query's capacity rule, the search of both sides near a
// split, locations whose object went after the build, and a large tree
// checked against the true distances.
#include "waypoint_fixture.h"

#include "navigation/sectors/ai_bsp_2d.h"
#include "navigation/sectors/ai_location.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace navigation_test {
namespace {

class AIBsp2DTest : public WaypointTest {
protected:
    // A location (path node) for a new scene object at the position.
    CAILocation* AddItem(const Vec3& position)
    {
        auto* object = NewSceneObject<CSceneObject>(m_scene.get());
        Matrix44 tm;
        tm.SetTranslationMatrix(position);
        object->SetLocalTM(tm, 0);
        m_objects.emplace_back(object);
        m_locations.push_back(std::make_unique<CAILocation>(nullptr, CAILocation::KIND_PATH_NODE, 0, object));
        m_items.push_back(m_locations.back().get());
        return m_items.back();
    }
    void AddItems(const std::vector<Vec3>& positions)
    {
        for (const Vec3& p : positions)
            AddItem(p);
    }
    // The tree's query → (result, items found).
    std::pair<int, std::vector<CAILocation*>> Query(const Vec3& at, float radius, int32_t capacity)
    {
        std::vector<CAILocation*> out(size_t(std::max(capacity, 1)), nullptr);
        int32_t count = -1;
        const float position[3] = {at.x, at.y, at.z};
        const int result = m_tree.QueryRadius(position, radius, out.data(), capacity, &count);
        out.resize(size_t(count));
        return {result, out};
    }

    std::vector<std::unique_ptr<CAILocation>> m_locations;
    std::vector<CAILocation*> m_items;
    CAIBsp2D m_tree;
};

// Eight positions on a line through the origin along the direction, one unit apart.
std::vector<Vec3> Line8(const Vec3& step)
{
    std::vector<Vec3> line;
    for (int i = 0; i < 8; ++i)
        line.push_back(Vec3Scale(step, float(i)));
    return line;
}

struct t_shape_case {
    const char* name;
    std::vector<Vec3> positions;
    int32_t nodes;
    int32_t depth;
    int root_axis;
    float split;
};

TEST_F(AIBsp2DTest, SplitsOnlyWhenAnAxisDividesTheItems)
{
    std::vector<Vec3> seven = Line8(Vec3(1, 0, 0));
    seven.pop_back();
    std::vector<Vec3> x_and_z = Line8(Vec3(1, 0, 0));
    for (Vec3& p : x_and_z)
        p.z = p.x < 4 ? 0.0f : 100.0f;  // z divides 4:4, x divides 4:4 as well: z is taken on a tie
    const t_shape_case cases[] = {
        {"empty", {}, 0, 0, 0, 0.0f},
        {"seven items are one leaf", seven, 1, 1, 0, 0.0f},
        {"eight along x split on x", Line8(Vec3(1, 0, 0)), 3, 2, 0, 3.5f},
        {"eight along z split on z", Line8(Vec3(0, 0, 1)), 3, 2, 2, 3.5f},
        {"eight on one vertical line stay a leaf", Line8(Vec3(0, 1, 0)), 1, 1, 0, 0.0f},
        {"an even tie goes to z", x_and_z, 3, 2, 2, 50.0f},
    };
    for (const t_shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        m_items.clear();
        AddItems(c.positions);
        ASSERT_EQ(m_tree.Build(m_items), 1);
        EXPECT_EQ(m_tree.GetNodeCount(), c.nodes);
        EXPECT_EQ(m_tree.GetDepth(), c.depth);
        if (c.nodes == 0)
            continue;
        const CAIBsp2D::t_node& root = m_tree.GetNodes()[0];
        EXPECT_EQ(root.axis, c.root_axis);
        EXPECT_EQ(root.split, c.split);
        EXPECT_EQ(root.first, 0);
        EXPECT_EQ(root.last, c.positions.size() - 1);
        if (c.nodes == 3) {
            // The children split the root's range, the items below the split first.
            const CAIBsp2D::t_node& left = m_tree.GetNodes()[size_t(root.left)];
            const CAIBsp2D::t_node& right = m_tree.GetNodes()[size_t(root.right)];
            EXPECT_EQ(left.first, 0);
            EXPECT_EQ(left.last + 1, right.first);
            EXPECT_EQ(right.last, root.last);
            for (uint16_t i = left.first; i <= right.last; ++i) {
                Vec3 p;
                ASSERT_EQ(m_tree.GetItems()[i]->GetPosition(&p), 1);
                EXPECT_EQ(Vec3Get(p, root.axis) < root.split, i <= left.last) << i;
            }
        } else {
            EXPECT_EQ(root.left, -1);
            EXPECT_EQ(root.right, -1);
        }
    }
}

TEST_F(AIBsp2DTest, EmptyTreeAndFullOutputAnswerNothing)
{
    ASSERT_EQ(m_tree.Build({}), 1);
    auto [empty_result, empty_found] = Query(Vec3(0, 0, 0), 100.0f, 0);
    EXPECT_EQ(empty_result, 1);
    EXPECT_TRUE(empty_found.empty());

    std::vector<Vec3> seven = Line8(Vec3(1, 0, 0));
    seven.pop_back();
    AddItems(seven);
    ASSERT_EQ(m_tree.Build(m_items), 1);
    // A leaf is taken only with one slot to spare.
    auto [full_result, full_found] = Query(Vec3(0, 0, 0), 100.0f, 7);
    EXPECT_EQ(full_result, 0);
    EXPECT_TRUE(full_found.empty());
    auto [result, found] = Query(Vec3(0, 0, 0), 2.5f, 8);
    EXPECT_EQ(result, 1);
    EXPECT_THAT(found, testing::ElementsAre(m_items[0], m_items[1], m_items[2]));
}

TEST_F(AIBsp2DTest, NearASplitBothSidesAreSearched)
{
    // One item at x 0 and seven at x 10: the split lies at 5, the right leaf does not fit an
    // output of 5, so a query that reaches it stops with 0.
    AddItem(Vec3(0, 0, 0));
    for (int i = 0; i < 7; ++i)
        AddItem(Vec3(10, float(i), 0));
    ASSERT_EQ(m_tree.Build(m_items), 1);
    ASSERT_EQ(m_tree.GetNodes()[0].split, 5.0f);
    const struct {
        float x;
        int result;
    } cases[] = {{4.9f, 1}, {4.96f, 0}, {5.04f, 0}, {5.1f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Query(Vec3(c.x, 0, 0), 0.0f, 5).first, c.result);
    }
}

TEST_F(AIBsp2DTest, ALocationWhoseObjectWentIsNeverAHit)
{
    AddItems(Line8(Vec3(1, 0, 0)));
    ASSERT_EQ(m_tree.Build(m_items), 1);
    CSceneObject* gone = m_items[1]->GetSceneObject();
    auto owner = std::find_if(m_objects.begin(), m_objects.end(), [&](auto& o) { return o.get() == gone; });
    owner->reset();
    auto [result, found] = Query(Vec3(0, 0, 0), 2.5f, 16);
    EXPECT_EQ(result, 1);
    EXPECT_THAT(found, testing::UnorderedElementsAre(m_items[0], m_items[2]));
}

TEST_F(AIBsp2DTest, FortyThousandItemsAnswerAsTheTrueDistancesSay)
{
    std::mt19937 random(143);
    std::uniform_real_distribution<float> coord(-500.0f, 500.0f), height(-20.0f, 20.0f);
    for (int i = 0; i < 40000; ++i)
        AddItem(Vec3(coord(random), height(random), coord(random)));
    ASSERT_EQ(m_tree.Build(m_items), 1);
    EXPECT_LT(m_tree.GetNodeCount(), CAIBsp2D::kMaxNodes);
    EXPECT_LT(m_tree.GetDepth(), 40);
    for (int q = 0; q < 8; ++q) {
        const Vec3 at(coord(random), 0.0f, coord(random));
        const float radius = 5.0f + float(q) * 5.0f;
        auto [result, found] = Query(at, radius, 40000);
        ASSERT_EQ(result, 1);
        std::sort(found.begin(), found.end());
        for (CAILocation* item : m_items) {
            Vec3 p;
            item->GetPosition(&p);
            const float d = Vec3Length(Vec3Sub(p, at));
            // The approximate distance is within 0.2% of the true one.
            if (d < radius * 0.995f || d > radius * 1.005f) {
                EXPECT_EQ(std::binary_search(found.begin(), found.end(), item), d <= radius) << q;
            }
        }
    }
}

}  // namespace
}  // namespace navigation_test
