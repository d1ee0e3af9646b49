// Keyboard and mouse devices with the immediate-state interface of the
// engine's input system: the keyboard answers 256 key bytes by DirectInput
// scan code, the mouse its movement since the last read, the wheel in units
// of 120 per notch and four button bytes.
#pragma once

#include <cstdint>

// Movement, wheel and buttons of one mouse read (16 bytes, as the engine reads it).
struct t_mouse_state {
    int32_t x = 0, y = 0, z = 0;
    // 0x80 while held: left, right, middle, first side button.
    uint8_t buttons[4] = {};
};

class CKeyboardDevice {
public:
    // Copies the 256 key bytes (0x80 = down); returns 1.
    int Read(uint8_t keys[256]) const;
};

class CMouseDevice {
public:
    // Movement and wheel since the last read, and the buttons held; returns 1.
    int Read(t_mouse_state* state);
    // The cursor position in desktop coordinates.
    void GetCursorPos(int* x, int* y) const;
};
