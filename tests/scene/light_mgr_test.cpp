// The light manager and the light spatial cache: the light list and key
// index, the changed-light set and its limit, the render-surface event, the
// statistics, the spatial cache's sets, and the sun visibility cache the
// manager clears with its caches.
#include "light_fixture.h"

#include "core/events/core_event.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light_spatial_cache.h"
#include "scene/lighting/light_vis_cache.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <list>
#include <vector>

namespace scene_test {
namespace {

using LightMgrTest = LightTest;

std::vector<CLight*> Listed(const std::list<CLight*>& list) { return std::vector<CLight*>(list.begin(), list.end()); }

// All three lights share one key entry, so the lookup returns the light registered last.
// Destroying "middle" empties that entry although "first" and "last" remain in the list: the index
// is not refilled from the lights that are left.
TEST_F(LightMgrTest, LightsRegisterNewestFirstAndLeaveTheirPlace)
{
    CLightMgr* manager = m_scene->GetLightMgr();
    CLight* first = MakeLight("first");
    CLight* middle = MakeLight("middle");
    CLight* last = MakeLight("last");
    EXPECT_EQ(Listed(manager->GetLights()), (std::vector<CLight*>{last, middle, first}));
    EXPECT_EQ(manager->FindLightByKey(""), last) << "every light files under the empty key";
    Destroy(middle);
    EXPECT_EQ(Listed(manager->GetLights()), (std::vector<CLight*>{last, first}));
    EXPECT_EQ(manager->FindLightByKey(""), nullptr) << "the key's entry goes with any light of that key";
}

TEST_F(LightMgrTest, TheChangedSetKeepsALightOnceAndAtMost127)
{
    CLightMgr* manager = m_scene->GetLightMgr();
    CLight* light = MakeLight("moving");
    // Starts from an empty set, so that nothing reported while the light was made counts towards
    // the 1 expected below.
    manager->ClearChangedLights();
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetTranslation(Vec3(1, 0, 0));
    light->SetLocalTM(placement, 1);
    // The count has to be 1 however the light got in: by the move, by this call or by both.
    EXPECT_EQ(manager->AddChangedLight(light), 1);
    EXPECT_EQ(manager->GetChangedCount(), 1u);
    // The moving light and 130 new ones make 131 candidates for 127 places, so at least four find
    // no room.
    for (int i = 0; i < 130; ++i)
        MakeLight("light" + std::to_string(i));
    EXPECT_EQ(manager->GetChangedCount(), 127u);
    std::list<CLight*> changed;
    manager->GetChangedLights(&changed);
    EXPECT_EQ(changed.size(), 127u);
    // The light that entered first is still there, so a full set did not push it out to make room
    // for the later ones.
    EXPECT_NE(std::find(changed.begin(), changed.end(), light), changed.end());
    manager->ClearChangedLights();
    EXPECT_EQ(manager->GetChangedCount(), 0u);
}

TEST_F(LightMgrTest, TheRenderSurfaceEventClearsEveryMaskSlotAndChannel)
{
    CLightMgr* manager = m_scene->GetLightMgr();
    CLight* placed = MakeLight("placed");
    CLight* flash = MakeLight("flash");
    flash->SetTemporary(1);
    // The node is the handle that RemoveFlashLight takes at the end, so it has to be kept. The
    // event must reach this light as well as the placed one.
    const CLightMgr::t_node node = manager->AddFlashLight(flash);
    for (CLight* light : {placed, flash}) {
        light->SetSpotMaskSlot(3);
        light->SetSpotMaskChannel(2);
    }
    // A different event goes first and must leave slot 3 alone, which ties the clearing to the
    // render-surface event.
    CCoreEvent other(CE_DEVICE_LOST);
    m_engine->PostEvent(&other);
    EXPECT_EQ(placed->GetSpotMaskSlot(), 3);
    CCoreEvent surfaces(CE_RENDER_SURFACE);
    m_engine->PostEvent(&surfaces);
    for (CLight* light : {placed, flash}) {
        EXPECT_EQ(light->GetSpotMaskSlot(), 0);
        EXPECT_EQ(light->GetSpotMaskChannel(), 0);
    }
    manager->RemoveFlashLight(node);
    EXPECT_TRUE(manager->GetFlashLights().empty());
}

TEST_F(LightMgrTest, PrintInfoCountsLightsAndInteractions)
{
    MakeLight("one");
    MakeLight("two");
    // ElementsAre accepts exactly three lines in this order, so whatever was logged while making
    // the lights has to go first.
    m_console.m_lines.clear();
    m_scene->GetLightMgr()->PrintInfo(m_scene.get());
    std::vector<std::string> lines;
    for (const auto& line : m_console.m_lines)
        lines.push_back(line.second);
    EXPECT_THAT(lines, testing::ElementsAre(testing::HasSubstr("------ Light mgr info ------"),
                                            testing::HasSubstr("2 light(s)"),
                                            testing::HasSubstr("0 interaction(s), 0 kB, 0 VB page(s),0 IB page(s)")));
}

TEST_F(LightMgrTest, TheSpatialCacheCollectsChangesUntilItIsBuilt)
{
    CLightSpatialCacheImpl* cache = m_scene->GetLightMgr()->GetSpatialCache();
    CLight* light = MakeLight("lamp");
    CHelperObject* crate = Make("crate");
    EXPECT_EQ(cache->GetChangedLightCount(), 1u) << "a new light reports itself";
    light->SetRadius(5.0f);
    // Adding a light that is already in the set still answers 1, and the count stays at 1.
    EXPECT_EQ(cache->AddChangedLight(light), 1);
    EXPECT_EQ(cache->GetChangedLightCount(), 1u);
    // Takes the crate out first, so that the count of 1 after the next call comes from that call.
    EXPECT_EQ(cache->RemoveChangedObject(crate), 1);
    EXPECT_EQ(cache->AddChangedObject(crate), 1);
    EXPECT_EQ(cache->GetChangedObjectCount(), 1u);
    // Building uses up both sets. With them empty, the later count of 1 can only come from the
    // move.
    EXPECT_EQ(cache->Build(), 1);
    EXPECT_EQ(cache->GetChangedLightCount(), 0u);
    EXPECT_EQ(cache->GetChangedObjectCount(), 0u);
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetTranslation(Vec3(0, 4, 0));
    light->SetLocalTM(placement, 1);
    EXPECT_EQ(cache->GetChangedLightCount(), 1u) << "a move reports it again";
    // The set holds pointers, so a destroyed light that stayed in it would be left dangling for
    // the next build.
    Destroy(light);
    EXPECT_EQ(cache->GetChangedLightCount(), 0u) << "a destroyed light leaves";
}

TEST_F(LightMgrTest, ResettingTheCachesForgetsTheSunVisibilityAnswers)
{
    CLightVisCacheImpl* sun = m_scene->GetLightMgr()->GetSunVisCache();
    ASSERT_NE(sun, nullptr);
    CHelperObject* crate = Make("crate");
    // The answer does not matter here. The call only fills one entry, so that the fall from 1 to 0
    // shows that the reset reached this cache.
    sun->IsSunVisible(crate, 1.0f);
    ASSERT_EQ(sun->GetUsedCount(), 1);
    m_scene->GetLightMgr()->ResetCaches();
    EXPECT_EQ(sun->GetUsedCount(), 0);
}

}  // namespace
}  // namespace scene_test
