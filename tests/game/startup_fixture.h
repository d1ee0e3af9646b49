// Fixtures of the process start-up tests: a game stub whose core is a test
// core (its Init only applies the configuration a test asks for) and whose
// device records its Init, a stand-in of the machine for the checks, and a
// test in a temporary working folder with a user folder of its own, SDL on
// the offscreen driver, a known display-mode list and the headless message
// boxes cleared. Every event goes into one journal in order.
#pragma once

#include "core/server/engine_core.h"
#include "foundation/fs_fixture.h"
#include "foundation/scoped_env.h"
#include "foundation/platform_services.h"
#include "game/startup/game_stub.h"
#include "game/startup/startup_hardware.h"
#include "platform/sdl_test_setup.h"
#include "render/caps/device_queries.h"
#include "render/gpuid/device_id.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/render_fixture.h"
#include "support/render/recording_rend_device.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace startup_test {

inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

inline void Record(const std::string& line)
{
    Journal().push_back(line);
}

// How the test core, its device and the launcher behave; reset by each StartupTest.
struct t_stub_settings {
    int core_init = 1;          // the core's Init result
    int xres = 1024, yres = 768;  // the configuration the core's Init "reads"
    int editor_mode = 0;
    bool real_device = false;   // the Direct3D device instead of the recording one
    int device_init = 1;        // 0: the device's Init fails before doing anything
    std::optional<bool> launcher;  // the launcher's answer; unset: the real launcher
};

inline t_stub_settings& Settings()
{
    static t_stub_settings settings;
    return settings;
}

// A device that journals its Init with the size and flags it gets and the window's size at that time.
template <typename TDevice>
class CJournalingDevice : public TDevice {
public:
    using TDevice::TDevice;
    int Init(int width, int height, int unused, uint32_t flags, CGUIWindow* window, CGUIWindow* parent) override
    {
        char line[160];
        std::snprintf(line, sizeof line, "device Init %dx%d %d flags 0x%X window %dx%d", width, height, unused, flags,
                      window ? window->GetWidth() : 0, window ? window->GetHeight() : 0);
        Record(line);
        return Settings().device_init ? TDevice::Init(width, height, unused, flags, window, parent) : 0;
    }
    ~CJournalingDevice() override { Record("device deleted"); }
};

// A core whose Init applies the settings' configuration, and whose core render object keeps the
// device LogHWCaps hands it.
class CStubTestCore : public CEngineCore {
public:
    ~CStubTestCore() override
    {
        m_core_render.m_device.reset();
        Record("core deleted");
    }
    CCoreRenderIface* GetCoreRender() override { return &m_core_render; }
    int Init(int32_t, int32_t, void*, const char* arguments) override
    {
        Record(std::string("core Init ") + (arguments ? arguments : "(none)"));
        *static_cast<int32_t*>(GetAttributes()->GetValueAddress("Render core\\xres")) = Settings().xres;
        *static_cast<int32_t*>(GetAttributes()->GetValueAddress("Render core\\yres")) = Settings().yres;
        // No core script here: the default of the core script variable is the value.
        GetScriptVar(CSV_EDITOR_MODE).BindInt("editor_mode", this, Settings().editor_mode);
        return Settings().core_init;
    }
    CBaseObject* CreateRenderDevice() override
    {
        Record("CreateRenderDevice");
        if (Settings().real_device)
            return new CJournalingDevice<CRendDeviceDX8>(this);
        return new CJournalingDevice<CRecordingRendDevice>(this);
    }
    int LogHWCaps(CBaseObject* device) override
    {
        Record("LogHWCaps");
        m_core_render.SetRenderDevice(device);
        return 1;
    }

    CTestCoreRender m_core_render;
};

// A stub on the test core; the launcher answers as the settings say.
class CTestGameStub : public CGameStub {
protected:
    std::unique_ptr<CEngineCore> CreateCore() override { return std::make_unique<CStubTestCore>(); }
    bool RunLauncher(CEngineCore* core) override
    {
        Record("launcher");
        return Settings().launcher ? *Settings().launcher : CGameStub::RunLauncher(core);
    }
};

// The machine as a test sets it up: DirectX 9.0c, SSE, an NVIDIA adapter whose probes all succeed.
class CTestHardware : public IStartupHardware {
public:
    void QueryDirectXVersion(int* major, int* minor, char* letter) override
    {
        *major = m_major;
        *minor = m_minor;
        *letter = m_letter;
    }
    uint32_t GetCpuFeatures() override { return m_cpu_features; }
    int GetGPUIds(uint32_t* device_id, uint32_t* vendor_id) override
    {
        *device_id = m_device_id;
        *vendor_id = m_vendor_id;
        return m_ids_readable;
    }
    void ProbeDepthTextureFormats(CRendDevice*, int* d16, int* d24s8) override
    {
        ++m_probes;
        *d16 = m_d16;
        *d24s8 = m_d24s8;
    }
    int IsNullRenderTargetSupported(CRendDevice*) override { return m_null_target; }

    int m_major = 9, m_minor = 0;
    char m_letter = 'c';
    uint32_t m_cpu_features = 7;
    int m_ids_readable = 1;
    uint32_t m_device_id = 0x0001, m_vendor_id = kVendorNvidia;
    int m_d16 = 1, m_d24s8 = 1, m_null_target = 1;
    int m_probes = 0;
};

using fixture::CScopedEnv;

// The display modes the adapter offers in these tests (all X8R8G8B8): 640 x 480, 800 x 600,
// 1024 x 768, 1280 x 720 and 1920 x 1080, with 60 and 75 Hz for 1024 x 768.
inline std::vector<D3DDISPLAYMODE> TestDisplayModes()
{
    return {{640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
            {1024, 768, 75, D3DFMT_X8R8G8B8},  {1280, 720, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
            {1600, 1200, 60, D3DFMT_R5G6B5}};
}

// A test in a fresh working folder with its own user folder, no test switches, offscreen SDL,
// the test display modes and empty headless message boxes.
class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        Journal().clear();
        Settings() = t_stub_settings{};
        StartOffscreenSdl();
        SetDisplayModeList(TestDisplayModes());
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_old_cwd = cwd;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        fixture::WriteFile(m_dir / "users.ini", "Player\n");
        m_boxes.m_shown.clear();
        m_boxes.m_scripted_answers.clear();
        m_boxes.m_yes_texts.clear();
        m_boxes.m_default_answer = 0;
    }
    void TearDown() override
    {
        m_boxes.m_shown.clear();
        m_boxes.m_default_answer = 1;
        EXPECT_EQ(chdir(m_old_cwd.c_str()), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    fixture::TempDir m_dir;
    CScopedEnv m_xdg{"XDG_DATA_HOME", (m_dir / "xdg").c_str()};
    CScopedEnv m_home_drive{"HOMEDRIVE", nullptr};
    CScopedEnv m_home_path{"HOMEPATH", nullptr};
    CScopedEnv m_headless{"GAME_HEADLESS", nullptr};
    CScopedEnv m_yes{"GAME_MSGBOX_YES", nullptr};
    CHeadlessPlatformServices& m_boxes = GetHeadlessPlatformServices();

private:
    std::string m_old_cwd;
};

}  // namespace startup_test
