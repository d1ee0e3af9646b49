// The process-wide input state the devices read: a key table in DirectInput
// scan codes, mouse buttons, accumulated mouse motion and wheel units, and
// the cursor position. It is fed by the events the pump takes, because SDL
// does not update its own state for pushed events.
#pragma once

#include <SDL_events.h>

#include <cstdint>

#include "platform/input/key_to_char.h"

// Mouse buttons as bits: 1 left, 2 right, 4 middle, 8 the first side button.
enum EMouseButtonBit {
    MOUSE_BIT_LEFT = 1,
    MOUSE_BIT_RIGHT = 2,
    MOUSE_BIT_MIDDLE = 4,
    MOUSE_BIT_SIDE = 8,
};

// Wheel movement of one wheel event in units of 120 per notch (positive away from the user).
int WheelUnits(const SDL_MouseWheelEvent& wheel);

// The bit of an SDL mouse button; 0 for buttons beyond the first side button.
int MouseButtonBit(uint8_t sdl_button);

class CInputState {
public:
    // Updates the tables from one event; losing the focus releases every key and button.
    void Feed(const SDL_Event& event);
    // Every key and button up, motion and wheel cleared.
    void Reset();

    // 256 bytes by scan code, 0x80 while the key is down.
    const uint8_t* GetKeys() const { return m_keys; }
    bool IsKeyDown(int dik) const { return dik >= 0 && dik < 256 && m_keys[dik] != 0; }
    // Shift, Ctrl and Alt from the key table or the event's modifiers; Caps and Num Lock from the event.
    t_key_modifiers GetModifiers(uint16_t sdl_modifiers) const;

    // Motion and wheel units gathered since the last call, which clears them.
    void TakeMouseMotion(int* dx, int* dy, int* wheel_units);
    int GetMouseButtons() const { return m_mouse_buttons; }
    // The last cursor position seen, in desktop coordinates.
    void GetCursorPos(int* x, int* y) const;

private:
    uint8_t m_keys[256] = {};
    int m_mouse_buttons = 0;
    int m_motion_x = 0, m_motion_y = 0, m_wheel_units = 0;
    int m_cursor_x = 0, m_cursor_y = 0;

    void SetCursorFromWindow(uint32_t window_id, int x, int y);
};

CInputState& GetInputState();
