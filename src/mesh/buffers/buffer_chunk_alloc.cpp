/*
 * Hands out ranges of elements inside a list of equally sized device buffers. A request goes
 * through the chunks in list order, and when none has room AddChunk appends one whose buffer comes
 * from the derived class's MakeBuffer. Later calls name the chunk by its id, which FindChunk looks
 * up by walking the list. Freeing the last range of a chunk destroys its buffer, so a buffer
 * pointer from Alloc must not outlive the ranges taken from it.
 */
#include "mesh/buffers/buffer_chunk_alloc.h"

#include "core/server/engine_core.h"
#include "mesh/base/mesh_log.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"
#include "script/object/script_global_var.h"

#include <iterator>

template <class TBuffer>
TBufferChunkAlloc<TBuffer>::~TBufferChunkAlloc()
{
    Clear();
}

template <class TBuffer>
typename TBufferChunkAlloc<TBuffer>::t_chunk* TBufferChunkAlloc<TBuffer>::FindChunk(int id)
{
    for (t_chunk& chunk : m_chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::Alloc(int count, TBuffer** out_buffer, int* out_first, int* out_id)
{
    if (count <= 0 || count > m_capacity) {
        MeshError("chunk allocator: %d elements requested, a chunk holds %d", count, m_capacity);
        return 0;
    }
    for (t_chunk& chunk : m_chunks) {
        const int first = chunk.ranges->Alloc(count);
        if (first >= 0) {
            *out_buffer = chunk.buffer.get();
            *out_first = first;
            *out_id = chunk.id;
            return 1;
        }
    }
    // The new chunk sits at the back of the list with all its elements free. Since count was
    // checked against the capacity above, the allocation from it needs no second test.
    const int id = AddChunk();
    if (id < 0)
        return 0;
    t_chunk& chunk = m_chunks.back();
    *out_buffer = chunk.buffer.get();
    *out_first = chunk.ranges->Alloc(count);
    *out_id = id;
    return 1;
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::AddChunk()
{
    std::unique_ptr<TBuffer> buffer = MakeBuffer();
    if (!buffer) {
        MeshError("chunk allocator: the device refused a chunk of %d elements", m_capacity);
        return -1;
    }
    t_chunk chunk;
    // Both bounds belong to the range: a capacity of 100 gives elements 0 to 99.
    chunk.ranges = CreateRangeAllocator(0, m_capacity - 1);
    chunk.buffer = std::move(buffer);
    chunk.id = m_next_id++;
    m_chunks.push_back(std::move(chunk));
    return m_chunks.back().id;
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::Free(int first, int count, int id)
{
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
        if (it->id != id)
            continue;
        it->ranges->Free(first, count);
        // Ids are not list positions. With chunks 0, 1 and 2, emptying chunk 1 leaves 0 and 2, and
        // the next chunk gets 3. The erase invalidates the iterator, so the loop must be left
        // straight after it.
        if (it->ranges->IsAllFree()) {
            m_chunks.erase(it);
            if (m_chunks.empty())
                m_next_id = 0;
        }
        return 1;
    }
    return 0;
}

template <class TBuffer>
void* TBufferChunkAlloc<TBuffer>::Lock(int first, int id)
{
    t_chunk* chunk = FindChunk(id);
    void* data = nullptr;
    if (!chunk || !chunk->buffer->Lock(&data, 0) || !data)
        return nullptr;
    // The lock covers the whole buffer, so the range's start is added in bytes: first 10 with
    // 32-byte elements gives an offset of 320.
    return static_cast<uint8_t*>(data) + size_t(first) * size_t(ElementSize());
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::Unlock(int id)
{
    t_chunk* chunk = FindChunk(id);
    if (!chunk)
        return 0;
    chunk->buffer->Unlock();
    return 1;
}

template <class TBuffer>
TBuffer* TBufferChunkAlloc<TBuffer>::GetBuffer(int id)
{
    t_chunk* chunk = FindChunk(id);
    return chunk ? chunk->buffer.get() : nullptr;
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::GetChunkId(int position)
{
    if (position < 0 || position >= GetChunkCount())
        return -1;
    return std::next(m_chunks.begin(), position)->id;
}

template <class TBuffer>
int TBufferChunkAlloc<TBuffer>::Clear()
{
    m_chunks.clear();
    m_next_id = 0;
    return 1;
}

// The template's bodies live here while the header declares these instantiations extern, so a
// further buffer type needs its own line in both places.
template class TBufferChunkAlloc<CVertexBuffer>;
template class TBufferChunkAlloc<CIndexBuffer>;

CVBChunkAlloc::CVBChunkAlloc(CRendDevice* device, int capacity, uint32_t format)
    : TBufferChunkAlloc<CVertexBuffer>(device, capacity), m_format(format),
      m_vertex_size(FVFGetVertexSize(format))
{
}

std::unique_ptr<CVertexBuffer> CVBChunkAlloc::MakeBuffer()
{
    CEngineCore* core = m_device->GetCore();
    // A device without an engine core counts as not being in editor mode.
    const bool editor_mode = core && core->GetScriptVar(CSV_EDITOR_MODE).IsNonZero();
    auto buffer = std::make_unique<CVertexBuffer>(m_device, m_device->GetVBServer());
    const uint32_t flags = editor_mode ? BUFFER_MANAGED : BUFFER_MANAGED | BUFFER_WRITEONLY;
    if (!buffer->Create(GetCapacity(), m_format, flags))
        return nullptr;
    return buffer;
}

std::unique_ptr<CIndexBuffer> CIBChunkAlloc::MakeBuffer()
{
    auto buffer = std::make_unique<CIndexBuffer>(m_device, m_device->GetIBServer());
    if (!buffer->Create(GetCapacity(), BUFFER_VB_SYSTEMMEM | BUFFER_MANAGED | BUFFER_WRITEONLY))
        return nullptr;
    return buffer;
}
