// The device's Set and Get calls, shaders and state blocks. While a block
// records, a Set call changes the block's values and marks them; Get calls
// always read the device state.
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_buffer.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_state_block.h"
#include "platform/d3d9/d3d9_texture.h"

namespace {

// Constant registers: [start, start + count) within `limit`.
bool RegistersValid(UINT start, UINT count, UINT limit, const void* data)
{
    // Subtracting on the right keeps the test free of unsigned wrap-around, which start + count
    // could suffer. With a limit of 256, start 250 takes a count of 6 and refuses 7, and a count
    // of 0xFFFFFFFF is refused rather than wrapping to a small sum. Null data is refused even for
    // a count of 0.
    return data && start <= limit && count <= limit - start;
}

// Gives a Get call the bound object with one more reference; null stays null.
template <class T>
HRESULT HandOut(T* bound, T** out)
{
    // An unbound slot is a success with a null result, so callers must test the pointer as well as
    // the HRESULT. The added reference belongs to the caller, who has to release it.
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = bound;
    if (bound)
        bound->AddRef();
    return D3D_OK;
}

// W is the number of values in one register and N the size of the mark bitset, both deduced from
// the arguments. start and count are in registers, so data must hold W * count values: with W = 4
// and 4-byte values, a count of 2 copies 32 bytes.
template <typename T, size_t W, size_t N>
void CopyIn(T (*registers)[W], const T* data, UINT start, UINT count, std::bitset<N>* mark)
{
    // Nothing is checked here; the range must have passed RegistersValid first.
    std::memcpy(registers + start, data, sizeof(T) * W * count);
    // A null mark means that no block records. Otherwise each written register is marked, even if
    // its value did not change.
    if (mark)
        for (UINT i = 0; i < count; ++i)
            mark->set(start + i);
}

}  // namespace

// Setters write through this and never to m_state directly, which is what keeps a recording from
// disturbing the device. The getters read m_state and so do not see recorded values.
CD3DStateModel& IDirect3DDevice9::Target()
{
    return m_recording ? m_recording->Values() : m_state;
}

