#include "game/startup/game_stub.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/ui.h"
#include "foundation/platform_services.h"
#include "game/startup/splash.h"
#include "game/startup/stub_app.h"
#include "platform/window/platform_window.h"

namespace {
constexpr const char* kGameStubSource = "game_stub";
}

CGameStub::~CGameStub()
{
    Shutdown();
}

std::unique_ptr<CEngineCore> CGameStub::CreateCore()
{
    return std::make_unique<CEngineCore>();
}

bool CGameStub::RunLauncher(CEngineCore* core)
{
    return CStubApp(core).InitInstance();
}

int CGameStub::Init(int width, int height, int device_flag, const char* title, int show, const char* arguments)
{
    if (m_core)
        AssertFailed(kGameStubSource, __LINE__);
    KernelStartup();
    m_kernel_started = true;

    // The device's window callback is not built yet: until then the window raises its events to nobody.
    m_window = std::make_unique<CGUIWindow>();
    if (!m_window->Create(nullptr, width, height, WINDOW_STYLE_OVERLAPPED, nullptr))
        AssertFailed(kGameStubSource, __LINE__);
    if (title)
        m_window->SetTitle(title);
    g_main_window = m_window.get();

    m_core = CreateCore();
    if (!m_core)
        AssertFailed(kGameStubSource, __LINE__);
    SetWaitCursor(1);
    ShowSplash(1);
    const int started = m_core->Init(0, 0, nullptr, arguments);
    ShowSplash(0);
    SetWaitCursor(0);
    if (!started)
        return 0;

    if (!RunLauncher(m_core.get())) {
        m_core.reset();
        return 0;
    }

    CAttributeSet* config = m_core->GetAttributes();
    m_window->Resize(config->GetInt("Render core\\xres"), config->GetInt("Render core\\yres"));

    m_own_device.reset(dynamic_cast<CRendDevice*>(m_core->CreateRenderDevice()));
    m_device = m_own_device.get();
    if (!m_device)
        AssertFailed(kGameStubSource, __LINE__);
    if (!m_device->Init(width, height, 4, device_flag ? kDeviceFlags : kDeviceFlagsOff, m_window.get(), nullptr))
        return 0;
    // The core owns the device once it took it, also when its renderer backend then did not start.
    const int ready = m_core->LogHWCaps(m_device);
    if (ready || m_core->GetRenderDevice())
        (void)m_own_device.release();
    if (!ready)
        return 0;
    if (!show)
        m_window->Show(0);
    return 1;
}

void CGameStub::Shutdown()
{
    // A device the core did not take still listens to the core: it goes first.
    m_own_device.reset();
    m_core.reset();
    m_device = nullptr;
    m_window.reset();
    g_main_window = nullptr;
    if (m_kernel_started) {
        KernelShutdown();
        m_kernel_started = false;
    }
}
