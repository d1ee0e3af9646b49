/*
 * Puts a pass's states, samplers, shaders and constants on a Direct3D 9 device and restores
 * afterwards what they replaced. Begin runs the technique's passes through CSaveMask to learn what
 * to capture and sizes m_applied; BeginPass then sets all that a pass assigns, Commit resends what
 * changed, and End applies the capture back. BeginPass and Commit are linked by m_applied, which
 * holds the value version last sent for each parameter, so a change shows as a differing version.
 * Begin has to come before BeginPass, and BeginPass before Commit, which reads the pass through
 * m_pass.
 */
#include "platform/effect/fx_passes.h"

#include <algorithm>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_state_block.h"
#include "platform/d3d9/d3d9_texture.h"
#include "platform/effect/fx_conventions.h"

namespace {

// What Begin saves of the technique, by the kinds its flags keep.
class CSaveMask {
public:
    CSaveMask(const CFxEffectBody& body, DWORD flags)
        : m_body(body),
          m_shaders(!(flags & D3DXFX_DONOTSAVESHADERSTATE)),
          m_samplers(!(flags & D3DXFX_DONOTSAVESAMPLERSTATE))
    {
    }

    // Called for each pass in turn, so the mask grows to the union of what the passes touch.
    // States and samplers come before the shader test because AddState filters them by kind
    // itself; the constant registers have no such filter and rely on the return in between.
    void AddPass(const t_fx_pass& pass)
    {
        for (const t_fx_state& state : pass.states)
            AddState(state, state.index);
        for (const t_fx_stage_use::t_sampler& sampler : pass.pixel.samplers)
            AddSampler(sampler.param, sampler.reg);
        if (!m_shaders)
            return;
        // A constant covers the registers from reg up to, but not including, reg + count: at
        // register 4 with count 4 it marks 4, 5, 6 and 7.
        for (const t_fx_stage_use::t_constant& constant : pass.vertex.constants)
            for (UINT r = constant.reg; r < constant.reg + constant.count; ++r)
                mask.vs_float.set(r);
        for (const t_fx_stage_use::t_constant& constant : pass.pixel.constants)
            for (UINT r = constant.reg; r < constant.reg + constant.count; ++r)
                mask.ps_float.set(r);
    }

    t_d3d_state_mask mask;

private:
    // The unit is passed apart from state.index because a sampler's states land on the unit the
    // sampler is bound to, whatever index they carry.
    void AddState(const t_fx_state& state, UINT unit)
    {
        switch (state.info->kind) {
        case EFxStateKind::RENDER:
            mask.render.set(state.info->id);
            break;
        case EFxStateKind::STAGE:
            mask.stage[unit].set(state.info->id);
            break;
        case EFxStateKind::SAMPLER:
            if (m_samplers)
                mask.sampler[unit].set(state.info->id);
            break;
        case EFxStateKind::TEXTURE:
            if (m_samplers)
                mask.textures.set(unit);
            break;
        case EFxStateKind::SAMPLER_BIND:
            AddSampler(state.param, unit);
            break;
        case EFxStateKind::VERTEX_SHADER:
            mask.vertex_shader = mask.vertex_shader || m_shaders;
            break;
        case EFxStateKind::PIXEL_SHADER:
            mask.pixel_shader = mask.pixel_shader || m_shaders;
            break;
        }
    }

    // Marks the sampler_state values on each unit the parameter's elements take: an array of 3 on
    // unit 2 marks units 2, 3 and 4. An element count of 0 is treated as one, and units from
    // kD3DSamplerCount on are left out, as they are when ApplySampler sets them.
    void AddSampler(int param, UINT unit)
    {
        if (param < 0)
            return;
        const t_fx_node* node = m_body.params[size_t(param)];
        for (UINT e = 0; e < std::max(node->elements, 1u) && unit + e < kD3DSamplerCount; ++e)
            for (const t_fx_state& state : node->sampler_states)
                AddState(state, unit + e);
    }

    const CFxEffectBody& m_body;
    bool m_shaders, m_samplers;
};

}  // namespace

// A capture still held here means that End did not run. It is released without being applied, so
// the device keeps the states the passes set.
CFxPassRunner::~CFxPassRunner()
{
    if (m_saved)
        m_saved->Release();
    ReleaseDeviceShaders();
}

// The maps are emptied along with the releases, so DeviceShaders finds no stale pointer and makes
// the shaders again at the next BeginPass.
void CFxPassRunner::ReleaseDeviceShaders()
{
    for (auto& entry : m_vertex_shaders)
        entry.second->Release();
    for (auto& entry : m_pixel_shaders)
        entry.second->Release();
    m_vertex_shaders.clear();
    m_pixel_shaders.clear();
}

