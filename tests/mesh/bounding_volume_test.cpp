// The AABB bounding-volume hierarchy: how it splits, its three segment
// queries with and without a callback, its statistics and the records that
// would overflow; and the sphere-against-frustum test.
#include "mesh/bvh/bounding_volume_aabb.h"

#include "core/core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for a real scene object: it hands back the box and value it was built with, so a test
// knows exactly what the tree was fed.
class CBoxObject : public IBVObject {
public:
    CBoxObject(const Vec3& min, const Vec3& max, uint32_t value) : m_min(min), m_max(max), m_value(value) {}
    void GetBox(Vec3& min, Vec3& max) override
    {
        min = m_min;
        max = m_max;
    }
    uint32_t GetValue() override { return m_value; }
    Vec3 m_min, m_max;
    uint32_t m_value;
};

// Boxes that the test makes; Objects hands them to Build.
class CBoxes {
public:
    // A unit box (1 x 1 x 1) with its minimum at (x, 0, 0).
    void AddAt(float x, uint32_t value) { Add(Vec3(x, 0, 0), Vec3(x + 1, 1, 1), value); }
    void Add(const Vec3& min, const Vec3& max, uint32_t value)
    {
        m_boxes.push_back(std::make_unique<CBoxObject>(min, max, value));
        // The raw pointer stays valid while m_boxes grows, because growing moves the unique_ptr
        // and not the object it owns. Objects() therefore lends pointers that live as long as this
        // CBoxes.
        m_objects.push_back(m_boxes.back().get());
    }
    const std::vector<IBVObject*>& Objects() const { return m_objects; }

private:
    std::vector<std::unique_ptr<CBoxObject>> m_boxes;
    std::vector<IBVObject*> m_objects;
};

// A callback that answers from the values it was told and records what it was asked.
class CSegmentCallback : public IBVSegmentCallback {
public:
    bool TestSegment(const Vec3&, const Vec3&, uint32_t value) override
    {
        // Recorded before the answer is chosen, so a test can tell an item that was refused from
        // one the tree never asked about.
        m_tested.push_back(value);
        return m_pass.count(value) != 0;
    }
    bool IntersectSegment(const Vec3&, const Vec3&, uint32_t value, Vec3* hit) override
    {
        m_tested.push_back(value);
        // A value missing from m_hits counts as a miss and leaves *hit untouched.
        const auto found = m_hits.find(value);
        if (found == m_hits.end())
            return false;
        *hit = found->second;
        return true;
    }
    std::set<uint32_t> m_pass;
    std::map<uint32_t, Vec3> m_hits;
    // Grows over every query made with the same callback and is not reset between them, so a count
    // is meaningful only right after the first query.
    std::vector<uint32_t> m_tested;
};

using Values = std::vector<uint32_t>;

