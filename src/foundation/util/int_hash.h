// Wang's 32-bit integer hash, the one key mixer of the engine's hash tables
// (vertex and edge keys of the mesh tools, result caches, pair keys):
// unsigned 32-bit arithmetic with logical shifts.
#pragma once

#include <cstdint>

// The first five steps of WangHash32, without its final fold k ^ (k >> 16).
constexpr uint32_t WangHash32NoFold(uint32_t k)
{
    k += ~(k << 15);
    k ^= k >> 10;
    k += k << 3;
    k ^= k >> 6;
    k += ~(k << 11);
    return k;
}

// The full hash.
constexpr uint32_t WangHash32(uint32_t k)
{
    k = WangHash32NoFold(k);
    return k ^ (k >> 16);
}
