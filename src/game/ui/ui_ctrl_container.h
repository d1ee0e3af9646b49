// The UI's containers: CUICtrlContainer places other controls as its items
// (each with a position, an enabled flag and event actions - command lines of
// the core's shell) and carries events of its own. CUICtrlMenu lays its items
// out as a column of points under an optional headline, CUICtrlTable shows
// rows of text in its items and scrolls them, and CUICtrlDlg is the unit the
// manager shows, sorts by ZOrder and feeds with input.
#pragma once

#include "game/ui/ui_ctrl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CUICtrlContainer : public CUICtrlBase {
public:
    using t_actions = std::vector<std::string>;
    using t_events = std::map<uint32_t, t_actions>;
    struct t_item {
        std::string name;
        CUICtrlBase* control = nullptr;
        float pos_x = 0.0f, pos_y = 0.0f;
        int32_t enabled = 1;
        t_events events;
    };

    CUICtrlContainer(CUIMgr* manager, EKind kind) : CUICtrlBase(manager, kind) {}
    // Reads "Items" and "Events", then the shared keys.
    bool ReadDefinition(CCIDValuePair* block) override;
    // Links every item to its control (parent, place, disabled flag).
    bool Resolve(IUICtrlResolver* resolver) override;
    // The items' controls first, then the container.
    bool SetVisible(int visible, float time) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;
    bool ActionBegin(int32_t code) override;
    bool ActionEnd(int32_t code) override;
    bool RawInput(float time, const t_input_event& event) override;
    CUICtrlBase* FindItemControl(uint32_t name_key) const;
    int GetItemCount() const { return int(m_items.size()); }
    CUICtrlBase* GetItemControl(int index) const;
    // Runs the container's actions of the event → true when it has none (not handled).
    bool FireEvent(uint32_t event_key);
    const t_actions* GetItemEvent(int index, uint32_t event_key) const;

protected:
    // Runs the actions in order until one fails (all of them with run_all).
    bool RunActions(const t_actions& actions, bool run_all = false);

    std::vector<t_item> m_items;
    t_events m_events;
};

class CUICtrlMenu : public CUICtrlContainer {
public:
    explicit CUICtrlMenu(CUIMgr* manager) : CUICtrlContainer(manager, KIND_MENU) {}
    bool ReadDefinition(CCIDValuePair* block) override;
    bool Resolve(IUICtrlResolver* resolver) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;

private:
    float m_headline_x = 0, m_headline_y = 0, m_headline_font_w = 0, m_headline_font_h = 0;
    float m_point_x = 0, m_point_y = 0, m_point_w = 0, m_point_h = 0, m_point_font_w = 0, m_point_font_h = 0;
    float m_point_gap = 0;
    int32_t m_point_background = 0;
    std::string m_point_image;
    std::string m_headline_name;
    CUICtrlBase* m_headline = nullptr;
};

class CUICtrlTable : public CUICtrlContainer {
public:
    static constexpr size_t kMaxRowText = 255;

    explicit CUICtrlTable(CUIMgr* manager) : CUICtrlContainer(manager, KIND_TABLE) {}
    bool ReadDefinition(CCIDValuePair* block) override;
    bool Resolve(IUICtrlResolver* resolver) override;
    // Shows rows (first visible + i) in the label items.
    void RefreshRows();
    // One row down (flag) or up, clamped to the rows there are.
    void Scroll(int down);
    int32_t GetRowIndex(int32_t visible) const { return visible + m_first_row; }
    // Replaces an existing row, else appends one (cut at 255 characters).
    void SetRowText(int32_t index, const char16_t* text);
    void ClearRows() { m_rows.clear(); }
    int32_t GetRowCount() const { return int32_t(m_rows.size()); }
    const std::u16string& GetRow(int32_t index) const { return m_rows[size_t(index)]; }
    int32_t GetFirstRow() const { return m_first_row; }
    int32_t GetVisibleRows() const { return m_visible_rows; }

private:
    int32_t m_visible_rows = 0;
    float m_row_height = 0, m_row_width = 0, m_point_font_w = 0, m_point_font_h = 0;
    std::vector<std::u16string> m_rows;
    int32_t m_first_row = 0;
};

class CUICtrlDlg : public CUICtrlContainer {
public:
    explicit CUICtrlDlg(CUIMgr* manager) : CUICtrlContainer(manager, KIND_DLG) {}
    bool ReadDefinition(CCIDValuePair* block) override;
    bool Render(CUIRenderQueue* queue, float time, int focused, int modal) override;
    bool ActionBegin(int32_t code) override;
    void SetModal(int modal) { m_modal = modal != 0; }
    bool IsModal() const { return m_modal; }

private:
    float m_timeout = -1.0f;
    bool m_modal = true;
};
