/*
 * Tests wrappers for threads, critical sections and dynamic libraries. Threads are created
 * suspended and start only on resume; their routine counts its runs in a shared atomic, which the
 * tests poll up to a deadline.
 */
#include "foundation/os/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<int> g_runs{0};

unsigned CountRun(void*)
{
    ++g_runs;
    return 0;
}

bool WaitForRuns(int expected)
{
    // The deadline keeps a thread that never starts from hanging the test; normally the wait ends
    // after a few milliseconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_runs.load() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_runs.load() >= expected;
}
}  // namespace

TEST(OsThreads, ThreadsStartOnlyWhenResumed)
{
    g_runs = 0;
    t_thread* thread = ThreadCreate(CountRun, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(ThreadResume(thread), 1);
    EXPECT_TRUE(WaitForRuns(1));
    EXPECT_EQ(ThreadClose(thread), 1);

    t_thread* never = ThreadCreate(CountRun, nullptr);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(ThreadClose(never), 1);  // ends without running its routine
    t_thread* later = ThreadCreate(CountRun, nullptr);
    ThreadResume(later);
    EXPECT_TRUE(WaitForRuns(2));
    ThreadClose(later);
    // Three threads were created but only two resumed, so a third run would come from the one
    // closed unstarted.
    EXPECT_EQ(g_runs.load(), 2);
}

TEST(OsThreads, CriticalSectionsAreRecursive)
{
    t_critical_section* section = CriticalSectionNew();
    CriticalSectionEnter(section);
    // A lock that is not recursive would block here for good; each Enter needs its own Leave.
    CriticalSectionEnter(section);
    CriticalSectionLeave(section);
    CriticalSectionLeave(section);
    CriticalSectionFree(section);
}

TEST(OsThreads, DynamicLibraries)
{
    void* library = LoadDynLib("libm.so.6");
    ASSERT_NE(library, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(GetDynLibProc("cos", library));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetDynLibProc("no_such_routine", library), nullptr);
    // Asked while the library is still held, because after the release it may be unloaded.
    EXPECT_EQ(IsModuleLoaded("libm.so.6"), 1);
    FreeDynLib(library);
    EXPECT_EQ(IsModuleLoaded("libc.so.6"), 1);
    EXPECT_EQ(IsModuleLoaded("libno_such_module.so"), 0);
    EXPECT_EQ(LoadDynLib("libno_such_module.so"), nullptr);
}
