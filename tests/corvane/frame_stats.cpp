// corvane_frame_stats <screenshot> [x0 y0 x1 y1]...: the figures the corvane
// check scripts read of a screenshot, one line each: "size <width> <height>",
// "colours <count>", "top_share <share 0-1>", "mean <level 0-255>", then per
// box (x0, y0 inclusive, x1, y1 exclusive) "box <index> <red> <green> <blue>",
// its mean colour. A file that is no screenshot exits with 1.
#include "screenshot.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: corvane_frame_stats <screenshot> [x0 y0 x1 y1]...\n");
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
