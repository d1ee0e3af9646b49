// State blocks: copies of the recorded parts between the block and the device state.
#include "platform/d3d9/d3d9_state_block.h"

#include "platform/d3d9/d3d9_device.h"

IDirect3DStateBlock9::IDirect3DStateBlock9(IDirect3DDevice9* device) : CD3DDeviceChild(device)
{
    m_device->RegisterStateBlock(this, true);
}

IDirect3DStateBlock9::~IDirect3DStateBlock9()
{
    m_device->RegisterStateBlock(this, false);
}

HRESULT IDirect3DStateBlock9::Capture()
{
    // A block the device reports as still being recorded is refused before any value is copied.
    if (m_device->IsRecording(this))
        return D3DERR_INVALIDCALL;
    D3DCopyState(m_device->State(), &m_values, Copy(), m_mask);
    return D3D_OK;
}

HRESULT IDirect3DStateBlock9::Apply()
{
    if (m_device->IsRecording(this))
        return D3DERR_INVALIDCALL;
    m_device->ApplyStateBlock(m_values, Copy(), m_mask);
    return D3D_OK;
}

// Works the byte runs out again only after Mask() has cleared m_copy_valid, so repeated Apply and
// Capture calls with an unchanged mask reuse the same runs.
const t_d3d_state_copy& IDirect3DStateBlock9::Copy()
{
    if (!m_copy_valid)
        m_copy = D3DStateCopyOf(m_mask);
    m_copy_valid = true;
    return m_copy;
}
