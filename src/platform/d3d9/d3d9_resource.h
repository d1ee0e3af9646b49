// Reference counting as Direct3D does it, and the base of every resource
// that a device creates. A resource holds a reference to its device, so a
// device lives until its last resource is released.
#pragma once

#include "platform/d3d9/d3d9_types.h"

class IDirect3DDevice9;

// AddRef/Release with Direct3D's results: the new count; the object deletes
// itself when the count reaches 0.
class CD3DUnknown {
public:
    CD3DUnknown() = default;
    CD3DUnknown(const CD3DUnknown&) = delete;
    CD3DUnknown& operator=(const CD3DUnknown&) = delete;

    virtual UINT AddRef() { return ++m_references; }
    virtual UINT Release()
    {
        const UINT left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    // The current count, for the layer's own checks (Reset).
    UINT References() const { return m_references; }

protected:
    virtual ~CD3DUnknown() = default;

private:
    UINT m_references = 1;
};

// A device-created resource. Default-pool resources are counted by their
// device: Direct3D refuses Reset while any of them is alive, and so do we.
// Objects the device makes for itself (its back buffer and automatic depth
// buffer) are "internal": they hold no device reference and are not counted.
class IDirect3DResource9 : public CD3DUnknown {
public:
    // The device, with a reference added.
    HRESULT GetDevice(IDirect3DDevice9** device);
    virtual D3DRESOURCETYPE GetType() const = 0;

    D3DPOOL GetPool() const { return m_pool; }
    // The device; null once an internal object outlived its device's use of it.
    IDirect3DDevice9* Device() const { return m_device; }
    // For internal objects the device lets go of while the application may
    // still hold references (Reset, device destruction).
    void DetachFromDevice()
    {
        if (m_internal)
            m_device = nullptr;
    }

protected:
    IDirect3DResource9(IDirect3DDevice9* device, D3DPOOL pool, bool internal);
    ~IDirect3DResource9() override;

private:
    IDirect3DDevice9* m_device;
    D3DPOOL m_pool;
    bool m_internal;
};

// A device object that is not a resource (shaders, vertex declarations,
// state blocks): it holds its device, and unbinds itself from the device's
// state when it goes away.
class CD3DDeviceChild : public CD3DUnknown {
public:
    // The device, with a reference added.
    HRESULT GetDevice(IDirect3DDevice9** device);

protected:
    explicit CD3DDeviceChild(IDirect3DDevice9* device);
    ~CD3DDeviceChild() override;

    IDirect3DDevice9* m_device;
};
