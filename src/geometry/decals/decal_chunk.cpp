/*
 * Serves decal chunks from a free list that grows by one block when empty; Give does not clear a
 * chunk, as Take zeroes its counts.
 */
#include "geometry/decals/decal_chunk.h"

#include <new>

t_decal_chunk* CDecalChunkPool::Take()
{
    if (m_free.empty()) {
        std::unique_ptr<t_decal_chunk[]> block(new (std::nothrow) t_decal_chunk[kBlockChunks]);
        if (!block)
            return nullptr;
        m_free.reserve(m_free.size() + kBlockChunks);
        // Pushed from last to first, so Take hands out element 0 first.
        for (int i = kBlockChunks - 1; i >= 0; --i)
            m_free.push_back(&block[i]);
        m_blocks.push_back(std::move(block));
    }
    t_decal_chunk* chunk = m_free.back();
    m_free.pop_back();
    chunk->vertex_count = 0;
    chunk->index_count = 0;
    return chunk;
}

void CDecalChunkPool::Give(t_decal_chunk* chunk)
{
    if (chunk)
        m_free.push_back(chunk);
}
