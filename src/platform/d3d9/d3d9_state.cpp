// Direct3D's default state values, state masks and masked copies.
#include "platform/d3d9/d3d9_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Holds the rules for the Direct3D state model: how it starts, what depends on a state, and how
// parts of it are copied. The functions ending in Changes turn a state into the kD3DChanged bits
// of what has to be worked out again. A copy takes two steps: D3DStateCopyOf turns a mask into
// byte runs, and D3DCopyState replays them between two models and handles lights one by one.
// Defaults, copies and the unbinding of an object mark everything changed instead. Bindings are
// plain pointers, so nothing here adds or drops a reference.
D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

}  // namespace

// A bit missing here would let a draw go on with old values, while one too many only costs time;
// that is why an unlisted state such as D3DRS_ALPHAFUNC answers kD3DChangedAll. D3DRS_ZFUNC, read
// for the raster state alone, gives just kD3DChangedRaster.
uint32_t D3DRenderStateChanges(DWORD state)
{
    switch (state) {
    case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
        return kD3DChangedBlend;
    case D3DRS_SCISSORTESTENABLE: case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC:
    case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE: case D3DRS_CCW_STENCILFAIL: case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS: case D3DRS_CCW_STENCILFUNC: case D3DRS_CULLMODE: case D3DRS_FILLMODE:
    case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        return kD3DChangedRaster;
    case D3DRS_TEXTUREFACTOR: case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
    case D3DRS_ALPHAREF: case D3DRS_AMBIENT: case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A: case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
        return kD3DChangedValues;
    // Read by the fixed-function key alone: a program's key is fixed, so its values stay.
    case D3DRS_LIGHTING: case D3DRS_SHADEMODE: case D3DRS_SPECULARENABLE: case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX: case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_LOCALVIEWER:
    case D3DRS_POINTSCALEENABLE: case D3DRS_FOGVERTEXMODE: case D3DRS_RANGEFOGENABLE:
        return kD3DChangedKey;
    default:
        return kD3DChangedAll;  // the key's states read elsewhere too, and those read in several places
    }
}

uint32_t D3DStageStateChanges(DWORD state)
{
    switch (state) {
    case D3DTSS_CONSTANT: case D3DTSS_BUMPENVMAT00: case D3DTSS_BUMPENVMAT01: case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: case D3DTSS_BUMPENVLSCALE: case D3DTSS_BUMPENVLOFFSET:
        return kD3DChangedStages;
    default:
        return kD3DChangedKey;  // the operations, arguments and coordinates: read by the key alone
    }
}

// Takes the slots of D3DTransformSlot: 0 world, 1 view, 2 projection, and 3 to 10 for the texture
// matrices, which reach the default.
uint32_t D3DTransformChanges(int slot)
{
    switch (slot) {
    case 0: return kD3DChangedMatrices | kD3DChangedClipPlanes;
    case 1: return kD3DChangedMatrices | kD3DChangedLights;
    case 2: return kD3DChangedMatrices | kD3DChangedKey;  // the key's fog reads the projection
    default: return kD3DChangedStages;
    }
}

