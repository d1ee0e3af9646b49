/*
 * Collects cycle counts per counter and turns them into ranked interval figures. Counters register
 * themselves with a manager that the first one creates and the last one deletes. Samples add to
 * running sums; Update compares these with the values noted at the previous interval's end, and
 * Report ranks the resulting figures, so what it shows changes only when Update closes an
 * interval.
 */
#include "foundation/perf/perf_monitor.h"

#include "foundation/foundation_imports.h"
#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/strings/crc32.h"

#include <algorithm>
#include <x86intrin.h>

namespace {

// Both are constant-initialised, so counters that are static objects can register during static
// initialisation, whatever the order of the files.
CPerfMonitorMgr* g_perf_monitor_mgr = nullptr;
int g_live_monitors = 0;

constexpr float kIntervalSeconds = 1.5f;
constexpr int kMaxReportLines = 2048;

uint64_t ReadTimeStamp()
{
    return __rdtsc();
}

// The figure a report ranks by.
uint64_t SortFigure(const CPerfMonitor* monitor, int sort_kind)
{
    switch (sort_kind) {
    case PERF_SORT_CYCLES:
        return monitor->m_interval_cycles;
    case PERF_SORT_SAMPLES:
        return monitor->m_interval_samples;
    // Any other sort kind ranks by average as well.
    default:
        return monitor->m_interval_average;
    }
}

}  // namespace

int32_t PerfMonitorId(const char* label, const char* group)
{
    if (!label)
        return -1;
    uint32_t id = Crc32(label);
    // XOR is symmetric: swapping label and group gives the same id, and equal label and group give
    // 0.
    if (group)
        id ^= Crc32(group);
    return static_cast<int32_t>(id);
}

CPerfMonitorMgr* GetPerfMonitorMgr()
{
    return g_perf_monitor_mgr;
}

CPerfMonitor::CPerfMonitor(const char* label, const char* group)
    : m_label(label), m_group(group), m_id(PerfMonitorId(label, group)),
      m_group_id(static_cast<int32_t>(Crc32(group)))
{
    if (!g_perf_monitor_mgr) {
        // Live counters without a manager would break the rule that it lasts as long as they do.
        if (g_live_monitors > 0)
            AssertFailed("kernel/performance/perf_monitor", __LINE__);
        g_perf_monitor_mgr = new CPerfMonitorMgr;
    }
    ++g_live_monitors;
    g_perf_monitor_mgr->Add(this);
}

CPerfMonitor::~CPerfMonitor()
{
    // Unregistered before the count can reach 0, as the manager is deleted right after.
    if (g_perf_monitor_mgr)
        g_perf_monitor_mgr->Remove(this);
    if (--g_live_monitors == 0) {
        delete g_perf_monitor_mgr;
        g_perf_monitor_mgr = nullptr;
    }
}

float CPerfMonitor::GetAverage() const
{
    return m_samples ? static_cast<float>(m_total_cycles) / static_cast<float>(m_samples) : 0.0f;
}

uint32_t CPerfMonitor::GetLastSample() const
{
    return m_samples ? m_last_sample : 0;
}

void CPerfMonitor::Begin()
{
    // One stamp per counter: a nested Begin on the same counter replaces the outer start, so pairs
    // must not overlap.
    m_start_stamp = ReadTimeStamp();
}

void CPerfMonitor::End()
{
    AddSample(ReadTimeStamp() - m_start_stamp);
}

void CPerfMonitor::AddSample(uint64_t cycles)
{
    // Longer calls count as UINT32_MAX cycles, in the total as well as in the last sample.
    uint32_t sample = static_cast<uint32_t>(std::min<uint64_t>(cycles, UINT32_MAX));
    m_total_cycles += sample;
    m_last_sample = sample;
    ++m_samples;
}

CPerfMonitorMgr::~CPerfMonitorMgr() = default;

int CPerfMonitorMgr::Add(CPerfMonitor* monitor)
{
    if (!m_monitors.insert(monitor).second)
        return 0;
    m_by_id[monitor->m_id] = monitor;
    if (monitor->m_group)
        m_groups.insert(monitor->m_group);
    return 1;
}

int CPerfMonitorMgr::Remove(CPerfMonitor* monitor)
{
    if (m_monitors.erase(monitor) == 0)
        return 0;
    auto by_id = m_by_id.find(monitor->m_id);
    // A later counter with the same id may have taken the entry over; it must then stay.
    if (by_id != m_by_id.end() && by_id->second == monitor)
        m_by_id.erase(by_id);
    if (monitor->m_group)
        m_groups.erase(monitor->m_group);
    return 1;
}

