/*
 * Checks how packed tree records are walked and how precise a fast reciprocal square root is.
 * ReadTreeNode decodes a record, and NextPrimitiveRecord and PrimRecordFloatCount must agree with
 * it on where the data and the record end. The square root test stands apart and compares against
 * a double result over twelve decades.
 */
#include "collide/fast_math.h"
#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"

#include "foundation/math/fast_inv_sqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(TreeNodeReader, LocatesDataTrailingWordAndNextRecord)
{
    // Indices count from the word before the code. Data starts at 2, so the next record is at 2 +
    // data_words + the second PrimCodeWord argument: 2 + 4 + 2 = 8 for the sphere. The trailing
    // word is the one just before that; for the triangle, with 0 extra words, it is the last data
    // word.
    struct Case {
        int32_t code;
        int data_words;
        int trailing_at;
        int next_at;
    } cases[] = {
        {PrimCodeWord(PRIM_AABB, 1), 6, 8, 9},   // the tree's own node header
        {PrimCodeWord(PRIM_OBB, 1), 16, 18, 19},
        {PrimCodeWord(99, 1), 16, 18, 19},       // a code without an entry of its own
        {PrimCodeWord(PRIM_SPHERE, 2), 4, 7, 8}, // a stored primitive: tag, then flags last
        {PrimCodeWord(PRIM_TRIANGLE, 0), 9, 10, 11},
        {PrimCodeWord(11, 3), 0, 4, 5},
        {PrimCodeWord(44, 1), 14, 16, 17},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> node(32);
        // A word's value gives away its index, so a wrong trailing value shows which word was
        // read.
        for (size_t i = 0; i < node.size(); ++i)
            node[i] = int32_t(1000 + i);
        node[1] = c.code;
        int32_t code = 0, trailing = 0;
        const int32_t* data = nullptr;
        const int32_t* next = ReadTreeNode(node.data(), &code, &data, &trailing);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(data, node.data() + 2);
        EXPECT_EQ(trailing, 1000 + c.trailing_at) << std::hex << c.code;
        EXPECT_EQ(next, node.data() + c.next_at) << std::hex << c.code;
        EXPECT_EQ(PrimRecordFloatCount(c.code), c.data_words);
        EXPECT_EQ(NextPrimitiveRecord(node.data() + 1), next);
    }
}

TEST(FastInvSqrt2, TwoRefinementsAreCloseToTheExactValue)
{
    float worst = 0.0f, worst_once = 0.0f;
    for (float x = 1e-6f; x < 1e6f; x *= 1.0137f) {
        const float exact = float(1.0 / std::sqrt(double(x)));
        worst = std::max(worst, std::fabs(FastInvSqrt2(x) - exact) / exact);
        worst_once = std::max(worst_once, std::fabs(FastInvSqrt(x) - exact) / exact);
    }
    EXPECT_LT(worst, 5e-6f);
    EXPECT_GT(worst_once, 100.0f * worst) << "the one-refinement form of the foundation is coarser";
}

}  // namespace
