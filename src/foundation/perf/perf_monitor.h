// Performance counters: each measured function sums the time-stamp cycles it
// spends and counts its calls; the manager turns the running sums into
// per-interval figures every 1.5 seconds and draws a ranked report.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class IGFX2DText;

// One named counter, by convention "Class_Method", optionally in a group.
class CPerfMonitor : public CBaseObject {
public:
    explicit CPerfMonitor(const char* label, const char* group = nullptr);
    ~CPerfMonitor() override;
    CPerfMonitor(const CPerfMonitor&) = delete;
    CPerfMonitor& operator=(const CPerfMonitor&) = delete;

    // Total cycles per call, 0 without samples.
    float GetAverage() const;
    // Cycles of the latest call, 0 without samples.
    uint32_t GetLastSample() const;

    // Starts and ends one measured call.
    void Begin();
    void End();
    // Adds one call of the given cycle count.
    void AddSample(uint64_t cycles);

    uint32_t m_samples = 0;
    uint64_t m_total_cycles = 0;
    uint64_t m_start_stamp = 0;
    uint32_t m_last_sample = 0;
    const char* m_label;
    const char* m_group;
    int32_t m_id;        // Crc32(label) ^ Crc32(group); -1 without a label
    int32_t m_group_id;  // Crc32(group)
    uint32_t m_interval_start_samples = 0;
    uint64_t m_interval_start_cycles = 0;
    uint32_t m_interval_samples = 0;
    uint64_t m_interval_average = 0;
    uint64_t m_interval_cycles = 0;
};

// Measures the enclosing scope as one call of the counter.
class CPerfSample {
public:
    explicit CPerfSample(CPerfMonitor& monitor) : m_monitor(monitor) { m_monitor.Begin(); }
    ~CPerfSample() { m_monitor.End(); }
    CPerfSample(const CPerfSample&) = delete;
    CPerfSample& operator=(const CPerfSample&) = delete;

private:
    CPerfMonitor& m_monitor;
};

// Measures the rest of the enclosing function with a function-local counter.
#define CV_PERF_MONITOR(label, group)                                \
    static CPerfMonitor cv_perf_monitor_(label, group);              \
    CPerfSample cv_perf_sample_(cv_perf_monitor_)

// How the report ranks counters (largest first).
enum EPerfSortKind {
    PERF_SORT_AVERAGE = 0,  // interval average
    PERF_SORT_CYCLES = 1,   // interval cycles
    PERF_SORT_SAMPLES = 2,  // interval samples
};

// Knows every counter; lives from the first counter to the last.
class CPerfMonitorMgr : public CBaseObject {
public:
    CPerfMonitorMgr() = default;
    ~CPerfMonitorMgr() override;

    // 0 when already registered; else stores it (a later counter with the same id takes the id) and gives 1.
    virtual int Add(CPerfMonitor* monitor);
    // 0 when not registered; else forgets it (and its group name) and gives 1.
    virtual int Remove(CPerfMonitor* monitor);
    // Makes the next Update start a new interval at once.
    virtual void ResetInterval();
    // Every 1.5 s of the given time (seconds), turns the running sums into interval figures; 1.
    virtual int Update(float now);
    // Draws the title (with the program's allocation count) and the most expensive counters of the last interval; 1.
    virtual int Report(int lines, int x, int y, int width, int height, uint32_t argb, IGFX2DText* layer,
                       const char* group, int sort_kind);

    // The counter of that label and group, or null.
    CPerfMonitor* Find(const char* label, const char* group) const;

    const std::set<CPerfMonitor*>& GetMonitors() const { return m_monitors; }
    const std::set<std::string>& GetGroups() const { return m_groups; }

private:
    std::set<CPerfMonitor*> m_monitors;
    std::map<int32_t, CPerfMonitor*> m_by_id;
    std::set<std::string> m_groups;
    float m_last_update = -1.0f;
    std::vector<CPerfMonitor*> m_report;
};

// The manager, or null when no counter exists.
CPerfMonitorMgr* GetPerfMonitorMgr();

// The id of a label and group: Crc32(label) ^ Crc32(group), the label's CRC without a group, -1 without a label.
int32_t PerfMonitorId(const char* label, const char* group);
