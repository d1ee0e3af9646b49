/*
 * Passes UI drawing on to an IUIDraw: quads and width queries at once, texts only when Render
 * runs. A queued text is a t_text record with an index into one of two character buffers, so the
 * caller's string may go away once AddText or AddTextW returns. Render empties the records and
 * both buffers together, which ends the life of those indexes. The calls belong in the order
 * BeginFrame, quads and texts, Render, EndFrame, because the pushed sampler states last until
 * EndFrame pops them and EndFrame also commits what was drawn.
 */
#include "game/ui/ui_render_queue.h"

#include "foundation/perf/perf_monitor.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_mgr.h"
#include "render/render_types.h"

#include <cstring>
#include <string>

namespace {

// Stores the text at the buffer's used count when it fits with its terminator → its index, else -1.
template <typename TChar>
int32_t StoreText(TChar* buffer, int32_t& used, const TChar* text)
{
    if (!text)
        return -1;
    const int32_t length = int32_t(std::char_traits<TChar>::length(text));
    // The used count must stay below 4096 after the store: with 4090 used, a 4-character text
    // takes it to 4095 and is stored, while a 5-character one would reach 4096 and is refused.
    if (used + length + 1 >= CUIRenderQueue::kBufferSize)
        return -1;
    const int32_t at = used;
    std::memcpy(buffer + at, text, sizeof(TChar) * (length + 1));
    used += length + 1;
    return at;
}

}  // namespace

CUIRenderQueue::CUIRenderQueue(IUIDraw* draw) : m_draw(draw) { m_texts.reserve(64); }

void CUIRenderQueue::BeginFrame()
{
    m_draw->PushSamplerState(SAMPLER_MINFILTER, 1);
    m_draw->PushSamplerState(SAMPLER_MAGFILTER, 1);
    m_draw->PushSamplerState(SAMPLER_MIPFILTER, 2);
    m_draw->SetResolution(0, 0);
}

void CUIRenderQueue::EndFrame()
{
    m_draw->Commit();
    m_draw->PopSamplerState(SAMPLER_MINFILTER);
    m_draw->PopSamplerState(SAMPLER_MAGFILTER);
    m_draw->PopSamplerState(SAMPLER_MIPFILTER);
}

const t_font* CUIRenderQueue::FontOf(int32_t font_number)
{
    return font_number == -1 || !m_owner ? nullptr : m_owner->GetFont(font_number);
}

float CUIRenderQueue::GetTextWidthW(int32_t font_number, float width, const char16_t* text)
{
    return m_draw->TextWidthW(FontOf(font_number), width, text);
}

float CUIRenderQueue::GetTextWidth(int32_t font_number, float width, const char* text)
{
    return m_draw->TextWidth(FontOf(font_number), width, text);
}

int CUIRenderQueue::DrawQuad(uint32_t texture, float u0, float v0, float u1, float v1, float x, float y, float w,
                             float h, uint32_t colour)
{
    m_draw->DrawQuad(texture, u0, v0, u1, v1, x, y, w, h, colour);
    return 1;
}

void CUIRenderQueue::AddTextW(const t_font* font, int32_t font_number, const char16_t* text, uint32_t colour, float x,
                              float y, float width, float height, int32_t shadow)
{
    const int32_t at = StoreText(m_wchars, m_wchars_used, text);
    // Unlike the characters, the font is kept as a pointer, so it must stay valid until Render.
    m_texts.push_back({1, at, colour, x, y, width, height, font_number, font, shadow});
}

void CUIRenderQueue::AddText(const t_font* font, int32_t font_number, const char* text, uint32_t colour, float x,
                             float y, float width, float height, int32_t shadow)
{
    const int32_t at = StoreText(m_chars, m_chars_used, text);
    m_texts.push_back({0, at, colour, x, y, width, height, font_number, font, shadow});
}

void CUIRenderQueue::DrawText(const t_text& t)
{
    if (t.shadow) {
        if (t.kind == 0)
            m_draw->PrintShadow(t.colour, kShadowColour, t.x + 1.0f, t.y - 1.0f, t.width, t.height, m_chars + t.text);
        else
            m_draw->PrintShadowW(t.colour, kShadowColour, t.x + 1.0f, t.y - 1.0f, t.width, t.height,
                                 m_wchars + t.text);
    } else if (t.kind == 0) {
        m_draw->PrintText(t.font, t.colour, t.x, t.y, t.width, t.height, m_chars + t.text);
    } else {
        m_draw->PrintTextW(t.font, t.colour, t.x, t.y, t.width, t.height, m_wchars + t.text);
    }
}

void CUIRenderQueue::Render()
{
    CV_PERF_MONITOR("CUIRenderQueue_Render", nullptr);
    // Records with a font number outside -1 to 3 match no pass and are dropped undrawn by the
    // clear at the end.
    for (int32_t number = -1; number <= 3; ++number) {
        const t_text* first = nullptr;
        // The group's first record supplies the font for the whole group, even if its own text did
        // not fit; a number without records skips the setup.
        for (const t_text& t : m_texts)
            if (t.font_number == number) {
                first = &t;
                break;
            }
        if (!first)
            continue;
        m_draw->BeginTextRendering(first->font);
        m_draw->PushColorWrite(7);
        for (const t_text& t : m_texts)
            if (t.font_number == number && t.text >= 0)
                DrawText(t);
        m_draw->EndTextRendering();
        m_draw->PopColorWrite();
    }
    m_texts.clear();
    m_chars_used = 0;
    m_wchars_used = 0;
}
