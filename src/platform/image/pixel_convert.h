// Conversion of image surfaces between pixel formats through a working
// surface of float RGBA texels (0..1; the signed V8U8 channels -1..1).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image.h"

// A surface of float texels, four per texel in the order red, green, blue, alpha.
struct t_rgba_surface {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> texels;

    void Resize(uint32_t w, uint32_t h)
    {
        width = w;
        height = h;
        texels.assign(size_t(w) * h * 4, 0.0f);
    }
    float* Row(uint32_t y) { return texels.data() + size_t(y) * width * 4; }
    const float* Row(uint32_t y) const { return texels.data() + size_t(y) * width * 4; }
};

// Decodes one level of an image of a known format into float texels.
// Formats without alpha decode with alpha 1; luminance fills all three colours.
void DecodeSurface(ImageFormat format, const t_image_level& level, t_rgba_surface* out);

// Encodes float texels into a level of the format (the level's width, height,
// pitch and data are set). With dither, channels of fewer than 8 bits get an
// ordered 4 x 4 dither before rounding.
void EncodeSurface(const t_rgba_surface& in, ImageFormat format, bool dither, t_image_level* level);

// Converts every face and level of an image into another format. False for
// a format the layer cannot write. src and dst may be the same image.
bool ConvertImage(const CImage& src, ImageFormat format, bool dither, CImage* dst);
