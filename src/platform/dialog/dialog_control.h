// One control of a dialog: its kind, numeric id, place in dialog units,
// text and state (enabled, checked, list items with their data and the
// selection, a bitmap). The dialog model owns the controls and changes the
// state that depends on the others (enabling, focus, the open list); the
// rest is set here directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog_conventions.h"

enum class EDialogControlKind {
    PUSH_BUTTON,
    GROUP_BOX,
    STATIC_TEXT,  // left-aligned, wrapped at word ends
    CHECK_BOX,    // toggles itself when clicked
    COMBO_BOX,    // drop-down list: a field showing the selection and a list that opens below it
    BITMAP,       // a picture at its own size from the control's top-left corner
};

// Flags of a control in a dialog template.
enum EDialogControlFlag : uint32_t {
    DIALOG_CONTROL_DISABLED = 1,
    DIALOG_CONTROL_DEFAULT = 2,  // the push button Enter clicks when no push button has the focus
};

// One item of a drop-down list.
struct t_list_item {
    std::string text;
    intptr_t data = 0;
};

class CDialogControl {
public:
    CDialogControl(EDialogControlKind kind, int id, const char* text, const t_dialog_rect& rect, uint32_t flags);

    EDialogControlKind GetKind() const { return m_kind; }
    int GetId() const { return m_id; }
    const t_dialog_rect& GetRect() const { return m_rect; }
    bool IsEnabled() const { return m_enabled; }
    bool IsDefault() const { return m_default; }
    // Push buttons, check boxes and drop-down lists take the focus and the mouse.
    bool IsInteractive() const;

    const std::string& GetText() const { return m_text; }
    void SetText(const char* text) { m_text = text ? text : ""; }

    bool IsChecked() const { return m_checked; }
    void SetCheck(bool checked) { m_checked = checked; }

    // Drop-down list items.
    int AddItem(const char* text, intptr_t data = 0);
    void ResetContent();
    int GetItemCount() const { return int(m_items.size()); }
    const char* GetItemText(int index) const;
    // 1, or 0 for an index out of range.
    int SetItemData(int index, intptr_t data);
    // The item's data; -1 for an index out of range.
    intptr_t GetItemData(int index) const;
    // Selects an item; -1 or an index out of range leaves none selected (as Win32 lists do).
    // Answers the selection.
    int SetSelection(int index);
    int GetSelection() const { return m_selection; }

    // The picture, 0xRRGGBB pixels, rows top-down; pixels that do not make width x height leave none.
    void SetBitmap(std::vector<uint32_t> pixels, int width, int height);
    const std::vector<uint32_t>& GetBitmapPixels() const { return m_bitmap; }
    int GetBitmapWidth() const { return m_bitmap_width; }
    int GetBitmapHeight() const { return m_bitmap_height; }

private:
    friend class CDialogModel;

    EDialogControlKind m_kind;
    int m_id;
    t_dialog_rect m_rect;
    std::string m_text;
    bool m_enabled = true;
    bool m_default = false;
    bool m_checked = false;
    std::vector<t_list_item> m_items;
    int m_selection = -1;
    std::vector<uint32_t> m_bitmap;
    int m_bitmap_width = 0;
    int m_bitmap_height = 0;
};
