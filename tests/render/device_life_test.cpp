// The Direct3D 9 device's life on both back-ends: Init with the game stub's
// flags, frames and presentation, a (simulated) lost device and its reset,
// state blocks and their leak report, and the full-screen toggle.
#include "render_fixture.h"

#include "render/caps/device_queries.h"
#include "render/framework/dx_font.h"
#include "render/framework/dx_framework.h"

#include <algorithm>

namespace render_test {
namespace {

class DeviceLifeTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        // Drops the events recorded while the base fixture was set up, so the tests see only their
        // own.
        AppEvents().clear();
    }

    // Whether the back buffer holds a pixel of the colour (each channel within 15) in the
    // rectangle [0, width) x [0, height).
    bool HasPixel(int width, int height, uint32_t rgb)
    {
        int stride = 0;
        const std::vector<uint32_t> pixels = BackBufferPixels(&stride);
        // The mask keeps the upper four bits of each channel and drops alpha, so a match means the
        // same band of 16 levels: 0xF8F10C counts as 0xFFFF00, but 0xEFFF00 does not. Rows are
        // stepped by the stride the read returned.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((pixels[size_t(y) * size_t(stride) + size_t(x)] & 0xF0F0F0u) == (rgb & 0xF0F0F0u))
                    return true;
        return false;
    }
};

