// Small helpers of the lighting code: colour scaling and conversion, the six
// planes of a view-projection matrix, the perspective that spot lights and
// their shadow masks use, and growing a box by a point.
#pragma once

#include "foundation/math/matrix44.h"

#include <cstdint>

// Each byte of the ARGB colour times f, truncated and clamped to 0..255.
uint32_t ScaleColor(uint32_t argb, float f);
// Red, green, blue, alpha of the ARGB colour, each byte / 255.
void ColorToFloat4(uint32_t argb, float out[4]);
// The six planes (a, b, c, d; inside where a x + b y + c z + d >= 0) from the rows of a
// view-projection matrix (points as column vectors): row 3 + row 0, row 3 - row 0, row 3 - row 1,
// row 3 + row 1, row 2, row 3 - row 2; with normalise each is divided by its normal's length.
void PlanesFromMatrix(const Matrix44& m, float planes[6][4], int normalise);
// The render device's perspective transposed to this engine's layout: full angles in degrees;
// [0][0] = cot(fovx / 2), [1][1] = cot(fovy / 2), [2][2] = far / (far - near),
// [2][3] = -near far / (far - near), [3][2] = 1, every other element 0.
void BuildPerspective(Matrix44* out, float fovx, float fovy, float z_near, float z_far);
// Grows the box to hold the point.
void AABBExtendByPoint(Vec3* min, Vec3* max, const Vec3& p);
