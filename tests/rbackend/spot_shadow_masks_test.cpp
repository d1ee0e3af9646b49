// The spot shadow masks on the renderer's shadow-buffer renderer and its pool
// (3 maps of 1024, 6 of 512, 24 of 256), headless: map sizes from the screen
// extent, the fallback when a size runs out and when every size has, flash
// lights, maps kept and redrawn only on change, projections only, a pool made
// again; and the renderer's max_frame_lights clamped to the map count.
#include "rbackend/dlight_fixture.h"
#include "rbackend/pixel_fixture.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/shadow/sb_caster_source.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/smap_surf_pool.h"
#include "rbackend/shadow/spot_shadow_masks.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace rbackend_test {
namespace {

using Masks = CDynamicSpotShadowMaskMgrImpl2;

// The same casters for every light.
class CFixedCasters : public ISBCasterSource {
public:
    int GetLightCasters(CLight*, std::vector<CSceneObject*>* out) override
    {
        *out = m_casters;
        return 1;
    }
    std::vector<CSceneObject*> m_casters;
};

class SpotShadowMasksTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        m_sb = m_renderer->GetSBRender();
        ASSERT_NE(m_sb, nullptr);
        ASSERT_NE(m_sb->GetSMapPool(), nullptr);
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_masks = std::make_unique<Masks>(m_scene.get(), m_sb);
        m_params.wrap_in_scene = 1;
        m_params.frame = 1;
    }
    void TearDown() override
    {
        m_masks.reset();
        m_lights.clear();
        m_boxes.clear();
        m_scene.reset();
        RendererPixelTest::TearDown();
    }
    // A spot light 10 above (x, 0, z) shining down, at the camera distance, with the screen extent.
    dlight_test::CTestLight* Spot(float distance, float extent, float x = 0.0f, float z = 0.0f)
    {
        m_lights.push_back(std::make_unique<dlight_test::CTestLight>(m_scene.get(), IMeshLight::LIGHT_SPOT, 30.0f));
        dlight_test::CTestLight* light = m_lights.back().get();
        Matrix44 placement;  // z down, x along x
        placement.SetIdentity();
        placement.SetColumn(1, Vec3(0, 0, 1));
        placement.SetColumn(2, Vec3(0, -1, 0));
        placement.SetTranslation(Vec3(x, 10, z));
        light->SetLocalTM(placement, 1);
        light->SetFadeAux(distance);
        light->SetFadeBytes(extent, extent);
        return light;
    }
    // A box under the light at the origin.
    scene_support::CBoxNode* Box()
    {
        m_boxes.push_back(std::make_unique<scene_support::CBoxNode>(m_scene.get()));
        m_boxes.back()->SetBox(Vec3(-1, 0, -1), Vec3(1, 2, 1));
        return m_boxes.back().get();
    }
    // One update of the lights as the scene passes run it.
    void Update(const std::vector<CSceneObject*>& lights)
    {
        for (CSceneObject* object : lights)
            if (auto* light = dynamic_cast<CLight*>(object)) {
                light->SetSpotMaskSlot(0);  // as the dynamic-light build does every frame
                light->SetSpotMaskChannel(0);
            }
        m_masks->BeginUpdate();
        EXPECT_EQ(m_masks->UpdateLightsDSMs(lights, &m_casters, m_params), 1);
        m_masks->NewFrame();
    }
    int Draws() { return m_sb->Stats().dsm_requests; }

    CSBRender* m_sb = nullptr;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<Masks> m_masks;
    std::vector<std::unique_ptr<dlight_test::CTestLight>> m_lights;
    std::vector<std::unique_ptr<scene_support::CBoxNode>> m_boxes;
    CFixedCasters m_casters;
    Masks::t_update_params m_params;
};

