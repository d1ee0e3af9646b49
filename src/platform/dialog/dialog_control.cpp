/*
 * Holds one control's data and keeps its list and picture consistent. Changes made here send no
 * commands; the dialog model does that when the player acts.
 */
#include "platform/dialog/dialog_control.h"

#include <utility>

CDialogControl::CDialogControl(EDialogControlKind kind, int id, const char* text, const t_dialog_rect& rect,
                               uint32_t flags)
    : m_kind(kind),
      m_id(id),
      m_rect(rect),
      m_text(text ? text : ""),
      m_enabled(!(flags & DIALOG_CONTROL_DISABLED)),
      m_default(kind == EDialogControlKind::PUSH_BUTTON && (flags & DIALOG_CONTROL_DEFAULT))
{
}

bool CDialogControl::IsInteractive() const
{
    return m_kind == EDialogControlKind::PUSH_BUTTON || m_kind == EDialogControlKind::CHECK_BOX ||
           m_kind == EDialogControlKind::COMBO_BOX;
}

int CDialogControl::AddItem(const char* text, intptr_t data)
{
    m_items.push_back({text ? text : "", data});
    return int(m_items.size()) - 1;
}

void CDialogControl::ResetContent()
{
    m_items.clear();
    // The old index would otherwise point into a list that is gone.
    m_selection = -1;
}

const char* CDialogControl::GetItemText(int index) const
{
    // The pointer belongs to the item and lasts only until the items change.
    return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].text.c_str() : nullptr;
}

int CDialogControl::SetItemData(int index, intptr_t data)
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    m_items[size_t(index)].data = data;
    return 1;
}

intptr_t CDialogControl::GetItemData(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].data : -1;
}

int CDialogControl::SetSelection(int index)
{
    m_selection = index >= 0 && index < GetItemCount() ? index : -1;
    return m_selection;
}

void CDialogControl::SetBitmap(std::vector<uint32_t> pixels, int width, int height)
{
    // Decided before the move below empties the vector. The pixels and both sizes then change
    // together: 15 pixels for a 4 x 4 picture leave an empty bitmap of 0 x 0.
    bool whole = width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height);
    m_bitmap = whole ? std::move(pixels) : std::vector<uint32_t>();
    m_bitmap_width = whole ? width : 0;
    m_bitmap_height = whole ? height : 0;
}
