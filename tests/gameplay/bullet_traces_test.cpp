// The bullet traces over a test scene whose subdivision is the real one: the
// nearest hit, shoot-through boxes on the way as further hits (never the hit
// itself, none without room), and the ray's 2000 units.
#include "../foundation/test_core.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "foundation/geometry/box_queries.h"
#include "gameplay/ai/bullet_traces.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using scene_support::CBoxNode;

// A box that line-of-fire traces pass through, counted as the sheets count it.
class CBulletGlass : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int RayPick(t_trace_query& query) override
    {
        if (!(query.flags & 0x40000))
            return CBoxNode::RayPick(query);
        Vec3 entry;
        if (SegmentIntersectsAABB(m_min, m_max, *query.start, *query.end, &entry))
            ++query.pass_count[0];
        return 0;
    }
};

class BulletTraceTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_scene = std::make_unique<scene_support::CTestScene>();
        m_scene->m_subdivision = &m_subdivision;
    }
    void TearDown() override
    {
        for (auto& object : m_objects)
            object->UnmapFromSubdivision(object.get());
        m_objects.clear();
        m_scene.reset();
        KernelCoreTest::TearDown();
    }
    // A wall across the x axis at x, mapped.
    template <typename TNode = CBoxNode>
    TNode* Wall(const char* name, float x)
    {
        auto* node = NewSceneObject<TNode>(m_scene.get());
        node->SetName(name);
        node->SetBox(Vec3(x, -5.0f, -5.0f), Vec3(x + 1.0f, 5.0f, 5.0f));
        m_objects.emplace_back(node);
        m_scene->Store(node);
        node->EstablishSceneLinks();
        return node;
    }

    CDAABBSubdiv m_subdivision{nullptr};
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CSceneObject>> m_objects;
    CScene::t_ray_hit m_hit;
    CScene::t_ray_hit m_further[4];
    int32_t m_count = -1;
};

TEST_F(BulletTraceTest, ShootThroughBoxesBeforeTheHitAreFurtherHits)
{
    Wall<CBulletGlass>("glass", 10.0f);
    CBoxNode* wall = Wall("wall", 30.0f);
    Wall("behind", 50.0f);
    const Vec3 start(0.0f, 0.0f, 0.0f), end(100.0f, 0.0f, 0.0f);

    ASSERT_TRUE(TraceBulletSegment(m_scene.get(), nullptr, start, end, true, &m_hit, m_further, 4, &m_count));
    EXPECT_EQ(m_hit.obj, wall);
    EXPECT_FLOAT_EQ(m_hit.pos.x, 30.0f);
    ASSERT_EQ(m_count, 1);
    EXPECT_STREQ(m_further[0].obj->GetName(), "glass");

    // No room for further hits, or no glass on the way: none.
    EXPECT_TRUE(TraceBulletSegment(m_scene.get(), nullptr, start, end, false, &m_hit, m_further, 0, &m_count));
    EXPECT_EQ(m_count, 0);
    EXPECT_TRUE(TraceBulletSegment(m_scene.get(), nullptr, Vec3(20.0f, 0.0f, 0.0f), end, false, &m_hit, m_further, 4,
                                   &m_count));
    EXPECT_EQ(m_count, 0);

    // The glass alone on the segment: nothing hit, the glass is still a further hit.
    EXPECT_FALSE(TraceBulletSegment(m_scene.get(), nullptr, start, Vec3(20.0f, 0.0f, 0.0f), false, &m_hit, m_further,
                                    4, &m_count));
    EXPECT_EQ(m_hit.obj, nullptr);
    EXPECT_EQ(m_count, 1);
    EXPECT_FALSE(TraceBulletSegment(nullptr, nullptr, start, end, false, &m_hit, m_further, 4, &m_count));
}

TEST_F(BulletTraceTest, ARayReachesTwoThousandUnitsPastTheIgnoredObject)
{
    CBoxNode* own = Wall("own", 0.0f);
    Wall("within", 1990.0f);
    const Vec3 start(0.5f, 0.0f, 0.0f), along(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(TraceBulletRay(m_scene.get(), own, start, along, false, &m_hit, nullptr, 0, &m_count));
    EXPECT_STREQ(m_hit.obj->GetName(), "within");
    // From 20 units further back the wall lies beyond the ray's end.
    EXPECT_FALSE(TraceBulletRay(m_scene.get(), own, Vec3(-20.0f, 0.0f, 0.0f), along, false, &m_hit, nullptr, 0,
                                &m_count));
}

}  // namespace
