// The texts of the three one-line overlays the frame draws over the finished
// image (the statistics line, the occlusion-query line and the performance
// warning), built apart from their drawing so that each reads only its
// counters. The renderer's DrawFrameStats, DrawVisQueryStats and
// DrawPerformanceWarnings place them through the device's 2-D layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct t_render_stats;

// The statistics line of the device's counters: "%d t, %d v, ... L (%d//%d), PF %d".
std::string FormatFrameStatsLine(const t_render_stats& stats);

// "queries issued %d, queries ready %d, culling %d/%d, lights culling %d/%d" from the occlusion
// and light-culling counts; nodes tested is the issued count.
std::string FormatVisQueryLine(int issued, int ready, int tested, int occluded, int lights_tested,
                               int lights_visible);

// What the performance warning line reports.
struct t_perf_warning_input {
    int dlights = 0, sh_dlights = 0;
    int max_dlights = 16, max_sh_dlights = 8;
    int check_helpers = 0;  // the visible set is present and not empty
    int has_world_subdiv = 0, has_sun_ssc = 0;
};

// "PERFORMANCE WARNING: " with its segments, or "" when nothing is to be reported.
std::string BuildPerformanceWarning(const t_perf_warning_input& input);
