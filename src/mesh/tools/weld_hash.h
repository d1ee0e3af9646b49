// The hashes that place welded positions, vertices and edges in the buckets
// of the mesh tools' packs. A cell hash quantises each coordinate's magnitude
// to a cell (the nearest multiple of 1/scale, halves upward, then whole cells
// only) and sums the bytes of the resulting floats, each float read in
// little-endian order, with fixed prime weights: values within a tolerance
// meet in one bucket only when they fall into the same cell. HashQuantizedVec3
// is the tenth-of-a-unit hash of the draw-mesh build and the render back end.
#pragma once

#include <cstdint>

// Cell hash of three position coordinates, 32 steps per unit.
uint32_t PositionCellHash(const float* xyz);
// Cell hash of three normal components, 256 steps per unit.
uint32_t NormalCellHash(const float* xyz);
// Cell hash of two texture coordinates, 1024 steps per unit.
uint32_t TextureCellHash(const float* uv);
// Hash of a position quantised to tenths of a unit: per axis floor(10 |c|) (single precision; the
// signs and the place within a tenth do not count) through the first five steps of Wang's hash,
// the three xored and folded (t ^ t >> 16). Vertex welds compare the candidates exactly afterwards.
uint32_t HashQuantizedVec3(const float* xyz);
// (WangHash32(a) AND 0xFFFFFF) + (WangHash32(b) AND 0xFFFFFF): an edge and its reverse share it.
uint32_t EdgeKeyHash(uint32_t a, uint32_t b);
