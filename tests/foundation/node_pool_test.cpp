/*
 * Checks a node pool that grows block by block and hands a freed node out again before it uses a
 * fresh one, and a shared pool that exists only while an owner does.
 */
#include "foundation/common/node_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct t_test_node {
    int value = 7;
    t_test_node* next = nullptr;
};

}  // namespace

TEST(NodePool, GrowsByWholeBlocksAndReusesFreedNodesFirst)
{
    CNodePool<t_test_node> pool;
    std::vector<t_test_node*> nodes;
    for (int i = 0; i < CNodePool<t_test_node>::kBlockNodes; ++i)
        nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(std::set<t_test_node*>(nodes.begin(), nodes.end()).size(), nodes.size());

    nodes[3]->value = 99;
    t_test_node* freed = nodes[3];
    pool.Free(freed);
    pool.Free(nullptr);
    // Of 256 nodes handed out one came back, and freeing null counted nothing; a block thus holds
    // 255.
    EXPECT_EQ(pool.GetLiveCount(), 255);
    t_test_node* again = pool.Alloc();
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->value, 7);  // a reused node starts over
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // The reused node is still listed at index 3, so each node is freed exactly once.
    for (t_test_node* node : nodes)
        pool.Free(node);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST(NodePool, SharedPoolLivesFromTheFirstOwnerToTheLast)
{
    EXPECT_EQ(CSharedNodePool<t_test_node>::Get(), nullptr);
    // On the heap, so that the last owner can end before the test does.
    auto* first = new CSharedNodePool<t_test_node>;
    CNodePool<t_test_node>* pool = CSharedNodePool<t_test_node>::Get();
    ASSERT_NE(pool, nullptr);
    {
        CSharedNodePool<t_test_node> second;
        EXPECT_EQ(second.operator->(), pool);
    }
    EXPECT_EQ(CSharedNodePool<t_test_node>::Get(), pool);
    delete first;
    EXPECT_EQ(CSharedNodePool<t_test_node>::Get(), nullptr);
}
