// Losing and restoring the Direct3D 9 device: the cooperative level, the
// reset steps the frame loop calls, what the device releases and recreates
// around them, the windowed resize and the full-screen toggle.
#include "render/dx8/rend_device_dx8.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/window_events.h"
#include "render/caps/device_queries.h"
#include "render/framework/dx_framework.h"

#include <chrono>
#include <thread>

namespace {

constexpr const char* kRendDx8ResetSource = "d3d8_render";
// Resets a resize tries while the device stays lost.
constexpr int kResetAttempts = 32;

} // namespace

// Answers 1 only for D3D_OK: a device that is lost, or that is back but still waiting for its
// Reset, is not ready. No device answers 0.
int CRendDeviceDX8::IsDeviceReady()
{
    return m_device && m_device->TestCooperativeLevel() == D3D_OK ? 1 : 0;
}

// Looser than IsDeviceReady: D3DERR_DEVICENOTRESET also passes, since that is the state in which
// Direct3D accepts a Reset. D3DERR_DEVICELOST answers 0, so the caller has to ask again later.
int CRendDeviceDX8::CanResetDevice()
{
    if (!m_device)
        return 0;
    const HRESULT level = m_device->TestCooperativeLevel();
    return level == D3D_OK || level == D3DERR_DEVICENOTRESET ? 1 : 0;
}

// Does the bare Reset only. Direct3D 9 refuses it while default-pool resources are alive, so
// BeginDeviceReset has to come first and EndDeviceReset after success.
int CRendDeviceDX8::ResetDevice()
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->Reset(m_framework->GetPresentParameters());
    InvalidateVertexSizeCache();
    return SUCCEEDED(hr) ? 1 : 0;
}

// Takes things down from the outside in: the servers, then the device's own objects, then the
// managed resources. When the servers fail, it answers 0 with the device's own objects untouched.
int CRendDeviceDX8::BeginDeviceReset()
{
    if (!ServersDeviceLost())
        return 0;
    OnDeviceLost();
    return EvictManagedResources();
}

// Mirrors BeginDeviceReset: the device's own objects and default states come back before the
// servers restore theirs.
int CRendDeviceDX8::EndDeviceReset()
{
    OnDeviceRestored();
    return ServersDeviceRestored();
}

// Listeners are told first, while the draw objects and the debug font still exist.
// OnDeviceRestored reverses this and notifies them last.
void CRendDeviceDX8::OnDeviceLost()
{
    NotifyDeviceLost(m_init_flags & DEVICE_INIT_CORE);
    ReleaseDrawObjects();
    if (!DestroyDebugFont())
        AssertFailed(kRendDx8ResetSource, __LINE__);
}

// Needs a working m_device. A Reset puts Direct3D's states back to their defaults, so the engine's
// own defaults are set again before anything is drawn.
void CRendDeviceDX8::OnDeviceRestored()
{
    if (!CreateDebugFont())
        AssertFailed(kRendDx8ResetSource, __LINE__);
    RestoreDrawObjects();
    SetDefaultStates();
    // CLEAR_STENCIL is not passed, but the stencil value 0 (not -1) together with CLEAR_DEPTH
    // makes Clear wipe an available stencil too.
    Clear(CLEAR_COLOR | CLEAR_DEPTH, 50, 50, 50, 50, 1.0f, 0);
    // This complete frame is presented before the listeners are notified and, in both callers,
    // before ServersDeviceRestored, so the message is on screen while they work.
    BeginScene();
    DrawText(0, 0, 255, 255, 255, "Restoring, please wait ...");
    EndScene(0);
    Present(nullptr);
    NotifyDeviceRestored(m_init_flags & DEVICE_INIT_CORE);
}

// ---- resize ----

HRESULT CRendDeviceDX8::RetryReset()
{
    HRESULT hr = D3DERR_DEVICELOST;
    // Any failure is retried, not just a lost device. The calling thread sleeps after each failed
    // try, the last included: with a retry time of 100 ms, 32 failures block it for about 3.2
    // seconds. The last result is returned.
    for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
        m_core->Log("MSG_WINDOW_RESIZED: calling device Reset(): %d", attempt);
        hr = m_device->Reset(m_framework->GetPresentParameters());
        if (SUCCEEDED(hr))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_reset_retry_ms));
    }
    return hr;
}

