// Occlusion queries (GL samples-passed queries) and event queries (GL fences).
#pragma once

#include "platform/d3d9/d3d9_resource.h"

struct __GLsync;

class IDirect3DQuery9 final : public CD3DUnknown {
public:
    IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type);
    bool Create();

    D3DQUERYTYPE GetType() const { return m_type; }
    DWORD GetDataSize() const { return m_type == D3DQUERYTYPE_OCCLUSION ? sizeof(DWORD) : sizeof(BOOL); }
    HRESULT Issue(DWORD flags);
    // S_OK with the result, S_FALSE while the GPU has not finished (or an
    // occlusion query is begun and not ended); S_OK without writing `data`
    // for a query never issued; D3DERR_DEVICELOST while the device is lost.
    HRESULT GetData(void* data, DWORD size, DWORD flags);
    HRESULT GetDevice(IDirect3DDevice9** device);

private:
    ~IDirect3DQuery9() override;

    IDirect3DDevice9* m_device;
    D3DQUERYTYPE m_type;
    unsigned m_gl_query = 0;
    __GLsync* m_fence = nullptr;
    bool m_issued = false;
    bool m_running = false;
};
