/*
 * Stateless helpers on packed ARGB colours, 4x4 matrices and boxes; results go to the return value
 * or the caller's storage, and no call depends on an earlier one.
 */
#include "scene/lighting/light_math.h"

#include "render/device/rend_geometry.h"

#include <cmath>

uint32_t ScaleColor(uint32_t argb, float f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float scaled = float((argb >> shift) & 0xFFu) * f;
        // Clamping comes before the conversion because an out-of-range float has no defined
        // uint32_t value: 0x80 at f = 1.5 gives 192, at f = 2 it stops at 255, and a negative or
        // NaN product gives 0.
        const uint32_t byte = scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
        out |= byte << shift;
    }
    return out;
}

void ColorToFloat4(uint32_t argb, float out[4])
{
    const float scale = 1.0f / 255.0f;
    out[0] = float((argb >> 16) & 0xFFu) * scale;
    out[1] = float((argb >> 8) & 0xFFu) * scale;
    out[2] = float(argb & 0xFFu) * scale;
    out[3] = float(argb >> 24) * scale;
}

void PlanesFromMatrix(const Matrix44& m, float planes[6][4], int normalise)
{
    // Each plane is w3 x row 3 + sign x row k.
    static const struct {
        // w3 is 0 just for the near plane, which is row 2 alone, because clip depth here starts at
        // 0 rather than at -w.
        float w3;
        int row;
        float sign;
    } kPlanes[6] = {{1, 0, 1}, {1, 0, -1}, {1, 1, -1}, {1, 1, 1}, {0, 2, 1}, {1, 2, -1}};
    for (int i = 0; i < 6; ++i) {
        for (int c = 0; c < 4; ++c)
            planes[i][c] = kPlanes[i].w3 * m.m[12 + c] + kPlanes[i].sign * m.m[4 * kPlanes[i].row + c];
        if (!normalise)
            continue;
        const float length = std::sqrt(planes[i][0] * planes[i][0] + planes[i][1] * planes[i][1] +
                                       planes[i][2] * planes[i][2]);
        if (length > 0.0f) {
            // The fourth value is divided too, so the plane stays in place: (0, 0, 2, -4) becomes
            // (0, 0, 1, -2).
            for (float& value : planes[i])
                value /= length;
        }
    }
}

void BuildPerspective(Matrix44* out, float fovx, float fovy, float z_near, float z_far)
{
    *out = TransposeMatrix(PerspectiveMatrix(fovx, fovy, z_near, z_far));
}

void AABBExtendByPoint(Vec3* min, Vec3* max, const Vec3& p)
{
    for (int axis = 0; axis < 3; ++axis) {
        Vec3At(*min, axis) = std::fmin(Vec3At(*min, axis), Vec3Get(p, axis));
        Vec3At(*max, axis) = std::fmax(Vec3At(*max, axis), Vec3Get(p, axis));
    }
}
