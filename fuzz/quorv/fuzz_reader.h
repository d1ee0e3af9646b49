// The byte reader of the plug-in's fuzz targets: bytes, and floats picked from a table of special
// values (NaN, infinities, zero, huge, tiny), from a small grid of eighths, or as raw bits.
#pragma once

#include "foundation/math/vec3.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quorv_fuzz {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A special value (NaN, infinities, zero, one, -1, large, tiny) or raw bits.
    float Float()
    {
        static const float kSpecial[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e30f, -1e-30f, INFINITY, -INFINITY, NAN, 10.0f};
        const uint8_t pick = Byte();
        if (pick < 200)
            return float(int(pick) - 100) * 0.125f;
        if (pick < 200 + sizeof(kSpecial) / sizeof(kSpecial[0]))
            return kSpecial[pick - 200];
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(Byte()) << (8 * i);
        return std::bit_cast<float>(bits);
    }
    Vec3 Point() { return Vec3(Float(), Float(), Float()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace quorv_fuzz
