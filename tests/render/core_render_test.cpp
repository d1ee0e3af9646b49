// The core render object on a recording device: the configuration it binds
// and sees change, the perspective it sets, the screen's aspect and focal
// scale, the shared blend map, and "core_render" in the core's constructor
// table.
#include "render/core/core_render.h"

#include "core/attribute/attr_set.h"
#include "foundation/math/matrix44.h"
#include "render/blend_map/blend_map.h"
#include "render/render_imports.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"
#include "core/core_fixture.h"

#include <gmock/gmock.h>

namespace render_test {
namespace {

using testing::ElementsAre;

// A camera that takes its fields of view from the core render object (the core's FillRenderParams),
// as the game's camera does.
class CTestCamera : public IRenderCamera, public IRenderParamsTarget {
public:
    float GetFovX() override { return m_fov_x; }
    float GetFovY() override { return m_fov_y; }
    const Matrix44& GetViewMatrix() override { return m_view; }
    // The setters write the fields that the getters return, so the values a test stores are the
    // ones the render object can read back from the camera.
    void SetFovX(float fov) override { m_fov_x = fov; }
    void SetFovY(float fov) override { m_fov_y = fov; }
    float m_fov_x = 0, m_fov_y = 0;
    Matrix44 m_view;
};

// Gives each test an initialised render object without a device. Tests that need one call
// GiveDevice, which returns a borrowed pointer that is valid only until the object gets another
// device or is destroyed.
class CoreRenderTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CMemorySurfaceCore>();
        m_render = std::make_unique<CCoreRender>(m_core.get());
        ASSERT_EQ(m_render->Init(m_core.get()), 1);
    }
    void TearDown() override
    {
        // The render object was built on a raw pointer to the core, so it has to go before the
        // core does.
        m_render.reset();
        m_core.reset();
        LoggingTest::TearDown();
    }
    // A recording device of the screen size, handed to the object, which owns it.
    CRecordingRendDevice* GiveDevice(int width, int height)
    {
        auto* device = new CRecordingRendDevice;
        // The device gets its screen size before it is handed over, so the aspect and focal scale
        // have real dimensions to work from.
        device->Init(width, height, 0, 0, nullptr, nullptr);
        m_render->SetRenderDevice(device);
        // These are the default field of view and clip distances, so a test must call GiveDevice
        // before it changes any of those variables.
        EXPECT_THAT(device->Lines("SetPerspective"), ElementsAre("SetPerspective 90 73 5 10000"));
        // Forgets the calls made during the handover, so later checks count only what the test
        // itself causes.
        device->ClearJournal();
        return device;
    }
    // Returns the variable's live storage, so writing through it changes the configuration at
    // once. The cast is right only for variables that hold a float.
    float* Config(const char* path) { return static_cast<float*>(m_core->Config(path)); }

    std::unique_ptr<CMemorySurfaceCore> m_core;
    // Declared after the core so that it is destroyed first even if TearDown does not run.
    std::unique_ptr<CCoreRender> m_render;
};

