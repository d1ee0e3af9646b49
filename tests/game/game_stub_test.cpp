// The game stub: the engine's start and shutdown order around the core, the
// launcher, the main window and the render device.
#include "startup_fixture.h"

#include "foundation/kernel/kernel.h"

namespace startup_test {
namespace {

class GameStubTest : public StartupTest {
protected:
    void TearDown() override
    {
        m_stub.Shutdown();
        StartupTest::TearDown();
    }
    CTestGameStub m_stub;
};

TEST_F(GameStubTest, SizesTheWindowFromTheConfigurationBeforeTheDeviceGetsTheInitSize)
{
    // The real device on the offscreen window: the configured 800 x 600 comes through the launcher.
    Settings().real_device = true;
    Settings().xres = 800;
    Settings().yres = 600;
    ASSERT_EQ(m_stub.Init(1024, 768, 1, "Corvane test", 0, "player"), 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core Init player", "launcher", "CreateRenderDevice",
                                                   "device Init 1024x768 4 flags 0x88C window 800x600", "LogHWCaps"}));
    ASSERT_NE(m_stub.GetWindow(), nullptr);
    EXPECT_EQ(g_main_window, m_stub.GetWindow());
    EXPECT_STREQ(SDL_GetWindowTitle(m_stub.GetWindow()->GetHandle()), "Corvane test");
    EXPECT_EQ(SDL_GetWindowFlags(m_stub.GetWindow()->GetHandle()) & SDL_WINDOW_SHOWN, 0u);
    ASSERT_NE(m_stub.GetRenderDevice(), nullptr);
    EXPECT_EQ(m_stub.GetRenderDevice()->GetWindow(), m_stub.GetWindow());
    EXPECT_NE(m_stub.GetRenderDevice()->GetD3DDevice(), nullptr) << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    // The launcher (headless here) wrote the configuration back as it was filled.
    EXPECT_EQ(m_stub.GetCore()->GetAttributes()->GetInt("Render core\\xres"), 800);

    // Shutdown: the core (with the device it took), the window, the main window and the kernel.
    Journal().clear();
    m_stub.Shutdown();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"device deleted", "core deleted"}));
    EXPECT_EQ(m_stub.GetCore(), nullptr);
    EXPECT_EQ(m_stub.GetWindow(), nullptr);
    EXPECT_EQ(g_main_window, nullptr);
    EXPECT_EQ(g_kernel, nullptr);
}

TEST_F(GameStubTest, WithoutTheDeviceFlagTheDeviceGetsTheOtherFlags)
{
    ASSERT_EQ(m_stub.Init(640, 480, 0, nullptr, 1, nullptr), 1);
    EXPECT_EQ(Journal()[0], "core Init (none)");
    EXPECT_EQ(Journal()[3], "device Init 640x480 4 flags 0x88E window 1024x768");
}

TEST_F(GameStubTest, QuitInTheLauncherDeletesTheCoreInsideInit)
{
    Settings().launcher = false;
    EXPECT_EQ(m_stub.Init(1024, 768, 1, "", 0, nullptr), 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core Init (none)", "launcher", "core deleted"}));
    EXPECT_EQ(m_stub.GetCore(), nullptr);
    EXPECT_EQ(m_stub.GetRenderDevice(), nullptr);
    // Shutdown finds no core and still closes the window and stops the kernel.
    ASSERT_NE(m_stub.GetWindow(), nullptr);
    m_stub.Shutdown();
    EXPECT_EQ(Journal().size(), 3u);
    EXPECT_EQ(m_stub.GetWindow(), nullptr);
    EXPECT_EQ(g_main_window, nullptr);
    EXPECT_EQ(g_kernel, nullptr);
}

TEST_F(GameStubTest, FailedStartsLeaveWhatWasMadeToShutdown)
{
    // A core that does not start is kept for Shutdown; the launcher does not run.
    Settings().core_init = 0;
    EXPECT_EQ(m_stub.Init(1024, 768, 1, "", 0, nullptr), 0);
    EXPECT_NE(m_stub.GetCore(), nullptr);
    m_stub.Shutdown();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"core Init (none)", "core deleted"}));

    // A device that does not initialise stays the stub's and goes before the core it listens to.
    Journal().clear();
    Settings() = t_stub_settings{};
    Settings().device_init = 0;
    EXPECT_EQ(m_stub.Init(1024, 768, 1, "", 0, nullptr), 0);
    EXPECT_NE(m_stub.GetRenderDevice(), nullptr);
    m_stub.Shutdown();
    EXPECT_EQ(Journal().back(), "core deleted");
    EXPECT_EQ(Journal()[Journal().size() - 2], "device deleted");
    EXPECT_EQ(g_kernel, nullptr);
}

}  // namespace
}  // namespace startup_test
