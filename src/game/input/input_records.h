// The two records of the input system: the device event (t_input_event) that
// the console and the UI read for typing and clicking, and the binding record
// of the action map (t_input_action), which is also the record it queues for
// every press and release. Their layouts are fixed: the client game, the UI,
// the cameras and the game-play layer read the fields.
#pragma once

#include <cstdint>

// Device event types (t_input_event::type).
enum EInputEventType : int32_t {
    INPUT_EVENT_KEY_UP = 0,        // w[0] scan code, w[1] character (-1 none)
    INPUT_EVENT_KEY_DOWN = 1,      // as INPUT_EVENT_KEY_UP
    INPUT_EVENT_MOUSE_MOVE = 2,    // w[0..5] floats: x, y, previous x, previous y, dx, dy
    INPUT_EVENT_BUTTON_UP = 3,     // w[7] the button bit (1 left, 2 right, 4 middle)
    INPUT_EVENT_BUTTON_DOWN = 4,   // as INPUT_EVENT_BUTTON_UP
    INPUT_EVENT_WHEEL = 6,         // w[7] the movement in notches (signed)
    INPUT_EVENT_CHAR = 14,         // w[1] the 16-bit character
};

// One device event: ten 32-bit words. The payload words are numbered from the
// record's start in the data's own terms (word 2 is w[0], word 9 is w[7]).
struct t_input_event {
    int32_t type = 0;
    float time = 0.0f;  // real time in seconds
    uint32_t w[8] = {};

    // A payload word as float, and storing one (mouse movement).
    float GetFloat(int index) const;
    void SetFloat(int index, float value);
};
static_assert(sizeof(t_input_event) == 40, "the device event is ten 32-bit words");

// Input codes of a binding (t_input_action::input1, input2): 1-254 keys by
// DirectInput scan code, the three mouse buttons, sixteen joystick buttons.
// Any other code is never down; 0 is no input.
enum EInputCode : int32_t {
    INPUT_CODE_NONE = 0,
    INPUT_CODE_KEY_LAST = 254,
    INPUT_CODE_MOUSE_LEFT = 1000,
    INPUT_CODE_MOUSE_MIDDLE = 1001,
    INPUT_CODE_MOUSE_RIGHT = 1002,
    INPUT_CODE_JOY_BUTTON0 = 3000,
    INPUT_CODE_JOY_BUTTON_LAST = 3015,
};

// Values an axis condition tests (t_input_action::axis_source); 10 and above always hold.
enum EAxisSource : int32_t {
    AXIS_SOURCE_NONE = 0,      // the condition never holds
    AXIS_SOURCE_CURSOR_X = 1,  // cursor x / screen width
    AXIS_SOURCE_CURSOR_Y = 2,  // cursor y / screen height
    AXIS_SOURCE_WHEEL = 3,     // wheel reading minus the previous update's
    AXIS_SOURCE_JOY_X = 4,     // joystick axes and rotations, -1000..1000
    AXIS_SOURCE_JOY_Y = 5,
    AXIS_SOURCE_JOY_Z = 6,
    AXIS_SOURCE_JOY_RX = 7,
    AXIS_SOURCE_JOY_RY = 8,
    AXIS_SOURCE_JOY_RZ = 9,
    AXIS_SOURCE_ALWAYS = 10,
};

// Kinds of axis condition (t_input_action::axis_test); other non-zero kinds never hold.
enum EAxisTest : int32_t {
    AXIS_TEST_NONE = 0,
    AXIS_TEST_AT_MOST = 1,   // value <= threshold
    AXIS_TEST_AT_LEAST = 2,  // value >= threshold
    AXIS_TEST_RANGE = 3,     // range_min <= value <= range_max
    AXIS_TEST_POSITIVE = 4,  // value > 0
    AXIS_TEST_NEGATIVE = 5,  // value < 0
};

// A binding of the action map, and the record it queues for a press or release.
struct t_input_action {
    int32_t action = 0;       // code handed to the game
    int32_t input1 = 0;       // first input code (0 = none)
    int32_t input2 = 0;       // second input code (0 = none)
    int32_t axis_source = 0;  // EAxisSource
    int32_t axis_test = 0;    // EAxisTest
    float threshold = 0.0f;   // limit of tests 1 and 2
    float range_min = 0.0f;   // limits of test 3
    float range_max = 0.0f;
    float value = 0.0f;       // last wheel value that satisfied a wheel condition
    uint8_t priority = 0;     // non-zero fields among input1, input2, axis_test (SetActions)
    uint8_t active = 0;       // 1 while the binding is held
    uint8_t pressed = 0;      // queued record: 1 press, 0 release
    float time = 0.0f;        // queued record: the update time
    float time2 = 0.0f;       // queued record: the same again
};
static_assert(sizeof(t_input_action) == 48, "the binding record is 48 bytes");
