// Chunk allocators: geometry that many small, changing pieces share is not
// given one device buffer per piece. An allocator owns a list of device
// buffers of one fixed size (the chunks) and hands out element ranges inside
// them (first fit, oldest chunk first); a chunk is made when no chunk has
// room and destroyed as soon as its last range is freed. Chunk ids count up
// from 0 and return to 0 only when the list is empty. A range is known to its
// caller by the chunk's buffer, its first element and the chunk id.
//
// CVBChunkAlloc holds vertices of one engine vertex format, CIBChunkAlloc
// 16-bit indices; both share TBufferChunkAlloc. Main thread only; the caller
// frees its ranges and pairs every lock with an unlock.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/util/range_allocator.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"

#include <cstdint>
#include <list>
#include <memory>

class CRendDevice;

template <class TBuffer>
class TBufferChunkAlloc : public CBaseObject {
public:
    TBufferChunkAlloc(CRendDevice* device, int capacity) : m_device(device), m_capacity(capacity) {}
    ~TBufferChunkAlloc() override;
    TBufferChunkAlloc(const TBufferChunkAlloc&) = delete;
    TBufferChunkAlloc& operator=(const TBufferChunkAlloc&) = delete;

    // A range of count elements → 1 with its buffer, first element and chunk id; 0 with an error
    // line for a count above the chunk capacity (or not positive) or a refused device buffer.
    virtual int Alloc(int count, TBuffer** out_buffer, int* out_first, int* out_id);
    // Appends a chunk with every element free (the light maps fill whole chunks from a file) → its
    // id, or -1 with an error line when the device refuses the buffer.
    virtual int AddChunk();
    // Gives the range back; an emptied chunk is destroyed → 1, or 0 for an unknown chunk id.
    virtual int Free(int first, int count, int id);
    // Locks the chunk's whole buffer → the address of the first element, or null for an unknown
    // chunk or a refused lock.
    virtual void* Lock(int first, int id);
    // → 1; 0 for an unknown chunk.
    virtual int Unlock(int id);
    // The chunk's buffer, or null.
    virtual TBuffer* GetBuffer(int id);
    virtual int GetChunkCount() { return int(m_chunks.size()); }
    // The id of the chunk at the list position (oldest first), or -1.
    virtual int GetChunkId(int position);
    // Chunks x capacity x element size.
    virtual int GetMemoryUsage() { return GetChunkCount() * m_capacity * ElementSize(); }
    // Destroys every chunk; ids start at 0 again → 1.
    virtual int Clear();

    int GetCapacity() const { return m_capacity; }

protected:
    // A device buffer of the full capacity, or null when the device refuses it.
    virtual std::unique_ptr<TBuffer> MakeBuffer() = 0;
    virtual int ElementSize() = 0;

    CRendDevice* m_device;

private:
    struct t_chunk {
        std::unique_ptr<IRangeAllocator> ranges;
        std::unique_ptr<TBuffer> buffer;
        int id = 0;
    };
    t_chunk* FindChunk(int id);

    int m_capacity;
    std::list<t_chunk> m_chunks;  // oldest first
    int m_next_id = 0;
};

class CVBChunkAlloc : public TBufferChunkAlloc<CVertexBuffer> {
public:
    // Chunks of capacity vertices of the engine format: managed and readable in editor mode,
    // else managed and write-only.
    CVBChunkAlloc(CRendDevice* device, int capacity, uint32_t format);

protected:
    std::unique_ptr<CVertexBuffer> MakeBuffer() override;
    int ElementSize() override { return m_vertex_size; }

private:
    uint32_t m_format;
    int m_vertex_size;
};

class CIBChunkAlloc : public TBufferChunkAlloc<CIndexBuffer> {
public:
    // Chunks of capacity 16-bit indices.
    CIBChunkAlloc(CRendDevice* device, int capacity) : TBufferChunkAlloc<CIndexBuffer>(device, capacity) {}

protected:
    std::unique_ptr<CIndexBuffer> MakeBuffer() override;
    int ElementSize() override { return 2; }
};

extern template class TBufferChunkAlloc<CVertexBuffer>;
extern template class TBufferChunkAlloc<CIndexBuffer>;
