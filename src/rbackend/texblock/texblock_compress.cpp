/*
 * Computes the order in which a wavelet coder visits a texture block's cells, and registers the
 * compressor class with the core. BuildWaveletLayout pads the block to powers of two, sizes each
 * level with LevelOf, then walks each level's grid through WaveletCurveCell and keeps the cells
 * inside the block's part. WaveletCurveCell in turn lays Hilbert squares from HilbertPoint end to
 * end. Compress returns whether such a layout could be built for the block's size.
 */
#include "rbackend/texblock/texblock_compress.h"

#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

#include <algorithm>
#include <new>

CRTTI CTextureBlockCompressor::ms_rtti("CTextureBlockCompressor", sizeof(CTextureBlockCompressor),
                                       &CBaseObject::ms_rtti);
CRTTI CTextureBlockWaveletCompressor::ms_rtti("CTextureBlockWaveletCompressor",
                                              sizeof(CTextureBlockWaveletCompressor),
                                              &CTextureBlockCompressor::ms_rtti);

namespace {

// Smallest n with 2^n >= value: 5 gives 3, 8 gives 3, and 1 or less gives 0. The value must not
// exceed 2^30, or the shift leaves the range of int.
int CeilLog2(int value)
{
    int bits = 0;
    while ((1 << bits) < value)
        ++bits;
    return bits;
}

struct t_point {
    int64_t a, b;
};

t_point operator+(t_point p, t_point q)
{
    return {p.a + q.a, p.b + q.b};
}

// Position r on the Hilbert curve of the given order from (0, 0) to (0, 2^order - 1), found by
// narrowing four corner points digit by digit (base 4, most significant first).
t_point HilbertPoint(int64_t r, int order)
{
    t_point p0{1, 1}, p1{0, 1}, p2{0, 0}, p3{1, 0};
    for (int digit = order - 1; digit >= 0; --digit) {
        // The old corners are copied first, because each new corner is a sum of old ones that
        // would otherwise be overwritten already.
        const t_point o0 = p0, o1 = p1, o2 = p2, o3 = p3;
        switch ((r >> (2 * digit)) & 3) {
        case 0:
            // Adding two corners gives twice their midpoint, so the scale doubles with each digit
            // and no fractions arise.
            p0 = o0 + o2, p1 = o2 + o3, p2 = o2 + o2, p3 = o2 + o1;
            break;
        case 1:
            p0 = o0 + o3, p1 = o1 + o3, p2 = o2 + o3, p3 = o3 + o3;
            break;
        case 2:
            p0 = o0 + o0, p1 = o1 + o0, p2 = o2 + o0, p3 = o3 + o0;
            break;
        default:
            p0 = o2 + o1, p1 = o1 + o1, p2 = o0 + o1, p3 = o3 + o1;
            break;
        }
    }
    // The corners now enclose one unit cell, so each coordinate sums to 4c + 2 and the division
    // gives c. With order 1, positions 0 to 3 give (0,0), (1,0), (1,1), (0,1).
    const t_point sum = p0 + p1 + p2 + p3;
    return {(sum.a + 1) / 4, (sum.b + 1) / 4};
}

// The kept part of one level: columns below cx and rows below cy of its grid.
struct t_level {
    int shift, gw, gh, cx, cy;
};

t_level LevelOf(int pw, int ph, int width, int height, int shift)
{
    t_level level{shift, pw >> shift, ph >> shift, 0, 0};
    // The columns needed to cover the width, plus one, capped at the grid. Width 100 padded to 128
    // at shift 1: 64 - 14 + 1 = 51, where 50 would cover it.
    level.cx = std::min(level.gw, level.gw - ((pw - width) >> shift) + 1);
    level.cy = std::min(level.gh, level.gh - ((ph - height) >> shift) + 1);
    return level;
}

int RegisterWaveletCompressor(CEngineCore* core)
{
    if (!core)
        AssertFailed("texblock_compress_wavelet", __LINE__);
    return RegisterCoreFactory(core, "texblock_compress_wavelet",
                               [] { return new (std::nothrow) CTextureBlockWaveletCompressor; });
}

[[maybe_unused]] const int g_texblock_compress_registered = AddCoreLink(RegisterWaveletCompressor);

} // namespace

