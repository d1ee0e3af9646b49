// Render states, sampler states and texture binding by engine values, and
// Clear, on the Direct3D 9 layer. The value mappings are state_map.h's.
#include "render/dx8/rend_device_dx8.h"

#include "foundation/kernel/assert.h"
#include "platform/d3d9/d3d9.h"
#include "render/dx8/state_map.h"

namespace {

constexpr const char* kRendDx8StatesSource = "d3d8_render";

// The Direct3D coordinate-index codes of SetTextureAndCoords' indices 1000-1002.
uint32_t TexCoordIndex(int index)
{
    // Indices 1000-1002 make Direct3D generate the coordinates from camera-space position, normal
    // or reflection vector. Other values pass through as the number of a vertex coordinate set, so
    // 1 selects set 1.
    switch (index) {
    case 1000:
        return D3DTSS_TCI_CAMERASPACEPOSITION;
    case 1001:
        return D3DTSS_TCI_CAMERASPACENORMAL;
    case 1002:
        return D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
    default:
        return uint32_t(index);
    }
}

} // namespace

// Always answers 0, so a failing method can report and return its failure in one statement.
int CRendDeviceDX8::ReportD3D(int32_t hr)
{
    Error("D3D_error: %s", D3DErrorText(hr));
    return 0;
}

int CRendDeviceDX8::ReportD3D(const char* operation, int32_t hr)
{
    Error("%s D3D_error: %s", operation, D3DErrorText(hr));
    return 0;
}

// SetRenderState and GetRenderState dereference the map entry right after this check, so an id
// without one has to be caught here.
void CRendDeviceDX8::CheckRenderStateId(int id)
{
    if (!RenderStateMap(id))
        AssertFailed(kRendDx8StatesSource, __LINE__);
}

// ---- render states ----

int CRendDeviceDX8::SetRenderState(int id, RSValue value)
{
    // Counts requests, including those that are refused or find no device.
    ++m_stats[STAT_STATE_SETS];
    CheckRenderStateId(id);
    const t_state_map& map = *RenderStateMap(id);
    uint32_t d3d = 0;
    const EStateValue converted = StateValueToD3D(map, value, &d3d);
    // Two kinds of bad value are kept apart: misuse trips the assertion, while a refused value is
    // reported as an invalid call and answers 0 without reaching the device.
    if (converted == STATEVALUE_MISUSE)
        AssertFailed(kRendDx8StatesSource, __LINE__);
    if (converted == STATEVALUE_REFUSED)
        return ReportD3D(D3DERR_INVALIDCALL);
    if (!m_device)
        return 0;
    HRESULT hr;
    // For this kind the value is itself a texture pointer. It is bound to stage 0, and the
    // converted number is not used.
    if (map.kind == STATEMAP_TEXTURE) {
        hr = m_device->SetTexture(0, reinterpret_cast<IDirect3DBaseTexture9*>(value));
    } else {
        hr = m_device->SetRenderState(D3DRENDERSTATETYPE(map.state), d3d);
        // Direct3D keeps the fog mode and the fog switch in separate states. Once the mode is
        // accepted, FOG_NONE turns fog off and other values turn it on.
        if (SUCCEEDED(hr) && map.kind == STATEMAP_FOG_MODE)
            hr = m_device->SetRenderState(D3DRS_FOGENABLE, value != FOG_NONE);
    }
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// Answers -1 without a device or when Direct3D fails, and does not report that failure.
RSValue CRendDeviceDX8::GetRenderState(int id)
{
    CheckRenderStateId(id);
    const t_state_map& map = *RenderStateMap(id);
    if (!m_device)
        return -1;
    if (map.kind == STATEMAP_TEXTURE) {
        // GetTexture adds a reference, which is given back at once. The caller gets a borrowed
        // pointer that the binding keeps alive, and must not release it.
        IDirect3DBaseTexture9* texture = GetTexture(0);
        if (texture)
            texture->Release();
        return reinterpret_cast<RSValue>(texture);
    }
    DWORD d3d = 0;
    if (FAILED(m_device->GetRenderState(D3DRENDERSTATETYPE(map.state), &d3d)))
        return -1;
    return StateValueFromD3D(map, d3d);
}

// ---- sampler states ----

int CRendDeviceDX8::SetSamplerState(int sampler, int kind, RSValue value)
{
    ++m_stats[STAT_STATE_SETS];
    const t_state_map* map = SamplerStateMap(kind);
    if (!map)
        AssertFailed(kRendDx8StatesSource, __LINE__);
    uint32_t d3d = 0;
    // A value that does not convert, or a missing device, answers 0 with no report. Only failures
    // from Direct3D itself are reported.
    if (StateValueToD3D(*map, value, &d3d) != STATEVALUE_OK || !m_device)
        return 0;
    HRESULT hr;
    // Some sampler kinds live among Direct3D 9's texture-stage states. The two enumerations
    // overlap in number, so this flag must decide which call receives map->state.
    if (map->stage_state) {
        hr = m_device->SetTextureStageState(DWORD(sampler), D3DTEXTURESTAGESTATETYPE(map->state), d3d);
    } else {
        hr = m_device->SetSamplerState(DWORD(sampler), D3DSAMPLERSTATETYPE(map->state), d3d);
        // One engine value covers both directions: after the mapped state, V gets the same mode.
        // GetSamplerState reads back only the mapped state.
        if (SUCCEEDED(hr) && map->kind == STATEMAP_ADDRESS_UV)
            hr = m_device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSV, d3d);
    }
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

RSValue CRendDeviceDX8::GetSamplerState(int sampler, int kind)
{
    const t_state_map* map = SamplerStateMap(kind);
    if (!map)
        AssertFailed(kRendDx8StatesSource, __LINE__);
    if (!m_device)
        return -1;
    DWORD d3d = 0;
    const HRESULT hr =
        map->stage_state
            ? m_device->GetTextureStageState(DWORD(sampler), D3DTEXTURESTAGESTATETYPE(map->state), &d3d)
            : m_device->GetSamplerState(DWORD(sampler), D3DSAMPLERSTATETYPE(map->state), &d3d);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return -1;
    }
    return StateValueFromD3D(*map, d3d);
}

