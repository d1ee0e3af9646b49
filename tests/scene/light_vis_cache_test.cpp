// The sun visibility cache over the real subdivision, the sun coming from
// the default direction: the time windows of moved objects, unmoved objects,
// eviction, just-loaded objects, the static-object mark, and how a test
// stops at the first corner that sees the sun and reuses the last blocker.
#include "light_fixture.h"

#include "scene/lighting/light_vis_cache.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

// Saved bits of what may block the sun: a world node that casts shadows.
constexpr uint32_t kSunBlocker = SCENE_OBJECT_WORLD_NODE | SCENE_OBJECT_CAST_PROJECTED_SHADOWS;

class LightVisCacheTest : public LightSceneTest {
protected:
    void SetUp() override
    {
        LightSceneTest::SetUp();
        m_cache = std::make_unique<CLightVisCacheImpl>(m_scene.get());
    }
    void TearDown() override
    {
        m_cache.reset();
        LightSceneTest::TearDown();
    }
    // A roof over everything near the origin.
    CBoxNode* Roof() { return Wall("roof", Vec3(-1000, 5, -1000), Vec3(1000, 6, 1000), kSunBlocker); }

    std::unique_ptr<CLightVisCacheImpl> m_cache;
};

// An object tested at time 10 and moved afterwards: the answer holds for 0.66 when visible, 0.2 when
// not; then it is tested again.
TEST_F(LightVisCacheTest, AMovedObjectKeepsItsAnswerForItsWindow)
{
    struct t_case {
        bool roofed;
        float kept_at, tested_at;
    } const cases[] = {{false, 10.5f, 10.7f}, {true, 10.2f, 10.3f}};
    for (const t_case& c : cases) {
        CBoxNode* roof = c.roofed ? Roof() : nullptr;
        const int visible = c.roofed ? 0 : 1;
        CHelperObject* object = Object("o", Vec3());
        const uint32_t tests = m_cache->GetTests();
        EXPECT_EQ(m_cache->IsSunVisible(object, 10.0f), visible);
        object->SetPosition(Vec3(0.1f, 0, 0), 1);
        EXPECT_EQ(m_cache->IsSunVisible(object, c.kept_at), visible);
        EXPECT_EQ(m_cache->GetTests(), tests + 1) << c.roofed;
        EXPECT_EQ(m_cache->IsSunVisible(object, c.tested_at), visible);
        EXPECT_EQ(m_cache->GetTests(), tests + 2) << c.roofed;
        Destroy(object);
        if (roof)
            Destroy(roof);
    }
}

TEST_F(LightVisCacheTest, AnUnmovedObjectKeepsItsAnswerForAnyTime)
{
    CHelperObject* object = Object("o", Vec3());
    EXPECT_EQ(m_cache->IsSunVisible(object, 0.0f), 1);
    Roof();
    EXPECT_EQ(m_cache->IsSunVisible(object, 1e6f), 1);
    EXPECT_EQ(m_cache->GetTests(), 1u);
    EXPECT_EQ(m_cache->GetHits(), 1u);
    m_cache->Clear();
    EXPECT_EQ(m_cache->GetUsedCount(), 0);
    EXPECT_EQ(m_cache->IsSunVisible(object, 1e6f), 0);
    EXPECT_EQ(m_cache->GetHits(), 1u);  // the counters outlive Clear
}

TEST_F(LightVisCacheTest, The4097thObjectEvictsTheFirst)
{
    std::vector<CHelperObject*> objects;
    for (int i = 0; i < CLightVisCacheImpl::kEntries + 1; ++i) {
        objects.push_back(Object("o" + std::to_string(i), Vec3()));
        m_cache->IsSunVisible(objects.back(), 0.0f);
    }
    EXPECT_EQ(m_cache->GetUsedCount(), CLightVisCacheImpl::kEntries);
    const uint32_t tests = m_cache->GetTests();
    m_cache->IsSunVisible(objects[1], 0.0f);
    EXPECT_EQ(m_cache->GetTests(), tests);
    m_cache->IsSunVisible(objects[0], 0.0f);
    EXPECT_EQ(m_cache->GetTests(), tests + 1);
}