// Leaves the viewport, scissor rectangle, render targets and depth buffer as they are.
// `automatic_depth` decides only whether the depth test starts on.
void CD3DStateModel::SetDefaults(bool automatic_depth)
{
    changed = kD3DChangedAll;
    // Whatever is not listed below starts at 0, which turns blending, fog, stencil and scissor
    // test off.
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
    // Render states are DWORDs, so a float state holds the float's bits: 1.0f is 0x3F800000, not
    // 1.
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
        // Stage 0 alone is on at first, multiplying the texture with the current colour;
        // D3DTOP_DISABLE in stage 1 ends the chain there.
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

// Fields not named here stay 0, among them range, attenuation, ambient and specular.
D3DLIGHT9 D3DDefaultLight()
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

// Grows the list on demand: index 5 in an empty list makes 6 slots. Growing may move the slots, so
// a pointer from an earlier call can be invalid after a call with a higher index. Null means the
// index is at or above the limit, which also bounds how much one large index can allocate.
t_d3d_light_slot* CD3DStateModel::Light(UINT index)
{
    if (index >= kD3DLightIndexLimit)
        return nullptr;
    if (index >= lights.size())
        lights.resize(index + 1);
    return &lights[index];
}

// Goes through every binding because one object may be bound in several places, such as a texture
// on two stages. `object` is only compared by address and never read, so it may already be partly
// destroyed.
void CD3DStateModel::Forget(const void* object)
{
    bool bound = false;
    auto unbind = [&](auto*& binding) {
        if (binding != object)
            return false;
        binding = nullptr;
        bound = true;
        return true;
    };
    for (auto& target : render_targets)
        if (unbind(target))
            framebuffer_dirty = true;
    if (unbind(depth_stencil))
        framebuffer_dirty = true;
    for (auto& texture : textures)
        unbind(texture);
    // The whole stream entry is reset, not just its buffer pointer, so nothing of the old binding
    // stays.
    for (auto& stream : streams)
        if (unbind(stream.buffer))
            stream = {};
    unbind(indices);
    unbind(declaration);
    unbind(vertex_shader);
    unbind(pixel_shader);
    // An object that was bound nowhere leaves `changed` alone, so its release causes no extra
    // work.
    if (bound)
        changed = kD3DChangedAll;
}

// D3DTS_TEXTURE0 gives 3 and D3DTS_TEXTURE7 gives 10. Other transforms, such as the further world
// matrices for vertex blending, give -1, which must be tested for before indexing `transforms`.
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

// Growing fills the gap with false: marking 4 in an empty list gives five entries with only the
// last set.
void t_d3d_state_mask::MarkLight(std::vector<bool>& which, UINT index)
{
    if (index >= which.size())
        which.resize(index + 1);
    which[index] = true;
}

// Lights have no fixed number, so the caller says how many to mark; those from `light_count` on
// stay out of the mask.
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

// Byte runs of the model, merged where they meet.
class CRunBuilder {
public:
    CRunBuilder(const CD3DStateModel& model, std::vector<t_d3d_state_copy::t_run>* runs)
        : m_base(reinterpret_cast<const char*>(&model)), m_runs(runs)
    {
    }
    // A piece joins the last run only if it starts exactly where that run ends. DWORD states 14
    // and 15 lie 56 and 60 bytes into their array and become one run of 8 bytes; 14 and 16 stay
    // two runs. Adding members out of layout order is still correct but merges less.
    void Add(const void* member, size_t bytes)
    {
        const auto offset = uint32_t(static_cast<const char*>(member) - m_base);
        if (!m_runs->empty() && m_runs->back().offset + m_runs->back().bytes == offset)
            m_runs->back().bytes += uint32_t(bytes);
        else
            m_runs->push_back({offset, uint32_t(bytes)});
    }
    // One bit stands for one whole element, whatever its size: a DWORD of render state, a full
    // matrix, or all components of a shader constant.
    template <size_t N, typename T>
    void Add(const std::bitset<N>& bits, const T* values)
    {
        if (bits.none())
            return;
        for (size_t i = 0; i < N; ++i)
            if (bits[i])
                Add(&values[i], sizeof values[i]);
    }

private:
    const char* m_base;
    std::vector<t_d3d_state_copy::t_run>* m_runs;
};

}  // namespace

