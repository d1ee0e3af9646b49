// Scenes, presentation and the debug text of the Direct3D 9 device.
#include "render/dx8/rend_device_dx8.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "render/framework/dx_font.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Frames the drawing of a picture and shows the result. BeginScene and EndScene keep a nesting
// count that IsInScene reads, and EndScene also unbinds resources and may print the statistics.
// Presenting clears those statistics and tells a lost device apart from a real failure. The text
// methods format into a fixed buffer and print through m_debug_font, answering 0 when there is no
// font.
constexpr const char* kRendDx8FrameSource = "d3d8_render";
// Callers keep their debug texts within this many characters.
constexpr int kTextSize = 1024;

uint32_t TextColour(int red, int green, int blue)
{
    // Alpha is always full. Red 255, green 128, blue 0 give 0xFFFF8000. Components must lie within
    // 0 to 255, as a larger one would carry into its neighbour.
    return 0xFF000000u + (uint32_t(red) << 16) + (uint32_t(green) << 8) + uint32_t(blue);
}

// Wrapping the array in a struct lets it be returned by value.
struct t_debug_text {
    char chars[kTextSize];
};

t_debug_text FormatDebugText(const char* format, va_list args)
{
    t_debug_text text;
    // Longer text is cut to 1023 characters and still ends in a null.
    std::vsnprintf(text.chars, sizeof text.chars, format, args);
    return text;
}

} // namespace

int CRendDeviceDX8::BeginScene()
{
    if (!m_device)
        return 0;
    CRendDevice::BeginScene();
    // The count rises before the device answers, so a BeginScene that fails still needs its
    // EndScene.
    ++m_scene_nesting;
    const HRESULT hr = m_device->BeginScene();
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::EndScene(int show_stats)
{
    if (!m_device)
        return 0;
    // Unbinding makes the device drop its references, so that resources released later are really
    // freed.
    for (DWORD stage = 0; stage < kStageCount; ++stage)
        m_device->SetTexture(stage, nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    if (m_scene_nesting <= 0)
        AssertFailed(kRendDx8FrameSource, __LINE__);
    --m_scene_nesting;
    // The statistics are drawn text, so they must be printed before the device's scene ends.
    if (show_stats && m_core->GetScriptVar(CSV_DISPLAY_R_STATS).AsInt())
        PrintStats(0, 25, 15, 20, 0xFFFFFFFFu, 0xFF000040u);
    const HRESULT hr = m_device->EndScene();
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

int CRendDeviceDX8::IsInScene()
{
    return m_scene_nesting > 0 ? 1 : 0;
}

int CRendDeviceDX8::Present(int* lost)
{
    // With rendering disabled nothing is shown, yet the caller sees success; the statistics are
    // not cleared on this path.
    if (!m_rendering_enabled) {
        if (lost)
            *lost = 0;
        return 1;
    }
    return PresentBackBuffer(lost);
}

int CRendDeviceDX8::PresentBackBuffer(int* lost)
{
    // The counters restart even if presenting fails.
    ResetStats(&m_stats);
    if (lost)
        *lost = 0;
    if (!m_device)
        return 0;
    if (SUCCEEDED(m_device->Present(nullptr, nullptr, nullptr, nullptr)))
        return 1;
    // A lost device is no failure: the frame loop resets it once it can be reset (which Direct3D
    // may already answer here).
    const HRESULT level = m_device->TestCooperativeLevel();
    if (level != D3DERR_DEVICELOST && level != D3DERR_DEVICENOTRESET)
        return 0;
    if (lost)
        *lost = 1;
    return 1;
}

int CRendDeviceDX8::DrawText(int x, int y, int red, int green, int blue, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const t_debug_text text = FormatDebugText(format, args);
    va_end(args);
    // The result is 1 only if a font exists and it printed.
    return m_debug_font &&
           SUCCEEDED(m_debug_font->Print(float(x), float(y), TextColour(red, green, blue), text.chars, DXTEXT_FILTERED));
}

int CRendDeviceDX8::DrawText3D(int red, int green, int blue, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const t_debug_text text = FormatDebugText(format, args);
    va_end(args);
    return m_debug_font && SUCCEEDED(m_debug_font->Print3D(text.chars, TextColour(red, green, blue),
                                                           DXTEXT_CENTERED_X | DXTEXT_CENTERED_Y | DXTEXT_TWOSIDED |
                                                               DXTEXT_FILTERED));
}
