/*
 * Packs a unit vector into three sign bits above a 13-bit index into a triangular grid of |x| and
 * |y|. Unpacking inverts the index and rebuilds |z| from the unit length, so both directions must
 * share the constants.
 */
#include "mesh/base/normal_pack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSteps = 127;               // N
constexpr float kRow = 2 * kSteps + 1;    // S = 2N + 1
const float kScale = std::sqrt(0.5f) * float(kSteps - 1);  // k

// floor(k |value|), kept on the grid: NaN gives 0, magnitudes past the grid its last step.
int GridStep(float value, int limit)
{
    const float scaled = kScale * std::fabs(value);
    if (!(scaled >= 0.0f))
        return 0;
    return int(std::min(std::floor(scaled), float(limit)));
}

// Row yq holds 127 - yq codes: row 1 starts at 127, row 2 at 253, and the last code is 8127,
// within 13 bits.
int RowStart(int yq) { return (int(kRow) - yq) * yq / 2; }

} // namespace

uint16_t PackUnitNormal16(const Vec3& normal)
{
    const int yq = GridStep(normal.y, kSteps - 1);
    const int xq = GridStep(normal.x, kSteps - 1 - yq);
    uint16_t code = uint16_t(xq + RowStart(yq));
    if (normal.x < 0.0f)
        code |= 0x8000;
    if (normal.y < 0.0f)
        code |= 0x4000;
    if (normal.z < 0.0f)
        code |= 0x2000;
    return code;
}

Vec3 UnpackUnitNormal16(uint16_t code)
{
    const int t = code & 0x1FFF;
    // Solves RowStart for the row; fabs keeps the root real for indices above 8128.
    const int yq = int(std::floor((kRow - std::sqrt(std::fabs(kRow * kRow - 8.0f * float(t)))) / 2.0f));
    const int xq = t - RowStart(yq);
    Vec3 normal(float(xq) / kScale, float(yq) / kScale, 0.0f);
    normal.z = std::sqrt(std::fabs(1.0f - normal.x * normal.x - normal.y * normal.y));
    if (code & 0x8000)
        normal.x = -normal.x;
    if (code & 0x4000)
        normal.y = -normal.y;
    if (code & 0x2000)
        normal.z = -normal.z;
    return normal;
}
