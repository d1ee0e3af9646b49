// Casting a query into a hand-packed tree: every primitive of a leaf is cast (a nearer later one
// replaces an earlier hit, an equal one does not), a bound box the segment misses stops the
// subtree, and in the all-hits mode the hit limit cuts a leaf short while the parent still casts
// its other child.
#include "quorv/trace/quorv_cast_node.h"

#include "collide/prim_types.h"
#include "quorv/shape/quorv_shape_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

void PushFloats(std::vector<int32_t>& words, std::initializer_list<float> floats)
{
    for (float f : floats)
        words.push_back(std::bit_cast<int32_t>(f));
}

// A leaf boxing x in [0, 10] around the axis, holding unit spheres centred at the given x.
std::vector<int32_t> Leaf(std::initializer_list<float> centres)
{
    std::vector<int32_t> leaf{0, kTreeNodeBoxCode};
    PushFloats(leaf, {5, 0, 0, 6, 2, 2});
    leaf.push_back(0);
    for (float x : centres) {
        leaf.push_back(PrimCodeWord(PRIM_SPHERE, 2));
        PushFloats(leaf, {x, 0, 0, 1});
        leaf.push_back(0);
        leaf.push_back(0);
    }
    leaf[0] = -int32_t(leaf.size());
    return leaf;
}

// An inner node over the two leaves; its bound is offset along y by `bound_y`.
std::vector<int32_t> Inner(const std::vector<int32_t>& first, const std::vector<int32_t>& second, float bound_y = 0)
{
    std::vector<int32_t> node{0, kTreeNodeBoxCode};
    PushFloats(node, {5, bound_y, 0, 6, 2, 2});
    node.push_back(0);
    node.insert(node.end(), first.begin(), first.end());
    node.insert(node.end(), second.begin(), second.end());
    node[0] = int32_t(node.size());
    return node;
}

// The sphere record of the tree whose centre is at x.
const int32_t* SphereAt(const std::vector<int32_t>& tree, float x)
{
    for (size_t i = 0; i + 4 < tree.size(); ++i) {
        if (tree[i] == PrimCodeWord(PRIM_SPHERE, 2) && std::bit_cast<float>(tree[i + 1]) == x)
            return &tree[i];
    }
    return nullptr;
}

struct t_cast_run {
    t_phys_ray_hit slots[4];
    t_phys_ray_query query;

    explicit t_cast_run(uint32_t flags = 0, int32_t limit = 1)
    {
        query.flags = flags;
        query.hits = slots;
        query.hit_cursor = slots;
        query.hit_limit = limit;
        query.local_start = Vec3(-1, 0, 0);
        query.local_dir = Vec3(12, 0, 0);  // from x = -1 to 11
        slots[0].fraction = 1.0001f;
    }
};

TEST(QuorvCastNode, EveryPrimitiveOfALeafIsCast)
{
    const std::vector<int32_t> tree = Inner(Leaf({8, 2}), Leaf({5, 2}));
    t_cast_run run;
    EXPECT_EQ(CastShapeNode(tree.data(), run.query), 1);
    // The nearer sphere after the far one in the first leaf takes the hit at x = 1; the second
    // leaf's sphere at the same place (equal fraction) does not replace it.
    EXPECT_NEAR(run.slots[0].fraction, 2.0f / 12.0f, 1e-6f);
    EXPECT_EQ(run.slots[0].primitive, SphereAt(tree, 2));  // the first leaf's

    const std::vector<int32_t> missed = Inner(Leaf({8, 2}), Leaf({5}), 10);
    t_cast_run away;
    EXPECT_EQ(CastShapeNode(missed.data(), away.query), 0);
    EXPECT_EQ(away.slots[0].primitive, nullptr);
}

TEST(QuorvCastNode, TheHitLimitCutsTheLeafNotTheParent)
{
    // Limit 1: the far sphere (x = 8) is taken, the nearer one after it in the same leaf is not
    // cast; the next leaf's sphere at x = 5 is still cast and, nearer than the record, replaces it.
    const std::vector<int32_t> tree = Inner(Leaf({8, 2}), Leaf({5}));
    t_cast_run run(kQuorvRayAllHits, 1);
    EXPECT_EQ(CastShapeNode(tree.data(), run.query), 1);
    EXPECT_EQ(run.query.hit_count, 1);
    EXPECT_EQ(run.slots[0].primitive, SphereAt(tree, 5));
    EXPECT_NEAR(run.slots[0].fraction, 5.0f / 12.0f, 1e-6f);

    // Without a limit in reach every hit is recorded, in tree order.
    t_cast_run all(kQuorvRayAllHits, 4);
    EXPECT_EQ(CastShapeNode(tree.data(), all.query), 1);
    EXPECT_EQ(all.query.hit_count, 3);
    EXPECT_EQ(all.slots[0].primitive, SphereAt(tree, 8));
    EXPECT_EQ(all.slots[1].primitive, SphereAt(tree, 2));
    EXPECT_EQ(all.slots[2].primitive, SphereAt(tree, 5));
}

}  // namespace
