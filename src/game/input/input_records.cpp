/*
 * Moves floats in and out of an event's integer words by copying their bits unchanged.
 */
#include "game/input/input_records.h"

#include <cstring>

float t_input_event::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, &w[index], sizeof(value));
    return value;
}

void t_input_event::SetFloat(int index, float value)
{
    std::memcpy(&w[index], &value, sizeof(value));
}
