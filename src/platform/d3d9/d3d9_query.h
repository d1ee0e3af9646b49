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
    // S_FALSE for a result not there yet, after yielding or sleeping when the caller flushes.
    HRESULT Pending(DWORD flags);

    static constexpr unsigned kYieldingPolls = 1000;
    static constexpr long kPollSleepNs = 20000;

    IDirect3DDevice9* m_device;
    D3DQUERYTYPE m_type;
    unsigned m_gl_query = 0;
    __GLsync* m_fence = nullptr;
    bool m_issued = false;
    bool m_running = false;
    unsigned m_pending_polls = 0;  // polls with flush since the last Issue that found no result
};
