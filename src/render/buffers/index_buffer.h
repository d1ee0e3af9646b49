// Engine index buffers and their server. A CIndexBuffer remembers its flags
// and size, holds the device's index-buffer record and (unless managed)
// registers with the device's CIBServer. The index-buffer server does
// nothing when the device is lost or restored, and the Direct3D layer
// refuses Reset while default-pool buffers live: owners of default-pool
// index buffers release them when the device is lost (a device listener)
// and create them again after the restore, or keep them managed
// (BUFFER_MANAGED), which survives a reset.
//
// Ownership: the caller of CIBServer::CreateIndexBuffer owns the buffer.
#pragma once

#include "foundation/object/base_object.h"
#include "render/buffers/buffer_registration.h"
#include "render/render_types.h"

#include <cstdint>
#include <list>
#include <vector>

class CEngineCore;
class CRendDevice;
class CIBServer;

class CIndexBuffer : public CBaseObject {
public:
    CIndexBuffer(CRendDevice* device, CIBServer* server);
    ~CIndexBuffer() override;
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;

    // A device buffer of count indices (32-bit with BUFFER_IB_32BIT, else 16-bit) → 1, or 0.
    int Create(int count, uint32_t flags);
    int Release();
    int GetCount() const { return m_count; }
    int Lock(void** data, int read_only);
    int LockRange(void** data, int first, int last, int read_only, int discard, int no_overwrite);
    // Requires a lock (an internal error otherwise) → 1, or 0 when the device refuses.
    int Unlock();
    int Is32Bit() const { return (m_flags & BUFFER_IB_32BIT) ? 1 : 0; }
    int GetByteSize() const { return m_bytes; }
    t_ib_record* GetRecord() const { return m_record; }
    // Writes count indices → 1; 0 without locking when count is not GetCount(), or when the lock
    // fails; a 16-bit buffer refuses (unlocks, 0) at the first value above 0xFFFF, the values
    // before it written.
    int Fill(const uint32_t* indices, int count);
    // A copy of the whole buffer (GetByteSize bytes) → 1, or 0 with `data` empty.
    int CopyOut(std::vector<uint8_t>* data);

    void ForgetServer() { m_registration.ForgetServer(); }

private:
    CRendDevice* m_device;
    TBufferRegistration<CIBServer, CIndexBuffer> m_registration;
    uint32_t m_flags = 0;
    int m_bytes = 0;
    int m_count = 0;
    void* m_locked = nullptr;
    t_ib_record* m_record = nullptr;
};

class CIBServer : public CBaseObject {
public:
    // Made by the device's CreateServers with the core and the device.
    CIBServer(CEngineCore* core, CRendDevice* device);
    // Forgets the listed buffers, without a report.
    ~CIBServer() override;
    CIBServer(const CIBServer&) = delete;
    CIBServer& operator=(const CIBServer&) = delete;

    CIndexBuffer* CreateIndexBuffer();
    int Done() { return 1; }
    int DeviceLost() { return 1; }
    int DeviceRestored() { return 1; }
    void DumpInfo() {}
    int GetCount() const { return m_buffers.Count(); }

    // For the buffers.
    TBufferList<CIndexBuffer>& List() { return m_buffers; }

private:
    CRendDevice* m_device;
    TBufferList<CIndexBuffer> m_buffers;
};
