/*
 * Checks the life of the kernel record, which holds the core and the fatal-error function, and how
 * a process ends on failure. The first two tests start and shut down the kernel in this process
 * and leave no record behind. The death tests run the failing code in a child process and match
 * its exit code and error output.
 */
#include "foundation/kernel/assert.h"
#include "foundation/kernel/kernel.h"
#include "foundation/platform_services.h"
#include "foundation/strings/shared_str.h"
#include "test_core.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST(Kernel, CoreIsReadFromTheKernelRecord)
{
    EXPECT_EQ(GetKernelCore(), nullptr);
    CTestCore core;
    SetKernelCore(&core);  // ignored without a record
    EXPECT_EQ(GetKernelCore(), nullptr);
    KernelStartup();
    EXPECT_NE(g_kernel, nullptr);
    EXPECT_EQ(g_kernel->fatal, &FatalError);
    SetKernelCore(&core);
    EXPECT_EQ(GetKernelCore(), &core);
    KernelShutdown();
    EXPECT_EQ(g_kernel, nullptr);
    EXPECT_EQ(GetKernelCore(), nullptr);
}

TEST(Kernel, ShutdownDumpsLeftoverSharedStrings)
{
    // Outlives KernelShutdown with a single reference, hence the ref_cnt 1 in the dump.
    CSharedStr left("left over");
    KernelStartup();
    testing::internal::CaptureStderr();
    KernelShutdown();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"left over\" - ref_cnt 1\n"), std::string::npos);
}

TEST(KernelDeathTest, FailedAssertionReportsAndExitsWithMinusOne)
{
    // An exit status keeps only its low eight bits, so -1 is seen as 255.
    EXPECT_EXIT(AssertFailed("common/rtti", 12), testing::ExitedWithCode(255),
                "ASSERTION failed: \"common/rtti\" condition on line 12 not satisifed\n"
                "\\[message box\\] ASSERTION failed");
}

TEST(KernelDeathTest, AssertionLeavesFullscreenFirst)
{
    auto fail = [] {
        KernelStartup();
        CTestCore core;
        CTestDisplay display;
        display.m_fullscreen = 1;
        core.m_display = &display;
        // Has to follow KernelStartup, as a core set without a record is ignored.
        SetKernelCore(&core);
        AssertFailed("game/stub", 3);
    };
    EXPECT_EXIT(fail(), testing::ExitedWithCode(255),
                "ASSERT: device in fullscreen mode\ndisplay mode 0 640x480 flags 2 60 Hz\nASSERTION failed");
}

TEST(KernelDeathTest, FatalErrorShowsItsTextAndExits)
{
    EXPECT_EXIT(FatalError("cannot load %s", "core.ini"), testing::ExitedWithCode(255),
                "\\[message box\\] cannot load core.ini");
    EXPECT_EXIT(FatalErrorW(u"wide %s %d", u"fatal", 2), testing::ExitedWithCode(255),
                "\\[message box\\] wide fatal 2");
}

TEST(KernelDeathTest, AbortSignalShutsDownAndExitsWithThree)
{
    auto abort_after_startup = [] {
        KernelStartup();
        std::abort();
    };
    // ExitedWithCode accepts only a normal exit; an unhandled SIGABRT would end the child by
    // signal and fail here.
    EXPECT_EXIT(abort_after_startup(), testing::ExitedWithCode(3), "");
}
