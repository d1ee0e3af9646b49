/*
 * Reads the steady clock relative to a start fixed once, or a stored figure while virtual mode is
 * on.
 */
#include "foundation/os/timer.h"

#include <atomic>
#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point StartTime()
{
    // A local static gives callers in other files' static initialisers a valid start too.
    static const Clock::time_point start = Clock::now();
    return start;
}

// Fix the start at static initialisation so "since start" means since the program began.
const Clock::time_point g_start_anchor = StartTime();

std::atomic<bool> g_virtual{false};
std::atomic<double> g_virtual_ms{0.0};
}

double GetTimeMs()
{
    if (g_virtual.load())
        return g_virtual_ms.load();
    return std::chrono::duration<double, std::milli>(Clock::now() - StartTime()).count();
}

double GetTimeSec() { return GetTimeMs() * 0.001; }

void SetVirtualClock(int on)
{
    // Stored before the flag is raised, so readers that see virtual mode get the frozen reading;
    // switching on twice keeps it.
    if (on && !g_virtual.load())
        g_virtual_ms.store(std::chrono::duration<double, std::milli>(Clock::now() - StartTime()).count());
    g_virtual.store(on != 0);
}

void AdvanceVirtualClock(double ms) { g_virtual_ms.store(g_virtual_ms.load() + ms); }
