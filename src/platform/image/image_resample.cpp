/*
 * Changes the size of float surfaces and builds mip chains from that. A resample first works out,
 * for each target column and row, which source texels count and by how much, then applies the
 * column weights into an intermediate surface and the row weights to that. Mip levels are made by
 * decoding one level, then repeatedly resampling, encoding and passing the float result on to the
 * next level.
 */
#include "platform/image/image_resample.h"

#include <algorithm>
#include <cmath>

namespace {

struct t_tap {
    uint32_t first;             // first source index
    std::vector<float> weights;  // normalised, one per source index from first on
};

// Weights of the source texels for every target texel along one axis.
std::vector<t_tap> MakeTaps(uint32_t src_size, uint32_t dst_size, EResampleFilter filter)
{
    std::vector<t_tap> taps(dst_size);
    double scale = double(src_size) / double(dst_size);
    // When shrinking, the filter widens with the scale so that it spans the source texels each
    // target covers; when enlarging, it keeps its width in source texels.
    double support_scale = std::max(scale, 1.0);
    double radius = (filter == EResampleFilter::TRIANGLE ? 1.0 : 0.5) * support_scale;
    for (uint32_t i = 0; i < dst_size; ++i) {
        // Texel centres lie at half positions: halving 4 texels puts target 0 at 0.5, midway
        // between sources 0 and 1, which BOX then weighs 0.5 each.
        double centre = (i + 0.5) * scale - 0.5;
        t_tap& tap = taps[i];
        if (filter == EResampleFilter::POINT) {
            tap.first = std::min(uint32_t((i + 0.5) * scale), src_size - 1);
            tap.weights.assign(1, 1.0f);
            continue;
        }
        long lo = long(std::ceil(centre - radius - 1e-9));
        long hi = long(std::floor(centre + radius + 1e-9));
        // Indices outside the source clamp to the edge.
        long first = std::clamp(lo, 0L, long(src_size) - 1);
        long last = std::clamp(hi, 0L, long(src_size) - 1);
        tap.first = uint32_t(first);
        tap.weights.assign(size_t(last - first + 1), 0.0f);
        double total = 0.0;
        for (long j = lo; j <= hi; ++j) {
            double t = std::fabs((double(j) - centre) / support_scale);
            double w;
            // A texel centred on the box's edge counts half: going from 3 texels to 2 gives target
            // 0 the weights 2/3 and 1/3.
            if (filter == EResampleFilter::BOX)
                w = t < 0.5 - 1e-9 ? 1.0 : (t <= 0.5 + 1e-9 ? 0.5 : 0.0);
            else
                w = std::max(0.0, 1.0 - t);
            // Indices past an edge add to the edge texel. TRIANGLE from 4 to 2 gives target 0 the
            // raw weights 0.25, 0.75, 0.75, 0.25 for indices -1 to 2, which become 0.5, 0.375,
            // 0.125 after folding and division by 2.
            long k = std::clamp(j, 0L, long(src_size) - 1);
            tap.weights[size_t(k - first)] += float(w);
            total += w;
        }
        if (total <= 0.0) {
            tap.weights.assign(1, 1.0f);
            tap.first = uint32_t(std::clamp(long(std::lround(centre)), 0L, long(src_size) - 1));
            continue;
        }
        for (float& w : tap.weights)
            w = float(w / total);
    }
    return taps;
}

}  // namespace

void ResampleSurface(const t_rgba_surface& src, uint32_t width, uint32_t height, EResampleFilter filter,
                     t_rgba_surface* dst)
{
    if (src.width == width && src.height == height) {
        *dst = src;
        return;
    }
    std::vector<t_tap> xtaps = MakeTaps(src.width, width, filter);
    std::vector<t_tap> ytaps = MakeTaps(src.height, height, filter);
    // Horizontal pass into a surface of the target width and source height.
    t_rgba_surface mid;
    mid.Resize(width, src.height);
    for (uint32_t y = 0; y < src.height; ++y) {
        const float* s = src.Row(y);
        float* d = mid.Row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const t_tap& tap = xtaps[x];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < tap.weights.size(); ++k) {
                const float* t = s + (tap.first + k) * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += t[c] * tap.weights[k];
            }
            std::copy(acc, acc + 4, d + x * 4);
        }
    }
    // src is not read past this point. The loop below adds into dst, so it depends on Resize
    // leaving zeros there.
    dst->Resize(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        const t_tap& tap = ytaps[y];
        float* d = dst->Row(y);
        for (size_t k = 0; k < tap.weights.size(); ++k) {
            const float* s = mid.Row(uint32_t(tap.first + k));
            float w = tap.weights[k];
            for (uint32_t i = 0; i < width * 4; ++i)
                d[i] += s[i] * w;
        }
    }
}

void GenerateMipLevels(CImage* image, uint32_t first_level, EResampleFilter filter, bool dither)
{
    t_rgba_surface prev, next;
    for (uint32_t f = 0; f < image->GetFaceCount(); ++f) {
        if (first_level + 1 >= image->GetLevelCount())
            return;
        DecodeSurface(image->GetFormat(), image->Level(f, first_level), &prev);
        for (uint32_t l = first_level + 1; l < image->GetLevelCount(); ++l) {
            t_image_level& level = image->Level(f, l);
            ResampleSurface(prev, level.width, level.height, filter, &next);
            EncodeSurface(next, image->GetFormat(), dither, &level);
            // The next level starts from the float result, not from the encoded texels, so losses
            // from rounding, dithering and block compression do not build up along the chain.
            std::swap(prev, next);
        }
    }
}
