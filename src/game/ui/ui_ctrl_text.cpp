/*
 * Turns caption keys and strings into queued text, and mouse movement into a slider value. Each
 * control reads its own keys and then passes the block to CUICtrlBase, and each Render stops early
 * when RenderBase refuses. A label caches its horizontal text offset, so a change of text has to
 * pass through SetAlign again, while a paragraph wraps its text anew on each Render and GetBottom.
 * The slider keeps its knob as a fraction of its range: ActionBegin starts a drag, Render follows
 * the mouse and reports the value, and ActionEnd stops it.
 */
#include "game/ui/ui_ctrl_text.h"

#include "foundation/values/value_pair.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"

#include <algorithm>
#include <cmath>

namespace {

// Longest line or row text the UI keeps.
constexpr size_t kMaxLine = 255;

// Treats null like an empty string, because both Text() methods can return null.
bool Empty(const char16_t* text) { return !text || !*text; }

}  // namespace

// ---- label ----

CUICtrlTextLabel::CUICtrlTextLabel(CUIMgr* manager)
    : CUICtrlBase(manager, KIND_LABEL),
      m_font_width(manager->DefaultFontWidth()),
      m_font_height(manager->DefaultFontHeight()),
      m_caption_colour(manager->DefaultCaptionColor()),
      m_mouse_over_colour(manager->DefaultCaptionColor()),
      m_disabled_colour(manager->DefaultDisabledColor())
{
}

bool CUICtrlTextLabel::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    ReadString(block, "Caption", &m_caption_key);
    ReadColour(block, "CaptionColor", &m_caption_colour);
    // The switch depends on the key being present. Without it, hovering would replace a custom
    // CaptionColor with the manager's default colour.
    m_mouse_over_switch = block->Has("CaptionColorMouseOver") != 0;
    ReadColour(block, "CaptionColorMouseOver", &m_mouse_over_colour);
    ReadNumber(block, "FontWidth", &m_font_width);
    ReadNumber(block, "FontHeight", &m_font_height);
    ReadInt(block, "FontCode", &m_font_number);
    ReadNumber(block, "MarginHorizontal", &m_margin_x);
    ReadNumber(block, "MarginVertical", &m_margin_y);
    m_shadow = HasFlag(block, "Shadow");
    if (!CUICtrlBase::ReadDefinition(block))
        return false;
    // Comes last because the offset depends on the caption, font and margins read above and on the
    // alignment and size held by the base.
    SetAlign(GetAlign());
    return true;
}

// A literal's pointer refers to m_caption_text, so it must not be kept across a caption change.
const char16_t* CUICtrlTextLabel::Text() const
{
    if (m_caption_is_key)
        return m_caption_key.empty() ? nullptr : m_manager->Localize(m_caption_key.c_str());
    return m_caption_text.empty() ? nullptr : m_caption_text.c_str();
}

// With a box 200 wide, text 80 wide and a margin of 10, align 0 gives an offset of 10, align 1
// gives 60 and align 2 gives 110. Without text or a queue the width counts as 0. SetFontWidth does
// not update the offset, so call this after it.
void CUICtrlTextLabel::SetAlign(int32_t align)
{
    CUICtrlBase::SetAlign(align);
    const char16_t* text = Text();
    CUIRenderQueue* queue = m_manager->GetQueue();
    const float width = Empty(text) || !queue ? 0.0f : queue->GetTextWidthW(m_font_number, m_font_width, text);
    switch (align) {
    case 0: m_text_x = m_margin_x; break;
    case 1: m_text_x = (GetSizeX() - width) / 2.0f; break;
    case 2: m_text_x = GetSizeX() - m_margin_x - width; break;
    default: m_text_x = 0.0f; break;
    }
}

void CUICtrlTextLabel::SetCaption(const char* text, int is_key)
{
    m_caption_key = text ? text : "";
    m_caption_is_key = is_key != 0;
    // A literal is widened one byte to one char16_t, with no decoding of multi-byte text.
    if (!m_caption_is_key)
        m_caption_text.assign(m_caption_key.begin(), m_caption_key.end());
    SetAlign(GetAlign());
}

void CUICtrlTextLabel::SetCaptionW(const char16_t* text, int is_key)
{
    m_caption_text = text ? std::u16string(text).substr(0, kMaxLine) : std::u16string();
    m_caption_is_key = is_key != 0;
    // The key is narrowed unit by unit, so it should hold ASCII characters only.
    if (m_caption_is_key)
        m_caption_key.assign(m_caption_text.begin(), m_caption_text.end());
    SetAlign(GetAlign());
}