TEST_F(LightVisCacheTest, AJustLoadedObjectIsVisibleWithoutTestOrEntry)
{
    Roof();
    CHelperObject* object = Object("o", Vec3());
    object->SetRtFlags(object->GetRtFlags() | SO_JUST_LOADED);
    object->SetSysFlags(object->GetSysFlags() | SCENE_OBJECT_WORLD_NODE);  // the saved bit of the same value
    EXPECT_EQ(m_cache->IsSunVisible(object, 0.0f), 1);
    EXPECT_EQ(m_cache->GetTests(), 0u);
    EXPECT_EQ(m_cache->GetUsedCount(), 0);
    object->SetRtFlags(object->GetRtFlags() & ~uint32_t(SO_JUST_LOADED));
    EXPECT_EQ(m_cache->IsSunVisible(object, 0.0f), 0);
}

TEST_F(LightVisCacheTest, OnlyAStaticObjectInShadowIsMarked)
{
    Roof();
    CHelperObject* moving = Object("moving", Vec3());
    CHelperObject* still = Object("still", Vec3(3, 0, 0));
    still->SetSysFlags(SCENE_OBJECT_STATIC);
    EXPECT_EQ(m_cache->IsSunVisible(moving, 0.0f), 0);
    EXPECT_EQ(m_cache->IsSunVisible(still, 0.0f), 0);
    EXPECT_EQ(moving->GetRtFlags() & SO_SUN_VIS_MARK, 0u);
    EXPECT_EQ(still->GetRtFlags() & SO_SUN_VIS_MARK, uint32_t(SO_SUN_VIS_MARK));
}

// Segments leave each corner raised by 1 towards the sun (up and towards -x, -z). Open sky: the
// first corner answers. A full roof: one scene query, then the roof's own test for the seven other
// corners. A roof over the low-x corners only: the second corner misses it and sees the sun.
TEST_F(LightVisCacheTest, ATestStopsAtTheFirstSunlitCornerAndAsksTheLastBlockerFirst)
{
    struct t_case {
        const char* name;
        Vec3 roof_min, roof_max;
        int occluded;
        int32_t queries;
        int roof_picks;
    } const cases[] = {
        {"open sky", Vec3(500, 5, 500), Vec3(501, 6, 501), 0, 1, 0},
        {"full roof", Vec3(-1000, 5, -1000), Vec3(1000, 6, 1000), 1, 1, 8},
        {"half roof", Vec3(-100, 5, -100), Vec3(5, 6, 100), 0, 2, 2},
    };
    for (const t_case& c : cases) {
        CBoxNode* roof = Wall("roof", c.roof_min, c.roof_max, kSunBlocker);
        auto* object = Make<CBoxNode>("object");
        object->SetBox(Vec3(0, 0, 0), Vec3(10, 1, 10));
        const int32_t queries = m_scene->GetTraceCount(1);
        roof->m_ray_picks = 0;
        EXPECT_EQ(m_cache->IsSunOccluded(object), c.occluded) << c.name;
        EXPECT_EQ(m_scene->GetTraceCount(1) - queries, c.queries) << c.name;
        EXPECT_EQ(roof->m_ray_picks, c.roof_picks) << c.name;
        Destroy(object);
        Destroy(roof);
    }
}

TEST_F(LightVisCacheTest, OnlyShadowCastingWorldNodesBlockTheSun)
{
    Wall("plain roof", Vec3(-1000, 5, -1000), Vec3(1000, 6, 1000));
    Wall("excluded roof", Vec3(-1000, 7, -1000), Vec3(1000, 8, 1000), kSunBlocker | 0x40);
    EXPECT_EQ(m_cache->IsSunOccluded(Object("o", Vec3())), 0);
}

}  // namespace
}  // namespace scene_test
