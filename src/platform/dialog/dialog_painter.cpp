/*
 * Painting is one pass over a const model: sizes, places, focus and pressed state are read from
 * it, and only the canvas is written. CPainter holds references for that single pass. Each control
 * goes through a switch on its kind to a routine that layers edges, fills and text, so the order
 * of calls inside a routine decides which pixels stay visible. Frame, edge and inset sizes are
 * literal pixel counts that depend on each other, so a thicker edge also means changing the insets
 * after it.
 */
#include "platform/dialog/dialog_painter.h"

#include <string>
#include <vector>

#include "platform/dialog/dialog_canvas.h"
#include "platform/dialog/dialog_model.h"
#include "platform/font/glyph_font.h"

namespace {

// The check mark, 7 x 7 pixels, drawn 3 pixels inside the box.
constexpr const char* kCheckMark[] = {
    "......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X....",
};

// Text is cut into lines at spaces so that each line fits the width (a word too long stays whole).
std::vector<std::string> WrapText(CGlyphFont& font, const std::string& text, int width)
{
    // A newline ends the current line even when that line is empty, so "a\n\nb" gives "a", "" and
    // "b", while a single newline at the very end adds nothing. Two spaces in a row produce an
    // empty word, which keeps both spaces inside a line; spaces at the start of a line are
    // dropped.
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        std::string joined = line.empty() ? word : line + " " + word;
        // The width is measured on the joined text, spaces included. If "one two" fits and "one
        // two three" does not, "one two" is stored and "three" starts the next line. The empty
        // test also prevents a blank line before a long first word.
        if (!line.empty() && font.GetTextWidth(joined.c_str()) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        if (end < text.size() && text[end] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        // Steps past the separator. After the last word end equals text.size(), so start becomes
        // size + 1 and the loop stops.
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

class CPainter {
public:
    // Only references are kept, so the model, font and canvas must outlive the painter.
    CPainter(const CDialogModel& model, CGlyphFont& font, CDialogCanvas& canvas)
        : m_model(model), m_font(font), m_canvas(canvas), m_metrics(model.GetMetrics())
    {
    }

    void Paint()
    {
        const t_pixel_rect& client = m_model.GetClientRect();
        m_canvas.Resize(client.width, client.height, dialog_colour::kFace);
        // Later controls paint over earlier ones where they overlap. The open list has to wait
        // until this loop is done, or controls lying beneath it would show through.
        for (int i = 0; i < m_model.GetControlCount(); ++i)
            PaintControl(m_model.GetControl(i));
        if (m_model.GetOpenCombo())
            PaintOpenList(*m_model.GetOpenCombo());
    }

private:
    const CDialogModel& m_model;
    CGlyphFont& m_font;
    CDialogCanvas& m_canvas;
    const t_control_metrics& m_metrics;

    uint32_t TextColour(const CDialogControl& control) const
    {
        return control.IsEnabled() ? dialog_colour::kText : dialog_colour::kDisabledText;
    }

    // Compares addresses, not contents, so it works only for a reference to the model's own
    // control, never for a copy.
    bool HasFocus(const CDialogControl& control) const { return m_model.GetFocus() == &control; }

    // The text centred vertically in the rectangle, from its left edge.
    void TextLine(const char* text, int x, const t_pixel_rect& box, uint32_t colour)
    {
        // With box.y 10, height 20 and a cell height of 13, y is 10 + 7 / 2 = 13. A box lower than
        // the cell gives a negative difference, and the text then starts above the box.
        int y = box.y + (box.height - m_font.GetCellHeight()) / 2;
        m_canvas.DrawText(m_font, x, y, text, colour, box);
    }

    void PaintControl(const CDialogControl& control)
    {
        t_pixel_rect rect = m_model.ControlRect(control);
        switch (control.GetKind()) {
        case EDialogControlKind::PUSH_BUTTON:
            PaintButton(control, rect);
            break;
        case EDialogControlKind::GROUP_BOX:
            PaintGroupBox(control, rect);
            break;
        case EDialogControlKind::STATIC_TEXT:
            PaintStatic(control, rect);
            break;
        case EDialogControlKind::CHECK_BOX:
            PaintCheckBox(control, rect);
            break;
        case EDialogControlKind::COMBO_BOX:
            // The closed field has its own rectangle, so rect is not used here. The list is left
            // to PaintOpenList.
            PaintComboField(control, m_model.FieldRect(control));
            break;
        case EDialogControlKind::BITMAP:
            // The bitmap keeps its own width and height; the control only supplies the top left
            // corner.
            m_canvas.Blit(control.GetBitmapPixels().data(), control.GetBitmapWidth(), control.GetBitmapHeight(),
                          rect.x, rect.y);
            break;
        }
    }

    // The two nested edges take up 2 pixels on each side, which is why callers inset by 2 or more
    // for their content. The inside is not filled. Sunken boxes below use the same pair of edges
    // with the dark colour given first.
    void PaintRaised(const t_pixel_rect& rect)
    {
        m_canvas.EdgeRect(rect, dialog_colour::kLight, dialog_colour::kDarkShadow);
        m_canvas.EdgeRect(rect.Inset(1), dialog_colour::kFace, dialog_colour::kShadow);
    }

    // The rectangle is taken by value because a focused or default button gives up its outermost
    // pixel to a frame, and everything after that is measured from the smaller rectangle. The
    // inside is not filled here, so the canvas colour set in Paint shows behind the text.
    void PaintButton(const CDialogControl& control, t_pixel_rect rect)
    {
        bool pressed = m_model.IsPressed(control);
        bool focused = HasFocus(control);
        if (focused || control.IsDefault()) {
            m_canvas.FrameRect(rect, dialog_colour::kText);
            rect = rect.Inset(1);
        }
        if (pressed) {
            m_canvas.FrameRect(rect, dialog_colour::kDarkShadow);
            m_canvas.FrameRect(rect.Inset(1), dialog_colour::kShadow);
        } else {
            PaintRaised(rect);
        }
        // A pressed button moves its text one pixel right through x and one pixel down through the
        // shifted box. For width 73 and text width 40, x is rect.x + 16, or + 17 when pressed.
        int shift = pressed ? 1 : 0;
        int x = rect.x + (rect.width - m_font.GetTextWidth(control.GetText().c_str())) / 2 + shift;
        t_pixel_rect inside = rect.Inset(2);
        inside.y += shift;
        TextLine(control.GetText().c_str(), x, inside, TextColour(control));
        if (focused)
            m_canvas.DottedFrame(rect.Inset(3), dialog_colour::kText);
    }

    // The frame starts halfway down the title's cell, so the title sits across the top edge. Both
    // frames are one pixel smaller than the space available, because the light one is drawn one
    // pixel right and down. For a 100 x 50 group at 0,0 with cell height 12, the dark frame is {0,
    // 6, 99, 43} and the light one {1, 7, 99, 43}, which ends exactly at 100 and 50.
    void PaintGroupBox(const CDialogControl& control, const t_pixel_rect& rect)
    {
        int middle = rect.y + m_font.GetCellHeight() / 2;
        t_pixel_rect frame = {rect.x, middle, rect.width - 1, rect.Bottom() - middle - 1};
        m_canvas.FrameRect(frame, dialog_colour::kShadow);
        m_canvas.FrameRect({frame.x + 1, frame.y + 1, frame.width, frame.height}, dialog_colour::kLight);
        if (control.GetText().empty())
            return;
        int x = rect.x + m_model.GetUnits().GetBase().x;
        int width = m_font.GetTextWidth(control.GetText().c_str());
        // The gap in the frame is the text plus 2 pixels on either side, cut to the group's
        // rectangle. It must be filled after the frames and before the text, or the line would run
        // through the title.
        t_pixel_rect label = t_pixel_rect{x - 2, rect.y, width + 4, m_font.GetCellHeight()}.Intersect(rect);
        m_canvas.FillRect(label, dialog_colour::kFace);
        m_canvas.DrawText(m_font, x, rect.y, control.GetText().c_str(), TextColour(control), label);
    }

    void PaintStatic(const CDialogControl& control, const t_pixel_rect& rect)
    {
        int y = rect.y;
        // Lines are not counted against the height: those below the rectangle are still passed to
        // DrawText, together with rect. Blank lines also advance y.
        for (const std::string& line : WrapText(m_font, control.GetText(), rect.width)) {
            m_canvas.DrawText(m_font, rect.x, y, line.c_str(), TextColour(control), rect);
            y += m_font.GetCellHeight();
        }
    }

    void PaintCheckBox(const CDialogControl& control, const t_pixel_rect& rect)
    {
        int size = m_metrics.check_box_size;
        t_pixel_rect box = {rect.x, rect.y + (rect.height - size) / 2, size, size};
        m_canvas.EdgeRect(box, dialog_colour::kShadow, dialog_colour::kLight);
        m_canvas.EdgeRect(box.Inset(1), dialog_colour::kDarkShadow, dialog_colour::kFace);
        // While pressed, the inside takes the same face colour as a disabled box. A check mark is
        // still drawn on top.
        m_canvas.FillRect(box.Inset(2), control.IsEnabled() && !m_model.IsPressed(control) ? dialog_colour::kField : dialog_colour::kFace);
        // The mark's offset and size are fixed and do not follow check_box_size: 3 + 7 + 3 centres
        // it in a box of 13.
        if (control.IsChecked())
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 7; ++column)
                    if (kCheckMark[row][column] == 'X')
                        m_canvas.SetPixel(box.x + 3 + column, box.y + 3 + row, TextColour(control));
        int x = box.Right() + m_metrics.check_text_gap;
        TextLine(control.GetText().c_str(), x, rect, TextColour(control));
        if (HasFocus(control)) {
            int width = m_font.GetTextWidth(control.GetText().c_str());
            // This is the same centring formula as in TextLine; the two must stay equal for the
            // focus frame to surround the text.
            int y = rect.y + (rect.height - m_font.GetCellHeight()) / 2;
            m_canvas.DottedFrame(t_pixel_rect{x - 1, y, width + 2, m_font.GetCellHeight()}.Intersect(rect), dialog_colour::kText);
        }
    }

    void PaintArrowButton(const CDialogControl& control, const t_pixel_rect& button)
    {
        m_canvas.FillRect(button, dialog_colour::kFace);
        PaintRaised(button);
        // The arrow is a triangle pointing down, 7 pixels wide and 4 high. Each row starts one
        // pixel further right and is two shorter: 7, 5, 3, 1.
        int x = button.x + (button.width - 7) / 2, y = button.y + (button.height - 4) / 2;
        for (int row = 0; row < 4; ++row)
            m_canvas.FillRect({x + row, y + row, 7 - 2 * row, 1}, TextColour(control));
    }

    void PaintComboField(const CDialogControl& control, const t_pixel_rect& field)
    {
        m_canvas.EdgeRect(field, dialog_colour::kShadow, dialog_colour::kLight);
        m_canvas.EdgeRect(field.Inset(1), dialog_colour::kDarkShadow, dialog_colour::kFace);
        m_canvas.FillRect(field.Inset(2), control.IsEnabled() ? dialog_colour::kField : dialog_colour::kFace);
        // The button lies inside the 2 pixel edge, and the text area leaves one more pixel free on
        // each side. For a 100 x 20 field at 0,0 and a button width of 16, the button is {82, 2,
        // 16, 16} and the text area {3, 3, 78, 14}, so column 81 stays clear.
        t_pixel_rect button = {field.Right() - 2 - m_metrics.combo_button_width, field.y + 2,
                               m_metrics.combo_button_width, field.height - 4};
        PaintArrowButton(control, button);
        t_pixel_rect text_area = {field.x + 3, field.y + 3, button.x - field.x - 4, field.height - 6};
        // While a list is open the highlight belongs to the list's item, so the field shows none
        // even with the focus.
        bool highlighted = HasFocus(control) && !m_model.GetOpenCombo();
        if (highlighted) {
            m_canvas.FillRect(text_area, dialog_colour::kHighlight);
            m_canvas.DottedFrame(text_area, dialog_colour::kHighlightText);
        }
        // A null item text leaves the field blank.
        const char* text = control.GetItemText(control.GetSelection());
        if (text)
            TextLine(text, text_area.x + m_metrics.text_margin, text_area,
                     highlighted ? dialog_colour::kHighlightText : TextColour(control));
    }

    // The combo must be the model's open one, since the list, item and scroll bar rectangles come
    // from the model and not from this argument.
    void PaintOpenList(const CDialogControl& combo)
    {
        t_pixel_rect list = m_model.ListRect();
        m_canvas.FrameRect(list, dialog_colour::kText);
        m_canvas.FillRect(list.Inset(1), dialog_colour::kField);
        int end = m_model.GetListTop() + m_model.GetVisibleItemCount();
        // Both limits are needed: with top 3 and 5 visible rows the loop covers items 3 to 7, but
        // stops after 5 if there are only 6 items.
        for (int i = m_model.GetListTop(); i < end && i < combo.GetItemCount(); ++i) {
            t_pixel_rect line = m_model.ListItemRect(i);
            bool highlighted = i == m_model.GetListHighlight();
            if (highlighted)
                m_canvas.FillRect(line, dialog_colour::kHighlight);
            TextLine(combo.GetItemText(i), line.x + m_metrics.text_margin, line,
                     highlighted ? dialog_colour::kHighlightText : dialog_colour::kText);
        }
        t_pixel_rect track = m_model.ScrollBarRect();
        // A track of zero width means there is no scroll bar to paint.
        if (track.width > 0) {
            m_canvas.FillRect(track, dialog_colour::kScrollTrack);
            t_pixel_rect thumb = m_model.ScrollThumbRect();
            m_canvas.FillRect(thumb, dialog_colour::kScrollThumb);
            PaintRaised(thumb);
        }
    }
};

}  // namespace

// The canvas is dereferenced without a test, so it must not be null.
void PaintDialog(const CDialogModel& model, CGlyphFont& font, CDialogCanvas* canvas)
{
    CPainter(model, font, *canvas).Paint();
}
