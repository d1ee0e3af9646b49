// TruncToInt32: a float converted to a 32-bit int toward zero without the
// undefined behaviour of a value no int can hold.
#pragma once

#include <cstdint>

// Toward zero; numbers beyond the int range give its nearest end, NaN gives 0.
inline int32_t TruncToInt32(float value)
{
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483904.0f)
        return INT32_MIN;
    if (value != value)
        return 0;
    return int32_t(value);
}