bool CUICtrlTextLabel::Render(CUIRenderQueue* queue, float, int focused, int modal)
{
    if (!RenderBase(queue))
        return true;
    const char16_t* text = Text();
    if (m_caption_key.empty() && m_caption_text.empty())
        return true;
    // The order sets the priority: disabled beats an override, which beats mouse-over. Under a
    // modal dialog only a focused label reacts to the mouse.
    uint32_t colour = m_caption_colour;
    if (!IsEnabled())
        colour = m_disabled_colour;
    else if (HasColorOverride())
        colour = GetColorOverride();
    else if (m_mouse_over_switch && m_manager->GetInputMode() != 1 && (!modal || focused) &&
             IsMouseInside(ParentX(), ParentY()))
        colour = m_mouse_over_colour;
    // Rounds up to whole coordinates: 10.25 + 0.5 becomes 11.
    const float x = std::ceil(GetPosX() + m_text_x), y = std::ceil(GetPosY() + m_margin_y);
    queue->AddTextW(m_manager->GetFont(m_font_number), m_font_number, text ? text : u"", colour, x, y, m_font_width,
                    m_font_height, m_shadow);
    return true;
}

// ---- paragraph ----

CUICtrlParagraph::CUICtrlParagraph(CUIMgr* manager)
    : CUICtrlBase(manager, KIND_PARAGRAPH),
      m_font_width(manager->DefaultFontWidth()),
      m_font_height(manager->DefaultFontHeight()),
      m_text_colour(manager->DefaultCaptionColor())
{
}

bool CUICtrlParagraph::ReadDefinition(CCIDValuePair* block)
{
    using namespace ui_keys;
    ReadString(block, "Text", &m_text_key);
    ReadColour(block, "TextColor", &m_text_colour);
    ReadNumber(block, "FontWidth", &m_font_width);
    ReadNumber(block, "FontHeight", &m_font_height);
    ReadInt(block, "FontCode", &m_font_number);
    ReadNumber(block, "MarginHorizontal", &m_margin_x);
    ReadNumber(block, "MarginVertical", &m_margin_y);
    ReadInt(block, "NumberOfCharsPerLine", &m_chars_per_line);
    int32_t row_height = 20;
    ReadInt(block, "RowHeight", &row_height);
    m_row_height = float(row_height);
    ReadInt(block, "FirstLineShift_Chars", &m_first_shift_chars);
    ReadInt(block, "FirstLineShift_Pixels", &m_first_shift_pixels);
    // The join is decided now: only a paragraph already loaded counts; its name is kept.
    std::string joined;
    ReadString(block, "JoinPrevParagraph", &joined);
    CUICtrlBase* previous = joined.empty() ? nullptr : m_manager->GetControl(joined.c_str());
    if (previous && previous->GetKind() == KIND_PARAGRAPH)
        m_joined = joined;
    return CUICtrlBase::ReadDefinition(block);
}

const char16_t* CUICtrlParagraph::Text() const
{
    return m_text_key.empty() ? nullptr : m_manager->LookupString(m_text_key.c_str());
}

// Looks the paragraph up by name each time, so no pointer to it is held between frames. It rejects
// itself, since its text would otherwise start below its own last line.
const CUICtrlParagraph* CUICtrlParagraph::Joined() const
{
    if (m_joined.empty())
        return nullptr;
    CUICtrlBase* control = m_manager->GetControl(m_joined.c_str());
    return control && control != this && control->GetKind() == KIND_PARAGRAPH
               ? static_cast<const CUICtrlParagraph*>(control)
               : nullptr;
}

// Wraps greedily at the last space seen. With 10 characters per line and no shift, "hello brave
// world" passes the limit at the final letter of "brave", cuts at the space before it and restarts
// from "brave"; the result is "hello", "brave", "world". The space at a break is dropped.
std::vector<std::u16string> CUICtrlParagraph::Layout(const char16_t* text) const
{
    std::vector<std::u16string> lines;
    if (Empty(text))
        return lines;
    const std::u16string all(text);
    const size_t n = all.size();
    auto cut = [&](size_t from, size_t to) { lines.push_back(all.substr(from, std::min(to - from, kMaxLine))); };
    size_t start = 0, i = 0;
    size_t last_space = std::u16string::npos;
    // The shift uses up columns of the first line only: with a limit of 10 and a shift of 3 it
    // holds 7 characters.
    int32_t column = m_first_shift_chars;
    while (i < n) {
        // Matches the two characters backslash and n, not a newline character. Two such pairs in a
        // row give an empty line, but one at the very end adds none.
        if (all[i] == u'\\' && i + 1 < n && all[i + 1] == u'n') {
            cut(start, i);
            start = i = i + 2;
            column = 0;
            last_space = std::u16string::npos;
            continue;
        }
        // Recorded before the limit check, so a word that exactly fills the line stays whole when
        // a space follows it.
        if (all[i] == u' ')
            last_space = i;
        // The test i > start makes each line take at least one character, so the loop still ends
        // when the limit is 0 or the shift exceeds it.
        if (++column > m_chars_per_line && i > start) {
            if (last_space != std::u16string::npos) {
                cut(start, last_space);
                start = i = last_space + 1;
            } else {
                // A word longer than the rest of its line is cut at the limit.
                cut(start, i);
                start = i;
            }
            column = 0;
            last_space = std::u16string::npos;
            continue;
        }
        ++i;
    }
    if (start < n)
        cut(start, n);
    return lines;
}

