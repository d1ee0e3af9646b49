// The numbered events a platform window raises to its event handler, and
// the records some of them carry (every field a 32-bit signed integer).
#pragma once

#include <cstdint>

class CPlatformWindow;

enum EWindowEvent {
    MSG_WINDOW_CLOSE = 0,         // user or Destroy asks to close; no data
    MSG_WINDOW_RESIZED = 1,       // t_window_size_record
    MSG_WINDOW_PAINT = 3,         // no data
    MSG_WINDOW_MOUSE_BUTTON = 4,  // t_window_button_record
    MSG_WINDOW_MOUSE_MOVE = 5,    // t_window_point_record, client coordinates
    MSG_WINDOW_MOVED = 6,         // t_window_point_record, desktop position of the client area
    MSG_WINDOW_MAXIMIZED = 7,     // the size record of the event 1 just raised
    MSG_WINDOW_MINIMIZED = 8,     // the size record of the event 1 just raised
    MSG_WINDOW_FOCUS_GAINED = 9,
    MSG_WINDOW_FOCUS_LOST = 10,
    MSG_WINDOW_USER = 13,         // the window's user message (PostUserMessage)
    MSG_WINDOW_SET_CURSOR = 14,   // int32_t cursor answer, in/out
    MSG_WINDOW_ACTIVATED = 15,
    MSG_WINDOW_DEACTIVATED = 16,
    MSG_WINDOW_KEY_DOWN = 17,     // the DirectInput scan code as the data value itself
    MSG_WINDOW_KEY_UP = 18,
};

// Bits of a button record: the button the event is about, and the modifiers held.
enum EWindowButtonBits {
    WINDOW_BUTTON_LEFT = 1,
    WINDOW_BUTTON_RIGHT = 2,
    WINDOW_BUTTON_MIDDLE = 4,
    WINDOW_BUTTON_CONTROL = 8,
    WINDOW_BUTTON_SHIFT = 16,
};

struct t_window_size_record {
    int32_t width = 0, height = 0;
    // Filled by a handler that wants to keep its size before the change.
    int32_t old_width = -1, old_height = -1;
};

struct t_window_point_record {
    int32_t x = 0, y = 0;
};

struct t_window_button_record {
    int32_t buttons = 0, x = 0, y = 0;
    int32_t released = 0;  // 0 press, 1 release
};

// The answer that enters event 14 when the cursor is over the client area;
// a handler sets 0 to ask for the default cursor.
constexpr int32_t kWindowCursorAnswerClient = 0x02000001;

// Receives every event of a window; the result is ignored.
using PWindowEventHandler = int (*)(int event, void* data, CPlatformWindow* window);

// The scan code an event 17 or 18 carries in its data value.
inline int WindowEventScanCode(void* data)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(data));
}