TEST_P(DeviceLifeTest, InitWithTheGameStubsFlagsGivesADepthStencilBufferCapsAndDefaultStates)
{
    // Replaces the fixture's device, so the checks below see these flags and not the default ones.
    MakeDevice(DEVICE_INIT_FRAME | DEVICE_INIT_CORE | DEVICE_INIT_STENCIL8 | DEVICE_INIT_DEPTH);
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_STENCIL), 8);
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_DEPTH), 24);
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_COLOR), 32);
    EXPECT_EQ(m_device->GetCaps()->ps_major, 3);
    EXPECT_GT(m_device->GetCaps()->max_texture_size, 0);
    EXPECT_STREQ(m_device->GetFramework()->GetDeviceDescription(), "HAL (hw vp): Corvane Direct3D 9 layer on OpenGL");
    EXPECT_EQ(m_device->GetFramework()->GetPresentParameters()->AutoDepthStencilFormat, D3DFMT_D24S8);

    // Some of these differ from what a fresh Direct3D 9 device has: lighting starts on,
    // normalizing and dithering start off, and specular comes from the second vertex colour. Those
    // entries fail if Init leaves the states untouched.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {{D3DRS_LIGHTING, 0},        {D3DRS_NORMALIZENORMALS, 1},
                  {D3DRS_LOCALVIEWER, 1},     {D3DRS_DITHERENABLE, 1},
                  {D3DRS_COLORVERTEX, 1},     {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
                  {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}};
    for (const auto& s : states)
        EXPECT_EQ(D3DRenderState(s.state), s.value) << s.state;
    // The device's limit is capped at 8: a limit of 16 gives 8, a limit of 4 stays 4.
    const DWORD anisotropy = DWORD(std::min(m_device->GetCaps()->max_anisotropy, 8));
    for (int stage = 0; stage < m_device->GetMaxTextureStages(); ++stage) {
        const struct {
            D3DSAMPLERSTATETYPE state;
            DWORD value;
        } samplers[] = {{D3DSAMP_MINFILTER, D3DTEXF_LINEAR},   {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                        {D3DSAMP_MIPFILTER, D3DTEXF_POINT},    {D3DSAMP_MAXANISOTROPY, anisotropy},
                        {D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu}};
        for (const auto& s : samplers) {
            DWORD value = 0;
            D3D()->GetSamplerState(DWORD(stage), s.state, &value);
            EXPECT_EQ(value, s.value) << stage << " " << s.state;
        }
    }
    D3DMATERIAL9 material = {};
    D3D()->GetMaterial(&material);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Specular.r, 1.0f);
    EXPECT_EQ(material.Emissive.g, 0.0f);

    ASSERT_NE(m_device->GetDebugFont(), nullptr);
    EXPECT_NE(m_device->GetDebugFont()->GetTexture(), nullptr);
    // Init makes the device's servers.
    EXPECT_NE(m_device->GetTextureServer(), nullptr);
    EXPECT_NE(m_device->GetGFX2D(), nullptr);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(DeviceLifeTest, FramesPresentAndEachPresentStartsTheStatisticsAfresh)
{
    t_render_stats& stats = *m_device->GetStats();
    // Only the difference counts, so frames presented before this point do not matter.
    const int32_t frames = stats[STAT_FRAMES];
    // Put in by hand, so that the zero after Present shows the counter was reset.
    stats[STAT_DRAW_CALLS] = 5;
    ASSERT_EQ(m_device->BeginScene(), 1);
    EXPECT_EQ(m_device->IsInScene(), 1);
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 255, 255, 1.0f, -1), 1);
    EXPECT_EQ(m_device->DrawText(1, 1, 255, 255, 0, "%d fps", 60), 1);
    // Binds stage 3 directly on the Direct3D device, so that there is something for EndScene to
    // unbind.
    D3D()->SetTexture(3, m_device->GetDebugFont()->GetTexture());
    ASSERT_EQ(m_device->EndScene(1), 1);
    EXPECT_EQ(m_device->IsInScene(), 0);
    IDirect3DBaseTexture9* bound = nullptr;
    D3D()->GetTexture(3, &bound);
    EXPECT_EQ(bound, nullptr) << "EndScene unbinds the stages";
    // The bottom right corner lies away from the text at the top left, so it shows the blue of the
    // clear.
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_TRUE(HasPixel(kSize, 16, 0xFFFF00u)) << "the yellow text";

    // Starts at -1, so that reading 0 shows Present wrote the answer.
    int lost = -1;
    ASSERT_EQ(m_device->Present(&lost), 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(stats[STAT_FRAMES], frames + 1);
    EXPECT_EQ(stats[STAT_DRAW_CALLS], 0);

    // While rendering is disabled, Clear and Present succeed without doing anything.
    m_device->SetRenderingEnabled(0);
    // The 5 has to survive this time, because a disabled Present neither counts a frame nor resets
    // the statistics. The corner likewise stays blue although a red clear was asked for.
    stats[STAT_DRAW_CALLS] = 5;
    EXPECT_EQ(m_device->Clear(CLEAR_COLOR, 255, 0, 0, 255, 1.0f, -1), 1);
    EXPECT_EQ(m_device->Present(&lost), 1);
    EXPECT_EQ(stats[STAT_FRAMES], frames + 1);
    EXPECT_EQ(stats[STAT_DRAW_CALLS], 5);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(DeviceLifeTest, ALostDeviceIsResetWithItsFontAndARestoringFrame)
{
    CNamedListener a("A"), b("B");
    // The second case leaves out the core's flag, so the same sequence is expected without the
    // core at its two ends.
    const struct {
        uint32_t flags;
        std::vector<std::string> heard;
    } cases[] = {
        {kDefaultFlags, {"core 2", "A 2", "B 2", "B 3", "A 3", "core 3"}},
        {kDefaultFlags & ~DEVICE_INIT_CORE, {"A 2", "B 2", "B 3", "A 3"}},
    };
    for (const auto& c : cases) {
        // A new device per case starts without the listeners added in the previous round, so none
        // is told twice.
        MakeDevice(c.flags);
        m_device->AddDeviceListener(&a, 0);
        m_device->AddDeviceListener(&b, 9);
        Heard().clear();
        // With a count of 3, Present reports the loss, and CanResetDevice then refuses twice
        // before it agrees. Even then the device is not ready until the three reset steps below
        // have run.
        D3D()->SimulateDeviceLoss(3);
        int lost = 0;
        EXPECT_EQ(m_device->Present(&lost), 1);
        EXPECT_EQ(lost, 1);
        EXPECT_EQ(m_device->CanResetDevice(), 0);
        EXPECT_EQ(m_device->CanResetDevice(), 0);
        EXPECT_EQ(m_device->CanResetDevice(), 1) << "the device answers lost as often as asked";
        EXPECT_EQ(m_device->IsDeviceReady(), 0);
        ASSERT_NE(m_device->GetDebugFont(), nullptr);

        // The steps depend on their order. Direct3D 9 refuses a Reset while resources in the
        // default pool are alive, so they must be let go before ResetDevice, and the font's
        // texture must be there again after EndDeviceReset.
        ASSERT_EQ(m_device->BeginDeviceReset(), 1);
        ASSERT_EQ(m_device->ResetDevice(), 1) << "the font let go of what a reset may not keep";
        ASSERT_EQ(m_device->EndDeviceReset(), 1);
        EXPECT_EQ(m_device->IsDeviceReady(), 1);
        EXPECT_EQ(Heard(), c.heard);
        ASSERT_NE(m_device->GetDebugFont(), nullptr);
        EXPECT_NE(m_device->GetDebugFont()->GetTexture(), nullptr);

        // The restoring frame: grey, with the white text at the top left.
        EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0x32323232u);
        EXPECT_TRUE(HasPixel(kSize, 16, 0xFFFFFFu));
        EXPECT_EQ(TakeErrors(), "");
    }
}

