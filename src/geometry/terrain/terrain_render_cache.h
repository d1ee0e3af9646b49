// CTerrainRenderCache: the pair of buffers a terrain manager draws from, one
// vertex buffer (the grid's vertex format) and one 16-bit index buffer, made
// once through the render device's servers and rewritten from their start in
// every frame. Dynamic, write-only buffers, locked with discard, as suits a
// per-frame rewrite; a lost device releases them, and the next Lock makes
// them again. Main thread only; locked and unlocked within one call.
#pragma once

#include <cstdint>
#include <memory>

class CIndexBuffer;
class CRendDevice;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

class CTerrainRenderCache {
public:
    // The buffers' flags: dynamic and written only, both (the indices 16-bit).
    static constexpr uint32_t kVertexBufferFlags = 3;
    static constexpr uint32_t kIndexBufferFlags = 3;

    // The device the buffers are made on (none: Create fails).
    explicit CTerrainRenderCache(CRendDevice* device);
    virtual ~CTerrainRenderCache();
    CTerrainRenderCache(const CTerrainRenderCache&) = delete;
    CTerrainRenderCache& operator=(const CTerrainRenderCache&) = delete;

    // Releases both buffers, then makes a vertex buffer of the vertices and an index buffer of
    // the indices → 1 with the capacities recorded; 0 (no buffers, capacities 0) when the device
    // refuses either.
    virtual int Create(int32_t vertex_count, int32_t index_count);
    // The two buffers' bytes and the cache's own.
    virtual int64_t GetMemSize() const;
    // The device records, or null without buffers.
    virtual t_vb_record* GetVertexBuffer() const;
    virtual t_ib_record* GetIndexBuffer() const;
    // Locks both buffers whole, their old contents discarded → 1 with their memory; buffers a
    // lost device released are made again first. 0 (nothing left locked) when either lock or
    // the remaking fails, or there are no buffers.
    virtual int Lock(void** vertices, uint16_t** indices);
    // Unlocks both → 1; 0 without a lock.
    virtual int Unlock();
    // Releases both buffers.
    void ReleaseBuffers();

    int32_t GetVertexCapacity() const { return m_vertex_capacity; }
    int32_t GetIndexCapacity() const { return m_index_capacity; }
    int32_t GetLockCount() const { return m_lock_count; }

private:
    CRendDevice* m_device;
    std::unique_ptr<CVertexBuffer> m_vertex_buffer;
    std::unique_ptr<CIndexBuffer> m_index_buffer;
    int32_t m_lock_count = 0;
    int32_t m_vertex_capacity = 0;
    int32_t m_index_capacity = 0;
};
