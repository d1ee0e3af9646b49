/*
 * Keeps the dialog's state as indexes into the control list: the focus, the held button and the
 * open list, with -1 for none. Mouse and key input goes to an open list first and otherwise to the
 * controls. Places are computed afresh from dialog units on each call, so hit-testing and
 * scrolling share the same geometry, which SetLayout has to supply first. State is updated before
 * the sink hears of a command, so a handler sees the new values.
 */
#include "platform/dialog/dialog_model.h"

#include <algorithm>

#include "platform/font/glyph_font.h"

namespace {

bool TakesFocus(const CDialogControl& control)
{
    return control.IsInteractive() && control.IsEnabled();
}

// These kinds act when the mouse is released over them; a drop-down list opens on the press
// instead.
bool IsButtonLike(const CDialogControl& control)
{
    return control.GetKind() == EDialogControlKind::PUSH_BUTTON || control.GetKind() == EDialogControlKind::CHECK_BOX;
}

}  // namespace

void CDialogModel::SetLayout(t_base_units base, int cell_height, int client_width, int client_height)
{
    m_units = CDialogUnits(base);
    m_metrics = t_control_metrics::ForCellHeight(cell_height);
    // Needs the new units set above. At base 6 x 13, a client of 200 x 80 units becomes 300 x 130
    // pixels.
    m_client = m_units.ToPixels({0, 0, client_width, client_height});
}

CDialogControl* CDialogModel::AddControl(EDialogControlKind kind, int id, const char* text,
                                         const t_dialog_rect& rect, uint32_t flags)
{
    // The vector holds pointers, so its growth does not move the controls. None are removed, which
    // keeps the stored indexes valid.
    m_controls.push_back(std::make_unique<CDialogControl>(kind, id, text, rect, flags));
    return m_controls.back().get();
}

CDialogControl* CDialogModel::Find(int id) const
{
    for (const auto& control : m_controls)
        if (control->GetId() == id)
            return control.get();
    return nullptr;
}

int CDialogModel::IndexOf(const CDialogControl* control) const
{
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == control)
            return int(i);
    return -1;
}

int CDialogModel::EnableControl(int id, bool enable)
{
    CDialogControl* control = Find(id);
    if (!control)
        return 0;
    control->m_enabled = enable;
    if (enable)
        return 1;
    int index = IndexOf(control);
    if (m_open == index)
        CloseList();
    // Forgetting the held button means that its later release does not click it.
    if (m_pressed == index)
        m_pressed = -1;
    // The focus becomes -1 when no other control can take it.
    if (m_focus == index)
        m_focus = NextTabStop(index, true);
    return 1;
}

int CDialogModel::SetFocus(int id)
{
    CDialogControl* control = Find(id);
    if (!control || !TakesFocus(*control))
        return 0;
    m_focus = IndexOf(control);
    return 1;
}

void CDialogModel::FocusFirst()
{
    if (m_focus < 0)
        m_focus = NextTabStop(-1, true);
}

int CDialogModel::NextTabStop(int from, bool forward) const
{
    int count = GetControlCount();
    for (int step = 1; step <= count; ++step) {
        int index = forward ? from + step : from - step;
        // The second modulo brings negative indexes back into range: with 5 controls, stepping
        // back from 0 gives -1, then 4. Starting from -1 going forward tries control 0 first.
        index = ((index % count) + count) % count;
        if (index != from && TakesFocus(*m_controls[size_t(index)]))
            return index;
    }
    return -1;
}

t_pixel_rect CDialogModel::ControlRect(const CDialogControl& control) const
{
    return m_units.ToPixels(control.GetRect());
}

t_pixel_rect CDialogModel::FieldRect(const CDialogControl& combo) const
{
    t_pixel_rect rect = ControlRect(combo);
    // A drop-down list's rectangle includes the room for its open list, so the field is just the
    // top part.
    rect.height = std::min(rect.height, m_metrics.combo_field_height);
    return rect;
}

