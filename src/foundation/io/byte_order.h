// Little-endian fields of the stored formats, read and written byte by byte
// whatever the host's order.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, since a plain int would overflow for p[3]
    // from 0x80 up. The bytes 01 02 00 00 give 513.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | (uint64_t(LoadU32(p + 4)) << 32); }
inline float LoadF32(const uint8_t* p)
{
    uint32_t bits = LoadU32(p);
    float value;
    // Copying the bits keeps the exact pattern and respects the aliasing rules, which a pointer
    // cast would not.
    memcpy(&value, &bits, 4);
    return value;
}
inline double LoadF64(const uint8_t* p)
{
    uint64_t bits = LoadU64(p);
    double value;
    memcpy(&value, &bits, 8);
    return value;
}

inline void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    // Lowest byte first: 513 is stored as 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v)
{
    StoreU32(p, uint32_t(v));
    // The upper half goes to offset 4, where LoadU64 looks for it.
    StoreU32(p + 4, uint32_t(v >> 32));
}
inline void StoreF32(uint8_t* p, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    StoreU32(p, bits);
}
inline void StoreF64(uint8_t* p, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    StoreU64(p, bits);
}