TEST_F(SpotShadowMasksTest, TheMapSizeFollowsTheLargerScreenExtent)
{
    struct {
        int bytes[2];
        int32_t size;
    } const cases[] = {
        {{230, 0}, 1024}, {{0, 242}, 1024}, {{229, 0}, 512}, {{170, 100}, 512}, {{169, 169}, 256}, {{0, 0}, 256},
    };
    for (const auto& c : cases) {
        dlight_test::CTestLight* light = Spot(5.0f, 0.0f);
        light->SetFadeBytes(float(c.bytes[0]) / 255.0f, float(c.bytes[1]) / 255.0f);
        EXPECT_EQ(Masks::ChooseSpotMapSize(light), c.size) << c.bytes[0] << ", " << c.bytes[1];
    }
    // Across the screen: 95 %, 70 % and 50 % of it.
    CLight* wide = Spot(5.0f, 0.95f, -8.0f);
    CLight* medium = Spot(6.0f, 0.70f);
    CLight* narrow = Spot(7.0f, 0.50f, 8.0f);
    Update({wide, medium, narrow});
    EXPECT_EQ(wide->GetSpotMaskChannel(), 1024);
    EXPECT_EQ(medium->GetSpotMaskChannel(), 512);
    EXPECT_EQ(narrow->GetSpotMaskChannel(), 256);
    EXPECT_EQ(Draws(), 3);
    EXPECT_EQ(m_sb->Stats().mask_counters[0], 1);
    EXPECT_EQ(m_sb->Stats().mask_counters[1], 1);
    EXPECT_EQ(m_sb->Stats().mask_counters[2], 1);
    // Each has a map of its own, a texture of the pool.
    for (CLight* light : {wide, medium, narrow}) {
        SCOPED_TRACE(light->GetSpotMaskChannel());
        EXPECT_NE(m_masks->GetMapTexture(light->GetSpotMaskSlot()), nullptr);
    }
    EXPECT_NE(wide->GetSpotMaskSlot(), medium->GetSpotMaskSlot());
    EXPECT_NE(medium->GetSpotMaskSlot(), narrow->GetSpotMaskSlot());
}

TEST_F(SpotShadowMasksTest, TheFarthestOfFourLargeRequestsGetsA512Map)
{
    // Handed over out of order: the nearest are served first.
    CLight* third = Spot(30.0f, 0.95f);
    CLight* farthest = Spot(40.0f, 0.95f);
    CLight* nearest = Spot(10.0f, 0.95f);
    CLight* second = Spot(20.0f, 0.95f);
    Update({third, farthest, nearest, second});
    EXPECT_EQ(nearest->GetSpotMaskChannel(), 1024);
    EXPECT_EQ(second->GetSpotMaskChannel(), 1024);
    EXPECT_EQ(third->GetSpotMaskChannel(), 1024);
    EXPECT_EQ(farthest->GetSpotMaskChannel(), 512);
}

