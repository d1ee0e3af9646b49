// A modal dialog in a window of its own, built from a template of controls
// placed in dialog units, drawn in software (no GL context) into the SDL
// window's surface in Liberation Sans at the template's point size. A dialog
// class derives from CDialog, fills its controls in OnInitDialog and reacts
// to the controls' commands in OnCommand; a push button ends the dialog only
// through EndDialog (the Win32 ids DIALOG_ID_OK and DIALOG_ID_CANCEL do so
// by default). Escape and closing the window are the cancel command.
//
// Without a desktop display (offscreen or dummy video: ask HasDesktopDisplay
// of sdl/sdl_system.h after starting video) the window still exists and
// takes queued events, but nothing ever waits: DoModal answers
// DIALOG_FAILED when the queued events did not end the dialog. The caller
// decides what a headless run does instead.
//
// Main thread only. The controls and their state outlive the window, so the
// values can be read after DoModal has returned.
#pragma once

#include <SDL_events.h>
#include <SDL_video.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialog_canvas.h"
#include "platform/dialog/dialog_model.h"

class CGlyphFont;
class CImage;

// One control of a template.
struct t_dialog_item {
    EDialogControlKind kind = EDialogControlKind::STATIC_TEXT;
    int id = 0;
    const char* text = "";
    t_dialog_rect rect;
    uint32_t flags = 0;  // EDialogControlFlag
};

// A dialog as a resource describes it.
struct t_dialog_template {
    const char* caption = "";
    int width = 0;  // client size in dialog units
    int height = 0;
    int font_points = 8;  // size of the dialog font; its face is always Liberation Sans
    std::vector<t_dialog_item> items;
};

// What DoModal answers when the dialog could not be shown or run to its end.
constexpr int DIALOG_FAILED = -1;

class CDialog : public IDialogCommandSink {
public:
    // Builds the controls and opens the font (a missing font is logged; Open then fails).
    explicit CDialog(const t_dialog_template& dialog_template);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Opens the dialog, runs it until EndDialog, closes it and answers EndDialog's value.
    int DoModal();

    // The steps of DoModal, for callers with a loop of their own (and tests):
    // creates the window, runs OnInitDialog, shows and paints it; 1, or 0 with the reason logged.
    int Open();
    // Handles events, waiting for them on a desktop, until the open dialog ends; answers EndDialog's
    // value, or DIALOG_FAILED when the dialog is not open or there is no display to wait on.
    int RunModalLoop();
    // Handles the queued events (those of other windows go to the platform's pump) until the
    // queue is empty or the dialog has ended, then repaints; answers whether it has ended.
    bool ProcessEvents();
    // Handles one event as ProcessEvents does (without repainting).
    void HandleEvent(const SDL_Event& event);
    // Destroys the window; the controls keep their state.
    void Close();

    // Ends the dialog with a value at the next check of its loop.
    void EndDialog(int result);
    bool HasEnded() const { return m_ended; }
    int GetResult() const { return m_result; }

    CDialogModel& GetModel() { return m_model; }
    // The control with the id; null when there is none.
    CDialogControl* GetControl(int id) const { return m_model.Find(id); }
    int EnableControl(int id, bool enable) { return m_model.EnableControl(id, enable); }
    // The picture of a bitmap control, from an image of any format the image layer converts;
    // 0 for an unknown control or an empty image.
    int SetBitmap(int id, const CImage& image);
    // The window's icon (title bar and task bar); 0 for an empty image.
    int SetIcon(const CImage& image);

    // The window (null while closed) and the drawing it shows.
    SDL_Window* GetWindow() const { return m_window; }
    const CDialogCanvas& GetCanvas() const { return m_canvas; }
    // Draws the dialog into its canvas and shows it in the window.
    void Paint();

    // Commands of the controls; the default ends the dialog for DIALOG_ID_OK and DIALOG_ID_CANCEL.
    void OnCommand(int id, int notification) override;

protected:
    // Runs after the window exists and before it is shown; the place to fill the controls.
    virtual void OnInitDialog() {}
    virtual void OnOK() { EndDialog(DIALOG_ID_OK); }
    virtual void OnCancel() { EndDialog(DIALOG_ID_CANCEL); }

private:
    std::string m_caption;
    CDialogModel m_model;
    std::unique_ptr<CGlyphFont> m_font;
    CDialogCanvas m_canvas;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_icon = nullptr;
    bool m_ended = false;
    int m_result = DIALOG_FAILED;

    bool IsOurs(uint32_t window_id) const;
    void HandleKey(const SDL_KeyboardEvent& event);
};
