// The UI's text and value controls: CUICtrlTextLabel (one line of text,
// aligned in its box, with mouse-over and disabled colours), CUICtrlParagraph
// (string-table text wrapped at a number of characters per line, optionally
// continuing a previous paragraph) and CUICtrlSlider (a knob on a groove,
// dragged with the click action; the kind word "slider" tells it apart).
#pragma once

#include "game/ui/ui_ctrl.h"

#include <string>
#include <vector>

class CUICtrlTextLabel : public CUICtrlBase {
public:
    explicit CUICtrlTextLabel(CUIMgr* manager);
    bool ReadDefinition(CCIDValuePair* block) override;
    // Also recomputes the text offset.
    void SetAlign(int32_t align) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;
    // Store the text (a string-table key with is_key) and realign.
    void SetCaption(const char* text, int is_key);
    void SetCaptionW(const char16_t* text, int is_key);
    void SetFontWidth(float width) { m_font_width = width; }
    void SetFontHeight(float height) { m_font_height = height; }
    float GetFontWidth() const { return m_font_width; }
    float GetFontHeight() const { return m_font_height; }
    float GetTextOffset() const { return m_text_x; }
    float GetMarginVertical() const { return m_margin_y; }
    uint32_t GetCaptionColor() const { return m_caption_colour; }
    const std::u16string& GetCaptionText() const { return m_caption_text; }
    const std::string& GetCaptionKey() const { return m_caption_key; }
    bool HasMouseOver() const { return m_mouse_over_switch; }
    bool GetMouseOverState() const { return m_mouse_over; }
    void SetMouseOverState(bool over) { m_mouse_over = over; }

private:
    // The text drawn: the string-table text of the key, else the caption text; null when both are empty.
    const char16_t* Text() const;

    std::string m_caption_key;
    std::u16string m_caption_text;
    bool m_caption_is_key = true;
    float m_font_width, m_font_height;
    float m_margin_x = 0.0f, m_margin_y = 0.0f;
    float m_text_x = 0.0f;
    uint32_t m_caption_colour;
    bool m_mouse_over_switch = false;
    bool m_mouse_over = false;
    uint32_t m_mouse_over_colour;
    uint32_t m_disabled_colour;
    bool m_shadow = false;
    int32_t m_font_number = -1;
};

class CUICtrlParagraph : public CUICtrlBase {
public:
    explicit CUICtrlParagraph(CUIMgr* manager);
    bool ReadDefinition(CCIDValuePair* block) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;
    void SetText(const char* key) { m_text_key = key ? key : ""; }
    const std::string& GetTextKey() const { return m_text_key; }
    void SetFontWidth(float width) { m_font_width = width; }
    void SetFontHeight(float height) { m_font_height = height; }
    void SetTextColor(uint32_t colour) { m_text_colour = colour; }
    uint32_t GetTextColor() const { return m_text_colour; }
    // Absolute y + vertical margin + row height x line count.
    float GetBottom() const;
    // The text cut into lines by the paragraph's rule (each at most 255 characters).
    std::vector<std::u16string> Layout(const char16_t* text) const;
    // The name of the paragraph this one continues (empty: none).
    const std::string& GetJoinedName() const { return m_joined; }

private:
    const char16_t* Text() const;
    const CUICtrlParagraph* Joined() const;

    std::string m_text_key;
    float m_font_width, m_font_height;
    uint32_t m_text_colour;
    int32_t m_font_number = -1;
    float m_margin_x = 0.0f, m_margin_y = 0.0f;
    int32_t m_chars_per_line = 60;
    float m_row_height = 20.0f;
    int32_t m_first_shift_chars = 0;
    int32_t m_first_shift_pixels = 0;
    std::string m_joined;
};

class CUICtrlSlider : public CUICtrlBase {
public:
    static constexpr uint32_t kGrooveColour = 0xF0F3F3F3;
    static constexpr uint32_t kKnobColour = 0xFFFFD094;
    static constexpr uint32_t kDisabledColour = 0xFF101010;

    explicit CUICtrlSlider(CUIMgr* manager) : CUICtrlBase(manager, KIND_SLIDER) {}
    bool ReadDefinition(CCIDValuePair* block) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;
    bool ActionBegin(int32_t code) override;
    bool ActionEnd(int32_t code) override;
    // Position = (value - min) / (max - min), 0.5 when the range is not above 0.001; not clamped.
    void SetValue(float value);
    float GetPosition() const { return m_position; }
    bool IsDragging() const { return m_dragging; }

private:
    float CursorPosition() const;

    float m_position = 0.5f;
    bool m_dragging = false;
    float m_min = 0.0f, m_max = 1.0f;
};