TEST_F(CoreRenderTest, InitBindsTheTwentyTwoVariablesToTheirLiveValues)
{
    EXPECT_EQ(m_render->IsReady(), 1);
    // The settings are fetched once, before the write below. Seeing 42 through the same pointer
    // shows that the structure points at the variables and holds no copies.
    const t_core_render_settings* settings = m_render->GetSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(*settings->clip_near, 5.0f);
    EXPECT_EQ(*settings->clip_far, 10000.0f);
    EXPECT_EQ(*settings->fov_y, 73.0f);
    EXPECT_EQ(*settings->display_pivots, 0);
    EXPECT_EQ(*settings->color_references, 0xFF8000u);
    EXPECT_EQ(*settings->color_volumes, 0xFFFF00u);
    EXPECT_EQ(*settings->identifiers_max_dist, 250.0f);
    *Config("Editor\\Rendering\\links max dist") = 42.0f;
    EXPECT_EQ(*settings->links_max_dist, 42.0f);
    // Every slot is bound.
    const auto* slots = reinterpret_cast<const void* const*>(settings);
    // Walks the structure as an array of pointers, which works only while all its members are
    // pointers. The count comes from its size, so a new member is checked without touching the
    // loop.
    for (size_t i = 0; i < sizeof(t_core_render_settings) / sizeof(void*); ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST_F(CoreRenderTest, AspectAndFocalScaleFollowTheScreenAndTheFieldOfView)
{
    EXPECT_EQ(m_render->GetAspect(), 1.0f) << "without a device";
    GiveDevice(1024, 768);
    EXPECT_EQ(m_render->GetAspect(), 1.3333334f);
    // Focal scale is half the screen width divided by the tangent of half the horizontal field of
    // view. At 90 degrees that is 512 / tan 45, or 512; at 60 degrees it is 512 / tan 30, about
    // 887.
    EXPECT_FLOAT_EQ(m_render->GetFocalScale(), 512.0f);
    *Config("Render core\\fovx") = 60.0f;
    EXPECT_FLOAT_EQ(m_render->GetFocalScale(), 512.0f / std::tan(30.0f * 0.017453293f));
}

// Writing the variables does not touch the device by itself. The new values arrive when
// SetCameraDefaultClip runs, which accounts for the single perspective line: field of view 100 by
// 73, near plane 2.
TEST_F(CoreRenderTest, AChangedFieldOfViewActsAtTheNextCameraWithoutRebinding)
{
    CRecordingRendDevice* device = GiveDevice(640, 480);
    EXPECT_EQ(m_render->GetRenderDevice(), device);
    *Config("Render core\\fovx") = 100.0f;
    *Config("Render core\\clip near") = 2.0f;
    CTestCamera camera;
    camera.SetFovX(m_render->GetFovX());
    camera.SetFovY(m_render->GetFovY());
    EXPECT_EQ(m_render->SetCameraDefaultClip(&camera), 1);
    EXPECT_THAT(device->Lines("SetPerspective"), ElementsAre("SetPerspective 100 73 2 10000"));
    EXPECT_EQ(device->Lines("SetTransform").size(), 1u) << "the camera's view";
    // A new device takes the configured perspective at once.
    *Config("Render core\\fovy") = 50.0f;
    // This device is not initialised, as setting the perspective needs no screen size. It receives
    // 100 and 2 from the earlier changes along with the new 50.
    CRecordingRendDevice* second = new CRecordingRendDevice;
    m_render->SetRenderDevice(second);
    EXPECT_THAT(second->Lines("SetPerspective"), ElementsAre("SetPerspective 100 50 2 10000"));
}

// Each acquire adds a user and returns the same map. After two acquires the first release keeps
// the map and the second destroys it, so `first` must not be used after that.
TEST_F(CoreRenderTest, TheBlendMapIsSharedUntilItsLastRelease)
{
    GiveDevice(64, 64);
    EXPECT_EQ(m_render->HasBlendMap(), 0);
    CBlendMap* first = m_render->AcquireBlendMap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize(), CCoreRender::kBlendMapSize);
    EXPECT_EQ(m_render->AcquireBlendMap(), first);
    m_render->ReleaseBlendMap();
    EXPECT_EQ(m_render->GetBlendMap(), first);
    EXPECT_GT(m_render->GetMemorySize(), 1024 * 1024 * 4);
    m_render->ReleaseBlendMap();
    EXPECT_EQ(m_render->HasBlendMap(), 0);
    // Two users are registered again to show that ReleaseBlendMapNow drops the map whatever the
    // count.
    m_render->AcquireBlendMap();
    m_render->AcquireBlendMap();
    m_render->ReleaseBlendMapNow();
    EXPECT_EQ(m_render->GetBlendMap(), nullptr);
}

TEST_F(CoreRenderTest, TheBlendMapMovesWithItsTexelsToAReplacingDevice)
{
    GiveDevice(64, 64);
    CBlendMap* map = m_render->AcquireBlendMap();
    // Texels are written and read between BeginEdit and EndEdit, here and again after the move.
    map->BeginEdit();
    map->SetValue(3, 5, 7, 1.0f);
    map->EndEdit(nullptr);
    auto* second = new CRecordingRendDevice;
    second->Init(32, 32, 0, 0, nullptr, nullptr);
    m_render->SetRenderDevice(second);  // the first device goes
    ASSERT_EQ(m_render->GetBlendMap(), map);
    EXPECT_EQ(map->GetSize(), CCoreRender::kBlendMapSize);
    ASSERT_NE(map->GetSurface(0), nullptr);
    // The surface must belong to the new device; one left on the old device would point at a
    // destroyed object.
    EXPECT_EQ(static_cast<CMemoryTextureSurface*>(map->GetSurface(0))->m_device, second);
    map->BeginEdit();
    EXPECT_EQ(map->GetValue(3, 5, 7), 1.0f);
    // A neighbouring texel is still zero, so the contents were carried over and not merely filled
    // with one value.
    EXPECT_EQ(map->GetValue(3, 6, 7), 0.0f);
    map->EndEdit(nullptr);

    // Without a device the map keeps no surface; the next request makes it on the next device.
    m_render->SetRenderDevice(nullptr);
    EXPECT_EQ(map->GetSurface(0), nullptr);
    GiveDevice(16, 16);
    // The map object survives the time without a device, so the old pointer is still the one
    // returned.
    EXPECT_EQ(m_render->AcquireBlendMap(), map);
    EXPECT_EQ(map->GetSize(), CCoreRender::kBlendMapSize);
    ASSERT_NE(map->GetSurface(0), nullptr);
    EXPECT_EQ(static_cast<CMemoryTextureSurface*>(map->GetSurface(0))->m_device, m_render->GetDevice());
    m_render->ReleaseBlendMapNow();
}

// Builds the object the way the core does, from a name to a constructor function to a base
// pointer. The interface is a view of the object that `made` owns, so it must not be deleted or
// outlive it.
TEST_F(CoreRenderTest, TheCoreMakesItByItsConstructorName)
{
    CoreConstructor make = FindCoreConstructor("core_render");
    ASSERT_NE(make, nullptr);
    std::unique_ptr<CBaseObject> made(make(m_core.get(), nullptr));
    EXPECT_NE(dynamic_cast<CCoreRender*>(made.get()), nullptr);
    auto* iface = QueryCoreIface<CCoreRenderIface>(made.get());
    ASSERT_NE(iface, nullptr);
    // Construction alone does not make the object ready; Init binds the configuration, after which
    // the default field of view of 90 can be read.
    EXPECT_EQ(iface->IsReady(), 0) << "before Init";
    EXPECT_EQ(iface->Init(m_core.get()), 1);
    EXPECT_EQ(iface->GetFovX(), 90.0f);
}

} // namespace
} // namespace render_test
