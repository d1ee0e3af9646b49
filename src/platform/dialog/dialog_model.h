// The state and behaviour of a dialog's controls, apart from any window or
// drawing: the controls by numeric id in creation order (which is also the
// tab order), enabling, the keyboard focus, the open drop-down list, the
// button held by the mouse, hit-testing and the pixel places of every part
// (from the places in dialog units), and what mouse and key input does.
// What the player does reaches the owner as commands: a push button or check
// box clicked, a list's selection changed, Escape as the cancel command.
#pragma once

#include <memory>
#include <vector>

#include "platform/dialog/dialog_control.h"
#include "platform/dialog/dialog_conventions.h"

// Ids of the dialog's own commands (those of Win32 dialogs).
constexpr int DIALOG_ID_OK = 1;
constexpr int DIALOG_ID_CANCEL = 2;

// What a command says about its control.
enum EDialogNotification {
    DIALOG_NOTIFY_CLICKED = 0,
    DIALOG_NOTIFY_SELECTION_CHANGED = 1,
};

// The keys the dialog answers.
enum class EDialogKey { TAB, SPACE, ENTER, ESCAPE, UP, DOWN, F4 };

// Receives the commands of a dialog model.
class IDialogCommandSink {
public:
    virtual ~IDialogCommandSink() = default;
    virtual void OnCommand(int id, int notification) = 0;
};

class CDialogModel {
public:
    // Lines the mouse wheel scrolls an open list by, per notch.
    static constexpr int kWheelLines = 3;

    CDialogModel() = default;
    CDialogModel(const CDialogModel&) = delete;
    CDialogModel& operator=(const CDialogModel&) = delete;

    void SetSink(IDialogCommandSink* sink) { m_sink = sink; }
    // Base units and the dialog font's cell height; the client size (dialog units) bounds open lists.
    void SetLayout(t_base_units base, int cell_height, int client_width, int client_height);
    const CDialogUnits& GetUnits() const { return m_units; }
    const t_control_metrics& GetMetrics() const { return m_metrics; }
    const t_pixel_rect& GetClientRect() const { return m_client; }

    // Adds a control after the others; the pointer stays valid as long as the model.
    CDialogControl* AddControl(EDialogControlKind kind, int id, const char* text, const t_dialog_rect& rect,
                               uint32_t flags = 0);
    // The first control with the id; null when there is none.
    CDialogControl* Find(int id) const;
    int GetControlCount() const { return int(m_controls.size()); }
    CDialogControl& GetControl(int index) const { return *m_controls[size_t(index)]; }

    // Enables or disables a control; a disabled control gives up the focus (to the next one that
    // takes it), its open list and the mouse. 0 for an unknown id.
    int EnableControl(int id, bool enable);

    // The control with the keyboard focus; null when none has it.
    CDialogControl* GetFocus() const { return m_focus >= 0 ? m_controls[size_t(m_focus)].get() : nullptr; }
    // Gives the focus to an enabled interactive control; 0 (nothing changed) otherwise.
    int SetFocus(int id);
    // Gives the focus to the first control that takes it, when none has it.
    void FocusFirst();

    // Pixel places: the whole control; a drop-down list's field, its open list, a line of the list,
    // its scroll bar and the scroll bar's thumb (empty rectangles when the list is closed or has none).
    t_pixel_rect ControlRect(const CDialogControl& control) const;
    t_pixel_rect FieldRect(const CDialogControl& combo) const;
    t_pixel_rect ListRect() const;
    t_pixel_rect ListItemRect(int index) const;
    t_pixel_rect ScrollBarRect() const;
    t_pixel_rect ScrollThumbRect() const;

    // The interactive control under a pixel (the open list first); null over none.
    CDialogControl* HitTest(int x, int y) const;

    // The drop-down list that is open (null when none), its first visible line and its highlighted line.
    CDialogControl* GetOpenCombo() const { return m_open >= 0 ? m_controls[size_t(m_open)].get() : nullptr; }
    int GetListTop() const { return m_list_top; }
    int GetListHighlight() const { return m_list_highlight; }
    int GetVisibleItemCount() const;
    // Opens a drop-down list (closing any other) or closes the open one without choosing.
    void OpenList(CDialogControl* combo);
    void CloseList();

    // True while the mouse holds the control down with the pointer over it.
    bool IsPressed(const CDialogControl& control) const;

    // Input in pixels of the client area.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    // Wheel notches, positive away from the player (scrolls an open list up).
    void Wheel(int notches);
    void KeyDown(EDialogKey key, bool shift);

private:
    std::vector<std::unique_ptr<CDialogControl>> m_controls;
    IDialogCommandSink* m_sink = nullptr;
    CDialogUnits m_units;
    t_control_metrics m_metrics = t_control_metrics::ForCellHeight(13);
    t_pixel_rect m_client;
    int m_focus = -1;
    int m_pressed = -1;  // button or check box held by the mouse
    bool m_pressed_inside = false;
    int m_open = -1;     // open drop-down list
    int m_list_top = 0;
    int m_list_highlight = -1;
    bool m_scroll_drag = false;

    int IndexOf(const CDialogControl* control) const;
    // The next control in tab order that takes the focus after (or before) the index; -1 when none.
    int NextTabStop(int from, bool forward) const;
    // The visible line of the open list under a pixel; -1 over none.
    int ItemAt(int x, int y) const;
    void HighlightItemAt(int x, int y);
    void Notify(int id, int notification);
    void Click(CDialogControl& control);
    // Closes the open list taking the item as the selection (none with -1).
    void Choose(int index);
    void ScrollListTo(int top);
    void ScrollThumbTo(int y);
    void MoveHighlight(int delta);
    void StepSelection(CDialogControl& combo, int delta);
};
