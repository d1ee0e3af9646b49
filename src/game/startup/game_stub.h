// CGameStub: brings the engine up for the process entry and takes it down
// again. Init starts the kernel, creates the main window, constructs and
// starts the core while the splash shows, runs the launcher, sizes the window
// to the configured resolution and creates and initialises the render device
// on it; Shutdown undoes all of it in reverse.
//
// Ownership: the stub owns the core and the window. It owns the render device
// from its creation until the core takes it (LogHWCaps hands it to the core
// render object), so deleting the core deletes the device.
#pragma once

#include <memory>

#include "render/rend_device.h"

class CEngineCore;

class CGameStub {
public:
    // The render device's Init flags with and without the device flag of Init (Init's third value).
    static constexpr uint32_t kDeviceFlags = 0x88C;
    static constexpr uint32_t kDeviceFlagsOff = 0x88E;

    CGameStub() = default;
    CGameStub(const CGameStub&) = delete;
    CGameStub& operator=(const CGameStub&) = delete;
    // Shutdown.
    virtual ~CGameStub();

    // Brings the engine up (title and arguments may be null; the arguments reach the core's Init)
    // → 1; 0 when the core does not start, the player quits in the launcher (the core is then
    // deleted here), the device does not initialise or the core cannot take it (its renderer
    // backend does not start); the caller then runs Shutdown. A second
    // Init, and a window, core or device that cannot be created, are broken expectations.
    virtual int Init(int width, int height, int device_flag, const char* title, int show, const char* arguments);
    // Deletes a device the core did not take, the core (with the device it took), then the window;
    // forgets the main window and stops the kernel when Init started it.
    virtual void Shutdown();

    virtual CEngineCore* GetCore() { return m_core.get(); }
    virtual CRendDevice* GetRenderDevice() { return m_device; }
    virtual CGUIWindow* GetWindow() { return m_window.get(); }

protected:
    // The core Init starts; a new CEngineCore.
    virtual std::unique_ptr<CEngineCore> CreateCore();
    // Runs the launcher on the core → true for "Start game".
    virtual bool RunLauncher(CEngineCore* core);

private:
    std::unique_ptr<CEngineCore> m_core;
    CRendDevice* m_device = nullptr;
    std::unique_ptr<CRendDevice> m_own_device;  // the device until the core takes it
    std::unique_ptr<CGUIWindow> m_window;
    bool m_kernel_started = false;
};