// ---- textures ----

int CRendDeviceDX8::SetTexture(int stage, IDirect3DBaseTexture9* texture)
{
    ++m_stats[STAT_TEXTURE_SETS];
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->SetTexture(DWORD(stage), texture);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// The caller owns the reference Direct3D adds and must release it. Null can also mean that the
// stage is empty, not just that the call failed.
IDirect3DBaseTexture9* CRendDeviceDX8::GetTexture(int stage)
{
    IDirect3DBaseTexture9* texture = nullptr;
    if (!m_device)
        return nullptr;
    const HRESULT hr = m_device->GetTexture(DWORD(stage), &texture);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    return texture;
}

int CRendDeviceDX8::SetTextureAndCoords(int stage, IDirect3DBaseTexture9* texture, int index)
{
    ++m_stats[STAT_TEXTURE_SETS];
    if (!m_device)
        return 0;
    // The coordinates are set first, and if that fails the old texture stays bound.
    HRESULT hr = m_device->SetTextureStageState(DWORD(stage), D3DTSS_TEXCOORDINDEX, TexCoordIndex(index));
    if (SUCCEEDED(hr))
        hr = m_device->SetTexture(DWORD(stage), texture);
    return FAILED(hr) ? ReportD3D(hr) : 1;
}

// ---- Clear ----

int CRendDeviceDX8::Clear(uint32_t flags, int red, int green, int blue, int alpha, float depth, int stencil)
{
    // With rendering disabled the clear counts as done, so callers do not see a failure.
    if (!m_rendering_enabled)
        return 1;
    if (!m_device)
        return 0;
    DWORD d3d_flags = 0;
    if (flags & CLEAR_COLOR)
        d3d_flags |= D3DCLEAR_TARGET;
    // Direct3D 9 fails the whole Clear when asked for a depth or stencil buffer that does not
    // exist, so flags without matching bits are dropped.
    if ((flags & CLEAR_DEPTH) && m_depth_bits)
        d3d_flags |= D3DCLEAR_ZBUFFER;
    if ((flags & CLEAR_STENCIL) && m_stencil_bits)
        d3d_flags |= D3DCLEAR_STENCIL;
    // A depth clear with a stencil value clears the stencil too.
    if (stencil != -1 && (flags & CLEAR_DEPTH)) {
        // An active render target is judged by its own stencil. The back buffer needs stencil bits
        // and a depth clear that is really happening. A stencil value of -1 leaves out this
        // addition.
        if (GetActiveRenderTarget() ? ActiveTargetHasStencil() : (d3d_flags & D3DCLEAR_ZBUFFER) && m_stencil_bits)
            d3d_flags |= D3DCLEAR_STENCIL;
    }
    // The flags above were derived from the back buffer's bits, so both are removed again for a
    // target without a depth buffer.
    if (GetActiveRenderTarget() && !ActiveTargetHasDepth())
        d3d_flags &= ~(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    // Packed as ARGB, so 50 in all four channels gives 0x32323232. Components must stay within
    // 0-255, because they are added: a green of 256 would carry into red.
    const D3DCOLOR colour = (uint32_t(alpha) << 24) + (uint32_t(red) << 16) + (uint32_t(green) << 8) + uint32_t(blue);
    const HRESULT hr = m_device->Clear(0, nullptr, d3d_flags, colour, depth, DWORD(stencil));
    return FAILED(hr) ? ReportD3D(hr) : 1;
}
