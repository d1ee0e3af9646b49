/*
 * Checks the cycle counters and the manager that ranks them for an on-screen report. Counters
 * gather cycles and calls from CPerfSample scopes or AddSample, Update turns these into figures
 * for an interval, and Report draws the ranked lines through an IGFX2DText, here a recorder. The
 * interval and report tests use a manager of their own, so they can feed it made-up times, and
 * take their counters off it before the end.
 */
#include "foundation/foundation_imports.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Records what the report draws.
class CRecordingText : public IGFX2DText {
public:
    void BeginText() override { m_calls.push_back("begin"); }
    void SetDrawMode(int mode) override { m_calls.push_back("mode " + std::to_string(mode)); }
    // Stores one string per call, with position, colour and size before the formatted text, for
    // example "0,17 FFFFFF00 15x17 " and then the line. Text over 1023 characters is cut by
    // vsnprintf.
    void DrawText(int x, int y, uint32_t argb, int width, int height, const char* format, ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        char where[128];
        std::snprintf(where, sizeof(where), "%d,%d %08X %dx%d ", x, y, argb, width, height);
        m_calls.push_back(std::string(where) + text);
    }
    void EndText() override { m_calls.push_back("end"); }
    void Flush() override { m_calls.push_back("flush"); }
    std::vector<std::string> m_calls;
};

// Sets counters' running sums as if they had measured calls.
void Feed(CPerfMonitor& monitor, uint32_t calls, uint64_t cycles_each)
{
    // AddSample takes the cycles as given, so the sums are exact where a timed scope would vary: 4
    // calls of 250 make 1000 cycles.
    for (uint32_t i = 0; i < calls; ++i)
        monitor.AddSample(cycles_each);
}

}  // namespace

TEST(PerfMonitor, CountersGatherCyclesAndCalls)
{
    CPerfMonitor monitor("CTest_Measured", "Script");
    // No calls yet: the average has to be 0 and not a division by zero.
    EXPECT_EQ(monitor.GetAverage(), 0.0f);
    EXPECT_EQ(monitor.GetLastSample(), 0u);
    for (int i = 0; i < 3; ++i) {
        // The sample is added when this object goes out of scope at the end of the pass, hence
        // three samples after the loop.
        CPerfSample sample(monitor);
        // Volatile keeps the compiler from dropping the loop, so there are cycles to measure.
        volatile int sink = 0;
        for (int k = 0; k < 1000; ++k)
            sink = sink + k;
    }
    EXPECT_EQ(monitor.m_samples, 3u);
    EXPECT_GT(monitor.m_total_cycles, 0u);
    EXPECT_GT(monitor.GetLastSample(), 0u);
    EXPECT_FLOAT_EQ(monitor.GetAverage(), static_cast<float>(monitor.m_total_cycles) / 3.0f);
}

TEST(PerfMonitor, IdsCombineLabelAndGroup)
{
    CPerfMonitor plain("CTest_Same");
    CPerfMonitor render("CTest_Same", "Render");
    CPerfMonitor script("CTest_Same", "Script");
    EXPECT_EQ(plain.m_id, static_cast<int32_t>(Crc32("CTest_Same")));
    // The group's CRC is XORed into the label's, so a counter without a group keeps the plain CRC
    // of its label. The cast only reinterprets the bits as signed.
    EXPECT_EQ(render.m_id, static_cast<int32_t>(Crc32("CTest_Same") ^ Crc32("Render")));
    EXPECT_NE(render.m_id, script.m_id);
    CPerfMonitorMgr* mgr = GetPerfMonitorMgr();
    ASSERT_NE(mgr, nullptr);
    // Nothing was added by hand: constructing a counter already registers it with the shared
    // manager. That is also why Add answers 0 for it below.
    EXPECT_EQ(mgr->Find("CTest_Same", "Render"), &render);
    EXPECT_EQ(mgr->Find("CTest_Same", nullptr), &plain);
    // A group alone finds nothing; the label is required.
    EXPECT_EQ(mgr->Find(nullptr, "Render"), nullptr);
    EXPECT_EQ(mgr->Find("CTest_Other", nullptr), nullptr);
    EXPECT_EQ(mgr->Add(&render), 0);
    EXPECT_EQ(CPerfMonitor(nullptr).m_id, -1);
}

TEST(PerfMonitor, UpdateMakesIntervalFiguresEvery1_5Seconds)
{
    CPerfMonitorMgr mgr;
    CPerfMonitor busy("CTest_Busy");
    CPerfMonitor idle("CTest_Idle");
    mgr.Add(&busy);
    mgr.Add(&idle);
    mgr.Update(10.0f);  // the first update starts the interval
    Feed(busy, 4, 250);
    mgr.Update(11.0f);  // too early
    EXPECT_EQ(busy.m_interval_samples, 0u);
    // 11.5 is exactly 1.5 seconds after the start at 10.0, so the limit itself counts as reached.
    // These times have exact float values, so no rounding blurs the comparison.
    mgr.Update(11.5f);
    EXPECT_EQ(busy.m_interval_samples, 4u);
    EXPECT_EQ(busy.m_interval_cycles, 1000u);
    EXPECT_EQ(busy.m_interval_average, 250u);
    EXPECT_EQ(idle.m_interval_samples, 0u);
    // With no samples the interval average is 0, again without dividing by zero.
    EXPECT_EQ(idle.m_interval_average, 0u);
    mgr.Update(13.0f);  // an interval without calls
    // The figures cover just the time since 11.5, so the four earlier calls no longer show.
    EXPECT_EQ(busy.m_interval_samples, 0u);
    EXPECT_EQ(busy.m_interval_cycles, 0u);
    mgr.Remove(&busy);
    mgr.Remove(&idle);
}

