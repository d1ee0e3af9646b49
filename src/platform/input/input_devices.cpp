/*
 * Answers keyboard and mouse reads from the shared input state; the devices hold nothing
 * themselves.
 */
#include "platform/input/input_devices.h"

#include <cstring>

#include "platform/input/input_state.h"

int CKeyboardDevice::Read(uint8_t keys[256]) const
{
    std::memcpy(keys, GetInputState().GetKeys(), 256);
    return 1;
}

int CMouseDevice::Read(t_mouse_state* state)
{
    CInputState& input = GetInputState();
    // Takes the motion gathered since the last read, so two readers would each get only part of
    // it.
    input.TakeMouseMotion(&state->x, &state->y, &state->z);
    static const int kBits[4] = {MOUSE_BIT_LEFT, MOUSE_BIT_RIGHT, MOUSE_BIT_MIDDLE, MOUSE_BIT_SIDE};
    for (int i = 0; i < 4; ++i)
        state->buttons[i] = (input.GetMouseButtons() & kBits[i]) ? 0x80 : 0;
    return 1;
}

void CMouseDevice::GetCursorPos(int* x, int* y) const
{
    GetInputState().GetCursorPos(x, y);
}
