// Monotonic program clock: time since the first call (program start).
#pragma once

#include <cstdint>

// Milliseconds since program start, from the monotonic clock.
uint32_t GetTimeMs();

// Seconds since program start, used by log time stamps.
double GetTimeSec();
