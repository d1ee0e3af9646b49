// Face order for a post-transform vertex cache: the greedy method that scores
// each vertex by its place in a simulated 32-entry LRU cache and by how many
// of its faces are still to be drawn, and draws next the face of highest
// score among those of the vertices in the cache (linear in the faces, no
// cache size assumed by the caller). The simulated FIFO cache that measures
// an order lives here too, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The work area of the face order for one mesh: arrays of its vertex count made once, of which
// each run of faces (an attribute group) touches only the vertices it uses.
class CVertexCacheOrder {
public:
    explicit CVertexCacheOrder(size_t vertex_count);
    // Appends the new order of the faces (3 indices each, all below the vertex count) to *order:
    // entry i is the face drawn i-th, numbered within this run. Every face appears once.
    void Order(const uint32_t* indices, size_t face_count, std::vector<uint32_t>* order);

private:
    struct t_scores;
    struct t_vertex {
        int32_t cache_position;  // -1 outside the cache (-2 while its face list is being made)
        uint32_t faces_left;
        uint32_t first_face;  // into m_vertex_faces
        float score;
    };
    float Score(const t_vertex& v) const;
    // The undrawn face of highest score from *scan on (first of equals), -1 when none is left;
    // *scan moves to the first undrawn face.
    int64_t BestOfAll(size_t* scan, size_t face_count) const;

    // Left uninitialised: a run sets what it reads (fresh pages cost the kernel's zeroing only).
    std::unique_ptr<t_vertex[]> m_vertices;
    size_t m_vertex_count;
    std::unique_ptr<uint32_t[]> m_vertex_faces;  // 3 per face of the largest run so far
    std::unique_ptr<float[]> m_face_score;       // per face; kDrawnFace once drawn
    size_t m_face_capacity = 0;
    const t_scores* m_tables = nullptr;
};

// The new face order of the triangles (3 indices each, all below vertex_count): entry i is the
// old face drawn i-th. Every face appears once.
std::vector<uint32_t> VertexCacheFaceOrder(const uint32_t* indices, size_t face_count, size_t vertex_count);

// Vertices a FIFO cache holding exactly cache_size entries misses over the index list, divided by the faces
// (the average cache miss ratio, 0.5 .. 3 for meshes without degenerate faces); 0 for no faces.
double FifoCacheMissRatio(const uint32_t* indices, size_t face_count, size_t vertex_count, size_t cache_size);
