// Direct3D's default state values, state masks and masked copies.
#include "platform/d3d9/d3d9_state.h"

#include <algorithm>

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

}  // namespace

void CD3DStateModel::SetDefaults(bool automatic_depth)
{
    for (DWORD& value : render)
        value = 0;
    render[D3DRS_ZENABLE] = automatic_depth ? D3DZB_TRUE : D3DZB_FALSE;
    render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render[D3DRS_ZWRITEENABLE] = 1;
    render[D3DRS_LASTPIXEL] = 1;
    render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render[D3DRS_CULLMODE] = D3DCULL_CCW;
    render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_FOGEND] = D3DFloatState(1.0f);
    render[D3DRS_FOGDENSITY] = D3DFloatState(1.0f);
    render[D3DRS_STENCILFAIL] = 1;  // D3DSTENCILOP_KEEP
    render[D3DRS_STENCILZFAIL] = 1;
    render[D3DRS_STENCILPASS] = 1;
    render[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    render[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    render[D3DRS_CLIPPING] = 1;
    render[D3DRS_LIGHTING] = 1;
    render[D3DRS_COLORVERTEX] = 1;
    render[D3DRS_LOCALVIEWER] = 1;
    render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    render[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    render[D3DRS_POINTSIZE] = D3DFloatState(1.0f);
    render[D3DRS_POINTSIZE_MIN] = D3DFloatState(1.0f);
    render[D3DRS_POINTSIZE_MAX] = D3DFloatState(64.0f);
    render[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    render[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    render[D3DRS_COLORWRITEENABLE] = 0xF;
    render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    render[D3DRS_POINTSCALE_A] = D3DFloatState(1.0f);
    render[D3DRS_CCW_STENCILFAIL] = render[D3DRS_CCW_STENCILZFAIL] = render[D3DRS_CCW_STENCILPASS] = 1;
    render[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_COLORWRITEENABLE1] = render[D3DRS_COLORWRITEENABLE2] = render[D3DRS_COLORWRITEENABLE3] = 0xF;
    render[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;

    for (auto& values : sampler) {
        for (DWORD& value : values)
            value = 0;
        values[D3DSAMP_ADDRESSU] = values[D3DSAMP_ADDRESSV] = values[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        values[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        values[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (UINT i = 0; i < kD3DStageCount; ++i) {
        DWORD* values = stage[i];
        for (UINT s = 0; s < kD3DStageStateCount; ++s)
            values[s] = 0;
        values[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        values[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        values[D3DTSS_COLORARG1] = values[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        values[D3DTSS_COLORARG2] = values[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        values[D3DTSS_COLORARG0] = values[D3DTSS_ALPHAARG0] = values[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        values[D3DTSS_TEXCOORDINDEX] = i;
    }
    for (D3DMATRIX& matrix : transforms)
        matrix = Identity();
    material = {};
    for (auto& plane : clip_planes)
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
    lights.clear();
    fvf = 0;
    declaration = nullptr;
    for (auto& texture : textures)
        texture = nullptr;
    for (auto& stream : streams)
        stream = {};
    indices = nullptr;
    vertex_shader = nullptr;
    pixel_shader = nullptr;
    std::fill(&vs_float[0][0], &vs_float[0][0] + sizeof vs_float / sizeof(float), 0.0f);
    std::fill(&ps_float[0][0], &ps_float[0][0] + sizeof ps_float / sizeof(float), 0.0f);
    std::fill(&vs_int[0][0], &vs_int[0][0] + sizeof vs_int / sizeof(int), 0);
    std::fill(&ps_int[0][0], &ps_int[0][0] + sizeof ps_int / sizeof(int), 0);
    std::fill(vs_bool, vs_bool + kD3DShaderConstantsIB, 0);
    std::fill(ps_bool, ps_bool + kD3DShaderConstantsIB, 0);
    framebuffer_dirty = true;
}

D3DLIGHT9 D3DDefaultLight()
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

t_d3d_light_slot* CD3DStateModel::Light(UINT index)
{
    if (index >= kD3DLightIndexLimit)
        return nullptr;
    if (index >= lights.size())
        lights.resize(index + 1);
    return &lights[index];
}

void CD3DStateModel::Forget(const void* object)
{
    for (UINT i = 0; i < kD3DRenderTargetCount; ++i)
        if (render_targets[i] == object) {
            render_targets[i] = nullptr;
            framebuffer_dirty = true;
        }
    if (depth_stencil == object) {
        depth_stencil = nullptr;
        framebuffer_dirty = true;
    }
    for (auto& texture : textures)
        if (texture == object)
            texture = nullptr;
    for (auto& stream : streams)
        if (stream.buffer == object)
            stream = {};
    if (indices == object)
        indices = nullptr;
    if (declaration == object)
        declaration = nullptr;
    if (vertex_shader == object)
        vertex_shader = nullptr;
    if (pixel_shader == object)
        pixel_shader = nullptr;
}

int D3DTransformSlot(D3DTRANSFORMSTATETYPE state)
{
    switch (state) {
    case D3DTS_WORLD: return 0;
    case D3DTS_VIEW: return 1;
    case D3DTS_PROJECTION: return 2;
    default:
        return state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7 ? int(3 + state - D3DTS_TEXTURE0) : -1;
    }
}

void t_d3d_state_mask::MarkLight(std::vector<bool>& which, UINT index)
{
    if (index >= which.size())
        which.resize(index + 1);
    which[index] = true;
}

void t_d3d_state_mask::SetAll(UINT light_count)
{
    render.set();
    for (auto& bits : sampler)
        bits.set();
    for (auto& bits : stage)
        bits.set();
    transforms.set();
    textures.set();
    streams.set();
    clip_planes.set();
    vs_float.set();
    ps_float.set();
    vs_int.set();
    vs_bool.set();
    ps_int.set();
    ps_bool.set();
    light_values.assign(light_count, true);
    light_enables.assign(light_count, true);
    viewport = scissor = material = vertex_format = indices = vertex_shader = pixel_shader = true;
}

namespace {

template <size_t N, typename T>
void CopyBits(const std::bitset<N>& bits, const T* from, T* to)
{
    if (bits.none())
        return;
    for (size_t i = 0; i < N; ++i)
        if (bits[i])
            to[i] = from[i];
}

template <size_t N, typename T, size_t K>
void CopyRows(const std::bitset<N>& bits, const T (*from)[K], T (*to)[K])
{
    if (bits.none())
        return;
    for (size_t i = 0; i < N; ++i)
        if (bits[i])
            for (size_t k = 0; k < K; ++k)
                to[i][k] = from[i][k];
}

}  // namespace

void D3DCopyMaskedState(const CD3DStateModel& from, CD3DStateModel* to, const t_d3d_state_mask& mask)
{
    CopyBits(mask.render, from.render, to->render);
    for (UINT i = 0; i < kD3DSamplerCount; ++i)
        CopyBits(mask.sampler[i], from.sampler[i], to->sampler[i]);
    for (UINT i = 0; i < kD3DStageCount; ++i)
        CopyBits(mask.stage[i], from.stage[i], to->stage[i]);
    CopyBits(mask.transforms, from.transforms, to->transforms);
    CopyBits(mask.textures, from.textures, to->textures);
    CopyBits(mask.streams, from.streams, to->streams);
    CopyRows(mask.clip_planes, from.clip_planes, to->clip_planes);
    CopyRows(mask.vs_float, from.vs_float, to->vs_float);
    CopyRows(mask.ps_float, from.ps_float, to->ps_float);
    CopyRows(mask.vs_int, from.vs_int, to->vs_int);
    CopyRows(mask.ps_int, from.ps_int, to->ps_int);
    CopyBits(mask.vs_bool, from.vs_bool, to->vs_bool);
    CopyBits(mask.ps_bool, from.ps_bool, to->ps_bool);
    const t_d3d_light_slot undefined;
    for (UINT i = 0; i < mask.light_values.size() || i < mask.light_enables.size(); ++i) {
        const bool value = i < mask.light_values.size() && mask.light_values[i];
        const bool enable = i < mask.light_enables.size() && mask.light_enables[i];
        if (!value && !enable)
            continue;
        const t_d3d_light_slot& source = i < from.lights.size() ? from.lights[i] : undefined;
        if (!source.defined && i >= to->lights.size())
            continue;  // nothing to copy and nothing to overwrite
        t_d3d_light_slot* target = to->Light(i);
        if (value) {
            target->light = source.light;
            target->defined = source.defined;
        }
        if (enable)
            target->enabled = source.enabled;
    }
    if (mask.viewport)
        to->viewport = from.viewport;
    if (mask.scissor)
        to->scissor = from.scissor;
    if (mask.material)
        to->material = from.material;
    if (mask.vertex_format) {
        to->fvf = from.fvf;
        to->declaration = from.declaration;
    }
    if (mask.indices)
        to->indices = from.indices;
    if (mask.vertex_shader)
        to->vertex_shader = from.vertex_shader;
    if (mask.pixel_shader)
        to->pixel_shader = from.pixel_shader;
}
