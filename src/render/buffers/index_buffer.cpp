/*
 * Keeps one device index-buffer record per object, together with its index width, count and byte
 * size. Create drops any earlier record before making a new one, and the lock calls need a record
 * to hand out memory. Fill and CopyOut are built on Lock and Unlock, so neither may be called
 * while the caller holds a lock of its own. Unmanaged buffers sit in the server's list from Create
 * until Release.
 */
#include "render/buffers/index_buffer.h"

#include "foundation/kernel/assert.h"
#include "render/rend_device.h"

#include <cstring>

namespace {

constexpr const char* kIndexBufferSource = "ibserver";

} // namespace

// ---- CIndexBuffer ----

CIndexBuffer::CIndexBuffer(CRendDevice* device, CIBServer* server) : m_device(device), m_registration(server) {}

CIndexBuffer::~CIndexBuffer()
{
    Release();
}

int CIndexBuffer::Create(int count, uint32_t flags)
{
    Release();
    m_record = m_device->CreateIndexBuffer(count, flags);
    if (!m_record)
        return 0;
    m_flags = flags;
    m_count = count;
    // 300 indices take 600 bytes, or 1200 with BUFFER_IB_32BIT.
    m_bytes = count * ((flags & BUFFER_IB_32BIT) ? 4 : 2);
    m_registration.Join(this, flags & BUFFER_MANAGED);
    return 1;
}

int CIndexBuffer::Release()
{
    if (m_record) {
        m_device->ReleaseIndexBuffer(m_record);
        m_record = nullptr;
    }
    m_locked = nullptr;
    m_registration.Leave();
    return 1;
}

int CIndexBuffer::Lock(void** data, int read_only)
{
    m_locked = m_record ? m_device->LockIndexBufferAll(m_record, 0, read_only) : nullptr;
    *data = m_locked;
    return m_locked ? 1 : 0;
}

int CIndexBuffer::LockRange(void** data, int first, int last, int read_only, int discard, int no_overwrite)
{
    m_locked = m_record ? m_device->LockIndexBuffer(m_record, first, last, read_only, discard, no_overwrite) : nullptr;
    *data = m_locked;
    return m_locked ? 1 : 0;
}

int CIndexBuffer::Unlock()
{
    if (!m_locked)
        AssertFailed(kIndexBufferSource, __LINE__);
    // A refusal keeps m_locked, so Unlock can be called again without tripping the check above.
    if (!m_device->UnlockIndexBuffer(m_record))
        return 0;
    m_locked = nullptr;
    return 1;
}

int CIndexBuffer::Fill(const uint32_t* indices, int count)
{
    void* bits = nullptr;
    if (count != m_count || !Lock(&bits, 0))
        return 0;
    if (Is32Bit()) {
        std::memcpy(bits, indices, size_t(count) * 4);
    } else {
        auto* out = static_cast<uint16_t*>(bits);
        for (int i = 0; i < count; ++i) {
            // 65536 would wrap to index 0 in the cast, so the fill stops here and gives the lock
            // back first.
            if (indices[i] > 0xFFFF) {
                Unlock();
                return 0;
            }
            out[i] = uint16_t(indices[i]);
        }
    }
    Unlock();
    return 1;
}

int CIndexBuffer::CopyOut(std::vector<uint8_t>* data)
{
    void* bits = nullptr;
    const int copied = CopyLockedBytes(Lock(&bits, 1) ? bits : nullptr, m_bytes, data);
    if (copied)
        Unlock();
    return copied;
}

// ---- CIBServer ----

CIBServer::CIBServer(CEngineCore*, CRendDevice* device) : m_device(device) {}

CIBServer::~CIBServer()
{
    // A buffer may outlive the server; without this its Release would erase an entry from a
    // destroyed list.
    for (CIndexBuffer* buffer : m_buffers.Items())
        buffer->ForgetServer();
}

CIndexBuffer* CIBServer::CreateIndexBuffer()
{
    return new CIndexBuffer(m_device, this);
}

