// Engine vertex buffers and their server. A CVertexBuffer remembers its
// engine vertex format, flags and size, holds the device's vertex-buffer
// record, and (unless managed, flag BUFFER_MANAGED) registers with the
// device's CVBServer, which releases the Direct3D buffers of registered
// buffers when the device is lost: their owners call Create again after the
// restore. The server reports buffers that were never freed.
//
// Ownership: the caller of CVBServer::CreateVertexBuffer owns the buffer and
// deletes it; the server only lists it. A buffer must not outlive its device.
#pragma once

#include "foundation/object/base_object.h"
#include "render/buffers/buffer_registration.h"
#include "render/render_types.h"

#include <cstdint>
#include <list>
#include <vector>

class CEngineCore;
class CRendDevice;
class CVBServer;

class CVertexBuffer : public CBaseObject {
public:
    CVertexBuffer(CRendDevice* device, CVBServer* server);
    // Release, then the object goes.
    ~CVertexBuffer() override;
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    // A device buffer of count vertices of the engine format with the EBufferFlags; registers
    // with the server unless managed → 1, or 0 when the device refuses or the format has no
    // buffer vertex size (CRendDevice::GetBufferVertexSize, reported).
    int Create(int count, uint32_t engine_format, uint32_t flags);
    // Releases the device buffer and leaves the server's list → 1.
    int Release();
    // Locks the whole buffer → 1 with *data, or 0.
    int Lock(void** data, int read_only);
    // Locks vertices first..last (the whole buffer when first is negative) → 1 with *data, or 0.
    int LockRange(void** data, int first, int last, int read_only, int discard, int no_overwrite);
    // → 1, forgetting the pointer; 0 when the device refuses.
    int Unlock();
    // A copy of the whole buffer (GetByteSize bytes) → 1, or 0 with `data` empty.
    int CopyOut(std::vector<uint8_t>* data);
    // Engine vertex size times the vertex count.
    int GetByteSize() const { return m_bytes; }
    int GetCount() const { return m_count; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetFlags() const { return m_flags; }
    void* GetLockedData() const { return m_locked; }
    // The device record (null without a device buffer); atom producers bind it.
    t_vb_record* GetRecord() const { return m_record; }

    // For the server: forgets the device record after the server released it, or the server.
    void ForgetRecord() { m_record = nullptr; }
    void ForgetServer() { m_registration.ForgetServer(); }

private:
    CRendDevice* m_device;
    TBufferRegistration<CVBServer, CVertexBuffer> m_registration;
    uint32_t m_format = 0;
    uint32_t m_flags = 0;
    int m_bytes = 0;
    int m_count = 0;
    void* m_locked = nullptr;
    t_vb_record* m_record = nullptr;
};

class CVBServer : public CBaseObject {
public:
    // Made by the device's CreateServers with the core and the device.
    CVBServer(CEngineCore* core, CRendDevice* device);
    // Repeats the report of Done and forgets the listed buffers.
    ~CVBServer() override;
    CVBServer(const CVBServer&) = delete;
    CVBServer& operator=(const CVBServer&) = delete;

    // A new, empty buffer bound to the device (its Create makes the device buffer).
    CVertexBuffer* CreateVertexBuffer();
    // Reports "CVBServer::Done: %d vertex buffer(s) still allocated" when buffers are listed → 1.
    int Done();
    // Releases the device record of every listed buffer → 1.
    int DeviceLost();
    int DeviceRestored() { return 1; }
    void DumpInfo() {}
    int GetCount() const { return m_buffers.Count(); }

    // For the buffers.
    TBufferList<CVertexBuffer>& List() { return m_buffers; }

private:
    void ReportLeaks();

    CRendDevice* m_device;
    TBufferList<CVertexBuffer> m_buffers;
};
