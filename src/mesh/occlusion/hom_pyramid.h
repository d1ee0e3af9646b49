// The pyramid of the hierarchical occlusion map: level i (0 .. count - 1) is
// a square of 2^(i+1) cells a side, row by row, each cell two unsigned words,
// the minimum and then the maximum of the target texels it covers. The finest
// level (count - 1) covers 2 by 2 texels a cell; the target itself is the
// level above it and is not kept.
#pragma once

#include <cstdint>

// Pyramid levels of a square target of that width: log2(width) - 1 for powers of two.
int HOMLevelCount(int width);

// Bytes of level i: (2^(i+1))^2 cells of 8 bytes.
inline int HOMLevelBytes(int level)
{
    return (2 << level) * (2 << level) * 8;
}

// Fills the count levels from the width x width texels (row by row, unsigned comparisons): the
// finest from the target, each coarser from the four cells under it.
void BuildHOMPyramid(const uint32_t* texels, int width, uint32_t* const* levels, int count);
