/*
 * Wraps an SDL window for its whole life, from creation through moving, sizing and full screen to
 * its destruction. Both public ways of creating one end in CreateSdlWindow, which ties the SDL
 * window to this object through its window data; Destroy undoes that tie before the window goes. A
 * null m_window means there is no window: some methods assert against it, others do nothing or
 * answer 0. The rectangle methods ask SDL for the current place and size rather than using the
 * stored ones, and add or subtract the border sizes because SDL measures the client area.
 */
#include "platform/window/platform_window.h"

#include <SDL.h>

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_system.h"

namespace {

// OpenGL is always asked for here; CreateSdlWindow drops it if that fails. Either BORDER or
// OVERLAPPED is enough to keep the frame, and either RESIZABLE or OVERLAPPED makes it resizable,
// so a style of 0 gives a hidden, borderless window of fixed size.
uint32_t SdlFlagsOfStyle(int style)
{
    uint32_t flags = SDL_WINDOW_OPENGL;
    if (!(style & (WINDOW_STYLE_BORDER | WINDOW_STYLE_OVERLAPPED)))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & (WINDOW_STYLE_RESIZABLE | WINDOW_STYLE_OVERLAPPED))
        flags |= SDL_WINDOW_RESIZABLE;
    flags |= (style & WINDOW_STYLE_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WINDOW_STYLE_MAXIMIZED)
        flags |= SDL_WINDOW_MAXIMIZED;
    return flags;
}

// The window's border sizes; 0 where the driver answers none.
t_platform_rect BorderSizes(SDL_Window* window)
{
    // The fields hold the thickness of each side here, not coordinates. With zeros the window's
    // rectangle and its client area coincide.
    t_platform_rect border;
    if (SDL_GetWindowBordersSize(window, &border.top, &border.left, &border.bottom, &border.right) != 0)
        border = {};
    return border;
}

}  // namespace

CPlatformWindow::~CPlatformWindow()
{
    // Does nothing when the window was already destroyed; otherwise the close event is raised from
    // within this destructor.
    Destroy();
}

void CPlatformWindow::MoveTo(int x, int y)
{
    CV_ASSERT(m_window);
    SDL_SetWindowPosition(m_window, x, y);
    m_x = x;
    m_y = y;
}

void CPlatformWindow::Resize(int width, int height)
{
    CV_ASSERT(m_window);
    SDL_SetWindowSize(m_window, width, height);
    m_width = width;
    m_height = height;
}

int CPlatformWindow::Show(int mode)
{
    CV_ASSERT(m_window);
    // Read before the change, so the answer is the earlier visibility. Only mode 1 shows the
    // window; any other value hides it.
    int was_visible = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) ? 1 : 0;
    if (mode == 1)
        SDL_ShowWindow(m_window);
    else
        SDL_HideWindow(m_window);
    return was_visible;
}

int CPlatformWindow::Create(CPlatformWindow* parent, int width, int height, int style, PWindowEventHandler handler)
{
    return CreateSdlWindow(parent, width, height, style, handler);
}

int CPlatformWindow::CreateChild(CPlatformWindow* parent, int width, int height, int style,
                                 PWindowEventHandler handler)
{
    if (CreateSdlWindow(parent, width, height, style, handler))
        return 1;
    ReportError("Unable to create frame window");
    return 0;
}

int CPlatformWindow::CreateSdlWindow(CPlatformWindow* parent, int width, int height, int style,
                                     PWindowEventHandler handler)
{
    // A second window would overwrite the only handle to the first, so Destroy has to come before
    // another creation.
    if (m_window) {
        DebugPrintf("Window: already created\n");
        return 0;
    }
    if (!InitSdlSubsystems(SDL_INIT_VIDEO))
        return 0;
    uint32_t flags = SdlFlagsOfStyle(style);
    // The GL framebuffer's format is fixed when the window is made: the render
    // device needs a 24-bit depth buffer with 8 stencil bits.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_window = SDL_CreateWindow("", 0, 0, width, height, flags);
    if (!m_window) {
        // Still a window for input and message boxes where OpenGL is missing.
        DebugPrintf("Window: no OpenGL window (%s); creating a plain one\n", SDL_GetError());
        m_window = SDL_CreateWindow("", 0, 0, width, height, flags & ~SDL_WINDOW_OPENGL);
    }
    if (!m_window) {
        DebugPrintf("Window: cannot create a %dx%d window: %s\n", width, height, SDL_GetError());
        return 0;
    }
    // SDL keeps the bare pointer, so this object must stay at the same address for as long as the
    // window exists.
    SDL_SetWindowData(m_window, kSdlDataKey, this);
    // Asks the window itself rather than `flags`, which still has the OpenGL bit when the plain
    // window was made instead.
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_OPENGL)
        D3D9SetProbeWindow(m_window);
    // The parent is only remembered on this side; SDL is not told of it.
    m_parent = parent;
    m_bordered = !(flags & SDL_WINDOW_BORDERLESS);
    m_x = m_y = 0;
    m_width = width;
    m_height = height;
    m_handler = handler;
    return 1;
}

void CPlatformWindow::SetTitle(const char* text)
{
    if (m_window)
        SDL_SetWindowTitle(m_window, text ? text : "");
}