t_pixel_rect CDialogModel::ListRect() const
{
    CDialogControl* combo = GetOpenCombo();
    if (!combo)
        return {};
    t_pixel_rect field = FieldRect(*combo);
    // The list takes whole lines: as many as the items need, the rest of the control's height
    // and the client area hold, and at least one.
    int room = std::min(ControlRect(*combo).height - field.height, m_client.Bottom() - field.Bottom());
    // With 15-pixel lines, 79 pixels of room and 10 items, (79 - 2) / 15 gives 5 lines and a
    // height of 77. The 2 is the frame's top and bottom pixel. The inner max keeps the clamp's
    // upper bound at 1 for an empty list.
    int lines = std::clamp(std::min(combo->GetItemCount(), (room - 2) / m_metrics.list_item_height), 1,
                           std::max(1, combo->GetItemCount()));
    return {field.x, field.Bottom(), field.width, lines * m_metrics.list_item_height + 2};
}

int CDialogModel::GetVisibleItemCount() const
{
    if (!GetOpenCombo())
        return 0;
    // Undoes the height sum of ListRect: (77 - 2) / 15 = 5.
    return std::max(1, (ListRect().height - 2) / m_metrics.list_item_height);
}

t_pixel_rect CDialogModel::ScrollBarRect() const
{
    CDialogControl* combo = GetOpenCombo();
    if (!combo || combo->GetItemCount() <= GetVisibleItemCount())
        return {};
    t_pixel_rect list = ListRect().Inset(1);
    return {list.Right() - m_metrics.scroll_bar_width, list.y, m_metrics.scroll_bar_width, list.height};
}

t_pixel_rect CDialogModel::ScrollThumbRect() const
{
    t_pixel_rect track = ScrollBarRect();
    if (track.height <= 0)
        return {};
    int count = GetOpenCombo()->GetItemCount(), visible = GetVisibleItemCount();
    int thumb = std::max(8, track.height * visible / count);
    int y = track.y + (track.height - thumb) * m_list_top / (count - visible);
    return {track.x, y, track.width, thumb};
}

t_pixel_rect CDialogModel::ListItemRect(int index) const
{
    if (!GetOpenCombo() || index < m_list_top || index >= m_list_top + GetVisibleItemCount())
        return {};
    t_pixel_rect list = ListRect().Inset(1);
    // Lines stop short of the scroll bar, so a pixel on the bar belongs to no item.
    int width = list.width - ScrollBarRect().width;
    return {list.x, list.y + (index - m_list_top) * m_metrics.list_item_height, width, m_metrics.list_item_height};
}

int CDialogModel::ItemAt(int x, int y) const
{
    CDialogControl* combo = GetOpenCombo();
    int end = combo ? std::min(combo->GetItemCount(), m_list_top + GetVisibleItemCount()) : 0;
    for (int i = m_list_top; i < end; ++i)
        if (ListItemRect(i).Contains(x, y))
            return i;
    return -1;
}

void CDialogModel::HighlightItemAt(int x, int y)
{
    // Off the lines, the last highlight stays.
    int index = ItemAt(x, y);
    if (index >= 0)
        m_list_highlight = index;
}

CDialogControl* CDialogModel::HitTest(int x, int y) const
{
    // The open list lies over the controls below it, so it is tested first. ListRect is empty when
    // no list is open.
    if (ListRect().Contains(x, y))
        return GetOpenCombo();
    for (const auto& control : m_controls) {
        // Disabled controls are still found here; MouseDown turns them away.
        if (!control->IsInteractive())
            continue;
        t_pixel_rect rect = control->GetKind() == EDialogControlKind::COMBO_BOX ? FieldRect(*control)
                                                                                : ControlRect(*control);
        if (rect.Contains(x, y))
            return control.get();
    }
    return nullptr;
}

void CDialogModel::OpenList(CDialogControl* combo)
{
    CloseList();
    int index = IndexOf(combo);
    // A null or foreign pointer has index -1 and is rejected before it is dereferenced. Any list
    // open before has been closed by then.
    if (index < 0 || combo->GetKind() != EDialogControlKind::COMBO_BOX || !combo->IsEnabled())
        return;
    m_open = index;
    m_list_highlight = combo->GetSelection();
    m_list_top = 0;
    ScrollListTo(m_list_highlight - GetVisibleItemCount() / 2);
}