void CFxPassRunner::Begin(const t_fx_technique& technique, DWORD flags)
{
    // Comes before the early return because Changed and MarkApplied index m_applied by parameter
    // even when no state is saved.
    m_applied.assign(m_body.params.size(), 0);
    if (flags & D3DXFX_DONOTSAVESTATE)
        return;
    CSaveMask save(m_body, flags);
    for (const auto& pass : technique.passes)
        save.AddPass(*pass);
    // The mask goes in before Capture, so that the block takes the states gathered above.
    m_saved = new IDirect3DStateBlock9(m_device);
    m_saved->Mask() = save.mask;
    m_saved->Capture();
}

void CFxPassRunner::End()
{
    // The pass is dropped even when Begin saved nothing, in which case m_saved is null and there
    // is nothing to apply.
    m_pass = nullptr;
    if (!m_saved)
        return;
    m_saved->Apply();
    m_saved->Release();
    m_saved = nullptr;
}

// A literal state hands back its stored DWORD as it is. A parameter is converted from its own type
// to the one the state takes: an int parameter of 1 read for a float state gives the bits of 1.0f,
// 0x3F800000, since Direct3D 9 passes float states inside a DWORD.
DWORD CFxPassRunner::Value(const t_fx_state& state) const
{
    if (state.param < 0)
        return state.value;
    const t_fx_node* node = m_body.params[size_t(state.param)];
    const uint8_t* component = node->storage->bytes.data() + node->offset;
    DWORD value = 0;
    switch (state.info->value) {
    case EFxValueKind::FLOAT_VALUE:
        FxConvert(&value, D3DXPT_FLOAT, component, node->type.type);
        break;
    case EFxValueKind::BOOL_VALUE:
        FxConvert(&value, D3DXPT_BOOL, component, node->type.type);
        break;
    default:
        FxConvert(&value, D3DXPT_INT, component, node->type.type);
        break;
    }
    return value;
}

IDirect3DBaseTexture9* CFxPassRunner::Texture(int param) const
{
    if (param < 0)
        return nullptr;
    const t_fx_node* node = m_body.params[size_t(param)];
    // For textures the node's offset is an index into the storage's texture list, whereas Value
    // uses it as a byte offset. Storage without textures gives null, which unbinds the unit.
    return node->storage->textures.empty() ? nullptr : node->storage->textures[node->offset];
}

void CFxPassRunner::ApplyState(const t_fx_pass& pass, const t_fx_state& state)
{
    switch (state.info->kind) {
    case EFxStateKind::RENDER:
        m_device->SetRenderState(D3DRENDERSTATETYPE(state.info->id), Value(state));
        break;
    case EFxStateKind::STAGE:
        m_device->SetTextureStageState(state.index, D3DTEXTURESTAGESTATETYPE(state.info->id), Value(state));
        break;
    case EFxStateKind::SAMPLER:
        m_device->SetSamplerState(state.index, D3DSAMPLERSTATETYPE(state.info->id), Value(state));
        break;
    case EFxStateKind::TEXTURE:
        m_device->SetTexture(state.index, Texture(state.param));
        break;
    case EFxStateKind::SAMPLER_BIND:
        // ApplySampler indexes the parameters without a check of its own, so a negative one has to
        // stop here.
        if (state.param >= 0)
            ApplySampler(state.param, state.index, false);
        break;
    case EFxStateKind::VERTEX_SHADER: {
        // The shader is found through the pass's compiled stage, not through the state. Without
        // code the key is null, DeviceShaders has stored nothing under it, and a null shader is
        // set.
        const auto found = m_vertex_shaders.find(pass.vertex.code.get());
        m_device->SetVertexShader(found != m_vertex_shaders.end() ? found->second : nullptr);
        break;
    }
    case EFxStateKind::PIXEL_SHADER: {
        const auto found = m_pixel_shaders.find(pass.pixel.code.get());
        m_device->SetPixelShader(found != m_pixel_shaders.end() ? found->second : nullptr);
        break;
    }
    }
}

void CFxPassRunner::ApplySampler(int param, UINT unit, bool changed_only)
{
    const t_fx_node* node = m_body.params[size_t(param)];
    for (UINT e = 0; e < std::max(node->elements, 1u) && unit + e < kD3DSamplerCount; ++e) {
        for (const t_fx_state& state : node->sampler_states) {
            // Literal values have no parameter that could change after BeginPass set them, so a
            // changed_only call leaves them alone.
            if (changed_only && (state.param < 0 || !Changed(state.param)))
                continue;
            if (state.info->kind == EFxStateKind::TEXTURE)
                m_device->SetTexture(unit + e, Texture(state.param));
            else
                m_device->SetSamplerState(unit + e, D3DSAMPLERSTATETYPE(state.info->id), Value(state));
        }
    }
}

