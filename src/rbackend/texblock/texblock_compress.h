// Texture-block compressors: CTextureBlockCompressor is the interface the
// core makes by factory name, CTextureBlockWaveletCompressor the one
// implementation ("texblock_compress_wavelet"). The wavelet compressor is a
// placeholder: for a block it builds the coefficient layout of a multi-level
// wavelet decomposition of the block's size (BuildWaveletLayout), releases it
// and reports success; no compressed data is produced and the block is not
// touched. Nothing in the engine makes one yet.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>

// What a compressor reads of a texture block.
class ITextureBlock {
public:
    virtual ~ITextureBlock() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Bytes of the block's texel data.
    virtual int GetDataSize() const = 0;
};

// The coefficient layout of a width x height block: the cells of every level (coarsest first),
// each y * 65536 + x, in Hilbert-curve order.
struct t_wavelet_layout {
    static constexpr int kMaxSide = 65536; // a cell entry holds x and y in 16 bits each

    int width = 0;
    int height = 0;
    int64_t total = 0;                         // coefficients
    int levels = 0;
    std::unique_ptr<uint32_t[]> cells;         // all levels, level after level
    std::unique_ptr<int64_t[]> level_count;    // cells of each level
    std::unique_ptr<int64_t[]> level_first;    // where each level's cells begin
};

// The layout of a width x height block → 1; 0 when a side is below 1 or above kMaxSide, or
// memory runs out.
int BuildWaveletLayout(int width, int height, t_wavelet_layout* layout);
// The cell (x, y) of index t along the curve over a grid of gw x gh cells (powers of two): squares
// of the smaller side laid along the longer side, each walked on a Hilbert curve from (0, 0).
void WaveletCurveCell(int64_t t, int gw, int gh, int* x, int* y);

class CTextureBlockCompressor : public CBaseObject {
    CV_DECLARE_RTTI()
};

class CTextureBlockWaveletCompressor : public CTextureBlockCompressor {
    CV_DECLARE_RTTI()

public:
    // → 1.
    virtual int IsAvailable() { return 1; }
    // Builds and releases the block's layout → 1; 0 when no layout can be built. out and options
    // are not read and the block's data is not touched: there is no output format.
    virtual int Compress(const ITextureBlock* block, void* out, uint32_t options);
};
