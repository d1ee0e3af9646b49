// The clock of the NPC and bullet benchmarks: the calling thread's CPU time in seconds, so that other work
// on a shared machine counts against neither side of a comparison.
#pragma once

#include <ctime>

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
