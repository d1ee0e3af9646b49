// Operations of the later parts of the Direct3D 9 device: the device's life
// (scenes, presentation, reset, state blocks, cursor, debug font) and texture
// surfaces. Each answers its failure value (0, null, or nothing) until its
// part is built.
#include "render/dx8/rend_device_dx8.h"

// ---- set-up and presentation ----

int CRendDeviceDX8::Present(int* lost)
{
    if (lost)
        *lost = 0;
    return 0;
}

int CRendDeviceDX8::PresentBackBuffer(int* lost)
{
    if (lost)
        *lost = 0;
    return 0;
}

int CRendDeviceDX8::DrawText(int, int, int, int, int, const char*, ...)
{
    return 0;
}

int CRendDeviceDX8::DrawText3D(int, int, int, const char*, ...)
{
    return 0;
}

int CRendDeviceDX8::BeginScene()
{
    return 0;
}

int CRendDeviceDX8::EndScene(int)
{
    return 0;
}

int CRendDeviceDX8::IsInScene()
{
    return m_scene_nesting > 0 ? 1 : 0;
}

// ---- state blocks ----

int CRendDeviceDX8::BeginStateBlock()
{
    return 0;
}

IDirect3DStateBlock9* CRendDeviceDX8::EndStateBlock()
{
    return nullptr;
}

int CRendDeviceDX8::ApplyStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

int CRendDeviceDX8::DeleteStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

int CRendDeviceDX8::CaptureStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

// ---- texture surfaces, render targets and cursor ----

CTextureSurface* CRendDeviceDX8::CreateTextureSurface()
{
    return nullptr;
}

int CRendDeviceDX8::SetCursorImage(int, int, IDirect3DBaseTexture9*)
{
    return 0;
}

int CRendDeviceDX8::SetHardwareCursor(int)
{
    return 0;
}

int CRendDeviceDX8::SetCursorPosition(int, int)
{
    return 0;
}

void CRendDeviceDX8::HideCursor(int) {}

// ---- device state and queries ----

int CRendDeviceDX8::IsDeviceReady()
{
    return 0;
}

int CRendDeviceDX8::CanResetDevice()
{
    return 0;
}

int CRendDeviceDX8::ResetDevice()
{
    return 0;
}

int CRendDeviceDX8::BeginDeviceReset()
{
    return 0;
}

int CRendDeviceDX8::EndDeviceReset()
{
    return 0;
}

// ---- construction and reset steps ----

int CRendDeviceDX8::SetDefaultStates()
{
    return 0;
}

int CRendDeviceDX8::CreateDeviceObjects()
{
    return 0;
}

int CRendDeviceDX8::ToggleFullscreen(int, int, int, int)
{
    return 0;
}

int CRendDeviceDX8::CreateDebugFont()
{
    return 0;
}

int CRendDeviceDX8::DestroyDebugFont()
{
    return 0;
}
