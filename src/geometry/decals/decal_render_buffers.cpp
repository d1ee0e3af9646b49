/*
 * Wraps one device vertex buffer and one device index buffer behind the same small interface:
 * create, lock a run of elements, unlock. Both classes pass their locks through the two helpers
 * below, which check the run against the size given at creation and keep the owner's count of open
 * locks. Create has to succeed before Lock can return data, since until then the buffer is null
 * and the size is 0.
 */
#include "geometry/decals/decal_render_buffers.h"

#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "render/render_types.h"
#include "render/vertex/fvf_vertex.h"

namespace {

// Write-only, managed.
constexpr uint32_t kUsage = BUFFER_WRITEONLY | BUFFER_MANAGED;
static_assert(kUsage == 6);
// Lock flag: the old contents may go.
constexpr uint32_t kLockDiscard = 1;

// Elements first..first + count - 1 of a buffer of `size` elements locked (the lock counted) → the
// data, or null.
template <typename TBuffer>
void* LockCounted(TBuffer* buffer, int size, int first, int count, uint32_t flags, int* locks)
{
    void* data = nullptr;
    // The run is checked before the buffer is asked. LockRange takes an inclusive last element, so
    // first 4 and count 6 lock 4..9, which needs a size of at least 10.
    if (!buffer || count <= 0 || first < 0 || first + count > size ||
        !buffer->LockRange(&data, first, first + count - 1, 0, (flags & kLockDiscard) ? 1 : 0, 0))
        return nullptr;
    ++*locks;
    return data;
}

// Ends a counted lock → 1; 0 without one.
template <typename TBuffer>
int UnlockCounted(TBuffer* buffer, int* locks)
{
    // Only a successful lock raises the count, so a count of 0 also keeps a null buffer from being
    // dereferenced. A refused unlock leaves the lock counted.
    if (*locks <= 0 || !buffer->Unlock())
        return 0;
    --*locks;
    return 1;
}

}  // namespace

// ---- vertices ----

CDecalRenderVB::CDecalRenderVB(CRendDevice* device) : m_device(device) {}

// Defined here because the header only forward-declares CVertexBuffer, and unique_ptr needs the
// complete type to delete it.
CDecalRenderVB::~CDecalRenderVB() = default;

int CDecalRenderVB::Create(int count, uint32_t format)
{
    CVBServer* server = m_device ? m_device->GetVBServer() : nullptr;
    std::unique_ptr<CVertexBuffer> buffer(server ? server->CreateVertexBuffer() : nullptr);
    if (!buffer || !buffer->Create(count, format, kUsage))
        return 0;
    // Members change only from here on, so a failed Create leaves the previous buffer and its size
    // in use.
    m_buffer = std::move(buffer);
    m_format = format;
    m_element_size = FVFGetVertexSize(format);
    m_count = count;
    return 1;
}

void* CDecalRenderVB::Lock(int first, int count, uint32_t flags)
{
    return LockCounted(m_buffer.get(), m_count, first, count, flags, &m_locks);
}

int CDecalRenderVB::Unlock() { return UnlockCounted(m_buffer.get(), &m_locks); }

t_vb_record* CDecalRenderVB::GetDeviceBuffer() const { return m_buffer ? m_buffer->GetRecord() : nullptr; }

// ---- indices ----

CDecalRenderIB::CDecalRenderIB(CRendDevice* device) : m_device(device) {}

CDecalRenderIB::~CDecalRenderIB() = default;

int CDecalRenderIB::Create(int count)
{
    CIBServer* server = m_device ? m_device->GetIBServer() : nullptr;
    std::unique_ptr<CIndexBuffer> buffer(server ? server->CreateIndexBuffer() : nullptr);
    if (!buffer || !buffer->Create(count, kUsage))
        return 0;
    m_buffer = std::move(buffer);
    m_count = count;
    return 1;
}

void* CDecalRenderIB::Lock(int first, int count, uint32_t flags)
{
    return LockCounted(m_buffer.get(), m_count, first, count, flags, &m_locks);
}

int CDecalRenderIB::Unlock() { return UnlockCounted(m_buffer.get(), &m_locks); }

t_ib_record* CDecalRenderIB::GetDeviceBuffer() const { return m_buffer ? m_buffer->GetRecord() : nullptr; }
