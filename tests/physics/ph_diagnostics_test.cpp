/*
 * Checks the text of the timing report and of the vector and matrix dumps. Manager steps write
 * their timings to the global g_ph_timers, which outlives each test, while the dumps are collected
 * line by line in CTestManager. The expected strings pin spacing and line breaks exactly.
 */
#include "ph_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace phys_test {
namespace {

TEST(PhDiagnostics, ReportOfAnUntouchedTableShowsZeros)
{
    // A local table, so the zeros do not depend on steps run by other tests.
    CPhTimerTable table;
    char text[512];
    table.Report(text, sizeof(text));
    EXPECT_STREQ(text, "Total: 0.000000, Groups: 0.000000,\nJointPrepare:0.000000, RawObjects:0.000000, Alloc:0.000000, "
                       "IM:0.000000, JointFill:0.000000, J+R Mull:0.000000 \nLcp:0.000000 \nNJointRows:0, NObjects:0");
}

TEST(PhDiagnostics, StepWithoutGroupsSetsTotalAndGroupsOnly)
{
    CPhManager manager;
    manager.Reset();
    // Stale values in two slots show that Step clears the table even when there is nothing to
    // solve.
    g_ph_timers.slots[CPhTimerTable::LCP] = 77;
    g_ph_timers.slots[CPhTimerTable::N_OBJECTS] = 5;
    manager.Step(0.01f);
    const int64_t* s = g_ph_timers.slots;
    EXPECT_GT(s[CPhTimerTable::STEP_END] - s[CPhTimerTable::STEP_START], 0);
    EXPECT_GT(s[CPhTimerTable::GROUPS_END] - s[CPhTimerTable::GROUPS_START], 0);
    // Relies on the slots from JOINT_PREPARE to LCP being numbered without a break.
    for (int slot = CPhTimerTable::JOINT_PREPARE; slot <= CPhTimerTable::LCP; ++slot)
        EXPECT_EQ(s[slot], 0) << slot;
    EXPECT_EQ(s[CPhTimerTable::N_JOINT_ROWS], 0);
    EXPECT_EQ(s[CPhTimerTable::N_OBJECTS], 0);
    char text[512];
    CPhManager::TimingReport(text, sizeof(text));
    EXPECT_NE(std::string(text).find("\nLcp:0.000000 \nNJointRows:0, NObjects:0"), std::string::npos);
}

TEST(PhDiagnostics, Dumps)
{
    CTestManager manager;
    // All 200 values must land on one line between the title and the rule.
    std::vector<float> values(200, 1.5f);
    manager.DumpVector("v", values.data(), 200);
    ASSERT_EQ(manager.lines.size(), 3u);
    EXPECT_EQ(manager.lines[0], "Vector: v");
    std::istringstream items(manager.lines[1]);
    int count = 0;
    for (std::string item; items >> item; ++count)
        EXPECT_EQ(item, "1.500000");
    EXPECT_EQ(count, 200);
    EXPECT_EQ(manager.lines[2], "--------------------------------------");

    manager.lines.clear();
    // Numbers are padded to ten characters: 300.000000 fills the width, while 1.000000 gets two
    // leading spaces.
    float row0[2] = {1, -20.5f}, row1[2] = {300, 0};
    float* rows[2] = {row0, row1};
    manager.DumpMatrix("m", rows, 2, 2);
    EXPECT_EQ(manager.lines, (std::vector<std::string>{"Matrix: m", "  1.000000 -20.500000 ", "300.000000   0.000000 ",
                                                       "--------------------------------------"}));
}

} // namespace
} // namespace phys_test
