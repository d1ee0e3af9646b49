// Monotonic program clock: time since the first call (program start).
#pragma once

// Milliseconds since program start, from the monotonic clock, with the
// clock's sub-millisecond precision (no wrap-around, unlike a 32-bit count).
double GetTimeMs();

// Seconds since program start (GetTimeMs times 0.001), used by log time stamps.
double GetTimeSec();

// Virtual mode (tests and headless runs): with on, the clock stands at its current reading and
// moves only by AdvanceVirtualClock (which may also move it backwards); off returns to real time.
void SetVirtualClock(int on);
void AdvanceVirtualClock(double ms);
