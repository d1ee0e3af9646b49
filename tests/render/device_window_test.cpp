// The device's window callback on an SDL window (offscreen driver): resizes
// reset the back buffer only for a new windowed size, a reset that stays lost
// is retried 32 times before the program stops, and cursor requests choose
// between the system cursor and the Direct3D one.
#include "render_fixture.h"

#include "render/framework/dx_framework.h"

namespace render_test {
namespace {

class DeviceWindowTest : public RenderDeviceTest {
protected:
    PWindowEventHandler WindowHandler() override { return CRendDeviceDX8::WindowEventCallback; }

    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        m_device->AddDeviceListener(&m_listener, 0);
        m_device->SetWindowEventHandler(RecordAppEvent, 0);
        // What creating the window and the device queued.
        m_window.PumpMessages();
        AppEvents().clear();
        Heard().clear();
    }

    // Raises a resize of the window to its callback → the callback's answer.
    int RaiseResize(int width, int height, t_window_size_record* size)
    {
        size->width = width;
        size->height = height;
        return CRendDeviceDX8::WindowEventCallback(MSG_WINDOW_RESIZED, size, &m_window);
    }

    std::pair<int, int> BackBufferSize()
    {
        int width = 0, height = 0;
        EXPECT_EQ(m_device->QueryRenderTargetSize(&width, &height), 1);
        return {width, height};
    }

    CNamedListener m_listener{"L"};
};

TEST_P(DeviceWindowTest, ResizesResetOnlyForANewWindowedSize)
{
    const std::vector<std::string> nothing;
    t_window_size_record size;

    // Minimised: nothing is reset and the application hears nothing.
    EXPECT_EQ(RaiseResize(0, kSize, &size), 0);
    EXPECT_TRUE(AppEvents().empty());
    EXPECT_EQ(Heard(), nothing);

    // The same size: passed on with the old size, nothing reset.
    size = t_window_size_record();
    EXPECT_EQ(RaiseResize(kSize, kSize, &size), 1);
    EXPECT_EQ(AppEvents(), (std::vector<t_app_event>{{MSG_WINDOW_RESIZED, kSize, kSize, kSize, kSize}}));
    EXPECT_EQ(Heard(), nothing);

    // A new size, through SDL's own event: the back buffer follows, between the two events.
    AppEvents().clear();
    m_window.Resize(96, 80);
    m_window.PumpMessages();
    EXPECT_EQ(AppEvents(), (std::vector<t_app_event>{{MSG_DEVICE_ABOUT_TO_RESET, 96, 80, kSize, kSize},
                                                     {MSG_WINDOW_RESIZED, 96, 80, kSize, kSize}}));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"core 2", "L 2", "L 3", "core 3"}));
    EXPECT_EQ(BackBufferSize(), std::make_pair(96, 80));
    int width = 0, height = 0;
    m_device->GetScreenSize(&width, &height);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 80);

    // The back buffer follows the client area, whatever size the event says.
    size = t_window_size_record();
    EXPECT_EQ(RaiseResize(120, 90, &size), 1);
    EXPECT_EQ(BackBufferSize(), std::make_pair(96, 80));

    // In full screen a resize is not passed on.
    ASSERT_EQ(m_device->SetFullscreen(1, 640, 480, PIXELFORMAT_X8R8G8B8, 60), 1);
    AppEvents().clear();
    Heard().clear();
    size = t_window_size_record();
    EXPECT_EQ(RaiseResize(200, 100, &size), 0);
    EXPECT_TRUE(AppEvents().empty());
    EXPECT_EQ(Heard(), nothing);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(DeviceWindowTest, AResetThatStaysLostIsTriedThirtyTwoTimesThenStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_device->SetResetRetryDelay(0);
    EXPECT_EXIT(
        {
            D3D()->SimulateDeviceLoss(1000);
            m_window.Resize(96, 80);
            t_window_size_record size;
            RaiseResize(96, 80, &size);
        },
        testing::ExitedWithCode(255),
        "MSG_WINDOW_RESIZED: calling device Reset\\(\\): 0\n.*MSG_WINDOW_RESIZED: calling device Reset\\(\\): 31\n"
        "ASSERTION failed");
}

TEST_P(DeviceWindowTest, AResizeWithAPixelShaderStillPushedStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_device->PushPixelShader(nullptr);
            t_window_size_record size;
            RaiseResize(96, 80, &size);
        },
        testing::ExitedWithCode(255), "ASSERTION failed");
    ASSERT_EQ(m_device->PushPixelShader(nullptr), 1);
    ASSERT_EQ(m_device->PopPixelShader(), 1);
    t_window_size_record size;
    EXPECT_EQ(RaiseResize(kSize, kSize, &size), 1) << "an empty stack resizes";
}

TEST_P(DeviceWindowTest, CursorRequestsChooseTheSystemOrTheDirect3DCursor)
{
    const struct {
        int hardware_count, hide;
        int32_t handled;
        BOOL direct3d_shown;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 1, 0}};
    for (const auto& c : cases) {
        m_device->SetHardwareCursor(c.hardware_count);
        m_device->HideCursor(c.hide);
        int32_t answer = kWindowCursorAnswerClient;
        AppEvents().clear();
        CRendDeviceDX8::WindowEventCallback(MSG_WINDOW_SET_CURSOR, &answer, &m_window);
        EXPECT_EQ(answer, c.handled) << c.hardware_count << " " << c.hide;
        EXPECT_EQ(D3D()->ShowCursor(0), c.direct3d_shown) << c.hardware_count << " " << c.hide;
        EXPECT_EQ(AppEvents(), (std::vector<t_app_event>{{MSG_WINDOW_SET_CURSOR, c.handled, 0, 0, 0}}))
            << "the application hears the answer";
    }
}

INSTANTIATE_TEST_SUITE_P(Window, DeviceWindowTest, testing::Values(Backend::kSdlOffscreen), BackendName);

} // namespace
} // namespace render_test
