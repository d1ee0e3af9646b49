// Triangle adjacency across shared edges and the split of a triangle list
// into connected islands. Outputs are vectors the caller owns; the functions
// answer 1, or 0 when a table cannot be allocated.
#pragma once

#include <cstdint>
#include <vector>

// Three entries per triangle: entry k is the triangle across the edge from corner k to corner k+1
// (mod 3), that is the triangle holding the reverse edge (of several, the highest-numbered), or -1.
// out_open_edges (may be null) receives the number of -1 entries.
int BuildTriangleAdjacency16(std::vector<int32_t>* out_adjacency, const uint16_t* indices, int triangle_count,
                             int* out_open_edges);
int BuildTriangleAdjacency32(std::vector<int32_t>* out_adjacency, const uint32_t* indices, int triangle_count,
                             int* out_open_edges);

// Regroups a triangle list by connected islands: from the lowest triangle not yet placed, each
// island is flooded depth first (a triangle, then its neighbours in edge order), its triangles'
// indices appended to out_indices and its triangle count to out_island_sizes (both emptied
// first). 0 for an index
// count of 0 or when the adjacency cannot be built.
int SplitTriangleIslands(const uint16_t* indices, int index_count, std::vector<uint16_t>* out_indices,
                         std::vector<int32_t>* out_island_sizes);
