// The culling utilities of the dynamic lights: which nodes a point or spot
// light gathers (flags, classes, sphere and cone), the light occlusion cache
// (world nodes never occluded, valid hits, recomputation after a move, a node
// re-created at the same address, least-recently-used eviction) and a
// light's screen extent.
#include "rbackend/dlight_fixture.h"

#include "foundation/util/int_hash.h"
#include "rbackend/dlight/light_cull_utils.h"
#include "rbackend/dlight/light_occl_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>

namespace dlight_test {
namespace {

using scene_support::CBoxNode;

bool Contains(const std::vector<CGeometryNode*>& nodes, CGeometryNode* node)
{
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

TEST(LightNodeGatherer, PointLightsTakeFlag4NodesSpotLightsNeitherAndNoLightTakesFlag40OrNonGeometry)
{
    CDLightWorld world;
    CTestLight* point = world.Light(Vec3(0, 0, 20));
    CTestLight* spot = world.Light(Vec3(0, 0, 14), IMeshLight::LIGHT_SPOT, 10.0f);
    CBoxNode* plain = world.Cube(Vec3(0, 0, 20));
    CBoxNode* flag4 = world.Cube(Vec3(1, 0, 20), 0.5f, 0x04);
    CBoxNode* flag40 = world.Cube(Vec3(-1, 0, 20), 0.5f, 0x40);
    CBoxNode* behind_spot = world.Cube(Vec3(0, 0, 12));      // in the point light's sphere only
    CBoxNode* far_away = world.Cube(Vec3(0, 0, 60));
    auto other_light = std::make_unique<CTestLight>(&world.m_scene, IMeshLight::LIGHT_OMNI, 1.0f);
    other_light->SetPosition(Vec3(0, 1, 20), 1);
    world.Map(std::move(other_light));  // a scene object inside both boxes, not a geometry node

    CLightGNode_CD_Utils_Impl gatherer;
    std::vector<CGeometryNode*> nodes;
    nodes.reserve(CLightNodeSweepPrune::kMaxLightNodes);
    ASSERT_EQ(gatherer.GatherLightAfectedGNodes(&world.m_scene, point, &nodes), 1);
    EXPECT_TRUE(Contains(nodes, plain));
    EXPECT_TRUE(Contains(nodes, flag4));
    EXPECT_TRUE(Contains(nodes, behind_spot));
    EXPECT_FALSE(Contains(nodes, flag40));
    EXPECT_FALSE(Contains(nodes, far_away));
    EXPECT_EQ(nodes.size(), 3u);

    nodes.clear();
    ASSERT_EQ(gatherer.GatherLightAfectedGNodes(&world.m_scene, spot, &nodes), 1);
    EXPECT_EQ(nodes, std::vector<CGeometryNode*>{plain});

    // A box light gathers nothing and says so.
    point->m_type = IMeshLight::LIGHT_BOX;
    nodes.clear();
    EXPECT_EQ(gatherer.GatherLightAfectedGNodes(&world.m_scene, point, &nodes), 0);
    EXPECT_TRUE(nodes.empty());
}

TEST(LightNodeGatherer, StopsOneShortOfTheListCapacity)
{
    CDLightWorld world;
    CTestLight* light = world.Light(Vec3(0, 0, 20), IMeshLight::LIGHT_OMNI, 50.0f);
    for (int i = 0; i < 12; ++i)
        world.Cube(Vec3(float(i) * 2.0f - 12.0f, 0, 20));
    CLightGNode_CD_Utils_Impl gatherer;
    std::vector<CGeometryNode*> nodes;
    nodes.reserve(8);
    const size_t capacity = nodes.capacity();
    EXPECT_EQ(gatherer.GatherLightAfectedGNodes(&world.m_scene, light, &nodes), 1);
    EXPECT_EQ(nodes.size(), capacity - 1);
}

class LightOcclCacheTest : public ::testing::Test {
protected:
    CDLightWorld m_world;
    CLightOcclCache m_cache;
};

TEST_F(LightOcclCacheTest, WorldNodesAreNeverOccluded)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    light->GetDistMap()->Fill(0.0f);
    CBoxNode* world_node = m_world.Cube(Vec3(3, 0, 20), 0.5f, 0x400);
    CBoxNode* plain = m_world.Cube(Vec3(-6, 0, 20));  // beyond the map's 3-unit slack
    float factor = -1.0f;
    EXPECT_EQ(m_cache.CalcOcclusion(light, world_node, &factor), 1);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(m_cache.CalcOcclusion(light, plain, &factor), 1);
    EXPECT_EQ(factor, 0.0f);
}

TEST_F(LightOcclCacheTest, ASecondLookupHitsAndAMoveRecomputes)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    CBoxNode* node = m_world.Cube(Vec3(6, 0, 20));
    float factor = -1.0f;
    int hit = -1;
    m_cache.Lookup(light, node, &factor, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(factor, 1.0f);
    light->GetDistMap()->Fill(0.0f);  // the light's surroundings change; the pair is still cached
    m_cache.Lookup(light, node, &factor, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(m_cache.GetValidHits(), 1u);

    struct {
        const char* moved;
    } const cases[] = {{"light"}, {"node"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        light->GetDistMap()->Fill(std::string(c.moved) == "light" ? 0.0f : 1e6f);
        if (std::string(c.moved) == "light")
            light->SetPosition(Vec3(0, 0.5f, 20), 1);
        else
            node->SetPosition(Vec3(0, 0, 1), 1);
        hit = -1;
        m_cache.Lookup(light, node, &factor, &hit);
        EXPECT_EQ(hit, -1);  // a recomputed entry leaves the flag as it was
        EXPECT_EQ(factor, std::string(c.moved) == "light" ? 0.0f : 1.0f);
        m_cache.Lookup(light, node, &factor, &hit);
        EXPECT_EQ(hit, 1);
    }
    EXPECT_EQ(m_cache.GetValidHits(), 3u);
    EXPECT_EQ(m_cache.GetCalls(), 6u);
    EXPECT_EQ(m_cache.GetKeyHits(), 5u);
    EXPECT_FLOAT_EQ(m_cache.GetHitRatio(), 0.5f);
    m_cache.Reset();
    m_cache.Lookup(light, node, &factor, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(m_cache.GetCalls(), 7u);  // the counters outlive a reset
}

TEST_F(LightOcclCacheTest, ANodeRecreatedAtTheSameAddressMisses)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    alignas(CBoxNode) unsigned char storage[sizeof(CBoxNode)];
    auto* first = new (storage) CBoxNode(&m_world.m_scene);
    first->SetBox(Vec3(6, 0, 20), Vec3(7, 1, 21));
    float factor = -1.0f;
    int hit = -1;
    m_cache.Lookup(light, first, &factor, &hit);
    EXPECT_EQ(factor, 1.0f);
    first->~CBoxNode();
    light->GetDistMap()->Fill(0.0f);
    auto* second = new (storage) CBoxNode(&m_world.m_scene);
    second->SetBox(Vec3(6, 0, 20), Vec3(7, 1, 21));
    m_cache.Lookup(light, second, &factor, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(factor, 0.0f);
    second->~CBoxNode();
}

TEST_F(LightOcclCacheTest, The2049thPairEvictsTheLeastRecentlyUsed)
{
    CTestLight* light = m_world.Light(Vec3(0, 0, 20));
    // 2049 pairs of distinct keys: two pairs may share a key (they then share one entry), so
    // nodes whose key is taken are kept aside, which keeps the test free of the handle slots and
    // serials that earlier tests left.
    std::vector<std::unique_ptr<CBoxNode>> nodes, aside;
    std::set<uint32_t> keys;
    while (nodes.size() <= size_t(CLightOcclCache::kEntries)) {
        auto node = std::make_unique<CBoxNode>(&m_world.m_scene);
        node->SetBox(Vec3(6, 0, 20), Vec3(7, 1, 21));
        const bool fresh = keys.insert(WangHash32(LightObjectHash(light) ^ LightObjectHash(node.get()))).second;
        (fresh ? nodes : aside).push_back(std::move(node));
    }
    float factor = 0.0f;
    int hit = -1;
    for (int i = 0; i < CLightOcclCache::kEntries; ++i)
        m_cache.Lookup(light, nodes[size_t(i)].get(), &factor, &hit);
    EXPECT_EQ(m_cache.GetUsedCount(), CLightOcclCache::kEntries);
    m_cache.Lookup(light, nodes.back().get(), &factor, &hit);  // evicts pair 0
    EXPECT_EQ(m_cache.GetUsedCount(), CLightOcclCache::kEntries);
    m_cache.Lookup(light, nodes[1].get(), &factor, &hit);
    EXPECT_EQ(hit, 1);
    m_cache.Lookup(light, nodes[0].get(), &factor, &hit);
    EXPECT_EQ(hit, 0);
}

TEST(LightScreenExtent, AWholeScreenInsideTheBoxOrBehindTheCameraElseTheProjectedRectangle)
{
    struct {
        Vec3 position;
        float radius;
        float width, height;  // negative: only below 1
    } const cases[] = {
        {Vec3(0, 0, 3), 10.0f, 1.0f, 1.0f},    // the camera inside the box
        {Vec3(0, 0, -20), 5.0f, 1.0f, 1.0f},   // behind the camera
        {Vec3(0, 0, 50), 5.0f, -1.0f, -1.0f},  // ahead: a part of the screen
    };
    CDLightWorld world;
    const Matrix44 view_proj = world.m_proj.Multiply(world.m_view);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.z));
        CTestLight* light = world.Light(c.position, IMeshLight::LIGHT_OMNI, c.radius);
        float extent[2] = {};
        CalcLightScreenExtent(view_proj, Vec3(0, 0, 0), light, extent);
        if (c.width > 0.0f) {
            EXPECT_EQ(extent[0], c.width);
            EXPECT_EQ(extent[1], c.height);
        } else {
            // The near face at z 45 spans 10 / 45 of the half screen on each side.
            EXPECT_NEAR(extent[0], 10.0f / 45.0f * 0.5f, 0.001f);
            EXPECT_NEAR(extent[1], 10.0f / 45.0f * 0.5f, 0.001f);
        }
    }
}

TEST(LightIdentity, OrdersByHandleSerialAndHashesSlotAndSerial)
{
    CDLightWorld world;
    CBoxNode* a = world.Cube(Vec3(0, 0, 0));
    CBoxNode* b = world.Cube(Vec3(0, 0, 0));
    EXPECT_LT(LightObjectOrder(a), LightObjectOrder(b));
    EXPECT_EQ(LightObjectOrder(a) >> 32, LightObjectSerial(a));
    EXPECT_NE(LightObjectHash(a), LightObjectHash(b));
}

} // namespace
} // namespace dlight_test
