// The application window: one SDL window that turns the SDL events the
// engine cares about into numbered window events (window_events.h) for one
// event handler, with the size and position the engine last asked for, eight
// user slots, mouse capture while a button is held, and the message pumps.
// Its SDL window is created with OpenGL support (24-bit depth, 8-bit stencil)
// for the render device, which makes its GL context on GetHandle().
#pragma once

#include <SDL_events.h>
#include <SDL_video.h>

#include "foundation/platform_services.h"
#include "platform/display/display_modes.h"
#include "platform/window/window_events.h"

// Style flags of Create and CreateChild.
enum EWindowStyle {
    WINDOW_STYLE_BORDER = 1,
    WINDOW_STYLE_RESIZABLE = 2,
    WINDOW_STYLE_VISIBLE = 4,
    WINDOW_STYLE_OVERLAPPED = 8,  // caption, border and resizable frame
    WINDOW_STYLE_MAXIMIZED = 16,
};

class CPlatformWindow {
public:
    static constexpr int kUserSlots = 8;

    CPlatformWindow() = default;
    CPlatformWindow(const CPlatformWindow&) = delete;
    CPlatformWindow& operator=(const CPlatformWindow&) = delete;
    // Sends event 0 and destroys the window when there is one.
    virtual ~CPlatformWindow();

    // The size and position last asked for by the engine (not by the user or the system).
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

    // Moves the window, keeping the stored size, and stores the position.
    virtual void MoveTo(int x, int y);
    // Resizes the client area at the stored position and stores the size.
    virtual void Resize(int width, int height);
    // Shows the window for mode 1, hides it otherwise; answers whether it was visible before.
    virtual int Show(int mode);
    // Creates the top-level window at (0, 0); 1, or 0 with the reason logged.
    virtual int Create(CPlatformWindow* parent, int width, int height, int style, PWindowEventHandler handler);
    // SDL has no child windows: creates a window of its own like Create; 0 after ReportError on failure.
    virtual int CreateChild(CPlatformWindow* parent, int width, int height, int style, PWindowEventHandler handler);
    virtual void SetTitle(const char* text);
    // Sends event 0 and destroys the window; nothing without a window.
    virtual void Destroy();
    // Moves the window to the desktop's top left and raises it; the stored position stays.
    virtual int MoveToTopLeft();
    // Maximises the window; answers 0 as the system command does.
    virtual int Maximize();
    // The SDL window (for the render device's GL context); null while there is none.
    SDL_Window* GetHandle() const { return m_window; }
    // Remembers the parent; SDL windows cannot be re-parented.
    virtual void SetParentWindow(CPlatformWindow* parent);
    // Dispatches every queued event of the process and returns when none is left.
    virtual void PumpMessages();
    // Waits for one event, then pumps as above.
    void PumpMessagesWait();
    // Error report hook; this class discards the text.
    virtual void ReportError(const char* text);
    // SDL windows have no menus → 0.
    virtual int SetMenu(void* menu);
    void SetUserSlot(int index, void* value);
    void* GetUserSlot(int index) const;

    // Brings the window to the front and gives it the keyboard focus.
    void BringToFront();
    // Switches to full screen in the given mode (the desktop's when null) or back to a window; 1 or 0.
    int SetFullscreen(int on, const t_display_mode* mode);
    bool IsFullscreen() const;
    // The client area (0, 0, width, height) and the whole window in desktop coordinates; 0 without a window.
    int GetClientRect(t_platform_rect* rect) const;
    int GetWindowRect(t_platform_rect* rect) const;
    // Places the window so that its whole rectangle (GetWindowRect) is the given one; the stored
    // size and position stay; 0 without a window.
    int SetWindowRect(const t_platform_rect& rect);
    // Shows or removes the border and caption; 0 without a window. HasBorder answers what was
    // asked last (drivers without decorations keep none either way).
    int SetBorder(int on);
    int HasBorder() const;
    // Converts a desktop position to client coordinates of the window; 0 without a window.
    int ScreenToClient(int* x, int* y) const;
    // Queues the window's user message; it arrives as event 13 at the next pump.
    void PostUserMessage();
    // Raises the cursor request (event 14) at once with the answer given, as the pointer's moves
    // do; an answer of 0 left by the handler shows the standard cursor shape.
    void SendSetCursor(int32_t answer);

    // Buttons currently held over any window (the capture count).
    static int GetMouseCaptureCount() { return s_mouse_capture_count; }
    // The window an SDL window belongs to; null for windows not ours.
    static CPlatformWindow* FromSdlWindow(uint32_t window_id);
    // The SDL event type of the windows' user message.
    static uint32_t UserMessageType();
    // Raises the window events of one SDL event on its window; answers that window.
    static CPlatformWindow* HandleSdlEvent(const SDL_Event& event);

private:
    PWindowEventHandler m_handler = nullptr;
    void* m_user_slots[kUserSlots] = {};
    int m_width = 0, m_height = 0;
    int m_x = 0, m_y = 0;
    SDL_Window* m_window = nullptr;
    CPlatformWindow* m_parent = nullptr;
    bool m_bordered = false;

    static int s_mouse_capture_count;
    // Key of the owning object in the SDL window's data.
    static constexpr const char* kSdlDataKey = "CPlatformWindow";

    int CreateSdlWindow(CPlatformWindow* parent, int width, int height, int style, PWindowEventHandler handler);
    int Raise(int event, void* data);
    void RaiseSize(int width, int height, int follow_up);
    void OnWindowEvent(const SDL_WindowEvent& event);
    void OnMouseButton(const SDL_MouseButtonEvent& event);
    void OnMouseMove(const SDL_MouseMotionEvent& event);
};