// Non-null exactly when Target answers the block's values, so a setter that writes through Target
// must also mark its entry here; an unmarked write would not count as part of the recorded block.
t_d3d_state_mask* IDirect3DDevice9::Recording()
{
    return m_recording ? &m_recording->Mask() : nullptr;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= kD3DRenderStateCount)
        return D3DERR_INVALIDCALL;
    CD3DStateModel& target = Target();
    // The comparison has to come before the store. Setting the value already held raises no change
    // bits, so it adds no work for the next draw; Draw hands the bits to the pipeline and then
    // zeroes them.
    if (target.render[state] != value)
        target.changed |= D3DRenderStateChanges(state);
    target.render[state] = value;
    // Marked even when the value equals the current one: the device may hold another value by the
    // time the block is applied.
    if (t_d3d_state_mask* mask = Recording())
        mask->render.set(state);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= kD3DRenderStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state.render[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value)
{
    if (sampler >= kD3DSamplerCount || state >= kD3DSamplerStateCount)
        return D3DERR_INVALIDCALL;
    // Unlike render states, a sampler state raises no change bits, so a new value cannot be
    // noticed through `changed`. The same holds for textures, streams, indices and shader
    // constants.
    Target().sampler[sampler][state] = value;
    if (t_d3d_state_mask* mask = Recording())
        mask->sampler[sampler].set(state);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD* value)
{
    if (sampler >= kD3DSamplerCount || state >= kD3DSamplerStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state.sampler[sampler][state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (stage >= kD3DStageCount || state >= kD3DStageStateCount)
        return D3DERR_INVALIDCALL;
    CD3DStateModel& target = Target();
    // As in SetRenderState, only a real difference raises bits, and which bits depends on the
    // state, not on the stage.
    if (target.stage[stage][state] != value)
        target.changed |= D3DStageStateChanges(state);
    target.stage[stage][state] = value;
    if (t_d3d_state_mask* mask = Recording())
        mask->stage[stage].set(state);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value)
{
    if (stage >= kD3DStageCount || state >= kD3DStageStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state.stage[stage][state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // A negative slot means the transform state has no place in the model, so it must be tested
    // before it indexes the array.
    const int slot = D3DTransformSlot(state);
    if (!matrix || slot < 0)
        return D3DERR_INVALIDCALL;
    CD3DStateModel& target = Target();
    target.transforms[slot] = *matrix;
    // Matrices are not compared: setting an equal matrix still counts as a change.
    target.changed |= D3DTransformChanges(slot);
    if (t_d3d_state_mask* mask = Recording())
        mask->transforms.set(size_t(slot));
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const int slot = D3DTransformSlot(state);
    if (!matrix || slot < 0)
        return D3DERR_INVALIDCALL;
    *matrix = m_state.transforms[slot];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture)
{
    if (sampler >= kD3DSamplerCount)
        return D3DERR_INVALIDCALL;
    // The state keeps a plain pointer and takes no reference. A texture that goes away must
    // therefore be unbound through ForgetResource, or the slot would dangle. Null unbinds the
    // sampler.
    Target().textures[sampler] = texture;
    if (t_d3d_state_mask* mask = Recording())
        mask->textures.set(sampler);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture)
{
    if (sampler >= kD3DSamplerCount)
        return D3DERR_INVALIDCALL;
    return HandOut(m_state.textures[sampler], texture);
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    CD3DStateModel& target = Target();
    target.material = *material;
    // Raised without comparing, as for transforms.
    target.changed |= kD3DChangedMaterial;
    if (t_d3d_state_mask* mask = Recording())
        mask->material = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // Light types run from 1 (point) to 3 (directional), so a zero-filled D3DLIGHT9 is refused.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Light answers null for an index it does not accept, and this is the only index check a light
    // setter makes.
    t_d3d_light_slot* slot = Target().Light(index);
    if (!slot)
        return D3DERR_INVALIDCALL;
    slot->light = *light;
    slot->defined = true;
    Target().changed |= kD3DChangedKey | kD3DChangedLights;
    // Values and enable flags are marked in separate lists, so a block that records only SetLight
    // leaves the light's on or off state out of its mask.
    if (t_d3d_state_mask* mask = Recording())
        mask->MarkLight(mask->light_values, index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLight(DWORD index, D3DLIGHT9* light)
{
    // The light list is only as long as needed and can have gaps, so an index inside it is still
    // refused until SetLight or LightEnable has defined it.
    if (!light || index >= m_state.lights.size() || !m_state.lights[index].defined)
        return D3DERR_INVALIDCALL;
    *light = m_state.lights[index].light;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(DWORD index, BOOL enable)
{
    t_d3d_light_slot* slot = Target().Light(index);
    if (!slot)
        return D3DERR_INVALIDCALL;
    t_d3d_state_mask* mask = Recording();
    // This runs for a disable too: LightEnable(3, FALSE) on an unknown light defines it, after
    // which GetLight(3) succeeds.
    if (!slot->defined) {
        // Direct3D defines the default light for an index enabled before it was set.
        slot->light = D3DDefaultLight();
        slot->defined = true;
        // The default values were written by this call and not by SetLight, so they need their own
        // mark; with only the enable flag marked, the block would switch on a light whose
        // definition it does not carry.
        if (mask)
            mask->MarkLight(mask->light_values, index);
    }
    // Any nonzero BOOL counts as on.
    slot->enabled = enable != 0;
    Target().changed |= kD3DChangedKey | kD3DChangedLights;
    if (mask)
        mask->MarkLight(mask->light_enables, index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable || index >= m_state.lights.size() || !m_state.lights[index].defined)
        return D3DERR_INVALIDCALL;
    // Direct3D answers 128 (not 1) for an enabled light.
    *enable = m_state.lights[index].enabled ? 128 : 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetClipPlane(DWORD index, const float* plane)
{
    if (!plane || index >= kD3DClipPlaneCount)
        return D3DERR_INVALIDCALL;
    CD3DStateModel& target = Target();
    // plane must point to four floats, the coefficients a, b, c and d.
    std::memcpy(target.clip_planes[index], plane, sizeof(float) * 4);
    target.changed |= kD3DChangedClipPlanes;
    if (t_d3d_state_mask* mask = Recording())
        mask->clip_planes.set(index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetClipPlane(DWORD index, float* plane)
{
    if (!plane || index >= kD3DClipPlaneCount)
        return D3DERR_INVALIDCALL;
    std::memcpy(plane, m_state.clip_planes[index], sizeof(float) * 4);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf)
{
    CD3DStateModel& target = Target();
    // Comparing the FVF alone is enough to notice a dropped declaration. SetVertexDeclaration
    // zeroes the FVF when it binds one, so a nonzero code set afterwards always differs from the
    // stored 0 and raises the key bit.
    if (target.fvf != fvf)
        target.changed |= kD3DChangedKey;
    target.fvf = fvf;
    // An FVF and a declaration exclude each other, and the last nonzero one set wins. SetFVF(0)
    // leaves a bound declaration in place.
    if (fvf)
        target.declaration = nullptr;
    // One flag covers the FVF and the declaration together, since setting either can clear the
    // other.
    if (t_d3d_state_mask* mask = Recording())
        mask->vertex_format = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = m_state.fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration)
{
    if (!elements || !declaration)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        // The test comes before the push, so 64 elements followed by the end marker are accepted
        // and a 65th element is refused. This bounds how far a list without an end marker is read.
        // The marker itself is not stored.
        if (list.size() >= 64) {
            DebugPrintf("d3d9: vertex declaration has no end within 64 elements\n");
            return D3DERR_INVALIDCALL;
        }
        list.push_back(*e);
    }
    // Checked before anything is allocated; on failure the caller's pointer is left untouched.
    if (!D3DDeclarationValid(list))
        return D3DERR_INVALIDCALL;
    *declaration = new IDirect3DVertexDeclaration9(this, std::move(list));
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    CD3DStateModel& target = Target();
    // The mirror of SetFVF: a nonzero FVF implies a null declaration, so binding one always
    // differs and raises the key bit. Passing null keeps the current FVF.
    if (target.declaration != declaration)
        target.changed |= kD3DChangedKey;
    target.declaration = declaration;
    if (declaration)
        target.fvf = 0;
    if (t_d3d_state_mask* mask = Recording())
        mask->vertex_format = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    return HandOut(m_state.declaration, declaration);
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= kD3DStreamCount)
        return D3DERR_INVALIDCALL;
    // The whole entry is replaced, so offset and stride must be given again with each buffer. The
    // buffer pointer is stored without a reference.
    Target().streams[stream] = {buffer, offset, stride};
    if (t_d3d_state_mask* mask = Recording())
        mask->streams.set(stream);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    // All three outputs are required, and they are checked before the first write, so a refused
    // call changes none of them.
    if (stream >= kD3DStreamCount || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    const t_d3d_stream& source = m_state.streams[stream];
    *offset = source.offset;
    *stride = source.stride;
    return HandOut(source.buffer, buffer);
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    // DrawIndexedPrimitive takes the index format from this buffer and fails while it is null.
    Target().indices = buffer;
    if (t_d3d_state_mask* mask = Recording())
        mask->indices = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    return HandOut(m_state.indices, buffer);
}

// ---------------------------------------------------------------- shaders

HRESULT IDirect3DDevice9::CreateVertexShader(const char* glsl, IDirect3DVertexShader9** shader)
{
    if (!glsl || !shader)
        return D3DERR_INVALIDCALL;
    // Shader objects are created in whichever GL context is current, so the device's own must be
    // made current before compiling.
    m_context->MakeCurrent();
    const unsigned gl_shader = D3DCompileShaderObject(GL_VERTEX_SHADER, glsl, kD3DShaderClipPlanes);
    if (!gl_shader)
        return D3DERR_INVALIDCALL;
    *shader = new IDirect3DVertexShader9(this, gl_shader, glsl);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreatePixelShader(const char* glsl, IDirect3DPixelShader9** shader, DWORD version)
{
    if (!glsl || !shader)
        return D3DERR_INVALIDCALL;
    m_context->MakeCurrent();
    // The version macro puts the major number above the minor, so a plain comparison orders the
    // models: 2.0 is 0xFFFF0200, below 0xFFFF0300, and gets table fog, while the default 3.0 gets
    // the alpha test only. The options are kept with the shader object.
    const unsigned options = kD3DShaderAlphaTest | (version < D3DPS_VERSION(3, 0) ? kD3DShaderTableFog : 0u);
    const unsigned gl_shader = D3DCompileShaderObject(GL_FRAGMENT_SHADER, glsl, options);
    if (!gl_shader)
        return D3DERR_INVALIDCALL;
    *shader = new IDirect3DPixelShader9(this, gl_shader, glsl, options);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader)
{
    CD3DStateModel& target = Target();
    target.vertex_shader = shader;
    // Everything is marked as changed, even when the same shader is set again, so repeated calls
    // are not free for the next draw.
    target.changed |= kD3DChangedAll;
    if (t_d3d_state_mask* mask = Recording())
        mask->vertex_shader = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** shader)
{
    return HandOut(m_state.vertex_shader, shader);
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader)
{
    CD3DStateModel& target = Target();
    target.pixel_shader = shader;
    // As for the vertex shader, no comparison is made and all change bits are raised.
    target.changed |= kD3DChangedAll;
    if (t_d3d_state_mask* mask = Recording())
        mask->pixel_shader = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** shader)
{
    return HandOut(m_state.pixel_shader, shader);
}

// Makes one Set and Get pair for a constant bank. `field` names both the array in the state model
// and the bitset in the mask, so the two must keep the same name. The cast views the array as
// registers of W values: a 16-byte float register gives 16 / 4 = 4, a lone BOOL gives 1. The
// Target() inside sizeof is not evaluated. Get reads the device state even while a block records.
#define D3D9_SHADER_CONSTANTS(Name, Type, field, limit)                                              \
    HRESULT IDirect3DDevice9::Set##Name(UINT start, const Type* data, UINT count)                    \
    {                                                                                                \
        if (!RegistersValid(start, count, limit, data))                                              \
            return D3DERR_INVALIDCALL;                                                               \
        t_d3d_state_mask* mask = Recording();                                                        \
        CopyIn(reinterpret_cast<Type(*)[sizeof Target().field[0] / sizeof(Type)]>(Target().field),   \
               data, start, count, mask ? &mask->field : nullptr);                                   \
        return D3D_OK;                                                                               \
    }                                                                                                \
    HRESULT IDirect3DDevice9::Get##Name(UINT start, Type* data, UINT count)                          \
    {                                                                                                \
        if (!RegistersValid(start, count, limit, data))                                              \
            return D3DERR_INVALIDCALL;                                                               \
        std::memcpy(data, &m_state.field[start], sizeof m_state.field[0] * count);                   \
        return D3D_OK;                                                                               \
    }

// The float banks have a limit for each shader stage; the integer and boolean banks of both stages
// share one.
D3D9_SHADER_CONSTANTS(VertexShaderConstantF, float, vs_float, kD3DVertexShaderConstantsF)
D3D9_SHADER_CONSTANTS(VertexShaderConstantI, int, vs_int, kD3DShaderConstantsIB)
D3D9_SHADER_CONSTANTS(VertexShaderConstantB, BOOL, vs_bool, kD3DShaderConstantsIB)
D3D9_SHADER_CONSTANTS(PixelShaderConstantF, float, ps_float, kD3DPixelShaderConstantsF)
D3D9_SHADER_CONSTANTS(PixelShaderConstantI, int, ps_int, kD3DShaderConstantsIB)
D3D9_SHADER_CONSTANTS(PixelShaderConstantB, BOOL, ps_bool, kD3DShaderConstantsIB)
#undef D3D9_SHADER_CONSTANTS

// ---------------------------------------------------------------- state blocks

void IDirect3DDevice9::RegisterStateBlock(IDirect3DStateBlock9* block, bool alive)
{
    // Blocks are listed without a reference, so each must report its end here before its memory
    // goes.
    if (alive) {
        m_state_blocks.push_back(block);
        return;
    }
    std::erase(m_state_blocks, block);
    // A block that dies while it records also ends the recording; otherwise Target would go on
    // writing into freed memory.
    if (m_recording == block)
        m_recording = nullptr;
}

void IDirect3DDevice9::ApplyStateBlock(const CD3DStateModel& values, const t_d3d_state_copy& copy,
                                       const t_d3d_state_mask& mask)
{
    // The destination is m_state and not Target(), so the values reach the device itself.
    D3DCopyState(values, &m_state, copy, mask);
}

HRESULT IDirect3DDevice9::BeginStateBlock()
{
    // Recordings do not nest; the running one must be ended first.
    if (m_recording)
        return D3DERR_INVALIDCALL;
    m_recording = new IDirect3DStateBlock9(this);
    // The block starts as a copy of the device state, so setters compare against real values. It
    // also matters for lights: LightEnable on a light the device already has finds it defined and
    // does not replace it with the default. Copied values stay unmarked, and only later Set calls
    // mark them.
    m_recording->Values() = m_state;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndStateBlock(IDirect3DStateBlock9** block)
{
    if (!block || !m_recording)
        return D3DERR_INVALIDCALL;
    *block = m_recording;
    // From here Set calls reach the device again, and the finished block is the caller's to
    // release.
    m_recording = nullptr;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block)
{
    if (!block || m_recording)
        return D3DERR_INVALIDCALL;
    // Other types are refused rather than widened to the full state, which would overwrite more
    // than the caller asked for.
    if (type != D3DSBT_ALL) {
        DebugPrintf("d3d9: only D3DSBT_ALL state blocks are made; record a block for other sets\n");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DStateBlock9* made = new IDirect3DStateBlock9(this);
    // The light list has no fixed length, so its present size is passed in; lights the device
    // gains later are not marked. The mask is filled before Capture because it names what the
    // block holds.
    made->Mask().SetAll(UINT(m_state.lights.size()));
    made->Capture();
    *block = made;
    return D3D_OK;
}