void CPlatformWindow::Destroy()
{
    if (!m_window)
        return;
    // The close event goes out while m_window is still valid, so a handler can still use the
    // window. The data pointer and the probe's hold on the window are dropped before SDL destroys
    // it, so that neither is left referring to a dead window.
    Raise(MSG_WINDOW_CLOSE, nullptr);
    SDL_SetWindowData(m_window, kSdlDataKey, nullptr);
    D3D9ForgetProbeWindow(m_window);
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

int CPlatformWindow::MoveToTopLeft()
{
    CV_ASSERT(m_window);
    SDL_SetWindowPosition(m_window, 0, 0);
    SDL_RaiseWindow(m_window);
    return 1;
}

int CPlatformWindow::Maximize()
{
    CV_ASSERT(m_window);
    SDL_MaximizeWindow(m_window);
    return 0;
}

void CPlatformWindow::SetParentWindow(CPlatformWindow* parent)
{
    CV_ASSERT(m_window);
    m_parent = parent;
}

void CPlatformWindow::PumpMessages()
{
    CV_ASSERT(m_window);
    // SDL has one event queue for all windows, so pumping is not limited to the events of this
    // one.
    PumpSdlEvents();
}

void CPlatformWindow::PumpMessagesWait()
{
    WaitSdlEvent();
    PumpMessages();
}

void CPlatformWindow::ReportError(const char*)
{
}

int CPlatformWindow::SetMenu(void*)
{
    return 0;
}

void CPlatformWindow::SetUserSlot(int index, void* value)
{
    CV_ASSERT(index >= 0 && index < kUserSlots);
    // The range is tested again so that an index outside it is ignored even where execution goes
    // on past the assert.
    if (index >= 0 && index < kUserSlots)
        m_user_slots[index] = value;
}

void* CPlatformWindow::GetUserSlot(int index) const
{
    CV_ASSERT(index >= 0 && index < kUserSlots);
    return index >= 0 && index < kUserSlots ? m_user_slots[index] : nullptr;
}

void CPlatformWindow::BringToFront()
{
    if (m_window)
        SDL_RaiseWindow(m_window);
}

int CPlatformWindow::SetFullscreen(int on, const t_display_mode* mode)
{
    if (!m_window)
        return 0;
    if (on && mode) {
        // Filled in SDL's field order: format, width, height, refresh rate, driver data.
        SDL_DisplayMode sdl = {mode->format, mode->width, mode->height, mode->refresh_rate, nullptr};
        // The mode is set before the switch because SDL applies it on entering full screen. If it
        // is refused, the switch is not attempted. Without a mode, SDL uses the one set earlier
        // or, by default, the window's size with the desktop's format and refresh rate.
        if (SDL_SetWindowDisplayMode(m_window, &sdl) != 0) {
            DebugPrintf("Window: cannot use the mode %dx%d: %s\n", mode->width, mode->height, SDL_GetError());
            return 0;
        }
    }
    if (SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN : 0) != 0) {
        DebugPrintf("Window: cannot switch full screen %s: %s\n", on ? "on" : "off", SDL_GetError());
        return 0;
    }
    return 1;
}

bool CPlatformWindow::IsFullscreen() const
{
    // SDL's desktop full-screen flag includes this bit, so either kind of full screen counts.
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN);
}

int CPlatformWindow::GetClientRect(t_platform_rect* rect) const
{
    if (!m_window)
        return 0;
    // The origin is always (0, 0), so right and bottom are the width and height.
    rect->left = rect->top = 0;
    SDL_GetWindowSize(m_window, &rect->right, &rect->bottom);
    return 1;
}

int CPlatformWindow::GetWindowRect(t_platform_rect* rect) const
{
    if (!m_window)
        return 0;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    SDL_GetWindowSize(m_window, &width, &height);
    // Drivers without decorations answer no border sizes.
    const t_platform_rect border = BorderSizes(m_window);
    // Grows the client area outward by the borders. A client area of 800x600 at (100, 100) with
    // borders of 8 left, right and below and 30 above gives (92, 70) to (908, 708).
    rect->left = x - border.left;
    rect->top = y - border.top;
    rect->right = x + width + border.right;
    rect->bottom = y + height + border.bottom;
    return 1;
}

int CPlatformWindow::SetWindowRect(const t_platform_rect& rect)
{
    if (!m_window)
        return 0;
    // The inverse of GetWindowRect: the rectangle includes the frame, so (92, 70) to (908, 708)
    // with borders of 8, 8, 8 and 30 above puts an 800x600 client area at (100, 100).
    const t_platform_rect border = BorderSizes(m_window);
    SDL_SetWindowPosition(m_window, rect.left + border.left, rect.top + border.top);
    SDL_SetWindowSize(m_window, rect.right - rect.left - border.left - border.right,
                      rect.bottom - rect.top - border.top - border.bottom);
    return 1;
}

int CPlatformWindow::SetBorder(int on)
{
    if (!m_window)
        return 0;
    SDL_SetWindowBordered(m_window, on ? SDL_TRUE : SDL_FALSE);
    // HasBorder answers from this member, so it has to change together with SDL's setting.
    m_bordered = on != 0;
    return 1;
}

int CPlatformWindow::HasBorder() const
{
    return m_window && m_bordered ? 1 : 0;
}

int CPlatformWindow::ScreenToClient(int* x, int* y) const
{
    if (!m_window)
        return 0;
    int left = 0, top = 0;
    // SDL gives the position of the client area, so no border enters here. With the window at
    // (100, 100), the screen point (150, 130) becomes (50, 30); points to the left or above come
    // out negative.
    SDL_GetWindowPosition(m_window, &left, &top);
    *x -= left;
    *y -= top;
    return 1;
}

void CPlatformWindow::PostUserMessage()
{
    if (!m_window)
        return;
    SDL_Event event = {};
    event.type = UserMessageType();
    // The event only joins SDL's queue and is handled when the queue is next pumped, not during
    // this call. The ID records which window it is meant for.
    event.user.windowID = SDL_GetWindowID(m_window);
    if (SDL_PushEvent(&event) < 0)
        DebugPrintf("Window: cannot post the user message: %s\n", SDL_GetError());
}
