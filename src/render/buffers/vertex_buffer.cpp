#include "render/buffers/vertex_buffer.h"

#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"

#include <cstring>

// ---- CVertexBuffer ----

CVertexBuffer::CVertexBuffer(CRendDevice* device, CVBServer* server) : m_device(device), m_server(server) {}

CVertexBuffer::~CVertexBuffer()
{
    Release();
}

int CVertexBuffer::Create(int count, uint32_t engine_format, uint32_t flags)
{
    Release();
    m_record = m_device->CreateVertexBuffer(count, engine_format, flags);
    if (!m_record)
        return 0;
    m_format = engine_format;
    m_flags = flags;
    m_count = count;
    m_bytes = count * FVFGetVertexSize(engine_format);
    if (!(flags & BUFFER_MANAGED) && m_server && !m_registered) {
        m_server->Register(this);
        m_registered = true;
    }
    return 1;
}

int CVertexBuffer::Release()
{
    if (m_record) {
        m_device->ReleaseVertexBuffer(m_record);
        m_record = nullptr;
    }
    m_locked = nullptr;
    if (m_registered && m_server)
        m_server->Unregister(this);
    m_registered = false;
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
    if (!m_record || !m_device->UnlockVertexBuffer(m_record))
        return 0;
    m_locked = nullptr;
    return 1;
}

int CVertexBuffer::CopyOut(std::vector<uint8_t>* data)
{
    data->clear();
    void* bits = nullptr;
    if (!Lock(&bits, 1))
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(bits);
    data->assign(bytes, bytes + m_bytes);
    Unlock();
    return 1;
}

// ---- CVBServer ----

CVBServer::CVBServer(CEngineCore*, CRendDevice* device) : m_device(device) {}

CVBServer::~CVBServer()
{
    ReportLeaks();
    for (CVertexBuffer* buffer : m_buffers)
        buffer->ForgetServer();
}

CVertexBuffer* CVBServer::CreateVertexBuffer()
{
    return new CVertexBuffer(m_device, this);
}

void CVBServer::ReportLeaks()
{
    if (!m_buffers.empty())
        Error("%s: %d vertex buffer(s) still allocated", "CVBServer::Done", int(m_buffers.size()));
}

int CVBServer::Done()
{
    ReportLeaks();
    return 1;
}

int CVBServer::DeviceLost()
{
    for (CVertexBuffer* buffer : m_buffers) {
        if (t_vb_record* record = buffer->GetRecord()) {
            m_device->ReleaseVertexBuffer(record);
            buffer->ForgetRecord();
        }
    }
    return 1;
}

void CVBServer::Register(CVertexBuffer* buffer)
{
    buffer->m_entry = m_buffers.insert(m_buffers.end(), buffer);
}

void CVBServer::Unregister(CVertexBuffer* buffer)
{
    m_buffers.erase(buffer->m_entry);
}