// Every constant is packed from the start of the same buffer and sent before the next one
// overwrites it. The test for a change is per parameter, so one altered array element resends all
// of the constant's registers.
void CFxPassRunner::UploadConstants(const t_fx_stage_use& use, bool vertex, bool changed_only)
{
    float registers[kFxVertexConstants][4];
    for (const t_fx_stage_use::t_constant& constant : use.constants) {
        if (changed_only && !Changed(constant.param))
            continue;
        const t_fx_node* node = m_body.params[size_t(constant.param)];
        FxPackRegisters(node->type, node->elements, node->storage->bytes.data() + node->offset, constant.count,
                        registers);
        if (vertex)
            m_device->SetVertexShaderConstantF(constant.reg, registers[0], constant.count);
        else
            m_device->SetPixelShaderConstantF(constant.reg, registers[0], constant.count);
    }
}

bool CFxPassRunner::Changed(int param) const
{
    return m_body.params[size_t(param)]->storage->version != m_applied[size_t(param)];
}

// Records the parameters that Commit tests, including those read by a sampler's states. If one
// were missed, its version would go on differing from m_applied and each Commit would send it
// again.
void CFxPassRunner::MarkApplied(const t_fx_pass& pass)
{
    auto mark = [&](int param) {
        if (param >= 0)
            m_applied[size_t(param)] = m_body.params[size_t(param)]->storage->version;
    };
    auto mark_sampler = [&](int param) {
        if (param < 0)
            return;
        mark(param);
        for (const t_fx_state& state : m_body.params[size_t(param)]->sampler_states)
            mark(state.param);
    };
    for (const t_fx_state& state : pass.states)
        state.info->kind == EFxStateKind::SAMPLER_BIND ? mark_sampler(state.param) : mark(state.param);
    for (const t_fx_stage_use* use : {&pass.vertex, &pass.pixel})
        for (const t_fx_stage_use::t_constant& constant : use->constants)
            mark(constant.param);
    for (const t_fx_stage_use::t_sampler& sampler : pass.pixel.samplers)
        mark_sampler(sampler.param);
}

// Device shaders are keyed by the address of the compiled stage, so passes that share a stage
// share the shader. A failed compile stores nothing, so the next BeginPass tries again; a stage
// without code is passed over and counts as success.
bool CFxPassRunner::DeviceShaders(const t_fx_pass& pass)
{
    if (const t_fx_compiled_stage* code = pass.vertex.code.get(); code && !m_vertex_shaders.count(code)) {
        IDirect3DVertexShader9* shader = nullptr;
        if (FAILED(m_device->CreateVertexShader(code->glsl.c_str(), &shader))) {
            DebugPrintf("effect: the vertex shader %s (%s) does not compile on this device\n", code->entry.c_str(),
                        code->profile.c_str());
            return false;
        }
        m_vertex_shaders[code] = shader;
    }
    if (const t_fx_compiled_stage* code = pass.pixel.code.get(); code && !m_pixel_shaders.count(code)) {
        IDirect3DPixelShader9* shader = nullptr;
        if (FAILED(m_device->CreatePixelShader(code->glsl.c_str(), &shader, FxPixelShaderVersion(code->profile)))) {
            DebugPrintf("effect: the pixel shader %s (%s) does not compile on this device\n", code->entry.c_str(),
                        code->profile.c_str());
            return false;
        }
        m_pixel_shaders[code] = shader;
    }
    return true;
}

HRESULT CFxPassRunner::BeginPass(const t_fx_pass& pass)
{
    // Shaders come first, so that a failure returns before any device state or m_pass is touched.
    if (!DeviceShaders(pass))
        return E_FAIL;
    m_pass = &pass;
    for (const t_fx_state& state : pass.states)
        ApplyState(pass, state);
    // Samplers follow the pass's states, so where both set the same value on a unit, the one from
    // the sampler read by the pixel shader stays.
    for (const t_fx_stage_use::t_sampler& sampler : pass.pixel.samplers)
        ApplySampler(sampler.param, sampler.reg, false);
    UploadConstants(pass.vertex, true, false);
    UploadConstants(pass.pixel, false, false);
    MarkApplied(pass);
    return D3D_OK;
}

void CFxPassRunner::Commit()
{
    const t_fx_pass& pass = *m_pass;
    // Versions are not marked until the end, so a parameter that feeds a state as well as
    // constants of both shaders reaches all of them. Marking it at its first use would hide the
    // change from the rest.
    for (const t_fx_state& state : pass.states) {
        // A sampler bind is passed on without testing the sampler's own version, because what
        // counts is a change in the parameters behind its states, which ApplySampler tests one by
        // one.
        if (state.info->kind == EFxStateKind::SAMPLER_BIND && state.param >= 0)
            ApplySampler(state.param, state.index, true);
        else if (state.param >= 0 && Changed(state.param))
            ApplyState(pass, state);
    }
    for (const t_fx_stage_use::t_sampler& sampler : pass.pixel.samplers)
        ApplySampler(sampler.param, sampler.reg, true);
    UploadConstants(pass.vertex, true, true);
    UploadConstants(pass.pixel, false, true);
    MarkApplied(pass);
}
