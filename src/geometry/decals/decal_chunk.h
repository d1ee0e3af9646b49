// The unit of decal storage: a small fixed-size block of indexed triangles
// (64 vertices, 128 16-bit indices relative to the chunk's first vertex), and
// the pool the decal manager takes them from. Projection appends whole
// polygons to chunks without allocating; rendering copies whole chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One decal vertex: position (part-local, or world space for nodes that are no models) and the
// texture coordinates; 20 bytes, the engine vertex format 0x408.
struct t_decal_vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
};

struct t_decal_chunk {
    static constexpr int kVertices = 64;
    static constexpr int kIndices = 128;

    t_decal_vertex vertices[kVertices];
    uint16_t indices[kIndices] = {};
    int32_t vertex_count = 0;
    int32_t index_count = 0;
};

// Chunks are allocated seven at a time in blocks and kept on a free list; blocks go only with
// the pool.
class CDecalChunkPool {
public:
    static constexpr int kBlockChunks = 7;

    CDecalChunkPool() = default;
    CDecalChunkPool(const CDecalChunkPool&) = delete;
    CDecalChunkPool& operator=(const CDecalChunkPool&) = delete;

    // An empty chunk (counts 0) → the chunk, or null when no memory could be had.
    t_decal_chunk* Take();
    // Gives a chunk of this pool back (null does nothing).
    void Give(t_decal_chunk* chunk);
    // Chunks allocated and chunks on the free list.
    int GetAllocatedCount() const { return int(m_blocks.size()) * kBlockChunks; }
    int GetFreeCount() const { return int(m_free.size()); }

private:
    std::vector<std::unique_ptr<t_decal_chunk[]>> m_blocks;
    std::vector<t_decal_chunk*> m_free;
};
