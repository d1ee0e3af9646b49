#include "foundation/os/timer.h"

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point StartTime()
{
    static const Clock::time_point start = Clock::now();
    return start;
}

// Fix the start at static initialisation so "since start" means since the program began.
const Clock::time_point g_start_anchor = StartTime();
}

double GetTimeMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now() - StartTime()).count();
}

double GetTimeSec() { return GetTimeMs() * 0.001; }