void CPerfMonitorMgr::ResetInterval()
{
    // Puts the last update at time 0, so an Update at 40.0 finds 40 seconds gone and closes the
    // interval at once.
    m_last_update = 0.0f;
}

int CPerfMonitorMgr::Update(float now)
{
    // Allocated once and not deleted here, so after the first Update the live count stays above 0
    // and the manager remains.
    static CPerfMonitor* monitor = new CPerfMonitor("CPerfMonitorMgr_Update");
    // Ends when the function returns, after the loop, so this call's own cost falls into the next
    // interval.
    CPerfSample sample(*monitor);
    // The negative initial value marks a clock not yet started; the first call just sets the
    // starting point.
    if (m_last_update < 0.0f)
        m_last_update = now;
    if (now - m_last_update < kIntervalSeconds)
        return 1;
    for (CPerfMonitor* counter : m_monitors) {
        // Unsigned subtraction stays right even if m_samples has wrapped. Going from 10 to 14
        // samples and from 5000 to 9000 cycles gives 4 samples, 4000 cycles and an average of
        // 1000.
        counter->m_interval_samples = counter->m_samples - counter->m_interval_start_samples;
        if (counter->m_interval_samples == 0) {
            counter->m_interval_average = 0;
            counter->m_interval_cycles = 0;
        } else {
            counter->m_interval_cycles = counter->m_total_cycles - counter->m_interval_start_cycles;
            counter->m_interval_average = counter->m_interval_cycles / counter->m_interval_samples;
        }
        counter->m_interval_start_samples = counter->m_samples;
        counter->m_interval_start_cycles = counter->m_total_cycles;
    }
    m_last_update = now;
    return 1;
}

int CPerfMonitorMgr::Report(int lines, int x, int y, int width, int height, uint32_t argb, IGFX2DText* layer,
                            const char* group, int sort_kind)
{
    lines = std::clamp(lines, 0, kMaxReportLines);
    uint32_t group_id = group ? Crc32(group) : 0;
    m_report.clear();
    for (CPerfMonitor* monitor : m_monitors) {
        // Counters not called in the last interval are left out, whatever their overall totals.
        if (monitor->m_interval_samples == 0)
            continue;
        if (group && static_cast<uint32_t>(monitor->m_group_id) != group_id)
            continue;
        m_report.push_back(monitor);
    }
    // Equal figures keep the order of the counters' registration set.
    std::stable_sort(m_report.begin(), m_report.end(), [sort_kind](const CPerfMonitor* a, const CPerfMonitor* b) {
        return SortFigure(a, sort_kind) > SortFigure(b, sort_kind);
    });
    // Cut after sorting, so that the highest figures are the ones kept.
    if (m_report.size() > static_cast<size_t>(lines))
        m_report.resize(static_cast<size_t>(lines));
    if (!layer)
        return 1;

    // Read before the layer is used, so allocations made while drawing do not show in the title.
    uint32_t allocations = GetAllocCount();
    layer->BeginText();
    layer->SetDrawMode(-2);
    layer->DrawText(x, y, argb, width, height, "Perfomance samples \"%s\" (%d allocs)", group ? group : "",
                    static_cast<int>(allocations));
    int line = 1;
    for (const CPerfMonitor* monitor : m_report) {
        // The title takes row 0: with y 10 and height 12 it sits at 10 and the counters at 22, 34
        // and so on. An average of 1500 cycles prints as 1.500 KCycles.
        layer->DrawText(x, y + line * height, argb, width, height,
                        "%9.3f KCycles, %d samples, %9.3f MCycles total : \"%s\"",
                        static_cast<double>(monitor->m_interval_average) / 1000.0,
                        static_cast<int>(monitor->m_interval_samples),
                        static_cast<double>(monitor->m_interval_cycles) / 1000000.0,
                        monitor->m_label ? monitor->m_label : "");
        ++line;
    }
    layer->EndText();
    layer->Flush();
    return 1;
}

CPerfMonitor* CPerfMonitorMgr::Find(const char* label, const char* group) const
{
    int32_t id = PerfMonitorId(label, group);
    if (!label || id == -1)
        return nullptr;
    auto found = m_by_id.find(id);
    return found != m_by_id.end() ? found->second : nullptr;
}
