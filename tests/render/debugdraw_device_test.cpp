// Debug drawing on the Direct3D device, headless and on an SDL window: the
// default debug device follows the device's life, a lit cube and a line come
// out in their colours.
#include "debugdraw_fixture.h"

#include "render/device/rend_geometry.h"

#include <cstdlib>
#include <string>

namespace render_test {
namespace {

class DebugDrawDeviceTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        GuiDrawEndLineBatch();
        PrepareClipSpaceDraws();
        ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, -1), 1);
    }
    // A camera at the origin looking down +z through a 90-degree perspective.
    void LookDownZ() { ASSERT_EQ(m_device->SetPerspective(90.0f, 90.0f, 1.0f, 100.0f), 1); }
    // Every channel of the pixel within 3 of the colour's.
    void ExpectColour(uint32_t pixel, uint32_t colour)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((colour >> shift) & 0xFF), 3)
                << std::hex << pixel << " for " << colour;
    }
};

TEST_P(DebugDrawDeviceTest, TheDeviceIsTheDefaultDebugDeviceFromInitToShutdown)
{
    EXPECT_EQ(g_GuiDebugDevice, m_device.get());
    m_device->Shutdown();
    EXPECT_EQ(g_GuiDebugDevice, nullptr);
}

TEST_P(DebugDrawDeviceTest, ACubeLitByTheRecordsAmbientColourCoversTheCentreInRed)
{
    LookDownZ();
    const float cube[6] = {0, 0, 5, 1, 1, 1};
    const t_gui_draw_state state = {0x14, 2, 0xFFFF0000u};
    ASSERT_EQ(m_device->BeginScene(), 1);
    GuiDrawPrimitive(m_device.get(), IdentityMatrix(), 5, cube, &state);
    ASSERT_EQ(m_device->EndScene(0), 1);
    ExpectColour(Pixel(kSize / 2, kSize / 2), 0xFF0000);
    ExpectColour(Pixel(2, 2), 0x000000);
    // The states are back: lighting and blending off as the fixture left them.
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_LIGHTING), 0);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0);
    EXPECT_EQ(m_device->IsLightEnabled(1), 0);
}

TEST_P(DebugDrawDeviceTest, AColourWithoutAlphaDrawsAnOpaqueLineUnderBlending)
{
    ASSERT_EQ(m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1), 1);
    ASSERT_EQ(m_device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA), 1);
    ASSERT_EQ(m_device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA), 1);
    ASSERT_EQ(m_device->EnableLighting(1), 1);
    ASSERT_EQ(m_device->BeginScene(), 1);
    GuiDrawBegin(m_device.get());
    const float y = 1.0f - (20.5f * 2.0f / kSize);
    GuiDrawLine(nullptr, Vec3(-1, y, 0.5f), Vec3(1, y, 0.5f), 0x0000FF00u);
    GuiDrawFlushLines(nullptr);
    GuiDrawEnd(m_device.get());
    ASSERT_EQ(m_device->EndScene(0), 1);
    ExpectColour(Pixel(kSize / 2, 20), 0x00FF00);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_LIGHTING), 1);
}

TEST_P(DebugDrawDeviceTest, ALabelLongerThanTheTextBufferIsCutNotOverrun)
{
    LookDownZ();
    const std::string text(5000, 'W');
    ASSERT_EQ(m_device->BeginScene(), 1);
    GuiDrawText3D(m_device.get(), Vec3(0, 0, 10), text.c_str(), 0xFFFFFF);
    ASSERT_EQ(m_device->EndScene(0), 1);
    int lit = 0;
    for (uint32_t pixel : BackBufferPixels())
        lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0);
}

RENDER_BACKENDS(DebugDrawDeviceTest);

} // namespace
} // namespace render_test
