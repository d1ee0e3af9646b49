// The stack of 8 boxes under our dense solver (computing method 0, our LCP) against ODE's
// dWorldStep, contacts from our box generator in both worlds: after 300 steps every box is at
// rest and the heights agree within 1e-3 of the box edge.
#include "support/physics/solver_scenes.h"

#include <gtest/gtest.h>

namespace phys_test {
namespace {

TEST(PhSolverSceneOracle, StackUnderTheDenseSolverRestsAtTheReferenceHeights)
{
    auto ours = MakeOurStack(0, 30);
    auto ode = MakeOdeStack(0);
    for (int step = 0; step < 300; ++step) {
        ours->Step();
        ode->Step();
    }
    for (int i = 0; i < kStackBoxes; ++i) {
        EXPECT_LT(ours->Speed(i), 1e-2) << i;
        EXPECT_LT(ode->Speed(i), 1e-2) << i;
        EXPECT_NEAR(ours->Position(i).y, ode->Position(i).y, 1e-3) << i;
        EXPECT_NEAR(ours->Position(i).x, 0.0f, 1e-3) << i;
    }
}

} // namespace
} // namespace phys_test
