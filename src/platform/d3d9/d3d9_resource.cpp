// Resource base: device reference and default-pool count.
#include "platform/d3d9/d3d9_resource.h"

#include "platform/d3d9/d3d9_device.h"

// Ties each object's lifetime to its device: construction takes a device reference, and
// destruction gives it back last, once the device has dropped its count or its bindings of the
// object.
IDirect3DResource9::IDirect3DResource9(IDirect3DDevice9* device, D3DPOOL pool, bool internal)
    : m_device(device), m_pool(pool), m_internal(internal)
{
    if (m_internal)
        return;
    m_device->AddRef();
    if (m_pool == D3DPOOL_DEFAULT)
        m_device->CountDefaultPoolResource(1);
}

IDirect3DResource9::~IDirect3DResource9()
{
    if (m_internal)
        return;
    // Must come before Release, which may drop the last reference and with it the device.
    if (m_pool == D3DPOOL_DEFAULT)
        m_device->CountDefaultPoolResource(-1);
    m_device->Release();
}

HRESULT IDirect3DResource9::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller owns this reference and has to Release it.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

CD3DDeviceChild::CD3DDeviceChild(IDirect3DDevice9* device) : m_device(device)
{
    m_device->AddRef();
}

CD3DDeviceChild::~CD3DDeviceChild()
{
    m_device->ForgetResource(this);
    m_device->Release();
}

HRESULT CD3DDeviceChild::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}