// At y 100 with a margin of 5 and three rows of 20 this gives 165; with no text it gives 105.
float CUICtrlParagraph::GetBottom() const
{
    return GetPosY() + m_margin_y + m_row_height * float(Layout(Text()).size());
}

bool CUICtrlParagraph::Render(CUIRenderQueue* queue, float, int, int)
{
    if (!RenderBase(queue))
        return true;
    const char16_t* text = Text();
    if (Empty(text))
        return true;
    const CUICtrlParagraph* joined = Joined();
    // A joined start replaces this paragraph's own y and vertical margin; its x still applies.
    const float top = joined ? joined->GetBottom() : GetPosY() + m_margin_y;
    const float left = GetPosX() + m_margin_x;
    const std::vector<std::u16string> lines = Layout(text);
    const t_font* font = m_manager->GetFont(m_font_number);
    for (size_t i = 0; i < lines.size(); ++i) {
        float x = left;
        // Centres by counting characters at a fixed width: 40 of 60 characters at width 8 move the
        // line by (480 - 320) / 2 = 80.
        if (GetAlign() == 1)
            x += (float(m_chars_per_line) * m_font_width - float(lines[i].size()) * m_font_width) / 2.0f;
        if (i == 0)
            x += float(m_first_shift_pixels);
        queue->AddTextW(font, m_font_number, lines[i].c_str(), m_text_colour, x, top + float(i) * m_row_height,
                        m_font_width, m_font_height, 0);
    }
    return true;
}

// ---- slider ----

bool CUICtrlSlider::ReadDefinition(CCIDValuePair* block)
{
    block->GetFloat("min_value", &m_min);
    block->GetFloat("max_value", &m_max);
    return CUICtrlBase::ReadDefinition(block);
}

void CUICtrlSlider::SetValue(float value)
{
    m_position = m_max - m_min > 0.001f ? (value - m_min) / (m_max - m_min) : 0.5f;
}

// Needs a non-zero width. With the control at x 100 and 200 wide, a mouse at 150 gives 0.25;
// beyond either end the result stays at 0 or 1.
float CUICtrlSlider::CursorPosition() const
{
    return std::clamp((m_manager->GetMouseX() - GetPosX()) / GetSizeX(), 0.0f, 1.0f);
}

// Returns false only when it takes the click. The knob jumps to the cursor at once, and dragging
// then continues in Render.
bool CUICtrlSlider::ActionBegin(int32_t code)
{
    if (code != kActionClick || !IsEnabled() || !IsMouseInside(ParentX(), ParentY()))
        return true;
    m_position = CursorPosition();
    m_dragging = true;
    return false;
}

// Does not test the mouse position, so releasing outside the box also ends the drag.
bool CUICtrlSlider::ActionEnd(int32_t code)
{
    if (code == kActionClick && IsEnabled())
        m_dragging = false;
    return true;
}

bool CUICtrlSlider::Render(CUIRenderQueue* queue, float, int, int)
{
    if (!RenderBase(queue))
        return true;
    // Reports on each Render during a drag, even if the mouse has not moved. A fraction of 0.25 in
    // a range of 10 to 50 is reported as 20.
    if (m_dragging) {
        m_position = CursorPosition();
        m_manager->CallSliderChanged(GetName(), m_min + m_position * (m_max - m_min));
    }
    const float x = GetPosX(), y = GetPosY(), w = GetSizeX(), h = GetSizeY();
    const bool on = IsEnabled();
    queue->DrawQuad(0, 0, 0, 1, 1, x + 4.0f, y + (h - 4.0f) / 2.0f, w - 8.0f, 4.0f, on ? kGrooveColour : kDisabledColour);
    // The knob is 8 wide and travels w - 8, so its centre runs exactly from one end of the inset
    // groove to the other.
    queue->DrawQuad(0, 0, 0, 1, 1, x + m_position * (w - 8.0f), y + (h - 0.8f * h) / 2.0f, 8.0f, 0.8f * h,
                    on ? kKnobColour : kDisabledColour);
    return true;
}
