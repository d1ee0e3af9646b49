// The scene visitor context (through its core factory) and the vertex weld map.
#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/render/files_core.h"

#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/subdivision/vertex_weld_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Checks two pieces that share no state. The first test creates a context by name through a core
// and follows it from unset answers to stored values, so later checks depend on the setters before
// them. The second feeds near-equal points to a weld map, where insertion order decides the
// indices, then welds a triangle list in one call.
class SceneVisitorCtxTest : public KernelCoreTest {};

TEST_F(SceneVisitorCtxTest, FreshContextAnswersUnsetAndStoresValuesBitForBit)
{
    fixture::TempDir root;
    CFilesCore core(root.Root());
    ASSERT_EQ(GetCoreLinkList().Walk(&core), 0);
    std::unique_ptr<CFactoryObject> made(core.CreateObject("scene_visitor_ctx"));
    auto* ctx = dynamic_cast<CSceneVisitorCtx*>(made.get());
    ASSERT_NE(ctx, nullptr);

    float x = 7, y = 8, z = 9;
    EXPECT_FALSE(ctx->GetFocusPoint(&x, &y, &z));
    EXPECT_FALSE(ctx->GetVector1(&x, &y, &z));
    EXPECT_FALSE(ctx->GetVector2(&x, &y, &z));
    // A getter that returns false must leave the caller's values alone.
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(ctx->GetLowValue(), -100.0f);
    EXPECT_EQ(ctx->GetHighValue(), 100.0f);
    Vec3 listener;
    EXPECT_EQ(ctx->GetListenerPos(&listener), 0);

    // Negative zero compares equal to zero, so only memcmp catches a lost sign; 1.0e-38f is
    // subnormal and would expose a flush to zero.
    const float odd[3] = {-0.0f, 1.0e-38f, 3.1415927f};
    ctx->SetVector2(odd[0], odd[1], odd[2]);
    float got[3];
    ASSERT_TRUE(ctx->GetVector2(&got[0], &got[1], &got[2]));
    EXPECT_EQ(std::memcmp(got, odd, sizeof(got)), 0);
    EXPECT_FALSE(ctx->GetVector1(&x, &y, &z));

    // The listener position has no setter here: it answers from the focus point.
    ctx->SetFocusPoint(1, 2, 3);
    ASSERT_EQ(ctx->GetListenerPos(&listener), 1);
    EXPECT_EQ(listener.z, 3.0f);
    ctx->SetPlayerHealth(42.0f);
    ctx->SetLastDamageTime(-3.0f);
    EXPECT_EQ(ctx->GetHighValue(), 42.0f);
    EXPECT_EQ(ctx->GetLowValue(), -3.0f);
}

TEST(VertexWeldMap, MergesWithinAHundredthInOneBucketOnly)
{
    CVertexWeldMap map;
    EXPECT_EQ(map.FindOrAdd(Vec3(1.02f, 2.05f, 3.05f)), 0u);
    EXPECT_EQ(map.FindOrAdd(Vec3(1.029f, 2.05f, 3.05f)), 0u);  // 0.009 apart, same tenth
    EXPECT_EQ(map.FindOrAdd(Vec3(1.02f, 2.061f, 3.05f)), 1u);  // 0.011 apart
    EXPECT_EQ(map.FindOrAdd(Vec3(1.095f, 2.05f, 3.05f)), 2u);  // within 0.01 of nothing stored
    // Tenths 10 and 11 are separate buckets, and the neighbour is not searched.
    EXPECT_EQ(map.FindOrAdd(Vec3(1.101f, 2.05f, 3.05f)), 3u);  // 0.006 apart across a tenth
    EXPECT_EQ(map.GetPositions().size(), 4u);

    // Corner 3 is 0.005 from corner 1 and reuses index 1; corner 5 repeats corner 2.
    const Vec3 corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0.005f}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    WeldTriangleVertices(corners, 6, &positions, &indices);
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
}

}  // namespace
