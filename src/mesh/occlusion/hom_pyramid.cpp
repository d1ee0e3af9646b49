/*
 * Reduces a square target of 32-bit words to a chain of minimum and maximum grids, each half as
 * wide as the one below it. The finest grid is read from the target and the coarser ones from the
 * grid just written, so levels must be filled from the last index down to 0.
 */
#include "mesh/occlusion/hom_pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

int HOMLevelCount(int width)
{
    // A width of 256 gives 8 - 1 = 7 levels, the finest 128 cells a side.
    const float log_width = std::log(float(width));
    return int(log_width / std::log(2.0f)) - 1;
}

void BuildHOMPyramid(const uint32_t* texels, int width, uint32_t* const* levels, int count)
{
    if (count < 1)
        return;
    // The pitch counts texels, not bytes: rows must be packed, and width must be twice the finest
    // level's cells.
    const size_t pitch = size_t(width);
    int cells = 1 << count;
    uint32_t* finest = levels[count - 1];
    for (int y = 0; y < cells; ++y) {
        const uint32_t* top = texels + 2 * size_t(y) * pitch;
        const uint32_t* bottom = top + pitch;
        uint32_t* out = finest + 2 * size_t(y) * size_t(cells);
        for (int x = 0; x < cells; ++x) {
            const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            out[2 * x] = std::min(std::min(a, b), std::min(c, d));
            out[2 * x + 1] = std::max(std::max(a, b), std::max(c, d));
        }
    }
    for (int level = count - 2; level >= 0; --level) {
        const int fine_cells = cells;
        cells >>= 1;
        const uint32_t* fine = levels[level + 1];
        uint32_t* coarse = levels[level];
        for (int y = 0; y < cells; ++y) {
            const uint32_t* top = fine + 2 * (2 * size_t(y)) * size_t(fine_cells);
            const uint32_t* bottom = top + 2 * size_t(fine_cells);
            uint32_t* out = coarse + 2 * size_t(y) * size_t(cells);
            for (int x = 0; x < cells; ++x) {
                const uint32_t* a = top + 4 * x;
                const uint32_t* b = bottom + 4 * x;
                // Words 0 and 2 are the minima of two neighbouring cells, words 1 and 3 their
                // maxima.
                out[2 * x] = std::min(std::min(a[0], a[2]), std::min(b[0], b[2]));
                out[2 * x + 1] = std::max(std::max(a[1], a[3]), std::max(b[1], b[3]));
            }
        }
    }
}
