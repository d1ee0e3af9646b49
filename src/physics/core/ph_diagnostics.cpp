// Step profiling with the time-stamp counter, and the text dumps of solver matrices and vectors.
#include "physics/core/ph_manager.h"

#include <x86intrin.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace PHYSICS {

CPhTimerTable g_ph_timers;

// Overwrites the slot with the raw counter, which suits stamps such as LAP but would wipe a total
// that Stop has been adding to.
void CPhTimerTable::Start(int slot)
{
    slots[slot] = int64_t(__rdtsc());
}

// Adds the ticks since LAP was last stamped: with LAP at 1000 and the counter at 1600, a slot
// holding 50 ends at 650. LAP itself stays, so two stops after one start both count from the same
// stamp.
void CPhTimerTable::Stop(int slot)
{
    slots[slot] += int64_t(__rdtsc()) - slots[LAP];
}

void CPhTimerTable::Report(char* buffer, size_t size) const
{
    auto mega = [this](int slot) { return double(slots[slot]) * 1e-6; };
    // The step and group times are differences of two stamps, the others the totals their slots
    // hold. Times print in millions of ticks, not seconds; the two counts print unscaled.
    snprintf(buffer, size,
             "Total: %lf, Groups: %lf,\nJointPrepare:%lf, RawObjects:%lf, Alloc:%lf, IM:%lf, JointFill:%lf, "
             "J+R Mull:%lf \nLcp:%lf \nNJointRows:%" PRId64 ", NObjects:%" PRId64,
             double(slots[STEP_END] - slots[STEP_START]) * 1e-6, double(slots[GROUPS_END] - slots[GROUPS_START]) * 1e-6,
             mega(JOINT_PREPARE), mega(RAW_OBJECTS), mega(ALLOC), mega(IM), mega(JOINT_FILL), mega(JR_MULL), mega(LCP),
             slots[N_JOINT_ROWS], slots[N_OBJECTS]);
}

namespace {

constexpr const char* kDashes = "--------------------------------------";

} // namespace

void CPhManager::DumpMatrix(const char* name, float* const* rows, int32_t count, int32_t columns)
{
    char cell[512];
    std::string line = "Matrix: ";
    line += name;
    Output(line.c_str());
    // A first pass finds the widest cell so that the columns line up: 1.5 takes 8 characters and
    // -12.25 takes 10, so both print 10 wide.
    int width = 0;
    for (int32_t r = 0; r < count; ++r)
        for (int32_t c = 0; c < columns; ++c)
            width = std::max(width, snprintf(cell, sizeof(cell), "%f", double(rows[r][c])));
    for (int32_t r = 0; r < count; ++r) {
        line.clear();
        for (int32_t c = 0; c < columns; ++c) {
            snprintf(cell, sizeof(cell), "%*f ", width, double(rows[r][c]));
            line += cell;
        }
        Output(line.c_str());
    }
    Output(kDashes);
}

void CPhManager::DumpVector(const char* name, const float* values, int32_t count)
{
    char cell[512];
    std::string line = "Vector: ";
    line += name;
    Output(line.c_str());
    line.clear();
    for (int32_t i = 0; i < count; ++i) {
        snprintf(cell, sizeof(cell), "%f ", double(values[i]));
        line += cell;
    }
    Output(line.c_str());
    Output(kDashes);
}

} // namespace PHYSICS
