// CUIRenderQueue: the UI manager's drawing front. Quads are drawn at once,
// texts are collected during the frame (back to back in one 4096-byte and one
// 4096-character buffer) and drawn together by Render, grouped by font number
// -1, 0, 1, 2, 3 so that each font is set up once per frame. It also measures
// text widths for label alignment. Storage is reused from frame to frame.
#pragma once

#include "foundation/object/base_object.h"
#include "render/gfx2d/gfx2d_font.h"

#include <cstdint>
#include <vector>

class CUIMgr;
class IUIDraw;

class CUIRenderQueue : public CBaseObject {
public:
    static constexpr int kBufferSize = 4096;
    static constexpr uint32_t kShadowColour = 0xFF101010;

    struct t_text {
        int32_t kind;    // 0 8-bit, 1 wide
        int32_t text;    // start index in the buffer of its kind, -1 when it did not fit
        uint32_t colour;
        float x, y, width, height;
        int32_t font_number;  // -1 built-in; also the drawing group
        const t_font* font;
        int32_t shadow;
    };

    explicit CUIRenderQueue(IUIDraw* draw);
    void SetOwner(CUIMgr* owner) { m_owner = owner; }

    // Sampler 0 linear, the 2-D layer on the device's size.
    virtual void BeginFrame();
    // Draws the queued texts by font group, then forgets them.
    virtual void Render();
    // Commits the 2-D layer and restores the sampler.
    virtual void EndFrame();
    // The text's width at the character width with the font number's font (-1 built-in).
    virtual float GetTextWidthW(int32_t font_number, float width, const char16_t* text);
    virtual float GetTextWidth(int32_t font_number, float width, const char* text);
    // Draws at once (texture 0: solid) → 1.
    virtual int DrawQuad(uint32_t texture, float u0, float v0, float u1, float v1, float x, float y, float w, float h,
                         uint32_t colour);
    // Queues a text (appended even when it does not fit into the buffer; it then draws nothing).
    virtual void AddTextW(const t_font* font, int32_t font_number, const char16_t* text, uint32_t colour, float x,
                          float y, float width, float height, int32_t shadow);
    virtual void AddText(const t_font* font, int32_t font_number, const char* text, uint32_t colour, float x, float y,
                         float width, float height, int32_t shadow);

    const std::vector<t_text>& GetTexts() const { return m_texts; }
    IUIDraw* GetDraw() const { return m_draw; }

private:
    const t_font* FontOf(int32_t font_number);
    void DrawText(const t_text& text);

    IUIDraw* m_draw;
    CUIMgr* m_owner = nullptr;
    std::vector<t_text> m_texts;
    char m_chars[kBufferSize];
    int32_t m_chars_used = 0;
    char16_t m_wchars[kBufferSize];
    int32_t m_wchars_used = 0;
};
