// The step profile of a simulation context (CQuorvSimCtx::m_timing): entries of time-stamp-counter
// ticks, started and stopped by the phases that own them, and the profile's text. The counter is
// read directly (no system call), the same clock for every entry.
#pragma once

#include "quorv/sim/quorv_sim_ctx.h"

#include <cstddef>
#include <x86intrin.h>

// The entry's start counter takes the current tick count.
inline void QuorvProfileStart(CQuorvSimCtx::t_timing_entry& entry) { entry.start = __rdtsc(); }
// The ticks since the start added to the entry's total.
inline void QuorvProfileStop(CQuorvSimCtx::t_timing_entry& entry) { entry.total += __rdtsc() - entry.start; }

// The profile's text into buffer (size bytes, cut to size and terminated): the total time in the
// step (entry 26), then entries 0 to 25, each its total in millions (ticks, or counts for the two
// count entries) → the length snprintf answers.
int FormatQuorvStepProfile(const CQuorvSimCtx::t_timing_entry* timing, char* buffer, size_t size);
