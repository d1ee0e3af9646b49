// The words of the physics objects' saved state blocks: 32 bits each, little-endian, whatever the
// host's byte order; floats as their bit patterns.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

inline void QuorvPutWord(uint8_t*& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        *out++ = uint8_t(word >> (8 * i));
}

inline uint32_t QuorvGetWord(const uint8_t*& in)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(*in++) << (8 * i);
    return word;
}

inline void QuorvPutFloats(uint8_t*& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        QuorvPutWord(out, std::bit_cast<uint32_t>(values[i]));
}

// count floats into values → false when one is not finite (values are written all the same).
inline bool QuorvGetFloats(const uint8_t*& in, float* values, int count)
{
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        values[i] = std::bit_cast<float>(QuorvGetWord(in));
        finite = finite && std::isfinite(values[i]);
    }
    return finite;
}
