#include "foundation/os/timer.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Timer, IsMonotonic)
{
    double a = GetTimeSec();
    double b = GetTimeSec();
    EXPECT_LE(a, b);
    EXPECT_GE(a, 0.0);
}

TEST(Timer, MillisecondsCarryTheClocksFractions)
{
    // The clock moves on in steps far below a millisecond; a whole-millisecond
    // count would step by 1. The smallest of a few steps does not depend on
    // the thread being left to run.
    double smallest = 1e9;
    for (int i = 0; i < 100; ++i) {
        double start = GetTimeMs();
        double next;
        while ((next = GetTimeMs()) == start) {
        }
        EXPECT_GT(next, start);
        smallest = std::min(smallest, next - start);
    }
    EXPECT_LT(smallest, 0.5);
    EXPECT_NEAR(GetTimeSec(), GetTimeMs() * 0.001, 0.01);
}

TEST(Timer, VirtualClockMovesOnlyWhenTold)
{
    SetVirtualClock(1);
    const double start = GetTimeMs();
    EXPECT_EQ(GetTimeMs(), start);
    AdvanceVirtualClock(250.0);
    EXPECT_DOUBLE_EQ(GetTimeMs(), start + 250.0);
    EXPECT_DOUBLE_EQ(GetTimeSec(), (start + 250.0) * 0.001);
    AdvanceVirtualClock(-100.0);
    EXPECT_DOUBLE_EQ(GetTimeMs(), start + 150.0);
    SetVirtualClock(0);
    EXPECT_GE(GetTimeMs(), 0.0);
}