// Answers 1 for a windowed, non-minimised window even when the size did not change and no reset
// took place. The record's old size is filled in only when the window is not minimised.
int CRendDeviceDX8::OnWindowResized(t_window_size_record* size)
{
    const bool fullscreen = !m_framework->IsWindowed();
    const bool minimised = size->width == 0 || size->height == 0;
    InvalidateScreenSize();
    // Resizes come between frames: a pixel shader still pushed is a push without its pop.
    if (m_draw.pixel_shader_depth != -1)
        AssertFailed(kRendDx8ResetSource, __LINE__);
    if (!minimised) {
        int old_width = 0, old_height = 0;
        QueryRenderTargetSize(&old_width, &old_height);
        size->old_width = old_width;
        size->old_height = old_height;
        // Only a real change in windowed mode costs a reset: 800x600 to 800x600 does nothing,
        // 800x600 to 1024x768 goes through the whole sequence.
        if ((size->width != old_width || size->height != old_height) && !fullscreen) {
            // Sent before anything is released, so receivers still find the device's resources in
            // place.
            SendWindowEvent(MSG_DEVICE_ABOUT_TO_RESET, size);
            if (!BeginDeviceReset())
                AssertFailed(kRendDx8ResetSource, __LINE__);
            // Kept for comparison after the resize: the reset must happen in place, because
            // m_device is not fetched again here as it is in ToggleFullscreen.
            IDirect3DDevice9* device = m_device;
            HRESULT hr = m_framework->ResizeBackBuffer(size->width, size->height);
            if (hr == D3DERR_DEVICELOST)
                hr = RetryReset();
            if (FAILED(hr) || m_framework->GetDevice() != device)
                AssertFailed(kRendDx8ResetSource, __LINE__);
            // ResizeBackBuffer and RetryReset bypass ResetDevice, which otherwise drops this
            // cache.
            InvalidateVertexSizeCache();
            if (!EndDeviceReset())
                AssertFailed(kRendDx8ResetSource, __LINE__);
        }
    }
    // Invalidated a second time so that a size read during the reset does not outlive it.
    InvalidateScreenSize();
    return !fullscreen && !minimised;
}

// ---- full screen ----

int CRendDeviceDX8::SetFullscreen(int fullscreen, int width, int height, int format, int refresh)
{
    // Compares truth values, so 1 and 2 count as the same mode. m_fullscreen changes only after a
    // successful toggle.
    if ((fullscreen != 0) == (m_fullscreen != 0))
        return 1;
    if (!ToggleFullscreen(width, height, format, refresh))
        return 0;
    m_fullscreen = fullscreen;
    return 1;
}

int CRendDeviceDX8::ToggleFullscreen(int width, int height, int format, int refresh)
{
    const int best = GetBestRefreshRate(width, height, refresh);
    // A negative answer means no best rate was found, and the requested one is used.
    const int rate = best < 0 ? refresh : best;
    Log("%s: %dx%d (%d Hz)", "CRendDeviceDX8::ToggleFullscreen", width, height, rate);
    EvictManagedResources();
    t_window_size_record size;
    GetScreenSize(&size.old_width, &size.old_height);
    SendWindowEvent(MSG_DEVICE_ABOUT_TO_RESET, &size);
    if (!ServersDeviceLost())
        AssertFailed(kRendDx8ResetSource, __LINE__);
    OnDeviceLost();
    InvalidateScreenSize();
    const D3DDISPLAYMODE mode = {UINT(width), UINT(height), UINT(rate), GetD3DFormat(format)};
    // Set only for the duration of the switch, so code reached from inside it can tell a toggle is
    // under way.
    m_toggling = 1;
    const HRESULT hr = m_framework->SwitchFullscreen(mode);
    m_toggling = 0;
    // The switch may leave a different device behind, so the pointer is refreshed before
    // OnDeviceRestored draws with it. The restore steps run even when hr is a failure, which is
    // answered only at the end.
    m_device = m_framework->GetDevice();
    OnDeviceRestored();
    if (!ServersDeviceRestored())
        AssertFailed(kRendDx8ResetSource, __LINE__);
    InvalidateScreenSize();
    size = t_window_size_record();
    GetScreenSize(&size.width, &size.height);
    size.old_width = size.old_height = 0;
    SendWindowEvent(MSG_WINDOW_RESIZED, &size);
    SendWindowEvent(MSG_WINDOW_PAINT, nullptr);
    return SUCCEEDED(hr) ? 1 : 0;
}