void CDialogModel::CloseList()
{
    m_open = -1;
    m_list_top = 0;
    m_list_highlight = -1;
    m_scroll_drag = false;
}

void CDialogModel::ScrollListTo(int top)
{
    CDialogControl* combo = GetOpenCombo();
    if (!combo)
        return;
    m_list_top = std::clamp(top, 0, std::max(0, combo->GetItemCount() - GetVisibleItemCount()));
}

void CDialogModel::ScrollThumbTo(int y)
{
    // Needs an open list. This reverses ScrollThumbRect with the pointer at the thumb's middle:
    // for a 75-pixel track, a 37-pixel thumb and 5 hidden lines, 56 pixels down gives (56 - 18) *
    // 5 / 38 = 5.
    t_pixel_rect track = ScrollBarRect(), thumb = ScrollThumbRect();
    int range = GetOpenCombo()->GetItemCount() - GetVisibleItemCount();
    int travel = std::max(1, track.height - thumb.height);
    ScrollListTo(MulDiv(y - track.y - thumb.height / 2, range, travel));
}

bool CDialogModel::IsPressed(const CDialogControl& control) const
{
    // The inside flag keeps its old value after a release, so it counts only while m_pressed is
    // set.
    return m_pressed >= 0 && m_pressed_inside && m_controls[size_t(m_pressed)].get() == &control;
}

void CDialogModel::Notify(int id, int notification)
{
    if (m_sink)
        m_sink->OnCommand(id, notification);
}

void CDialogModel::Click(CDialogControl& control)
{
    if (control.GetKind() == EDialogControlKind::CHECK_BOX)
        control.SetCheck(!control.IsChecked());
    Notify(control.GetId(), DIALOG_NOTIFY_CLICKED);
}

void CDialogModel::Choose(int index)
{
    // Fetched before CloseList, which clears the index it is found by.
    CDialogControl* combo = GetOpenCombo();
    CloseList();
    // Taking the line that is already selected closes the list without a command.
    if (!combo || index < 0 || index >= combo->GetItemCount() || index == combo->GetSelection())
        return;
    combo->SetSelection(index);
    Notify(combo->GetId(), DIALOG_NOTIFY_SELECTION_CHANGED);
}

void CDialogModel::MouseDown(int x, int y)
{
    if (GetOpenCombo()) {
        // While a list is open, a press anywhere but on the list closes it and does nothing else.
        if (ScrollBarRect().Contains(x, y)) {
            m_scroll_drag = true;
            ScrollThumbTo(y);
        } else if (ListRect().Contains(x, y)) {
            // A press only highlights; MouseUp makes the choice.
            HighlightItemAt(x, y);
        } else {
            CloseList();
        }
        return;
    }
    CDialogControl* control = HitTest(x, y);
    if (!control || !control->IsEnabled())
        return;
    // The focus moves on the press, even if the button is then released elsewhere and not clicked.
    m_focus = IndexOf(control);
    if (IsButtonLike(*control)) {
        m_pressed = m_focus;
        m_pressed_inside = true;
    } else {
        OpenList(control);
    }
}

void CDialogModel::MouseMove(int x, int y)
{
    // Dragging off a held button lets it up, and coming back presses it again.
    if (m_pressed >= 0)
        m_pressed_inside = ControlRect(*m_controls[size_t(m_pressed)]).Contains(x, y);
    if (!GetOpenCombo())
        return;
    if (m_scroll_drag) {
        ScrollThumbTo(y);
        return;
    }
    HighlightItemAt(x, y);
}

void CDialogModel::MouseUp(int x, int y)
{
    if (m_pressed >= 0) {
        CDialogControl& control = *m_controls[size_t(m_pressed)];
        bool inside = ControlRect(control).Contains(x, y);
        // Cleared before Click, so the command's handler finds no button held.
        m_pressed = -1;
        if (inside)
            Click(control);
        return;
    }
    if (!GetOpenCombo())
        return;
    // Tested before the lines, so ending a drag over an item does not choose it.
    if (m_scroll_drag) {
        m_scroll_drag = false;
        return;
    }
    // The release of the press that opened the list lands on the field and keeps it open;
    // a release on a line takes that line.
    int index = ItemAt(x, y);
    if (index >= 0)
        Choose(index);
}