TEST(BoundingVolumeAABB, HowItSplits)
{
    const struct {
        const char* name;
        std::vector<float> xs;  // unit boxes at these x
        int leaf_size;
        float min_extent;
        // Each split adds two nodes, so a tree with L leaves has 2L - 1 nodes: 1 for an unsplit
        // root, 3 after one split, 7 for four leaves. The two (6, 30) cases hold seven objects
        // each, more than the leaf size, and differ in extent: 40 units is above 30 and splits, 20
        // is below it and stays one leaf.
        int nodes;
    } cases[] = {
        {"no more objects than the leaf size", {0, 10, 20}, 3, 0.0f, 1},
        {"identical boxes", {5, 5, 5, 5, 5}, 2, 0.0f, 1},
        {"seven over 40 units with (6, 30)", {0, 6, 12, 18, 24, 30, 39}, 6, 30.0f, 3},
        {"seven over 20 units with (6, 30)", {0, 3, 6, 9, 12, 15, 19}, 6, 30.0f, 1},
        {"one object a leaf", {0, 1, 2, 3}, 1, 0.0f, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBoxes boxes;
        for (size_t i = 0; i < c.xs.size(); ++i)
            boxes.AddAt(c.xs[i], uint32_t(i));
        CBoundingVolumeAABB tree(0, c.leaf_size, c.min_extent);
        ASSERT_EQ(tree.Build(boxes.Objects()), 1);
        EXPECT_EQ(int(tree.GetNodes().size()), c.nodes);
        EXPECT_EQ(tree.GetNodeCount(0), c.nodes);
        // The inverse of nodes = 2 * leaves - 1; for example 7 nodes give (7 + 1) / 2 = 4 leaves.
        EXPECT_EQ(tree.GetLeafCount(0), (c.nodes + 1) / 2);
        // Nodes and items take 28 bytes each on top of a fixed 72. Three objects in one leaf give
        // (1 + 3) * 28 + 72 = 184.
        EXPECT_EQ(tree.GetMemorySize(), (c.nodes + int(c.xs.size())) * 28 + 72);
    }
}

TEST(BoundingVolumeAABB, UpperObjectsGoFirstAndAStraddlingObjectGoesLow)
{
    CBoxes boxes;
    boxes.Add(Vec3(0, 0, 0), Vec3(1, 1, 1), 1);
    boxes.Add(Vec3(9, 0, 0), Vec3(10, 1, 1), 2);
    // The three boxes together span x from 0 to 10, which puts the splitting centre at 5. This box
    // reaches from 4 to 6, so neither side holds it whole.
    boxes.Add(Vec3(4, 0, 0), Vec3(6, 1, 1), 3);  // across the centre 5
    CBoundingVolumeAABB tree(0, 1, 0.0f);
    ASSERT_EQ(tree.Build(boxes.Objects()), 1);
    const auto& nodes = tree.GetNodes();
    // Without the leaf flag, first and second are the node indices of the upper and the lower
    // child. With the flag, first is an index into the items instead, so the flag has to be
    // checked before either field is followed.
    ASSERT_FALSE(nodes[0].second & CBoundingVolumeAABB::kLeafFlag);
    const auto& upper = nodes[nodes[0].first];
    ASSERT_TRUE(upper.second & CBoundingVolumeAABB::kLeafFlag);
    EXPECT_EQ(tree.GetItems()[upper.first].value, 2u);
    EXPECT_EQ(tree.GetLeafCount(nodes[0].second), 2) << "1 and 3 on the lower side";
    // The chain of second children: root, lower node, its lower leaf.
    EXPECT_EQ(tree.GetSecondChainLength(0), 3);
    EXPECT_EQ(tree.GetSecondChainLength(nodes[0].first), 1);
}

class BoundingVolumeQueries : public testing::Test {
protected:
    // Unit boxes at x = 0, 10, 20, 30 (values 100 .. 103), one per leaf.
    void SetUp() override
    {
        for (uint32_t i = 0; i < 4; ++i)
            m_boxes.AddAt(10.0f * float(i), 100 + i);
        ASSERT_EQ(m_tree.Build(m_boxes.Objects()), 1);
    }
    int Query(const Vec3& start, const Vec3& end, uint32_t flags, IBVSegmentCallback* callback = nullptr)
    {
        // A marker that no expected hit point equals, so a test can see whether the query wrote a
        // hit at all.
        m_hit = Vec3(-1, -1, -1);
        CBoundingVolumeAABB::t_segment_query query;
        query.start = &start;
        query.end = &end;
        query.flags = flags;
        query.hit = &m_hit;
        return m_tree.Query(query, callback);
    }
    Values Crossed(const Vec3& start, const Vec3& end, IBVSegmentCallback* callback = nullptr)
    {
        // Filled with leftovers on purpose: they would show up in the result if CollectCrossed
        // appended to the vector instead of replacing its content.
        Values out = {7, 7};
        EXPECT_EQ(m_tree.CollectCrossed(start, end, out, callback), 1);
        // Sorted because the tree visits leaves in its own order, upper side first, and the tests
        // compare sets of values.
        std::sort(out.begin(), out.end());
        return out;
    }

    CBoxes m_boxes;
    CBoundingVolumeAABB m_tree{0, 1, 0.0f};
    Vec3 m_hit;
};

TEST_F(BoundingVolumeQueries, AnyHitNearestAndCrossedWithoutACallback)
{
    const Vec3 a(-5, 0.5f, 0.5f), b(35, 0.5f, 0.5f);
    EXPECT_EQ(Query(a, b, CBoundingVolumeAABB::kQueryAnyHit), 1);
    // Seen from x = 35 the first box is 103, which spans 30 to 31, so the segment enters it at 31.
    // In the other direction box 100 is entered at its near face, x = 0.
    EXPECT_EQ(Query(b, a, 0), 1);
    EXPECT_FLOAT_EQ(m_hit.x, 31.0f) << "nearest to the start, from the far end";
    EXPECT_EQ(Query(a, b, 0), 1);
    EXPECT_FLOAT_EQ(m_hit.x, 0.0f);
    EXPECT_EQ(Crossed(a, b), (Values{100, 101, 102, 103}));
    // Box 101 ends at 11, before the start, and box 103 begins at 30, past the end.
    EXPECT_EQ(Crossed(Vec3(12, 0.5f, 0.5f), Vec3(25, 0.5f, 0.5f)), (Values{102}));
    // Passing 0.04 beside the boxes crosses them (grown by 0.05) but does not hit them.
    const Vec3 c(-5, 1.04f, 0.5f), d(35, 1.04f, 0.5f);
    EXPECT_EQ(Query(c, d, CBoundingVolumeAABB::kQueryAnyHit), 1);
    EXPECT_EQ(Query(c, d, 0), 0);
    EXPECT_EQ(m_hit.x, -1.0f) << "no hit point written";
    EXPECT_EQ(Crossed(c, d), (Values{100, 101, 102, 103}));
    const Vec3 e(-5, 3, 0.5f), f(35, 3, 0.5f);
    EXPECT_EQ(Query(e, f, CBoundingVolumeAABB::kQueryAnyHit), 0);
    EXPECT_EQ(Crossed(e, f), Values{});
}

TEST_F(BoundingVolumeQueries, TheCallbackDecidesForTheItems)
{
    const Vec3 a(-5, 0.5f, 0.5f), b(35, 0.5f, 0.5f);
    CSegmentCallback callback;
    EXPECT_EQ(Query(a, b, CBoundingVolumeAABB::kQueryAnyHit, &callback), 0) << "no item passes";
    // With no item passing, the any-hit query cannot stop early and has to ask about all four
    // leaves.
    EXPECT_EQ(callback.m_tested.size(), 4u);
    callback.m_pass = {102};
    EXPECT_EQ(Query(a, b, CBoundingVolumeAABB::kQueryAnyHit, &callback), 1);
    EXPECT_EQ(Crossed(a, b, &callback), (Values{102}));
    // Values 100 and 102 are absent and so miss, although the segment runs through their boxes. Of
    // the two answers 10.5 is nearer to the start at -5 than 30.5, and it wins whichever leaf is
    // visited first.
    callback.m_hits = {{101, Vec3(10.5f, 0.5f, 0.5f)}, {103, Vec3(30.5f, 0.5f, 0.5f)}};
    EXPECT_EQ(Query(a, b, 0, &callback), 1);
    EXPECT_FLOAT_EQ(m_hit.x, 10.5f);
    callback.m_hits = {{100, Vec3(0.5f, 0.5f, 0.5f)}};
    EXPECT_EQ(Query(a, b, 0, &callback), 1);
    EXPECT_FLOAT_EQ(m_hit.x, 0.5f);
}

TEST_F(BoundingVolumeQueries, NearestModePrunesOnlyBoxesEnteredFartherThanTheBest)
{
    CSegmentCallback callback;
    // The segment starts inside box 101; box 100 is behind the start. The first leaf visited
    // (103, upper side) answers a hit at the start itself, so the best distance is 0.
    const Vec3 start(10.5f, 0.5f, 0.5f), end(35, 0.5f, 0.5f);
    // The answer for 101 lies 0.1 from the start, which is not nearer than the best distance 0, so
    // the reported hit stays at 10.5 even though 101 is asked.
    callback.m_hits = {{103, start}, {101, Vec3(10.6f, 0.5f, 0.5f)}};
    EXPECT_EQ(Query(start, end, 0, &callback), 1);
    EXPECT_FLOAT_EQ(m_hit.x, 10.5f);
    EXPECT_NE(std::find(callback.m_tested.begin(), callback.m_tested.end(), 101u), callback.m_tested.end())
        << "the leaf the start lies in is never pruned";
    // Box 102 is entered at x = 20, which is 9.5 from the start, while the best is already 0.
    EXPECT_EQ(std::find(callback.m_tested.begin(), callback.m_tested.end(), 102u), callback.m_tested.end())
        << "entered at a distance not below the best";
    EXPECT_EQ(std::find(callback.m_tested.begin(), callback.m_tested.end(), 100u), callback.m_tested.end())
        << "missed";
}

TEST(BoundingVolumeAABB, AnEmptyTreeAnswersNothing)
{
    CBoundingVolumeAABB tree(0, 6, 30.0f);
    // An empty list makes Build return 0 and leaves a tree without a root, which the queries below
    // have to tolerate.
    EXPECT_EQ(tree.Build({}), 0);
    const Vec3 a(0, 0, 0), b(1, 1, 1);
    CBoundingVolumeAABB::t_segment_query query;
    query.start = &a;
    query.end = &b;
    EXPECT_EQ(tree.Query(query, nullptr), 0);
    Values out = {1};
    // Crossing nothing is still a successful call: the result is 1 with the vector emptied.
    EXPECT_EQ(tree.CollectCrossed(a, b, out, nullptr), 1);
    EXPECT_TRUE(out.empty());
    // No nodes and no items leave just the fixed 72 bytes.
    EXPECT_EQ(tree.GetMemorySize(), 72);
}

class BoundingVolumeLimits : public core_test::LoggingTest {};

TEST_F(BoundingVolumeLimits, RecordsThatWouldOverflowFailTheBuildAndKeepTheArrays)
{
    CBoundingVolumeAABB tree(0, 1, 0.0f);
    CBoxes few;
    few.AddAt(0, 1);
    few.AddAt(10, 2);
    ASSERT_EQ(tree.Build(few.Objects()), 1);
    // Two boxes in separate leaves give 3 nodes and 2 items. The refused builds below must leave
    // both counts as they are here.
    const auto nodes = tree.GetNodes().size(), items = tree.GetItems().size();

    CBoxes same;  // identical boxes cannot be split: one leaf
    for (uint32_t i = 0; i < 32768; ++i)
        same.AddAt(0, i);
    EXPECT_EQ(tree.Build(same.Objects()), 0);
    EXPECT_NE(TakeErrors().find("a leaf of 32768 items"), std::string::npos);

    // On their own the 32767 nodes would stay within the limit; the 3 nodes from the first build
    // push the total to 32770.
    CBoxes spread;  // one leaf each: 2 * 16384 - 1 nodes after the 3 already held
    for (uint32_t i = 0; i < 16384; ++i)
        spread.AddAt(2.0f * float(i), i);
    EXPECT_EQ(tree.Build(spread.Objects()), 0);
    EXPECT_NE(TakeErrors().find("more than 32767 nodes"), std::string::npos);
    EXPECT_EQ(tree.GetNodes().size(), nodes);
    EXPECT_EQ(tree.GetItems().size(), items);

    CBoxes block;
    for (uint32_t i = 0; i < 30000; ++i)
        block.AddAt(0, i);
    // Each successful Build appends another tree to the shared arrays, so the item start moves up
    // by 30000 every time. A start of 60002 still fits in 16 bits, 90002 does not.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tree.Build(block.Objects()), 1);  // items from 2, 30002 and 60002
    EXPECT_EQ(tree.Build(block.Objects()), 0);      // would start at item 90002
    EXPECT_NE(TakeErrors().find("from item 90002"), std::string::npos);
    // Three blocks were added; the refused fourth left nothing behind.
    EXPECT_EQ(tree.GetItems().size(), items + 90000);
}

TEST(SphereInFrustum, OutsideOnePlaneByMoreThanTheRadius)
{
    // The box -10 .. 10 on every axis as six inward planes.
    const float planes[6][4] = {{1, 0, 0, 10}, {-1, 0, 0, 10}, {0, -1, 0, 10},
                                {0, 1, 0, 10}, {0, 0, 1, 10}, {0, 0, -1, 10}};
    const struct {
        Vec3 centre;
        float radius;
        int inside;
    } cases[] = {
        {{0, 0, 0}, 1, 1},   {{-11, 0, 0}, 1, 1},  {{-11.5f, 0, 0}, 1, 0}, {{0, 0, 12}, 2, 1},
        {{0, 0, 12.5f}, 2, 0}, {{0, 30, 0}, 25, 1}, {{0, 30, 0}, 19, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SphereInFrustum(c.centre, c.radius, planes), c.inside) << c.centre.x << "," << c.centre.y << ","
                                                                         << c.centre.z << " r " << c.radius;
}

} // namespace
