#include "mesh/tools/weld_hash.h"

#include "foundation/util/int_hash.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kWeights[12] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 39};

// The cell of |value|: the nearest whole multiple of 1/scale (halves upward) cut to whole cells,
// as a float. Magnitudes beyond the integer range (and NaN) share the last cell.
float Cell(float value, int scale)
{
    double steps = std::floor(std::fabs(double(value)) * scale + 0.5);
    if (!(steps < 2147483647.0))
        steps = 2147483647.0;
    return float(int32_t(steps) / scale);
}

uint32_t CellHash(const float* values, int count, int scale)
{
    uint32_t hash = 0;
    for (int i = 0; i < count; ++i) {
        const float cell = Cell(values[i], scale);
        uint32_t bits;
        std::memcpy(&bits, &cell, 4);
        for (int byte = 0; byte < 4; ++byte)
            hash += ((bits >> (8 * byte)) & 0xFF) * kWeights[4 * i + byte];
    }
    return hash;
}

} // namespace

uint32_t PositionCellHash(const float* xyz) { return CellHash(xyz, 3, 32); }

uint32_t NormalCellHash(const float* xyz) { return CellHash(xyz, 3, 256); }

uint32_t TextureCellHash(const float* uv) { return CellHash(uv, 2, 1024); }

uint32_t EdgeKeyHash(uint32_t a, uint32_t b)
{
    return (WangHash32(a) & 0xFFFFFF) + (WangHash32(b) & 0xFFFFFF);
}

uint32_t HashQuantizedVec3(const float* xyz)
{
    uint32_t t = 0;
    for (int i = 0; i < 3; ++i) {
        const float tenths = std::floor(std::fabs(xyz[i]) * 10.0f);
        // Magnitudes beyond the 32-bit range (and NaN) share the last step.
        const uint32_t q = tenths < 4294967296.0f ? uint32_t(tenths) : 0xFFFFFFFFu;
        t ^= WangHash32NoFold(q);
    }
    return t ^ (t >> 16);
}
