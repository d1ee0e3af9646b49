// corvane_frame_stats <screenshot> [x0 y0 x1 y1]...: the figures the corvane
// check scripts read of a screenshot, one line each: "size <width> <height>",
// "colours <count>", "top_share <share 0-1>", "mean <level 0-255>", then per
// box (x0, y0 inclusive, x1, y1 exclusive) "box <index> <red> <green> <blue>",
// its mean colour. corvane_frame_stats hud <screenshot> <health>: the HUD of
// the demo level for a player of that health (hud_frame.h), "hud_fill <share
// 0-1>" of its health bar, then "hud_fault <text>" per fault. A file that is
// no screenshot exits with 1.
#include "hud_frame.h"
#include "screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int HudReport(const char* path, float health)
{
    const corvane_test::CScreenshot shot(path);
    if (!shot.Valid()) {
        std::fprintf(stderr, "%s is no uncompressed 24- or 32-bit BMP\n", path);
        return 1;
    }
    std::printf("hud_fill %.3f\n", corvane_test::HealthBarFill(shot));
    for (const std::string& fault : corvane_test::HudFrameFaults(shot, health))
        std::printf("hud_fault %s\n", fault.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "hud") == 0)
        return HudReport(argv[2], float(std::atof(argv[3])));
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: corvane_frame_stats <screenshot> [x0 y0 x1 y1]...\n"
                             "       corvane_frame_stats hud <screenshot> <health>\n");
        return 2;
    }
    const corvane_test::CScreenshot shot(argv[1]);
    if (!shot.Valid()) {
        std::fprintf(stderr, "%s is no uncompressed 24- or 32-bit BMP\n", argv[1]);
        return 1;
    }
    const corvane_test::CScreenshot::t_stats stats = shot.Stats();
    std::printf("size %d %d\ncolours %d\ntop_share %.4f\nmean %.2f\n", shot.Width(), shot.Height(), stats.colours,
                stats.top_share, stats.mean_level);
    for (int i = 2, box = 0; i + 3 < argc; i += 4, ++box) {
        double colour[3];
        shot.MeanColour(std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                        colour);
        std::printf("box %d %.1f %.1f %.1f\n", box, colour[0], colour[1], colour[2]);
    }
    return 0;
}
