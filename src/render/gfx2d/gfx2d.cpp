// The 2-D layer's construction, virtual screen, rectangles, blend pushes
// and flushing.
#include "render/gfx2d/gfx2d.h"

#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/format_args.h"
#include "render/rend_device.h"

#include <cstdint>

namespace {

// Scales rectangles from virtual units to output pixels and draws them at once as four-vertex
// fans, and keeps the state that text and quads share with them. SetResolution has to run before
// drawing, because the scales start at 0 and would collapse a rectangle into the origin.
// Rectangles take their corners from RectCorners and pass through SelectFormat, which skips a
// vertex format that is already selected. PushTexOp and PopTexOp save and restore blend states on
// a small stack of the layer's own. Flush sends out what was queued, and the performance report's
// calls are routed into the ordinary text methods.
constexpr const char* kGroup = "GFX2D";
// The engine vertex formats of text, textured rectangles, rectangles and quads.
constexpr uint32_t kTextFormat = 1041, kTexRectFormat = 3089, kRectFormat = 17, kQuadFormat = 1033;

} // namespace

// A marker that is compared and never dereferenced: ResolveFont swaps it for the loaded default
// font. It differs from null, which means no font at all.
const t_font* const CGFX2D::kDefaultFont = reinterpret_cast<const t_font*>(intptr_t(-2));

// The queues and the text memory get their full size here, so drawing needs no allocation for them
// and the pointers kept in m_sorted stay valid.
CGFX2D::CGFX2D(CRendDevice* device)
    : m_device(device), m_quads(kMaxQuads), m_sorted(kMaxQuads), m_text_vertices(kMaxTextQuads * 4),
      m_text_indices(kMaxTextQuads * 6)
{
    m_view.SetIdentity();
    m_inverse_view.SetIdentity();
    m_text_format = CRendDevice::GetD3DVertexFormat(kTextFormat);
    m_texrect_format = CRendDevice::GetD3DVertexFormat(kTexRectFormat);
    m_rect_format = CRendDevice::GetD3DVertexFormat(kRectFormat);
    m_quad_format = CRendDevice::GetD3DVertexFormat(kQuadFormat);
    for (t_text_vertex& vertex : m_text_vertices)
        vertex = {0.0f, 0.0f, 0.0f, 1.0f, 0, 0.0f, 0.0f};
    // The indices never change, so they are written once. Each character owns four vertices,
    // clockwise from the top left, split into triangles 0-1-3 and 1-2-3; quad 2 gets 8, 9, 11, 9,
    // 10, 11. The highest vertex index is 767 * 4 - 1 = 3067, well inside 16 bits.
    for (int quad = 0; quad < kMaxTextQuads; ++quad) {
        const uint16_t first = uint16_t(quad * 4);
        const uint16_t corners[6] = {first, uint16_t(first + 1), uint16_t(first + 3),
                                     uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)};
        for (int i = 0; i < 6; ++i)
            m_text_indices[size_t(quad) * 6 + size_t(i)] = corners[i];
    }
    CEngineCore* core = device->GetCore();
    // Without a core there are no font settings to read, so the default font stays null and
    // DrawString returns early for it.
    if (core) {
        m_default_font = LoadFont(core->GetScriptVar(CSV_FONT_BITMAP).AsString(),
                                  core->GetScriptVar(CSV_FONT_CHARSET).AsString());
    }
}

CGFX2D::~CGFX2D()
{
    // FreeFont accepts null, but a loaded font releases its texture through m_device, so the
    // device must still be usable when the layer is destroyed.
    FreeFont(m_default_font);
}

void CGFX2D::SetResolution(int width, int height)
{
    // One zero is enough to replace both values with the device's size.
    if (width == 0 || height == 0)
        m_device->GetScreenSize(&width, &height);
    m_output_width = float(width);
    m_output_height = float(height);
    m_inverse_virtual_width = 1.0f / m_virtual_width;
    m_inverse_virtual_height = 1.0f / m_virtual_height;
    // An output of 1600 x 1200 gives 1600 / 1024 = 1.5625 and 1200 / 768 = 1.5625. The axes scale
    // independently, so an output of another shape stretches the picture.
    m_scale_x = m_output_width * m_inverse_virtual_width;
    m_scale_y = m_output_height * m_inverse_virtual_height;
    // Entries still open are dropped without restoring their states, so pushes and pops must be
    // paired before this call.
    m_blend_depth = 0;
    // Zero matches none of the layer's formats, which makes the next SelectFormat reach the
    // device.
    m_current_format = 0;
}

