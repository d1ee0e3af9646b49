// Resampling of float surfaces (point, box and triangle filters) and mip
// chain generation with the box filter.
#pragma once

#include "platform/image/pixel_convert.h"

enum class EResampleFilter { POINT, BOX, TRIANGLE };

// Resamples src to width x height with the filter (separable; edges clamp).
// Box averages the source area each target texel covers; triangle weighs
// with a tent one target texel wide on each side (bilinear when enlarging).
void ResampleSurface(const t_rgba_surface& src, uint32_t width, uint32_t height, EResampleFilter filter,
                     t_rgba_surface* dst);

// Fills levels first_level+1 .. last of every face from the level before
// each, with the filter, keeping the image's format (dithered when asked).
void GenerateMipLevels(CImage* image, uint32_t first_level, EResampleFilter filter, bool dither);
