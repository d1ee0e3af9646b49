// Helpers shared by the image-layer tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/pixel_convert.h"

// An image whose bytes follow a fixed pseudo-random sequence.
inline CImage MakeNoiseImage(uint32_t w, uint32_t h, ImageFormat format, uint32_t levels = 1, uint32_t faces = 1,
                             uint32_t seed = 1)
{
    CImage image;
    image.Create(w, h, format, levels, faces);
    // The state runs on through all faces and levels, so they get different bytes and a mixed-up
    // face or level is noticed.
    uint32_t state = seed;
    for (uint32_t f = 0; f < image.GetFaceCount(); ++f)
        for (uint32_t l = 0; l < image.GetLevelCount(); ++l)
            for (uint8_t& b : image.Level(f, l).data) {
                // Unsigned arithmetic wraps at 32 bits. The top byte is taken because the low bits
                // of such a sequence repeat quickly. With seed 1 the first state is 1015568748,
                // which gives the byte 60.
                state = state * 1664525u + 1013904223u;
                b = uint8_t(state >> 24);
            }
    return image;
}

// A smooth colour image (gradients and a soft ring), as photographs are.
inline CImage MakeSmoothImage(uint32_t w, uint32_t h, ImageFormat format)
{
    t_rgba_surface s;
    s.Resize(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float* t = s.Row(y) + x * 4;
            float dx = float(x) / w - 0.5f, dy = float(y) / h - 0.5f;
            t[0] = float(x) / w;
            t[1] = float(y) / h;
            // Blue swings between 0.1 and 0.9 with the distance from the centre, so it never needs
            // clamping.
            t[2] = 0.5f + 0.4f * std::cos(12.0f * std::sqrt(dx * dx + dy * dy));
            t[3] = float(x + y) / float(w + h);
        }
    CImage image;
    image.Create(w, h, format);
    EncodeSurface(s, format, false, &image.Level(0, 0));
    return image;
}

// Largest and mean absolute channel difference of two decoded levels (0..255 units).
struct t_image_error {
    float max = 0.0f;
    float mean = 0.0f;
};

// Decodes both levels to float texels first, so their formats may differ. The caller has to check
// that the sizes agree: the loop stops at the shorter surface and ignores the rest.
inline t_image_error CompareLevels(ImageFormat fa, const t_image_level& a, ImageFormat fb, const t_image_level& b,
                                   bool with_alpha = true)
{
    t_rgba_surface sa, sb;
    DecodeSurface(fa, a, &sa);
    DecodeSurface(fb, b, &sb);
    t_image_error e;
    double total = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < sa.texels.size() && i < sb.texels.size(); ++i) {
        // Every fourth value is alpha; skipped values do not count towards the mean either.
        if (!with_alpha && i % 4 == 3)
            continue;
        float d = std::fabs(sa.texels[i] - sb.texels[i]) * 255.0f;
        e.max = std::max(e.max, d);
        total += d;
        ++n;
    }
    // With nothing compared, n is 0 and the mean stays 0 instead of dividing by zero.
    e.mean = n ? float(total / n) : 0.0f;
    return e;
}
