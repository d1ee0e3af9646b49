// The hashes that place welded positions, vertices and edges in the buckets
// of the mesh tools' packs. A cell hash quantises each coordinate's magnitude
// to a cell (the nearest multiple of 1/scale, halves upward, then whole cells
// only) and sums the bytes of the resulting floats, each float read in
// little-endian order, with fixed prime weights: values within a tolerance
// meet in one bucket only when they fall into the same cell.
#pragma once

#include <cstdint>

// Cell hash of three position coordinates, 32 steps per unit.
uint32_t PositionCellHash(const float* xyz);
// Cell hash of three normal components, 256 steps per unit.
uint32_t NormalCellHash(const float* xyz);
// Cell hash of two texture coordinates, 1024 steps per unit.
uint32_t TextureCellHash(const float* uv);
// (WangHash32(a) AND 0xFFFFFF) + (WangHash32(b) AND 0xFFFFFF): an edge and its reverse share it.
uint32_t EdgeKeyHash(uint32_t a, uint32_t b);
