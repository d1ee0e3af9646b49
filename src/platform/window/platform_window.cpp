#include "platform/window/platform_window.h"

#include <SDL.h>

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "platform/input/dinput_keys.h"
#include "platform/input/input_state.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_system.h"
#include "platform/window/cursor.h"

namespace {

// Key of the owning object in the SDL window's data.
constexpr const char* kWindowDataKey = "CPlatformWindow";

uint32_t UserMessageType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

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

// The SDL window an event names; 0 for events of no window.
uint32_t EventWindowId(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return event.type == UserMessageType() ? event.user.windowID : 0;
    }
}

int WindowButtonBit(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return WINDOW_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return WINDOW_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return WINDOW_BUTTON_MIDDLE;
    default: return 0;
    }
}

}  // namespace

int CPlatformWindow::s_mouse_capture_count = 0;

CPlatformWindow::~CPlatformWindow()
{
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
    SDL_SetWindowData(m_window, kWindowDataKey, this);
    m_parent = parent;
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
    Raise(MSG_WINDOW_CLOSE, nullptr);
    SDL_SetWindowData(m_window, kWindowDataKey, nullptr);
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

void CPlatformWindow::SetUserSlot(int index, void* value)
{
    CV_ASSERT(index >= 0 && index < kUserSlots);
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
        SDL_DisplayMode sdl = {mode->format, mode->width, mode->height, mode->refresh_rate, nullptr};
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
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN);
}

int CPlatformWindow::GetClientRect(t_platform_rect* rect) const
{
    if (!m_window)
        return 0;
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
    int top = 0, left = 0, bottom = 0, right = 0;
    // Drivers without decorations answer no border sizes.
    if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    rect->left = x - left;
    rect->top = y - top;
    rect->right = x + width + right;
    rect->bottom = y + height + bottom;
    return 1;
}

int CPlatformWindow::ScreenToClient(int* x, int* y) const
{
    if (!m_window)
        return 0;
    int left = 0, top = 0;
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
    event.user.windowID = SDL_GetWindowID(m_window);
    if (SDL_PushEvent(&event) < 0)
        DebugPrintf("Window: cannot post the user message: %s\n", SDL_GetError());
}

CPlatformWindow* CPlatformWindow::FromSdlWindow(uint32_t window_id)
{
    SDL_Window* window = window_id ? SDL_GetWindowFromID(window_id) : nullptr;
    return window ? static_cast<CPlatformWindow*>(SDL_GetWindowData(window, kWindowDataKey)) : nullptr;
}

CPlatformWindow* CPlatformWindow::HandleSdlEvent(const SDL_Event& event)
{
    CPlatformWindow* window = FromSdlWindow(EventWindowId(event));
    if (!window)
        return nullptr;
    CV_ASSERT(s_mouse_capture_count >= 0);
    switch (event.type) {
    case SDL_WINDOWEVENT:
        window->OnWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (int dik = SdlScancodeToDik(event.key.keysym.scancode))
            window->Raise(event.type == SDL_KEYDOWN ? MSG_WINDOW_KEY_DOWN : MSG_WINDOW_KEY_UP,
                          reinterpret_cast<void*>(static_cast<intptr_t>(dik)));
        break;
    case SDL_MOUSEMOTION:
        window->OnMouseMove(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        window->OnMouseButton(event.button);
        break;
    default:
        if (event.type == UserMessageType())
            window->Raise(MSG_WINDOW_USER, nullptr);
        break;
    }
    return window;
}

int CPlatformWindow::Raise(int event, void* data)
{
    return m_handler ? m_handler(event, data, this) : 0;
}

void CPlatformWindow::RaiseSize(int width, int height, int follow_up)
{
    t_window_size_record size;
    size.width = width;
    size.height = height;
    Raise(MSG_WINDOW_RESIZED, &size);
    if (follow_up >= 0)
        Raise(follow_up, &size);
}

void CPlatformWindow::OnWindowEvent(const SDL_WindowEvent& event)
{
    int width = 0, height = 0;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        Raise(MSG_WINDOW_CLOSE, nullptr);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        RaiseSize(event.data1, event.data2, -1);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SDL_GetWindowSize(m_window, &width, &height);
        RaiseSize(width, height, -1);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        SDL_GetWindowSize(m_window, &width, &height);
        RaiseSize(width, height, MSG_WINDOW_MAXIMIZED);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // A minimised window has no client area.
        RaiseSize(0, 0, MSG_WINDOW_MINIMIZED);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Raise(MSG_WINDOW_PAINT, nullptr);
        break;
    case SDL_WINDOWEVENT_MOVED: {
        t_window_point_record point;
        point.x = event.data1;
        point.y = event.data2;
        Raise(MSG_WINDOW_MOVED, &point);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Raise(MSG_WINDOW_ACTIVATED, nullptr);
        Raise(MSG_WINDOW_FOCUS_GAINED, nullptr);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Raise(MSG_WINDOW_DEACTIVATED, nullptr);
        Raise(MSG_WINDOW_FOCUS_LOST, nullptr);
        break;
    default:
        break;
    }
}

void CPlatformWindow::OnMouseMove(const SDL_MouseMotionEvent& event)
{
    int32_t answer = kWindowCursorAnswerClient;
    Raise(MSG_WINDOW_SET_CURSOR, &answer);
    if (answer == 0)
        ApplyCursorShape();
    t_window_point_record point;
    point.x = event.x;
    point.y = event.y;
    Raise(MSG_WINDOW_MOUSE_MOVE, &point);
}

void CPlatformWindow::OnMouseButton(const SDL_MouseButtonEvent& event)
{
    int bit = WindowButtonBit(event.button);
    if (!bit)
        return;
    t_key_modifiers modifiers = GetInputState().GetModifiers(static_cast<uint16_t>(SDL_GetModState()));
    t_window_button_record record;
    record.buttons = bit | (modifiers.ctrl ? WINDOW_BUTTON_CONTROL : 0) | (modifiers.shift ? WINDOW_BUTTON_SHIFT : 0);
    record.x = event.x;
    record.y = event.y;
    record.released = event.type == SDL_MOUSEBUTTONUP ? 1 : 0;
    if (!record.released) {
        // The window keeps the mouse while any button is held.
        if (s_mouse_capture_count == 0)
            SDL_CaptureMouse(SDL_TRUE);
        ++s_mouse_capture_count;
        Raise(MSG_WINDOW_MOUSE_BUTTON, &record);
        return;
    }
    Raise(MSG_WINDOW_MOUSE_BUTTON, &record);
    if (s_mouse_capture_count > 0 && --s_mouse_capture_count == 0)
        SDL_CaptureMouse(SDL_FALSE);
}
