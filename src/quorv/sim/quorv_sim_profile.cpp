// The text of a simulation context's step profile.
#include "quorv/sim/quorv_sim_profile.h"

#include <cstdio>

namespace {

// An entry's total in millions, as the single-precision figure the text prints.
double QuorvProfileMillions(const CQuorvSimCtx::t_timing_entry& entry)
{
    // The total becomes a float before it is scaled, so the figure keeps about seven significant
    // digits; the double is just what a variadic %f takes. A total of 2500000 gives 2.5.
    return double(float(entry.total) * 0.000001f);
}

} // namespace

int FormatQuorvStepProfile(const CQuorvSimCtx::t_timing_entry* timing, char* buffer, size_t size)
{
    // The text below reads up to m[26], so kTimingEntries must be at least 27, and timing must
    // point to that many entries.
    double m[CQuorvSimCtx::kTimingEntries];
    for (int i = 0; i < CQuorvSimCtx::kTimingEntries; ++i)
        m[i] = QuorvProfileMillions(timing[i]);
    // Arguments pair with the %f marks by position, so a change to the text needs the same change
    // in the argument order. The two counts, m[8] and m[12], are scaled like the ticks: 500 prints
    // as 0.000500. A result of size or more means the text was cut.
    return snprintf(buffer, size,
                    "CQuorvSimCtx(%fM): - total time in Update \n"
                    "preupdate %fM, postupdate %fM, dynobjupdate %fM,\n"
                    "prune:     total:(%fM) sort:(%fM) algorithm(%fM) collisions:(%fM)\n"
                    "dyn-st:    total:(%fM), count(%f), algorithm(%fM), collisions:(%fM),\n"
                    "particles: total:(%fM), count(%f), collisions(%fM), selfcol(%fM), update(%fM), solver(%fM), \n"
                    "cacheend:  %fM, clearflag %fM, \n"
                    "physics:   %fM, - total CQuorvSimCtx::Physic_UpdateTime \n"
                    "parts  start:%fM, wakeup:%fM, jointtable:%fM, contacts:%fM, solver:%fM, end:%fM ",
                    m[26], m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                    m[14], m[15], m[16], m[17], m[18], m[19], m[20], m[21], m[22], m[23], m[24], m[25]);
}