// Only formats selected through this method are remembered. One set on the device by other code
// goes unnoticed until SetResolution clears the memory.
void CGFX2D::SelectFormat(uint32_t fvf)
{
    if (m_current_format == fvf)
        return;
    m_device->SetVertexShaderHandle(fvf);
    m_current_format = fvf;
}

// ---- rectangles ----

void CGFX2D::RectCorners(float x, float y, float width, float height, float corners[4][2]) const
{
    const float left = x * m_scale_x, top = y * m_scale_y;
    // The far edges are scaled from the sum, so a neighbour that starts at x + width begins on the
    // same pixel position. At a scale of 2, a rectangle at (100, 50) of 200 x 100 runs from (200,
    // 100) to (600, 300).
    const float right = (x + width) * m_scale_x, bottom = (y + height) * m_scale_y;
    const float points[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = points[i][0];
        corners[i][1] = points[i][1];
    }
}

// The colours follow the corner order of RectCorners: top left, top right, bottom right, bottom
// left. The fan needs the corners in this order around the edge.
void CGFX2D::DrawRect(const uint32_t colours[4], float x, float y, float width, float height)
{
    float corners[4][2];
    RectCorners(x, y, width, height, corners);
    t_rect_vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, colours[i]};
    // The rectangle lies at depth 0, so a depth write could hide geometry drawn there later. The
    // push is undone below to give the caller's setting back.
    m_device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    SelectFormat(m_rect_format);
    m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, m_rect_format, vertices, 4);
    m_device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
}

void CGFX2D::Rect(float x, float y, float width, float height, uint32_t colour)
{
    CV_PERF_MONITOR("CGFX2D_Rect", kGroup);
    const uint32_t colours[4] = {colour, colour, colour, colour};
    DrawRect(colours, x, y, width, height);
}

void CGFX2D::RectRGB(float x, float y, float width, float height, uint32_t top_left, uint32_t top_right,
                     uint32_t bottom_right, uint32_t bottom_left)
{
    CV_PERF_MONITOR("CGFX2D_RectRGB", kGroup);
    const uint32_t colours[4] = {top_left, top_right, bottom_right, bottom_left};
    DrawRect(colours, x, y, width, height);
}

void CGFX2D::TexRect(float x, float y, float u0, float v0, float u1, float v1, float width, float height,
                     uint32_t colour, int blend, int keep_format, const float* window, float z)
{
    CV_PERF_MONITOR("CGFX2D_TexRect", kGroup);
    float corners[4][2];
    RectCorners(x, y, width, height, corners);
    // Set 1 runs over the same window unless one is given.
    float w0 = u0, w1 = v0, w2 = u1, w3 = v1;
    if (window) {
        w0 = u0 + window[0];
        w1 = v0 + window[1];
        // The scale stretches the window from its moved corner. With set 0 from (0, 0) to (1, 1)
        // and a window of {0.25, 0.5, 2, 2}, set 1 runs from (0.25, 0.5) to (2.25, 2.5).
        w2 = w0 + (u1 - u0) * window[2];
        w3 = w1 + (v1 - v0) * window[3];
    }
    const float set0[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const float set1[4][2] = {{w0, w1}, {w2, w1}, {w2, w3}, {w0, w3}};
    t_texrect_vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i] = {corners[i][0], corners[i][1], z, 1.0f, colour, set0[i][0], set0[i][1], set1[i][0],
                       set1[i][1]};
    }
    if (blend) {
        m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
        m_device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
        m_device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
        // The old argument is saved first and then replaced by the vertex colour's alpha; the pop
        // after the draw brings it back.
        m_device->SaveSamplerState(0, SAMPLER_ALPHAARG1);
        m_device->SetSamplerState(0, SAMPLER_ALPHAARG1, TEXARG_DIFFUSE);
    }
    if (!keep_format)
        SelectFormat(m_texrect_format);
    m_device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, m_texrect_format, vertices, 4);
    m_device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    // Tests the same flag as the setup, so the pops match the pushes, and undoes them in reverse
    // order.
    if (blend) {
        m_device->PopSamplerState(0, SAMPLER_ALPHAARG1);
        m_device->PopRenderState(RENDERSTATE_DESTBLEND);
        m_device->PopRenderState(RENDERSTATE_SRCBLEND);
        m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    }
}

