// Face order for a post-transform vertex cache: the greedy method that scores
// each vertex by its place in a simulated 32-entry LRU cache and by how many
// of its faces are still to be drawn, and draws next the face of highest
// score among those of the vertices in the cache (linear in the faces, no
// cache size assumed by the caller). The simulated FIFO cache that measures
// an order lives here too, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The new face order of the triangles (3 indices each, all below vertex_count): entry i is the
// old face drawn i-th. Every face appears once.
std::vector<uint32_t> VertexCacheFaceOrder(const uint32_t* indices, size_t face_count, size_t vertex_count);

// Vertices a FIFO cache of cache_size entries misses over the index list, divided by the faces
// (the average cache miss ratio, 0.5 .. 3 for meshes without degenerate faces); 0 for no faces.
double FifoCacheMissRatio(const uint32_t* indices, size_t face_count, size_t vertex_count, size_t cache_size);