TEST(PerfMonitor, ReportRanksTheLargestFirstAndKeepsTheLineCount)
{
    CPerfMonitorMgr mgr;
    // The counter named quiet gets no samples and must not appear in the report, even where 40
    // lines are allowed.
    CPerfMonitor a("CTest_A", "Render"), b("CTest_B", "Render"), c("CTest_C", "Script"), quiet("CTest_Quiet");
    for (CPerfMonitor* m : {&a, &b, &c, &quiet})
        mgr.Add(m);
    mgr.Update(0.0f);
    Feed(a, 1, 9000);    // average 9000, cycles 9000, 1 sample
    Feed(b, 10, 2000);   // average 2000, cycles 20000, 10 samples
    Feed(c, 4, 3000);    // average 3000, cycles 12000, 4 samples
    mgr.Update(2.0f);

    // One report request with the labels expected from top to bottom. With 2 lines allowed,
    // CTest_A drops out as the smallest by samples; with the group "Render", CTest_C drops out.
    struct t_case {
        int kind;
        const char* group;
        int lines;
        std::vector<std::string> order;
    } cases[] = {
        {PERF_SORT_AVERAGE, nullptr, 40, {"CTest_A", "CTest_C", "CTest_B"}},
        {PERF_SORT_CYCLES, nullptr, 40, {"CTest_B", "CTest_C", "CTest_A"}},
        {PERF_SORT_SAMPLES, nullptr, 2, {"CTest_B", "CTest_C"}},
        {PERF_SORT_AVERAGE, "Render", 40, {"CTest_A", "CTest_B"}},
    };
    for (const t_case& test : cases) {
        CRecordingText text;
        // Drawing may allocate as well, since the recorder stores strings, so the count in the
        // title can only be bounded by readings before and after.
        uint32_t allocs_before = GetAllocCount();
        EXPECT_EQ(mgr.Report(test.lines, 0, 0, 15, 17, 0xFFFFFF00, &text, test.group, test.kind), 1);
        uint32_t allocs_after = GetAllocCount();
        // The five extra calls are begin, mode, title, end and flush. This is an ASSERT because
        // the code below indexes into the list.
        ASSERT_EQ(text.m_calls.size(), test.order.size() + 5) << test.kind;
        EXPECT_EQ(text.m_calls[0], "begin");
        EXPECT_EQ(text.m_calls[1], "mode -2");
        // The title shows the program's allocation count at the time of drawing.
        std::string title = std::string("0,0 FFFFFF00 15x17 Perfomance samples \"") + (test.group ? test.group : "") + "\" (";
        ASSERT_EQ(text.m_calls[2].substr(0, title.size()), title);
        EXPECT_EQ(text.m_calls[2].substr(text.m_calls[2].size() - 8), " allocs)");
        // stoul reads the digits after the opening bracket and stops at the space before
        // "allocs)".
        uint32_t shown = static_cast<uint32_t>(std::stoul(text.m_calls[2].substr(title.size())));
        EXPECT_GT(shown, 0u);
        EXPECT_GE(shown, allocs_before);
        EXPECT_LE(shown, allocs_after);
        for (size_t i = 0; i < test.order.size(); ++i) {
            const std::string& line = text.m_calls[3 + i];
            // The title takes the row at y 0, so line i stands at 17 * (i + 1): 17, 34, 51.
            EXPECT_EQ(line.substr(0, line.find(' ')), "0," + std::to_string(17 * (i + 1)));
            EXPECT_NE(line.find(": \"" + test.order[i] + "\""), std::string::npos) << line;
        }
        EXPECT_EQ(text.m_calls[text.m_calls.size() - 2], "end");
        EXPECT_EQ(text.m_calls.back(), "flush");
    }

    CRecordingText text;
    mgr.Report(1, 0, 0, 15, 17, 0xFFFFFF00, &text, nullptr, PERF_SORT_CYCLES);
    // CTest_B leads with 20000 cycles in 10 calls: 2000 on average gives 2.000 KCycles, and the
    // total 0.020 MCycles. The first of the five spaces comes from the recorder, the other four
    // pad the number to nine places.
    EXPECT_EQ(text.m_calls[3], "0,17 FFFFFF00 15x17     2.000 KCycles, 10 samples,     0.020 MCycles total : \"CTest_B\"");
    for (CPerfMonitor* m : {&a, &b, &c, &quiet})
        mgr.Remove(m);
}
