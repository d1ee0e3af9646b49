// How the application window turns SDL events into its numbered window
// events, and the mouse capture while buttons are held.
#include "platform/window/platform_window.h"

#include <SDL.h>

#include "foundation/kernel/assert.h"
#include "platform/input/dinput_keys.h"
#include "platform/input/input_state.h"
#include "platform/window/cursor.h"

namespace {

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
    // The user message type is registered at run time, so it cannot be a case label and is
    // compared here. Every other type yields 0, which FromSdlWindow turns into null, and
    // HandleSdlEvent then raises nothing.
    default: return event.type == CPlatformWindow::UserMessageType() ? event.user.windowID : 0;
    }
}

// Answers 0 for buttons without a bit, such as the side buttons. OnMouseButton drops those on
// press and release alike, so they cannot unbalance the capture count.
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

uint32_t CPlatformWindow::UserMessageType()
{
    // SDL hands out a new type at each registration; the static keeps one value for the sender and
    // the receiver to agree on.
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

CPlatformWindow* CPlatformWindow::FromSdlWindow(uint32_t window_id)
{
    SDL_Window* window = window_id ? SDL_GetWindowFromID(window_id) : nullptr;
    // A window made without our data key, such as the splash window, gives null here, so its
    // events are not raised.
    return window ? static_cast<CPlatformWindow*>(SDL_GetWindowData(window, kSdlDataKey)) : nullptr;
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
        // A key that maps to 0 raises nothing. The repeat flag is not tested, so a key held down
        // raises event 17 again for each SDL repeat.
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
        if (event.type == CPlatformWindow::UserMessageType())
            window->Raise(MSG_WINDOW_USER, nullptr);
        break;
    }
    return window;
}

int CPlatformWindow::Raise(int event, void* data)
{
    return m_handler ? m_handler(event, data, this) : 0;
}

// Both events get the same record, so whatever the handler stores in old_width and old_height
// during event 1 is still there in the follow-up. A follow_up of -1 means none; the test is >= 0
// because 0 is itself an event number.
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
    // SDL sends this for changes by the user and by the program. SDL_WINDOWEVENT_RESIZED, which
    // can accompany it, falls to the default so that one change does not raise event 1 twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        RaiseSize(event.data1, event.data2, -1);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // The restore event carries no size, so the window is asked for it.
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

void CPlatformWindow::SendSetCursor(int32_t answer)
{
    // The handler writes its answer into this local copy. Without a handler the value passed in
    // stays, so a non-zero answer leaves the cursor shape alone.
    Raise(MSG_WINDOW_SET_CURSOR, &answer);
    if (answer == 0)
        ApplyCursorShape();
}

void CPlatformWindow::OnMouseMove(const SDL_MouseMotionEvent& event)
{
    SendSetCursor(kWindowCursorAnswerClient);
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
    // Names the button that changed, not others still held: a left press with Ctrl down gives 1 |
    // 8 = 9.
    record.buttons = bit | (modifiers.ctrl ? WINDOW_BUTTON_CONTROL : 0) | (modifiers.shift ? WINDOW_BUTTON_SHIFT : 0);
    record.x = event.x;
    record.y = event.y;
    record.released = event.type == SDL_MOUSEBUTTONUP ? 1 : 0;
    if (!record.released) {
        // The window keeps the mouse while any button is held.
        if (s_mouse_capture_count == 0)
            SDL_CaptureMouse(SDL_TRUE);
        // Counted before the event is raised, so the handler already sees this button in
        // GetMouseCaptureCount().
        ++s_mouse_capture_count;
        Raise(MSG_WINDOW_MOUSE_BUTTON, &record);
        return;
    }
    Raise(MSG_WINDOW_MOUSE_BUTTON, &record);
    // Lowered after the event, so the handler still sees the released button counted. With two
    // buttons held, the first release goes from 2 to 1 and keeps the capture; the second frees it.
    // A release whose press was not counted leaves the count at 0, as HandleSdlEvent asserts.
    if (s_mouse_capture_count > 0 && --s_mouse_capture_count == 0)
        SDL_CaptureMouse(SDL_FALSE);
}
