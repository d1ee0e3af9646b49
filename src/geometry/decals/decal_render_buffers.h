// The decal manager's device buffers, refilled every frame with the visible
// decals in world space: CDecalRenderVB holds a vertex buffer, CDecalRenderIB
// a 16-bit index buffer, both made with usage flags 6 (write-only, managed).
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>

class CIndexBuffer;
class CRendDevice;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

class CDecalRenderVB : public CBaseObject {
public:
    explicit CDecalRenderVB(CRendDevice* device);
    ~CDecalRenderVB() override;
    CDecalRenderVB(const CDecalRenderVB&) = delete;
    CDecalRenderVB& operator=(const CDecalRenderVB&) = delete;

    // A device buffer of count vertices of the engine format → 1, or 0 (no device, refused).
    virtual int Create(int count, uint32_t format);
    // Locks vertices first..first + count - 1 → the data, or null.
    virtual void* Lock(int first, int count, uint32_t flags);
    // Unlocks a lock → 1, 0 without one.
    virtual int Unlock();
    virtual t_vb_record* GetDeviceBuffer() const;
    virtual int GetElementSize() const { return m_element_size; }
    virtual uint32_t GetFormat() const { return m_format; }
    virtual int GetCount() const { return m_count; }
    int GetLockCount() const { return m_locks; }

private:
    CRendDevice* m_device;
    std::unique_ptr<CVertexBuffer> m_buffer;
    uint32_t m_format = 0;
    int m_element_size = 0;
    int m_count = 0;
    int m_locks = 0;
};

class CDecalRenderIB : public CBaseObject {
public:
    explicit CDecalRenderIB(CRendDevice* device);
    ~CDecalRenderIB() override;
    CDecalRenderIB(const CDecalRenderIB&) = delete;
    CDecalRenderIB& operator=(const CDecalRenderIB&) = delete;

    // A device buffer of count 16-bit indices → 1, or 0.
    virtual int Create(int count);
    virtual void* Lock(int first, int count, uint32_t flags);
    virtual int Unlock();
    virtual t_ib_record* GetDeviceBuffer() const;
    virtual int GetElementSize() const { return 2; }
    virtual int GetCount() const { return m_count; }
    int GetLockCount() const { return m_locks; }

private:
    CRendDevice* m_device;
    std::unique_ptr<CIndexBuffer> m_buffer;
    int m_count = 0;
    int m_locks = 0;
};
