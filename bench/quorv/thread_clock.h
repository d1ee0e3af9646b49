// The clock of the plug-in's benchmarks: the calling thread's CPU time, so that other work on a
// shared machine does not count against either side of a comparison.
#pragma once

#include <ctime>

inline double ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}
