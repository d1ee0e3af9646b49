// The texts of the frame's overlays: the statistics line with its two light
// figures, the occlusion-query line, and the performance warning's segments
// for the light limits and the missing scene helpers.
#include "rbackend/renderer/frame_overlays.h"

#include "render/render_types.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameOverlays, StatisticsLineShowsBothLightFiguresWithTwoSlashes)
{
    t_render_stats stats;
    for (int i = 0; i < STAT_COUNT; ++i)
        stats.words[i] = 100 + i;
    stats[STAT_LIGHTS] = 12;
    stats[STAT_LIGHTS_CULLED] = 0;  // no pass raises the culling counter
    EXPECT_EQ(FormatFrameStatsLine(stats),
              "101 t, 102 v, 103 DPs, 104 RS, 105 TX, 106 SB, 107 TM, 108 VS, 109 PS, 110 VB. 111 IB. 117 FX, "
              "118 SP, 121 SSC, L (12//12), PF 124");
}

TEST(FrameOverlays, OcclusionLineCountsTheNodesLeftVisible)
{
    EXPECT_EQ(FormatVisQueryLine(0, 0, 0, 0, 0, 0),
              "queries issued 0, queries ready 0, culling 0/0, lights culling 0/0");
    EXPECT_EQ(FormatVisQueryLine(40, 30, 40, 15, 0, 0),
              "queries issued 40, queries ready 30, culling 25/40, lights culling 0/0");
}

TEST(FrameOverlays, PerformanceWarningNamesWhatIsExceededOrMissing)
{
    struct t_case {
        t_perf_warning_input input;
        const char* line;
    };
    auto make = [](int dlights, int max_sh, int check, int subdiv, int ssc) {
        t_perf_warning_input in;
        in.dlights = dlights;
        in.max_sh_dlights = max_sh;
        in.check_helpers = check;
        in.has_world_subdiv = subdiv;
        in.has_sun_ssc = ssc;
        return in;
    };
    const t_case cases[] = {
        {make(17, 8, 1, 1, 0), "PERFORMANCE WARNING: DLIGHTS 17 / 16 NO SSC"},
        {make(17, 8, 1, 1, 1), "PERFORMANCE WARNING: DLIGHTS 17 / 16 "},
        {make(16, 8, 1, 1, 1), ""},                                   // at the limit
        {make(0, 8, 0, 0, 0), ""},                                    // empty visible set: no helper checks
        {make(0, 8, 1, 0, 0), "PERFORMANCE WARNING: NO WRLD SUBDIV NO SSC"},
        {make(0, -1, 0, 0, 0), "PERFORMANCE WARNING: SH-DLIGHTS 0 / -1 "},  // below the SH count of 0
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BuildPerformanceWarning(c.input), c.line);
    }
}

} // namespace
