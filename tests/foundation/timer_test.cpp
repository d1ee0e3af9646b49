#include "foundation/os/timer.h"

#include <gtest/gtest.h>

TEST(Timer, IsMonotonic)
{
    double a = GetTimeSec();
    double b = GetTimeSec();
    EXPECT_LE(a, b);
    EXPECT_GE(a, 0.0);
}
