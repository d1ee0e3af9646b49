/*
 * Passes the UI's drawing calls on to the render device and to the CGFX2D object obtained from it.
 * Sampler and colour-write states are pushed and popped by separate calls that the caller must
 * balance, while the two rectangle functions restore their texture operation themselves. Fonts
 * belong to the CGFX2D object and textures to the device, so each is released where it was loaded.
 */
#include "game/ui/ui_draw.h"

#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"

namespace {

// Used for both measuring and wide printing, so a null font gives widths that match the text
// drawn.
const t_font* OrDefault(const t_font* font) { return font ? font : CGFX2D::kDefaultFont; }

}  // namespace

// Must be matched by a PopSamplerState of the same kind.
void CUIDeviceDraw::PushSamplerState(int kind, intptr_t value) { m_device->PushSamplerState(0, kind, value); }

void CUIDeviceDraw::PopSamplerState(int kind) { m_device->PopSamplerState(0, kind); }

void CUIDeviceDraw::PushColorWrite(intptr_t mask) { m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, mask); }

void CUIDeviceDraw::PopColorWrite() { m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE); }

void CUIDeviceDraw::SetResolution(int width, int height) { m_device->GetGFX2D()->SetResolution(width, height); }

void CUIDeviceDraw::Commit() { m_device->GetGFX2D()->Commit(); }

// Takes the texture coordinates before the position, whereas TexRect wants the position first;
// keep the swap when editing.
void CUIDeviceDraw::DrawQuad(uint32_t texture, float u0, float v0, float u1, float v1, float x, float y, float width,
                             float height, uint32_t colour)
{
    CGFX2D* gfx = m_device->GetGFX2D();
    gfx->PushTexOp(4, texture);
    gfx->TexRect(x, y, u0, v0, u1, v1, width, height, colour, 0, 0, nullptr, 0.0f);
    // Pops what was pushed above, so the texture does not carry over into later drawing.
    gfx->PopTexOp();
}

void CUIDeviceDraw::DrawSolidRect(float x, float y, float width, float height, uint32_t colour)
{
    CGFX2D* gfx = m_device->GetGFX2D();
    // Passes 0 in place of a texture, as the rectangle is drawn from the colour alone.
    gfx->PushTexOp(5, 0);
    gfx->TexRect(x, y, 0.0f, 0.0f, 1.0f, 1.0f, width, height, colour, 0, 0, nullptr, 0.0f);
    gfx->PopTexOp();
}

void CUIDeviceDraw::BeginTextRendering(const t_font* font) { m_device->GetGFX2D()->BeginTextRendering(OrDefault(font)); }

void CUIDeviceDraw::EndTextRendering() { m_device->GetGFX2D()->EndTextRendering(); }

void CUIDeviceDraw::PrintText(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                              const char* text)
{
    // Print takes no font, so a null one selects it. The text goes in as an argument of "%s", so a
    // caption such as "50%" is not read as a format.
    if (font)
        m_device->GetGFX2D()->Print4(font, colour, x, y, width, height, "%s", text);
    else
        m_device->GetGFX2D()->Print(colour, x, y, width, height, "%s", text);
}

void CUIDeviceDraw::PrintTextW(const t_font* font, uint32_t colour, float x, float y, float width, float height,
                               const char16_t* text)
{
    // Print3 gets the text directly, without a format string.
    m_device->GetGFX2D()->Print3(OrDefault(font), colour, x, y, width, height, text);
}

// Has no font parameter, so a caller cannot choose a font for shadowed text.
void CUIDeviceDraw::PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                                const char* text)
{
    m_device->GetGFX2D()->PrintWithShadow(colour, shadow, x, y, width, height, "%s", text);
}

void CUIDeviceDraw::PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float width, float height,
                                 const char16_t* text)
{
    m_device->GetGFX2D()->PrintWithShadow2(colour, shadow, x, y, width, height, u"%s", text);
}

float CUIDeviceDraw::TextWidth(const t_font* font, float width, const char* text)
{
    return m_device->GetGFX2D()->GetTextWidth2(OrDefault(font), width, text);
}

float CUIDeviceDraw::TextWidthW(const t_font* font, float width, const char16_t* text)
{
    return m_device->GetGFX2D()->GetTextWidth(OrDefault(font), width, text);
}

// The returned font goes back through FreeFont.
t_font* CUIDeviceDraw::LoadFont(const char* texture, const char* charset)
{
    return m_device->GetGFX2D()->LoadFont(texture, charset);
}

void CUIDeviceDraw::FreeFont(t_font* font) { m_device->GetGFX2D()->FreeFont(font); }

uint32_t CUIDeviceDraw::LoadTexture(const char* name, uint32_t flags) { return m_device->LoadTexture(name, flags); }

void CUIDeviceDraw::ReleaseTexture(uint32_t texture) { m_device->ReleaseTexture(texture); }
