// Drawing with an effect's passes on its device, as D3DX does:
// - Begin saves what the technique's passes assign, in a state block that
//   End applies back: shader state (the shaders and the constant registers
//   they read) unless D3DXFX_DONOTSAVESHADERSTATE, sampler state (sampler
//   states and the textures of sampler units) unless
//   D3DXFX_DONOTSAVESAMPLERSTATE, and render and texture-stage states;
//   nothing with D3DXFX_DONOTSAVESTATE.
// - BeginPass sets the pass's states in their order, its shaders (device
//   shaders are made from the GLSL on first use), the sampler_state values
//   and textures of the samplers its pixel shader reads, and every constant
//   its shaders read. A sampler without a Texture assignment reads what the
//   device has on its unit.
// - Commit (CommitChanges) uploads the constants, textures and states whose
//   parameters changed since the pass applied them, and nothing else: what
//   the caller set on the device inside the pass stays.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/effect/fx_effect_body.h"

class IDirect3DStateBlock9;

class CFxPassRunner {
public:
    CFxPassRunner(IDirect3DDevice9* device, const CFxEffectBody& body) : m_device(device), m_body(body) {}
    CFxPassRunner(const CFxPassRunner&) = delete;
    CFxPassRunner& operator=(const CFxPassRunner&) = delete;
    ~CFxPassRunner();

    void Begin(const t_fx_technique& technique, DWORD flags);
    // E_FAIL (logged) when a device shader cannot be made.
    HRESULT BeginPass(const t_fx_pass& pass);
    void Commit();
    void End();
    // Lets go of the device shaders (made again on first use).
    void ReleaseDeviceShaders();

private:
    // The value of a state: its constant, or its parameter's value read as the state takes it.
    DWORD Value(const t_fx_state& state) const;
    IDirect3DBaseTexture9* Texture(int param) const;
    void ApplyState(const t_fx_pass& pass, const t_fx_state& state);
    // A sampler parameter's sampler_state values (all of them, or those
    // whose parameters changed) on `unit` and the units of its elements.
    void ApplySampler(int param, UINT unit, bool changed_only);
    void UploadConstants(const t_fx_stage_use& use, bool vertex, bool changed_only);
    bool Changed(int param) const;
    // Notes the current values of the parameters the pass reads as applied.
    void MarkApplied(const t_fx_pass& pass);
    bool DeviceShaders(const t_fx_pass& pass);

    IDirect3DDevice9* m_device;
    const CFxEffectBody& m_body;
    IDirect3DStateBlock9* m_saved = nullptr;  // between Begin and End
    const t_fx_pass* m_pass = nullptr;
    std::vector<uint64_t> m_applied;  // per top-level parameter: the value version last applied
    std::unordered_map<const t_fx_compiled_stage*, IDirect3DVertexShader9*> m_vertex_shaders;
    std::unordered_map<const t_fx_compiled_stage*, IDirect3DPixelShader9*> m_pixel_shaders;
};