// ---- blend pushes ----

int CGFX2D::PushTexOp(int mode, TexHandle texture)
{
    CV_PERF_MONITOR("CGFX2D_PushTexOp", kGroup);
    // A refused push saves nothing and binds no texture. The caller must then skip its PopTexOp,
    // which would otherwise close an outer push.
    if (m_blend_depth >= kMaxBlendPushes) {
        Log("CGFX2D::PushTexOp(): %d pushes are open, the push is refused", m_blend_depth);
        return 0;
    }
    // The states are read before the mode changes them, and also for a mode outside 0-4, so a pop
    // is due after any push that returned 1.
    m_blend_stack[m_blend_depth++] = {m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE),
                                      m_device->GetRenderState(RENDERSTATE_SRCBLEND),
                                      m_device->GetRenderState(RENDERSTATE_DESTBLEND)};
    // Source and destination factors by mode. For a source of 0.8 over 0.5, mode 2 gives 0.8 * 0.5
    // = 0.4, and mode 3 adds the product twice for 0.8.
    static const int kModes[5][2] = {{BLEND_ONE, BLEND_ONE},
                                     {BLEND_SRCCOLOR, BLEND_DESTCOLOR},
                                     {BLEND_DESTCOLOR, BLEND_ZERO},
                                     {BLEND_DESTCOLOR, BLEND_SRCCOLOR},
                                     {BLEND_SRCALPHA, BLEND_INVSRCALPHA}};
    if (mode >= 0 && mode < 5) {
        m_device->SetRenderState(RENDERSTATE_SRCBLEND, kModes[mode][0]);
        m_device->SetRenderState(RENDERSTATE_DESTBLEND, kModes[mode][1]);
        m_device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    }
    m_device->SetTexture(0, m_device->GetCachedBitmap(texture));
    return 1;
}

int CGFX2D::PopTexOp()
{
    CV_PERF_MONITOR("CGFX2D_PopTexOp", kGroup);
    if (m_blend_depth == 0) {
        Log("CGFX2D::PopTexOp(): no push is open, nothing to pop");
        return 0;
    }
    // Only the blend states come back; the texture bound by PushTexOp stays on stage 0.
    const t_blend_entry& saved = m_blend_stack[--m_blend_depth];
    m_device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, saved.enable);
    m_device->SetRenderState(RENDERSTATE_SRCBLEND, saved.source);
    m_device->SetRenderState(RENDERSTATE_DESTBLEND, saved.dest);
    return 1;
}

// ---- flushing ----

void CGFX2D::Flush()
{
    CV_PERF_MONITOR("CGFX2D_Flush", kGroup);
    // Rectangles and text are already drawn by now, so queued thick lines land after them unless a
    // full queue forced them out earlier.
    m_device->FlushLines2D();
    m_device->FlushLines3D();
    FlushQuads();
}

int CGFX2D::Commit()
{
    Flush();
    return 1;
}

// ---- the performance report's text layer ----

void CGFX2D::SetDrawMode(int)
{
    // The mode is ignored. The batch opened here stays open until EndText closes it.
    BeginTextRendering(kDefaultFont);
}

void CGFX2D::DrawText(int x, int y, uint32_t argb, int width, int height, const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    // Position and glyph size are in virtual units, as for Print.
    Print(argb, float(x), float(y), float(width), float(height), "%s", text);
}