void CDialogModel::Wheel(int notches)
{
    if (GetOpenCombo())
        ScrollListTo(m_list_top - notches * kWheelLines);
}

void CDialogModel::MoveHighlight(int delta)
{
    int count = GetOpenCombo()->GetItemCount();
    if (count == 0)
        return;
    // With no highlight, either direction starts at the first line. Otherwise it stops at the ends
    // without wrapping.
    m_list_highlight = std::clamp(m_list_highlight < 0 ? 0 : m_list_highlight + delta, 0, count - 1);
    if (m_list_highlight < m_list_top)
        ScrollListTo(m_list_highlight);
    else if (m_list_highlight >= m_list_top + GetVisibleItemCount())
        ScrollListTo(m_list_highlight - GetVisibleItemCount() + 1);
}

void CDialogModel::StepSelection(CDialogControl& combo, int delta)
{
    int count = combo.GetItemCount();
    if (count == 0)
        return;
    int selection = combo.GetSelection();
    int next = std::clamp(selection < 0 ? 0 : selection + delta, 0, count - 1);
    // At either end nothing changes, so no command is sent.
    if (next == selection)
        return;
    combo.SetSelection(next);
    Notify(combo.GetId(), DIALOG_NOTIFY_SELECTION_CHANGED);
}

void CDialogModel::KeyDown(EDialogKey key, bool shift)
{
    if (GetOpenCombo()) {
        switch (key) {
        case EDialogKey::UP:
        case EDialogKey::DOWN:
            MoveHighlight(key == EDialogKey::UP ? -1 : 1);
            return;
        case EDialogKey::ESCAPE:
            // Escape only closes the list here; the cancel command needs a second press.
            CloseList();
            return;
        case EDialogKey::TAB:
            CloseList();
            // Leaves the inner switch so that Tab goes on to move the focus below, with the
            // selection unchanged.
            break;
        default:  // Space, Enter and F4 take the highlighted line
            Choose(m_list_highlight);
            return;
        }
    }
    // While the mouse holds a button, keys are ignored.
    if (m_pressed >= 0)
        return;
    CDialogControl* focus = GetFocus();
    switch (key) {
    case EDialogKey::TAB: {
        int next = NextTabStop(m_focus, !shift);
        if (next >= 0)
            m_focus = next;
        return;
    }
    case EDialogKey::ESCAPE:
        Notify(DIALOG_ID_CANCEL, DIALOG_NOTIFY_CLICKED);
        return;
    case EDialogKey::SPACE:
    case EDialogKey::F4:
        // The focus needs no enabled test, since EnableControl moves it off a control being
        // disabled. F4 does nothing on buttons and check boxes.
        if (focus && focus->GetKind() == EDialogControlKind::COMBO_BOX)
            OpenList(focus);
        else if (focus && key == EDialogKey::SPACE)
            Click(*focus);
        return;
    case EDialogKey::ENTER: {
        // A focused push button comes before the default one. With the focus on a check box or
        // drop-down list, Enter clicks the first enabled default button, if there is one.
        CDialogControl* target = focus && focus->GetKind() == EDialogControlKind::PUSH_BUTTON ? focus : nullptr;
        for (int i = 0; !target && i < GetControlCount(); ++i)
            if (m_controls[size_t(i)]->IsDefault() && m_controls[size_t(i)]->IsEnabled())
                target = m_controls[size_t(i)].get();
        if (target)
            Click(*target);
        return;
    }
    case EDialogKey::UP:
    case EDialogKey::DOWN:
        // On a closed list the arrows change the selection at once, with a command for each
        // change.
        if (focus && focus->GetKind() == EDialogControlKind::COMBO_BOX)
            StepSelection(*focus, key == EDialogKey::UP ? -1 : 1);
        return;
    }
}
