/*
 * Keeps one device vertex-buffer record per object and lets the server take the records away when
 * the device is lost. Create checks the sizes, makes the record and joins the server's list;
 * Release undoes both. After a loss the object stays listed with a null record, so locks give 0
 * until Create is called again.
 */
#include "render/buffers/vertex_buffer.h"

#include "render/rend_device.h"

#include <climits>
#include <cstring>

// ---- CVertexBuffer ----

CVertexBuffer::CVertexBuffer(CRendDevice* device, CVBServer* server) : m_device(device), m_registration(server) {}

CVertexBuffer::~CVertexBuffer()
{
    Release();
}

int CVertexBuffer::Create(int count, uint32_t engine_format, uint32_t flags)
{
    Release();
    // The buffer, its locks and the device agree on one vertex size, and the byte size fits.
    const int size = CRendDevice::GetBufferVertexSize(engine_format);
    // The zero test must come first, as it guards the division. Dividing avoids overflow in count
    // * size: at 32 bytes a vertex the limit is 67108863 vertices.
    if (size == 0 || count <= 0 || count > INT_MAX / size) {
        Error("CVertexBuffer::Create(): %d vertices of format 0x%X cannot make a buffer", count, engine_format);
        return 0;
    }
    m_record = m_device->CreateVertexBuffer(count, engine_format, flags);
    if (!m_record)
        return 0;
    m_format = engine_format;
    m_flags = flags;
    m_count = count;
    m_bytes = count * size;
    m_registration.Join(this, flags & BUFFER_MANAGED);
    return 1;
}

int CVertexBuffer::Release()
{
    if (m_record) {
        m_device->ReleaseVertexBuffer(m_record);
        m_record = nullptr;
    }
    m_locked = nullptr;
    m_registration.Leave();
    return 1;
}

int CVertexBuffer::Lock(void** data, int read_only)
{
    m_locked = m_record ? m_device->LockVertexBufferAll(m_record, 0, read_only) : nullptr;
    *data = m_locked;
    return m_locked ? 1 : 0;
}

int CVertexBuffer::LockRange(void** data, int first, int last, int read_only, int discard, int no_overwrite)
{
    m_locked = m_record ? m_device->LockVertexBuffer(m_record, first, last, read_only, discard, no_overwrite) : nullptr;
    *data = m_locked;
    return m_locked ? 1 : 0;
}

int CVertexBuffer::Unlock()
{
    // With the record gone, as after DeviceLost, this returns 0 without calling the device.
    if (!m_record || !m_device->UnlockVertexBuffer(m_record))
        return 0;
    m_locked = nullptr;
    return 1;
}

int CVertexBuffer::CopyOut(std::vector<uint8_t>* data)
{
    void* bits = nullptr;
    const int copied = CopyLockedBytes(Lock(&bits, 1) ? bits : nullptr, m_bytes, data);
    if (copied)
        Unlock();
    return copied;
}

// ---- CVBServer ----

CVBServer::CVBServer(CEngineCore*, CRendDevice* device) : m_device(device) {}

CVBServer::~CVBServer()
{
    ReportLeaks();
    for (CVertexBuffer* buffer : m_buffers.Items())
        buffer->ForgetServer();
}

CVertexBuffer* CVBServer::CreateVertexBuffer()
{
    return new CVertexBuffer(m_device, this);
}

void CVBServer::ReportLeaks()
{
    // Counts listed buffers only, so managed ones are left out, while those emptied by DeviceLost
    // still count.
    if (m_buffers.Count())
        Error("%s: %d vertex buffer(s) still allocated", "CVBServer::Done", m_buffers.Count());
}

int CVBServer::Done()
{
    ReportLeaks();
    return 1;
}

int CVBServer::DeviceLost()
{
    // Only the record goes. Calling the buffer's own Release here would erase its list entry
    // during the walk.
    for (CVertexBuffer* buffer : m_buffers.Items()) {
        if (t_vb_record* record = buffer->GetRecord()) {
            m_device->ReleaseVertexBuffer(record);
            buffer->ForgetRecord();
        }
    }
    return 1;
}