// The result holds offsets, not addresses, so it fits any pair of models and spares the copy
// itself from walking the mask's bits.
t_d3d_state_copy D3DStateCopyOf(const t_d3d_state_mask& mask)
{
    static const CD3DStateModel model;  // the layout the runs are measured on
    t_d3d_state_copy copy;
    CRunBuilder add(model, &copy.runs);
    add.Add(mask.render, model.render);
    for (UINT i = 0; i < kD3DSamplerCount; ++i)
        add.Add(mask.sampler[i], model.sampler[i]);
    for (UINT i = 0; i < kD3DStageCount; ++i)
        add.Add(mask.stage[i], model.stage[i]);
    add.Add(mask.transforms, model.transforms);
    add.Add(mask.textures, model.textures);
    add.Add(mask.streams, model.streams);
    add.Add(mask.clip_planes, model.clip_planes);
    add.Add(mask.vs_float, model.vs_float);
    add.Add(mask.ps_float, model.ps_float);
    add.Add(mask.vs_int, model.vs_int);
    add.Add(mask.ps_int, model.ps_int);
    add.Add(mask.vs_bool, model.vs_bool);
    add.Add(mask.ps_bool, model.ps_bool);
    // Single members with one flag each. `fvf` and `declaration` share a flag because both
    // describe the vertex layout, and copying one alone could leave the two at odds.
    const std::pair<bool, std::pair<const void*, size_t>> parts[] = {
        {mask.viewport, {&model.viewport, sizeof model.viewport}},
        {mask.scissor, {&model.scissor, sizeof model.scissor}},
        {mask.material, {&model.material, sizeof model.material}},
        {mask.vertex_format, {&model.fvf, sizeof model.fvf}},
        {mask.vertex_format, {&model.declaration, sizeof model.declaration}},
        {mask.indices, {&model.indices, sizeof model.indices}},
        {mask.vertex_shader, {&model.vertex_shader, sizeof model.vertex_shader}},
        {mask.pixel_shader, {&model.pixel_shader, sizeof model.pixel_shader}},
    };
    for (const auto& [named, part] : parts)
        if (named)
            add.Add(part.first, part.second);
    // The light list keeps its slots outside the model's own bytes, so a byte run would copy the
    // list's internals instead of the lights. This flag sends D3DCopyState through its light loop
    // when at least one is marked.
    copy.lights = std::find(mask.light_values.begin(), mask.light_values.end(), true) != mask.light_values.end() ||
                  std::find(mask.light_enables.begin(), mask.light_enables.end(), true) != mask.light_enables.end();
    return copy;
}

// `copy` must have been made from this same `mask`: the runs come from the one, the marked lights
// from the other.
void D3DCopyState(const CD3DStateModel& from, CD3DStateModel* to, const t_d3d_state_copy& copy,
                  const t_d3d_state_mask& mask)
{
    // Byte copies bypass the functions that tell what a single state affects, so everything counts
    // as changed.
    to->changed = kD3DChangedAll;
    const auto* from_bytes = reinterpret_cast<const char*>(&from);
    auto* to_bytes = reinterpret_cast<char*>(to);
    for (const t_d3d_state_copy::t_run& run : copy.runs) {
        if (run.bytes == 4) {  // most runs are one state: a copy the compiler inlines
            uint32_t value;
            std::memcpy(&value, from_bytes + run.offset, 4);
            std::memcpy(to_bytes + run.offset, &value, 4);
        } else {
            std::memcpy(to_bytes + run.offset, from_bytes + run.offset, run.bytes);
        }
    }
    if (!copy.lights)
        return;
    const t_d3d_light_slot undefined;
    // The two lists may differ in length, so the loop runs to the end of the longer one and each
    // test checks its own bound.
    for (UINT i = 0; i < mask.light_values.size() || i < mask.light_enables.size(); ++i) {
        const bool value = i < mask.light_values.size() && mask.light_values[i];
        const bool enable = i < mask.light_enables.size() && mask.light_enables[i];
        if (!value && !enable)
            continue;
        const t_d3d_light_slot& source = i < from.lights.size() ? from.lights[i] : undefined;
        if (!source.defined && i >= to->lights.size())
            continue;  // nothing to copy and nothing to overwrite
        // An undefined source gets here only if `to` already has the slot, whose marked parts it
        // then overwrites. With two lights in `from` and light 5 marked, a `to` with eight slots
        // has slot 5 overwritten by the default, while a `to` with three stays as it is.
        t_d3d_light_slot* target = to->Light(i);
        // Values and the enabled flag are marked separately, so a copy can take one and leave the
        // other as `to` had it.
        if (value) {
            target->light = source.light;
            target->defined = source.defined;
        }
        if (enable)
            target->enabled = source.enabled;
    }
}
