// Entry of every test program: sets up the process as the program's own
// start-up would, then runs the GoogleTest cases.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
