// The device's window callback and the cursor: the system cursor over the
// window, or the Direct3D cursor (drawn by the layer at Present) while the
// hardware cursor count is above 0.
#include "render/dx8/rend_device_dx8.h"

#include "platform/d3d9/d3d9.h"
#include "platform/window/cursor.h"
#include "platform/window/platform_window.h"

int CRendDeviceDX8::WindowEventCallback(int event, void* data, CGUIWindow* window)
{
    // Nothing until the device has its Direct3D device, and nothing while it switches modes.
    auto* device = static_cast<CRendDeviceDX8*>(window->GetUserSlot(0));
    if (!device || !device->m_device || device->m_toggling)
        return 0;
    switch (event) {
    case MSG_WINDOW_RESIZED:
        if (!device->OnWindowResized(static_cast<t_window_size_record*>(data)))
            return 0;
        break;
    case MSG_WINDOW_MOUSE_MOVE:
        if (device->m_fullscreen && device->m_hardware_cursor > 0 && !device->m_caps.color_cursor) {
            const auto* point = static_cast<const t_window_point_record*>(data);
            device->SetCursorPosition(point->x, point->y);
        }
        break;
    case MSG_WINDOW_SET_CURSOR: {
        int32_t* handled = static_cast<int32_t*>(data);
        if (device->m_hide_cursor) {
            ShowSystemCursor(0);
            device->m_device->ShowCursor(0);
            *handled = 1;
        } else {
            const bool direct3d = device->m_hardware_cursor > 0;
            // Below 1 the window shows its standard arrow (the default handling).
            ShowSystemCursor(direct3d ? 0 : 1);
            device->m_device->ShowCursor(direct3d ? 1 : 0);
            *handled = direct3d ? 1 : 0;
        }
        break;
    }
    default:
        break;
    }
    return device->SendWindowEvent(event, data);
}

int CRendDeviceDX8::SendWindowEvent(int event, void* data)
{
    RendWindowEventHandler handler = GetWindowEventHandler();
    return handler ? handler(event, data, m_window, GetWindowEventUserValue()) : 0;
}

int CRendDeviceDX8::SetCursorImage(int hot_x, int hot_y, IDirect3DBaseTexture9* texture)
{
    if (!m_device || !texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return 0;
    IDirect3DSurface9* top = nullptr;
    HRESULT hr = static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &top);
    if (SUCCEEDED(hr)) {
        hr = m_device->SetCursorProperties(UINT(hot_x), UINT(hot_y), top);
        top->Release();
    }
    return FAILED(hr) ? ReportD3D("CRendDeviceDX8::SetCursorImage():", hr) : 1;
}

int CRendDeviceDX8::SetHardwareCursor(int count)
{
    m_hardware_cursor = count;
    return 1;
}

int CRendDeviceDX8::SetCursorPosition(int x, int y)
{
    if (m_device)
        m_device->SetCursorPosition(x, y, D3DCURSOR_IMMEDIATE_UPDATE);
    return 1;
}

void CRendDeviceDX8::HideCursor(int hide)
{
    m_hide_cursor = hide;
}
