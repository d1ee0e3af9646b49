/*
 * Turns SDL events into state that can be polled at any moment. Feed sets or clears key and button
 * entries, while motion and wheel events add to running totals that TakeMouseMotion hands out and
 * zeroes. Motion and button events also move the stored cursor through SetCursorFromWindow.
 * Callers share the one object from GetInputState, so whoever takes the motion first leaves
 * nothing for the next.
 */
#include "platform/input/input_state.h"

#include <SDL_video.h>

#include <cstring>

#include "platform/input/dinput_keys.h"

int WheelUnits(const SDL_MouseWheelEvent& wheel)
{
    int units = wheel.y * 120;
    // A flipped wheel reports the opposite sign, so it is negated back: y = -2 flipped gives 240,
    // the same as an unflipped y = 2.
    return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -units : units;
}

int MouseButtonBit(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return MOUSE_BIT_LEFT;
    case SDL_BUTTON_RIGHT: return MOUSE_BIT_RIGHT;
    case SDL_BUTTON_MIDDLE: return MOUSE_BIT_MIDDLE;
    case SDL_BUTTON_X1: return MOUSE_BIT_SIDE;
    default: return 0;
    }
}

CInputState& GetInputState()
{
    static CInputState state;
    return state;
}

void CInputState::Feed(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Code 0 stands for no key here, so such a press or release leaves the table alone.
        if (int dik = SdlScancodeToDik(event.key.keysym.scancode))
            m_keys[dik] = event.type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    case SDL_MOUSEMOTION:
        m_motion_x += event.motion.xrel;
        m_motion_y += event.motion.yrel;
        SetCursorFromWindow(event.motion.windowID, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        m_mouse_buttons |= MouseButtonBit(event.button.button);
        SetCursorFromWindow(event.button.windowID, event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        // For a button without a bit this is ~0, which keeps the mask as it was.
        m_mouse_buttons &= ~MouseButtonBit(event.button.button);
        SetCursorFromWindow(event.button.windowID, event.button.x, event.button.y);
        break;
    case SDL_MOUSEWHEEL:
        m_wheel_units += WheelUnits(event.wheel);
        break;
    case SDL_WINDOWEVENT:
        // Keys released while another window has the focus never reach us.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            Reset();
        break;
    default:
        break;
    }
}

void CInputState::Reset()
{
    // The cursor position is deliberately not among the cleared fields: it survives a loss of
    // focus.
    std::memset(m_keys, 0, sizeof(m_keys));
    m_mouse_buttons = 0;
    m_motion_x = m_motion_y = m_wheel_units = 0;
}

t_key_modifiers CInputState::GetModifiers(uint16_t sdl_modifiers) const
{
    t_key_modifiers m;
    m.shift = IsKeyDown(DIK_LSHIFT) || IsKeyDown(DIK_RSHIFT) || (sdl_modifiers & KMOD_SHIFT);
    m.ctrl = IsKeyDown(DIK_LCONTROL) || IsKeyDown(DIK_RCONTROL) || (sdl_modifiers & KMOD_CTRL);
    m.alt = IsKeyDown(DIK_LMENU) || IsKeyDown(DIK_RMENU) || (sdl_modifiers & KMOD_ALT);
    m.caps_lock = (sdl_modifiers & KMOD_CAPS) != 0;
    m.num_lock = (sdl_modifiers & KMOD_NUM) != 0;
    return m;
}

void CInputState::TakeMouseMotion(int* dx, int* dy, int* wheel_units)
{
    *dx = m_motion_x;
    *dy = m_motion_y;
    *wheel_units = m_wheel_units;
    m_motion_x = m_motion_y = m_wheel_units = 0;
}

void CInputState::GetCursorPos(int* x, int* y) const
{
    *x = m_cursor_x;
    *y = m_cursor_y;
}

void CInputState::SetCursorFromWindow(uint32_t window_id, int x, int y)
{
    int wx = 0, wy = 0;
    // Event coordinates are relative to the window: at (100, 50), an event at (20, 30) gives (120,
    // 80). An id SDL doesn't know leaves the offset at 0.
    if (SDL_Window* window = SDL_GetWindowFromID(window_id))
        SDL_GetWindowPosition(window, &wx, &wy);
    m_cursor_x = wx + x;
    m_cursor_y = wy + y;
}