TEST_F(SpotShadowMasksTest, FlashLightsOtherLightsAndOtherObjectsGetNoMap)
{
    dlight_test::CTestLight* flash = Spot(5.0f, 0.95f);
    flash->SetTemporary(1);
    dlight_test::CTestLight* omni = Spot(5.0f, 0.95f);
    omni->m_type = IMeshLight::LIGHT_OMNI;
    scene_support::CBoxNode* box = Box();
    Update({flash, omni, box});
    EXPECT_EQ(flash->GetSpotMaskChannel(), 0);
    EXPECT_EQ(flash->GetSpotMaskSlot(), 0);
    EXPECT_EQ(omni->GetSpotMaskChannel(), 0);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(SpotShadowMasksTest, AMapIsDrawnAgainOnlyWhenTheLightOrItsCastersChange)
{
    scene_support::CBoxNode* box = Box();
    m_casters.m_casters = {box};
    dlight_test::CTestLight* light = Spot(5.0f, 0.5f);
    light->lit_set_signature = uint32_t(box->GetTransformStamp());  // as the dynamic-light build sums it
    Update({light});
    ASSERT_EQ(Draws(), 1);
    const int32_t slot = light->GetSpotMaskSlot();
    EXPECT_NE(slot, 0);

    Update({light});
    EXPECT_EQ(Draws(), 1) << "unchanged: not drawn again";
    EXPECT_EQ(light->GetSpotMaskSlot(), slot) << "and it keeps its map";
    EXPECT_EQ(light->GetSpotMaskChannel(), 256);

    box->SetPosition(Vec3(0.0f, 0.5f, 0.0f), 1);  // a caster moved
    light->lit_set_signature = uint32_t(box->GetTransformStamp());
    Update({light});
    EXPECT_EQ(Draws(), 2);
    Update({light});
    EXPECT_EQ(Draws(), 2);

    light->SetPosition(Vec3(0.5f, 10.0f, 0.0f), 1);  // the light moved
    Update({light});
    EXPECT_EQ(Draws(), 3);
    EXPECT_EQ(light->GetSpotMaskSlot(), slot);

    light->SetFadeBytes(0.95f, 0.95f);  // a new size: a new map, drawn
    Update({light});
    EXPECT_EQ(Draws(), 4);
    EXPECT_EQ(light->GetSpotMaskChannel(), 1024);
    EXPECT_NE(light->GetSpotMaskSlot(), slot);
}

TEST_F(SpotShadowMasksTest, NearerLightsTakeTheLargeMapsAndTheFartherOneIsDrawnSmaller)
{
    // All four ask for 1024 maps of which there are three: the nearer newcomers take them, the
    // light that had one falls back to 512 and is drawn there.
    dlight_test::CTestLight* old = Spot(50.0f, 0.95f);
    Update({old});
    ASSERT_EQ(old->GetSpotMaskChannel(), 1024);
    std::vector<CSceneObject*> lights = {old, Spot(1.0f, 0.95f), Spot(2.0f, 0.95f), Spot(3.0f, 0.95f)};
    Update(lights);
    EXPECT_EQ(old->GetSpotMaskChannel(), 512);
    EXPECT_EQ(Draws(), 5);
}

TEST_F(SpotShadowMasksTest, ProjectionsOnlyGiveEverySpotItsProjectionAndNoMap)
{
    dlight_test::CTestLight* light = Spot(5.0f, 0.95f, 2.0f, -3.0f);
    m_params.projections_only = 1;
    Update({light});
    EXPECT_EQ(light->GetSpotMaskSlot(), 0);
    EXPECT_EQ(light->GetSpotMaskChannel(), 0);
    EXPECT_EQ(Draws(), 0);
    // A point on the light's axis lands in the middle of the map; one to its +x side right of it.
    Matrix44 projection;
    float cell[4] = {};
    light->GetShadowMatrix(&projection, cell);
    EXPECT_EQ(cell[2], 1.0f);
    EXPECT_EQ(cell[3], 1.0f);
    auto map = [&](const Vec3& p, float* u, float* v) {
        float c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = projection.m[4 * r] * p.x + projection.m[4 * r + 1] * p.y + projection.m[4 * r + 2] * p.z +
                   projection.m[4 * r + 3];
        *u = c[0] / c[3];
        *v = c[1] / c[3];
    };
    float u = 0.0f, v = 0.0f;
    map(Vec3(2.0f, 0.0f, -3.0f), &u, &v);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    map(Vec3(3.0f, 0.0f, -3.0f), &u, &v);
    EXPECT_GT(u, 0.5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(SpotShadowMasksTest, SpotLightsBeyondEveryMapGetNoneAndOneLogLine)
{
    // 3 + 6 + 24 maps along 1024, 512, 256: of 35 large requests the two farthest get nothing.
    std::vector<CSceneObject*> lights;
    for (int i = 0; i < 35; ++i)
        lights.push_back(Spot(float(i + 1), 0.95f, float(i % 7) * 3.0f - 9.0f, float(i / 7) * 3.0f - 6.0f));
    TakeLines();
    Update(lights);
    int sizes[3] = {};
    for (int i = 0; i < 35; ++i) {
        const int32_t size = static_cast<CLight*>(lights[size_t(i)])->GetSpotMaskChannel();
        sizes[0] += size == 1024;
        sizes[1] += size == 512;
        sizes[2] += size == 256;
        if (i >= 33) {
            EXPECT_EQ(size, 0) << i;
        }
    }
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 6);
    EXPECT_EQ(sizes[2], 24);
    EXPECT_EQ(Draws(), 33);
    Update(lights);
    const std::string lines = TakeLines();
    const std::string line = "no shadow map left for spot light";
    ASSERT_NE(lines.find(line), std::string::npos) << lines;
    EXPECT_EQ(lines.find(line), lines.rfind(line)) << "logged once";
}

TEST_F(SpotShadowMasksTest, APoolMadeAgainIsTakenUpAndItsMapsDrawn)
{
    dlight_test::CTestLight* light = Spot(5.0f, 0.5f);
    Update({light});
    ASSERT_EQ(Draws(), 1);
    ASSERT_TRUE(m_sb->Reinit());
    m_sb->BeginFrame();
    Update({light});
    EXPECT_EQ(Draws(), 1) << "a new pool: the map is drawn again";
    ASSERT_NE(light->GetSpotMaskSlot(), 0);
    EXPECT_EQ(m_masks->GetMapTexture(light->GetSpotMaskSlot()), m_sb->GetSMapPool()->GetTextureAt(256, 0));
    EXPECT_TRUE(m_masks->IsAvailable());
}

TEST_F(SpotShadowMasksTest, MaxFrameLightsAboveTheMapCountIsClampedWhenSet)
{
    ASSERT_EQ(m_sb->GetDSMCount(), 24);
    CNTuple::t_item path_items[3] = {}, value_items[1] = {};
    CNTuple path{path_items, 3}, value{value_items, 1};
    path.SetString(0, "dlight");
    path.SetString(1, "cd");
    path.SetString(2, "max_frame_lights");
    const struct {
        int written, read;
    } cases[] = {{40, 24}, {24, 24}, {5, 5}, {-1, 0}};
    for (const auto& c : cases) {
        value.SetInt(0, c.written);
        EXPECT_EQ(m_core->WriteCVarValue(path, value, m_renderer.get()), 1);
        value.SetInt(0, -7);
        EXPECT_EQ(m_core->ReadCVarValue(path, value, m_renderer.get()), 1);
        int32_t read = -7;
        ASSERT_TRUE(value.GetInt(0, &read));
        EXPECT_EQ(read, c.read) << c.written;
    }
}

} // namespace
} // namespace rbackend_test
