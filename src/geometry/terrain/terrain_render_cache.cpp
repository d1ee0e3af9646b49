// The terrain manager's vertex and index buffers.
#include "geometry/terrain/terrain_render_cache.h"

#include "geometry/terrain/regular_egrid.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

// Keeps a vertex and an index buffer that live and die together: they are created, locked,
// unlocked and released as a pair. The capacities belong to the current pair and serve both as the
// lock range and as the sizes for making it again. The lock count rises only when both locks
// succeed, and Unlock refuses to act without it.
static_assert(CTerrainRenderCache::kVertexBufferFlags == (BUFFER_DYNAMIC | BUFFER_WRITEONLY),
              "the vertex buffer is dynamic and written only");
static_assert(CTerrainRenderCache::kIndexBufferFlags == (BUFFER_DYNAMIC | BUFFER_WRITEONLY),
              "the index buffer is dynamic, written only and 16-bit");

CTerrainRenderCache::CTerrainRenderCache(CRendDevice* device) : m_device(device) {}

CTerrainRenderCache::~CTerrainRenderCache()
{
    ReleaseBuffers();
}

void CTerrainRenderCache::ReleaseBuffers()
{
    // A buffer still locked is unlocked before it is destroyed.
    if (m_lock_count > 0)
        Unlock();
    m_vertex_buffer.reset();
    m_index_buffer.reset();
    m_lock_count = 0;
    m_vertex_capacity = m_index_capacity = 0;
}

int CTerrainRenderCache::Create(int32_t vertex_count, int32_t index_count)
{
    // This zeroes the capacities. Lock passes those same members as arguments, which works because
    // the counts are taken by value.
    ReleaseBuffers();
    if (!m_device || !m_device->GetVBServer() || !m_device->GetIBServer())
        return 0;
    // Both buffers stay in locals until the second one succeeds, so a failure frees whatever was
    // made and leaves the members empty with capacities 0.
    std::unique_ptr<CVertexBuffer> vertices(m_device->GetVBServer()->CreateVertexBuffer());
    if (!vertices || !vertices->Create(vertex_count, CRegularEGrid::kVertexFormat, kVertexBufferFlags))
        return 0;
    std::unique_ptr<CIndexBuffer> indices(m_device->GetIBServer()->CreateIndexBuffer());
    if (!indices || !indices->Create(index_count, kIndexBufferFlags))
        return 0;
    m_vertex_buffer = std::move(vertices);
    m_index_buffer = std::move(indices);
    m_vertex_capacity = vertex_count;
    m_index_capacity = index_count;
    return 1;
}

int64_t CTerrainRenderCache::GetMemSize() const
{
    // The last term is the size of this class alone, not of the class derived from it; without
    // buffers it is the whole result.
    return (m_vertex_buffer ? m_vertex_buffer->GetByteSize() : 0) + (m_index_buffer ? m_index_buffer->GetByteSize() : 0) +
           int64_t(sizeof(*this));
}

t_vb_record* CTerrainRenderCache::GetVertexBuffer() const
{
    return m_vertex_buffer ? m_vertex_buffer->GetRecord() : nullptr;
}

t_ib_record* CTerrainRenderCache::GetIndexBuffer() const
{
    return m_index_buffer ? m_index_buffer->GetRecord() : nullptr;
}

int CTerrainRenderCache::Lock(void** vertices, uint16_t** indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    if (!m_vertex_buffer || !m_index_buffer)
        return 0;
    // A lost device took the dynamic buffers' device records: they are made again at the next use.
    if ((!m_vertex_buffer->GetRecord() || !m_index_buffer->GetRecord()) &&
        !Create(m_vertex_capacity, m_index_capacity))
        return 0;
    // Rewritten whole every frame: the old contents may go.
    if (!m_vertex_buffer->LockRange(vertices, 0, m_vertex_capacity - 1, 0, 1, 0))
        return 0;
    // LockRange hands back untyped memory, so the address goes through a local before the cast to
    // 16-bit indices.
    void* index_memory = nullptr;
    if (!m_index_buffer->LockRange(&index_memory, 0, m_index_capacity - 1, 0, 1, 0)) {
        // Not left locked for the next frame.
        m_vertex_buffer->Unlock();
        *vertices = nullptr;
        return 0;
    }
    *indices = static_cast<uint16_t*>(index_memory);
    ++m_lock_count;
    return 1;
}

int CTerrainRenderCache::Unlock()
{
    if (!m_vertex_buffer || !m_index_buffer || m_lock_count <= 0)
        return 0;
    // Both results are stored before they are combined; a short-circuit on the first failure would
    // leave the index buffer locked.
    const int vertices = m_vertex_buffer->Unlock();
    const int indices = m_index_buffer->Unlock();
    --m_lock_count;
    return vertices && indices ? 1 : 0;
}