TEST_P(DeviceLifeTest, StateBlocksGetAllocationIdsOverTheDevicesLife)
{
    // Whatever is set between the begin and the end goes into the block, here just the cull mode.
    auto record = [&](DWORD cull) {
        EXPECT_EQ(m_device->BeginStateBlock(), 1);
        D3D()->SetRenderState(D3DRS_CULLMODE, cull);
        return m_device->EndStateBlock();
    };
    IDirect3DStateBlock9* first = record(D3DCULL_NONE);
    IDirect3DStateBlock9* second = record(D3DCULL_CW);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_device->GetStateBlockId(first), 0);
    EXPECT_EQ(m_device->GetStateBlockId(second), 1);

    const int32_t applied = (*m_device->GetStats())[STAT_STATE_BLOCKS];
    ASSERT_EQ(m_device->ApplyStateBlock(second), 1);
    EXPECT_EQ(D3DRenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ((*m_device->GetStats())[STAT_STATE_BLOCKS], applied + 1);
    D3D()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Capturing refreshes the states the block already holds with their current values. The first
    // block was recorded with D3DCULL_NONE and now holds D3DCULL_CCW, which the apply below brings
    // back.
    ASSERT_EQ(m_device->CaptureStateBlock(first), 1);
    D3D()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_device->ApplyStateBlock(first), 1);
    EXPECT_EQ(D3DRenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));

    EXPECT_EQ(m_device->DeleteStateBlock(first), 1);
    // The deleted block serves only as a key here, and -1 means that no such block is listed.
    EXPECT_EQ(m_device->GetStateBlockId(first), -1);
    IDirect3DStateBlock9* third = record(D3DCULL_NONE);
    EXPECT_EQ(m_device->GetStateBlockId(third), 2) << "ids are never given twice";
    // The remaining blocks must go before the device does, because shutting down with a block
    // alive stops the program.
    EXPECT_EQ(m_device->DeleteStateBlock(second), 1);
    EXPECT_EQ(m_device->DeleteStateBlock(third), 1);
}

TEST_P(DeviceLifeTest, ShuttingDownWithTwoStateBlocksAliveNamesThemAndStops)
{
    // In this style the statement runs in a freshly started child process, so the two blocks are
    // left alive there and the parent's device can still shut down normally.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2; ++i) {
                m_device->BeginStateBlock();
                m_device->EndStateBlock();
            }
            m_device->Shutdown();
        },
        testing::ExitedWithCode(255),
        "RendDevice: 2 state-block still allocated\n0x[0-9A-F]{16} : alloc-ID \\(000000000[01]\\)\n"
        "0x[0-9A-F]{16} : alloc-ID \\(000000000[01]\\)\n.*ASSERTION failed");
}

TEST_P(DeviceLifeTest, FullScreenTogglesOnlyWhenTheFlagChangesAndTellsTheApplication)
{
    // The mode list is fixed, so that the refresh rate chosen below does not depend on the
    // machine's display.
    const CScopedDisplayModes modes(
        {{640, 480, 60, D3DFMT_X8R8G8B8}, {640, 480, 75, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}});
    m_device->SetWindowEventHandler(RecordAppEvent, 7);
    // Empties the log, so that the next check sees only what SetFullscreen writes.
    TakeLines();

    // The device is already windowed, so the call succeeds without a reset, whatever size and rate
    // it names.
    EXPECT_EQ(m_device->SetFullscreen(0, 640, 480, PIXELFORMAT_X8R8G8B8, 70), 1);
    EXPECT_EQ(TakeLines(), "");
    EXPECT_TRUE(AppEvents().empty());

    ASSERT_EQ(m_device->SetFullscreen(1, 640, 480, PIXELFORMAT_X8R8G8B8, 70), 1);
    EXPECT_EQ(m_device->IsFullscreen(), 1);
    EXPECT_NE(TakeLines().find("CRendDeviceDX8::ToggleFullscreen: 640x480 (75 Hz)\n"), std::string::npos)
        << "70 Hz is not offered at that size: its highest rate is taken";
    EXPECT_EQ(AppEventUser(), 7u);
    // The first event comes before the reset and carries the old size in its last two fields. The
    // second brings the new size, and the third asks for a repaint.
    EXPECT_EQ(AppEvents(), (std::vector<t_app_event>{{MSG_DEVICE_ABOUT_TO_RESET, 0, 0, kSize, kSize},
                                                     {MSG_WINDOW_RESIZED, 640, 480, 0, 0},
                                                     {MSG_WINDOW_PAINT, 0, 0, 0, 0}}));
    const D3DPRESENT_PARAMETERS& pp = *m_device->GetFramework()->GetPresentParameters();
    EXPECT_EQ(pp.Windowed, 0);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 75u);
    int width = 0, height = 0;
    m_device->GetScreenSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    AppEvents().clear();
    // Full screen is already on, so even a different size changes nothing and the application
    // hears nothing.
    EXPECT_EQ(m_device->SetFullscreen(1, 800, 600, PIXELFORMAT_X8R8G8B8, 60), 1);
    EXPECT_TRUE(AppEvents().empty());

    // The assertion handler leaves full screen through the display object.
    IDisplayDevice* display = m_device.get();
    // Going back to a window ignores the 640 x 480 passed here: the screen size returns to the
    // window's own kSize, checked below.
    ASSERT_EQ(display->SetDisplayMode(0, 640, 480, PIXELFORMAT_X8R8G8B8, 60), 1);
    EXPECT_EQ(display->IsFullscreen(), 0);
    EXPECT_EQ(m_device->GetFramework()->GetPresentParameters()->Windowed, 1);
    m_device->GetScreenSize(&width, &height);
    EXPECT_EQ(width, kSize);
    EXPECT_EQ(height, kSize);
    // Leaving full screen raises three events, as many as entering it did.
    EXPECT_EQ(AppEvents().size(), 3u);
    EXPECT_EQ(TakeErrors(), "");
}

RENDER_BACKENDS(DeviceLifeTest);

} // namespace
} // namespace render_test
