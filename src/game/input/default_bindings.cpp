/*
 * Builds the starting binding table at compile time and hands out a pointer to it. Two helpers
 * each fill one record and leave the remaining fields at zero. An action with both a Key and an
 * Axis row can be started by either, because each row is evaluated on its own. Row order sets no
 * precedence: SetActions computes priorities and sorts its own copy.
 */
#include "game/input/default_bindings.h"

#include "platform/input/dinput_keys.h"

namespace {

constexpr t_input_action Key(int32_t action, int32_t input1, int32_t input2 = 0)
{
    t_input_action a;
    a.action = action;
    a.input1 = input1;
    a.input2 = input2;
    return a;
}

// Leaves both input codes at 0, so the axis condition alone decides whether the record holds.
constexpr t_input_action Axis(int32_t action, int32_t source, int32_t test, float threshold)
{
    t_input_action a;
    a.action = action;
    a.axis_source = source;
    a.axis_test = test;
    a.threshold = threshold;
    return a;
}

// A row with two inputs gets priority 2 in SetActions, one with a single key or axis gets 1; so
// Space with A (201) outranks Space alone (197).
constexpr t_input_action kDefaultBindings[] = {
    Key(150, DIK_A),
    Key(160, DIK_Z),
    Key(170, DIK_COMMA),
    Key(180, DIK_PERIOD),
    Key(191, DIK_W),
    Axis(191, AXIS_SOURCE_JOY_Y, AXIS_TEST_AT_MOST, -500.0f),
    Key(192, DIK_S),
    Axis(192, AXIS_SOURCE_JOY_Y, AXIS_TEST_AT_LEAST, 500.0f),
    Key(193, DIK_A),
    Axis(193, AXIS_SOURCE_JOY_X, AXIS_TEST_AT_MOST, -500.0f),
    Key(194, DIK_D),
    Axis(194, AXIS_SOURCE_JOY_X, AXIS_TEST_AT_LEAST, 500.0f),
    Key(197, DIK_SPACE),
    Key(200, 0, DIK_LSHIFT),
    Key(201, DIK_SPACE, DIK_A),
    Key(202, DIK_SPACE, DIK_D),
    Key(203, DIK_SPACE, DIK_S),
    Key(320, DIK_F1),
    Key(820, DIK_1),
    Key(830, DIK_2),
    Key(840, DIK_3),
    Key(850, DIK_4),
    Key(860, DIK_5),
    Key(870, DIK_6),
    Key(905, DIK_O),
    Key(2015, DIK_E),
    Key(2000, INPUT_CODE_MOUSE_LEFT),
    Key(2005, INPUT_CODE_MOUSE_RIGHT),
    Key(2006, DIK_Q),
    Key(2011, INPUT_CODE_MOUSE_MIDDLE),
    Key(2020, DIK_R),
    Key(2025, DIK_X),
    Key(2045, DIK_TAB),
    Key(2030, DIK_LCONTROL),
    Key(2035, DIK_C),
    Key(2040, DIK_G),
    Key(3000, DIK_L),
    Key(3001, DIK_I),
    Key(3002, DIK_H),
    Key(10001, INPUT_CODE_MOUSE_LEFT),
    Key(10002, INPUT_CODE_MOUSE_RIGHT),
    Key(10003, INPUT_CODE_MOUSE_MIDDLE),
    Key(10004, DIK_ESCAPE),
    Key(10005, DIK_F1),
};
// Has to be changed together with the table when a row is added or removed.
static_assert(sizeof(kDefaultBindings) / sizeof(kDefaultBindings[0]) == 44, "44 default bindings");

}  // namespace

const t_input_action* GetDefaultBindings(int* count)
{
    *count = static_cast<int>(sizeof(kDefaultBindings) / sizeof(kDefaultBindings[0]));
    return kDefaultBindings;
}