// Both sides must be powers of two. The short side sets the square's size, and the squares line up
// along the long side. Each curve starts and ends on the same edge, so the next continues beside
// it: on an 8 by 4 grid, step 15 is (3, 0) and step 16 is (4, 0).
void WaveletCurveCell(int64_t t, int gw, int gh, int* x, int* y)
{
    const int order = CeilLog2(std::min(gw, gh));
    const int64_t square = t >> (2 * order);
    const t_point p = HilbertPoint(t & ((int64_t(1) << (2 * order)) - 1), order);
    const int64_t along = (square << order) + p.b;
    *x = int(gw >= gh ? along : p.a);
    *y = int(gw >= gh ? p.a : along);
}

int BuildWaveletLayout(int width, int height, t_wavelet_layout* layout)
{
    // A size out of range is refused before the layout is touched; a failed allocation further
    // down also returns 0 but leaves it partly filled.
    if (width < 1 || height < 1 || width > t_wavelet_layout::kMaxSide || height > t_wavelet_layout::kMaxSide)
        return 0;
    const int pw = 1 << CeilLog2(width), ph = 1 << CeilLog2(height);
    const int m = std::min(pw, ph);
    // Levels run from coarse to fine, shift "levels" down to 1, and the coarsest grid is 2 cells
    // on its short side. Padded to 128 by 64 there are 5 levels, from 4 by 2 to 64 by 32. A short
    // side of 1 or 2 gets a single level at shift 0.
    const int levels = std::max(CeilLog2(m) - 1, 1);

    layout->width = width;
    layout->height = height;
    layout->levels = levels;
    layout->level_count.reset(new (std::nothrow) int64_t[size_t(levels)]);
    layout->level_first.reset(new (std::nothrow) int64_t[size_t(levels)]);
    if (!layout->level_count || !layout->level_first)
        return 0;
    int64_t cells = 0;
    for (int i = 0; i < levels; ++i) {
        const t_level level = LevelOf(pw, ph, width, height, m <= 2 ? 0 : levels - i);
        layout->level_first[i] = cells;
        layout->level_count[i] = int64_t(level.cx) * level.cy;
        cells += layout->level_count[i];
    }
    // The coarsest level once, plus three values for each cell of every level. An 8 by 8 block has
    // 4 + 16 = 20 cells, so 4 + 3 * 20 = 64, its number of texels.
    layout->total = layout->level_count[0] + (m > 2 ? 3 * cells : 0);
    layout->cells.reset(new (std::nothrow) uint32_t[size_t(cells)]);
    if (!layout->cells)
        return 0;

    uint32_t* out = layout->cells.get();
    for (int i = 0; i < levels; ++i) {
        // Must use the same arguments as the counting loop: the array was sized from those counts,
        // and this pass writes exactly that many cells.
        const t_level level = LevelOf(pw, ph, width, height, m <= 2 ? 0 : levels - i);
        const int64_t steps = int64_t(level.gw) * level.gh;
        for (int64_t t = 0; t < steps; ++t) {
            int x = 0, y = 0;
            WaveletCurveCell(t, level.gw, level.gh, &x, &y);
            if (x < level.cx && y < level.cy)
                *out++ = uint32_t(y) * 65536u + uint32_t(x);
        }
    }
    return 1;
}

int CTextureBlockWaveletCompressor::Compress(const ITextureBlock* block, void*, uint32_t)
{
    if (!block)
        return 0;
    // The layout a transform would walk; there is no transform yet, so it only has to exist.
    t_wavelet_layout layout;
    return BuildWaveletLayout(block->GetWidth(), block->GetHeight(), &layout);
}
