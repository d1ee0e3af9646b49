/*
 * Translates Direct3D's capability bits into the engine's record of plain integers and derives a
 * shader tier from it. The tables fix which Direct3D bit lands at which index of the record's flag
 * arrays, so their order must match the record's flag order. FillCapsRecord runs each table
 * through Flags and copies or clamps the numeric limits. CapsShaderTier then needs only the shader
 * versions of a filled record and a stage count from the caller.
 */
#include "render/caps/caps_record.h"

#include "platform/d3d9/d3d9_state_types.h"

#include <algorithm>

namespace {

// The Direct3D texture operations in the order of the record's flags.
constexpr uint32_t kTextureOps[t_caps::TOP_FLAG_COUNT] = {
    D3DTOP_ADD,
    D3DTOP_ADDSIGNED,
    D3DTOP_ADDSIGNED2X,
    D3DTOP_ADDSMOOTH,
    D3DTOP_BLENDCURRENTALPHA,
    D3DTOP_BLENDDIFFUSEALPHA,
    D3DTOP_BLENDFACTORALPHA,
    D3DTOP_BLENDTEXTUREALPHA,
    D3DTOP_BLENDTEXTUREALPHAPM,
    D3DTOP_BUMPENVMAP,
    D3DTOP_BUMPENVMAPLUMINANCE,
    D3DTOP_DISABLE,
    D3DTOP_DOTPRODUCT3,
    D3DTOP_MODULATE,
    D3DTOP_MODULATE2X,
    D3DTOP_MODULATE4X,
    D3DTOP_MODULATEALPHA_ADDCOLOR,
    D3DTOP_MODULATECOLOR_ADDALPHA,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA,
    D3DTOP_PREMODULATE,
    D3DTOP_SELECTARG1,
    D3DTOP_SELECTARG2,
    D3DTOP_SUBTRACT,
};

// The comparison bits in the order of the record's comparison flags.
constexpr uint32_t kCompares[t_caps::CMP_FLAG_COUNT] = {
    D3DPCMPCAPS_ALWAYS, D3DPCMPCAPS_EQUAL,     D3DPCMPCAPS_GREATER, D3DPCMPCAPS_GREATEREQUAL,
    D3DPCMPCAPS_LESS,   D3DPCMPCAPS_LESSEQUAL, D3DPCMPCAPS_NEVER,   D3DPCMPCAPS_NOTEQUAL};

// An entry's position is its index in stencil_ops, so moving one changes what readers of that flag
// see. An entry left out at the end would become 0 and its flag would stay 0.
constexpr uint32_t kStencilOps[t_caps::STENCIL_FLAG_COUNT] = {
    D3DSTENCILCAPS_DECR,   D3DSTENCILCAPS_DECRSAT, D3DSTENCILCAPS_INCR,    D3DSTENCILCAPS_INCRSAT,
    D3DSTENCILCAPS_INVERT, D3DSTENCILCAPS_KEEP,    D3DSTENCILCAPS_REPLACE, D3DSTENCILCAPS_ZERO};

// Serves both src_blend and dest_blend, so one index means the same factor in both arrays.
constexpr uint32_t kBlendFactors[t_caps::BLEND_FLAG_COUNT] = {
    D3DPBLENDCAPS_BOTHINVSRCALPHA, D3DPBLENDCAPS_BOTHSRCALPHA, D3DPBLENDCAPS_DESTALPHA,
    D3DPBLENDCAPS_DESTCOLOR,       D3DPBLENDCAPS_INVDESTALPHA, D3DPBLENDCAPS_INVDESTCOLOR,
    D3DPBLENDCAPS_INVSRCALPHA,     D3DPBLENDCAPS_INVSRCCOLOR,  D3DPBLENDCAPS_ONE,
    D3DPBLENDCAPS_SRCALPHA,        D3DPBLENDCAPS_SRCALPHASAT,  D3DPBLENDCAPS_SRCCOLOR,
    D3DPBLENDCAPS_ZERO};

// The filter bits in the order of the record's filter flags; 0 marks the fixed fields.
constexpr uint32_t kFilters[t_caps::FILTER_FLAG_COUNT] = {
    D3DPTFILTERCAPS_MIPFLINEAR, 0, 0, D3DPTFILTERCAPS_MAGFANISOTROPIC, 0, D3DPTFILTERCAPS_MAGFLINEAR,
    D3DPTFILTERCAPS_MAGFPOINT, D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR,
    D3DPTFILTERCAPS_MINFPOINT, D3DPTFILTERCAPS_MIPFLINEAR, D3DPTFILTERCAPS_MIPFPOINT};

// Reduces a mask to exactly 0 or 1, whatever the bit's position. A flag of 0 gives 0, which the
// filter table relies on for its fixed fields.
int32_t Flag(uint32_t bits, uint32_t flag)
{
    return (bits & flag) ? 1 : 0;
}

// N comes from the table, but out is a bare pointer: the target array must have room for N
// entries.
template <int N>
void Flags(uint32_t bits, const uint32_t (&flags)[N], int32_t* out)
{
    for (int i = 0; i < N; ++i)
        out[i] = Flag(bits, flags[i]);
}

} // namespace

// Searches because the table does not follow Direct3D's numbering: D3DTOP_DISABLE has the value 1
// there but index 11 here. The result also indexes the record's texture_ops.
int CapsTextureOpIndex(uint32_t d3d_op)
{
    for (int i = 0; i < t_caps::TOP_FLAG_COUNT; ++i) {
        if (kTextureOps[i] == d3d_op)
            return i;
    }
    return -1;
}

void FillCapsRecord(const D3DCAPS9& d, t_caps* caps)
{
    *caps = t_caps{};
    t_caps& c = *caps;
    c.hw_rasterization = Flag(d.DevCaps, D3DDEVCAPS_HWRASTERIZATION);
    c.hw_transform_and_light = Flag(d.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Compared unsigned: an unlimited count becomes 512.
    uint32_t lights = d.MaxActiveLights;
    // Reads hw_transform_and_light, so that field must be filled first. Only a count of 0 without
    // hardware transform and lighting becomes 4; with it, 0 stays 0.
    if (lights == 0 && !c.hw_transform_and_light)
        lights = 4;
    c.max_active_lights = int32_t(std::min(lights, 512u));
    c.max_user_clip_planes = int32_t(d.MaxUserClipPlanes);
    // Keeps the masked bit itself rather than 0 or 1, so test this field for nonzero and not for
    // equality with 1.
    c.npatches = int32_t(d.DevCaps & D3DDEVCAPS_NPATCHES);
    c.max_primitive_count = int32_t(d.MaxPrimitiveCount);
    c.max_vertex_index = int32_t(d.MaxVertexIndex);
    c.fullscreen_gamma = Flag(d.Caps2, D3DCAPS2_FULLSCREENGAMMA);
    c.stream_offset = Flag(d.DevCaps2, D3DDEVCAPS2_STREAMOFFSET);
    c.nonpow2_conditional = Flag(d.TextureCaps, D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    c.color_cursor = Flag(d.CursorCaps, D3DCURSORCAPS_COLOR);
    c.max_streams = int32_t(d.MaxStreams);
    c.max_stream_stride = int32_t(d.MaxStreamStride);
    c.separate_alpha_blend = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_SEPARATEALPHABLEND);
    c.simultaneous_rts = int32_t(d.NumSimultaneousRTs);
    c.mrt_post_pixel_shader_blending = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING);
    c.mrt_independent_bit_depths = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS);
    // The version word holds the major number in its second-lowest byte and the minor in the
    // lowest: 0xFFFF0104 gives 1 and 4.
    c.ps_major = D3DSHADER_VERSION_MAJOR(d.PixelShaderVersion);
    c.ps_minor = D3DSHADER_VERSION_MINOR(d.PixelShaderVersion);
    c.ps_1x_max_value = d.PixelShader1xMaxValue;
    c.vs_major = D3DSHADER_VERSION_MAJOR(d.VertexShaderVersion);
    c.vs_minor = D3DSHADER_VERSION_MINOR(d.VertexShaderVersion);
    c.max_vs_constants = int32_t(d.MaxVertexShaderConst);
    c.texture_nonlocal_vidmem = Flag(d.DevCaps, D3DDEVCAPS_TEXTURENONLOCALVIDMEM);
    c.texture_sysmem = Flag(d.DevCaps, D3DDEVCAPS_TEXTURESYSTEMMEMORY);
    c.texture_vidmem = Flag(d.DevCaps, D3DDEVCAPS_TEXTUREVIDEOMEMORY);
    c.separate_texture_memories = Flag(d.DevCaps, D3DDEVCAPS_SEPARATETEXTUREMEMORIES);
    c.fixed_c = 1;
    // The smaller side counts, so a square texture of this size fits both limits: 4096 x 2048
    // gives 2048.
    c.max_texture_size = int32_t(std::min(d.MaxTextureWidth, d.MaxTextureHeight));
    c.max_anisotropy = int32_t(d.MaxAnisotropy);
    // These eight values, like fixed_c above, are the same for every device and do not depend on
    // the capabilities.
    static constexpr int32_t kFixed[8] = {0, 1, 0, 1, 0, 1, 1, 1};
    std::copy(kFixed, kFixed + 8, c.fixed_d);
    c.wbuffer = Flag(d.RasterCaps, D3DPRASTERCAPS_WBUFFER);
    // One capability bit fills two fields of the record, which must stay equal.
    c.depth_bias = c.depth_bias_again = Flag(d.RasterCaps, D3DPRASTERCAPS_DEPTHBIAS);
    c.slope_scale_depth_bias = Flag(d.RasterCaps, D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS);
    c.range_fog = Flag(d.RasterCaps, D3DPRASTERCAPS_FOGRANGE);
    c.table_fog = Flag(d.RasterCaps, D3DPRASTERCAPS_FOGTABLE);
    c.vertex_fog = Flag(d.RasterCaps, D3DPRASTERCAPS_FOGVERTEX);
    c.w_fog = Flag(d.RasterCaps, D3DPRASTERCAPS_WFOG);
    c.z_fog = Flag(d.RasterCaps, D3DPRASTERCAPS_ZFOG);
    // Depth and alpha tests share one table, so a comparison has the same index in both arrays.
    Flags(d.ZCmpCaps, kCompares, c.depth_cmp);
    Flags(d.AlphaCmpCaps, kCompares, c.alpha_cmp);
    Flags(d.StencilCaps, kStencilOps, c.stencil_ops);
    // Texture-operation capability bits are (operation - 1).
    for (int i = 0; i < t_caps::TOP_FLAG_COUNT; ++i)
        c.texture_ops[i] = Flag(d.TextureOpCaps, 1u << (kTextureOps[i] - 1));
    c.max_texture_blend_stages = int32_t(d.MaxTextureBlendStages);
    c.max_simultaneous_textures = int32_t(d.MaxSimultaneousTextures);
    c.cull_none = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_CULLNONE);
    c.cull_cw = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_CULLCW);
    c.cull_ccw = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_CULLCCW);
    c.dither = Flag(d.RasterCaps, D3DPRASTERCAPS_DITHER);
    c.depth_test = Flag(d.RasterCaps, D3DPRASTERCAPS_ZTEST);
    c.color_write_enable = Flag(d.PrimitiveMiscCaps, D3DPMISCCAPS_COLORWRITEENABLE);
    Flags(d.SrcBlendCaps, kBlendFactors, c.src_blend);
    Flags(d.DestBlendCaps, kBlendFactors, c.dest_blend);
    Flags(d.TextureFilterCaps, kFilters, c.filters);
    // Must follow the Flags call above, which writes every filter entry and sets this one to 0
    // from its empty mask.
    c.filters[t_caps::FILTER_FLAG_FIXED_ONE] = 1;
}

// The minor number counts only when the majors are equal: 2.0 passes for a wanted 1.4 although 0
// is below 4, while 1.1 does not.
bool ShaderVersionAtLeast(int major, int minor, int wanted_major, int wanted_minor)
{
    return major > wanted_major || (major == wanted_major && minor >= wanted_minor);
}

// Tests the most demanding tier first, and a device that misses one falls through to the next.
// With VS and PS 2.0, 8 stages give 2, 6 give 1, 4 give 0 and 3 give 3. The numbers are therefore
// not a ranking: 3 is the fallback, below 0.
int CapsShaderTier(const t_caps& caps, int stages)
{
    const bool vs20 = ShaderVersionAtLeast(caps.vs_major, caps.vs_minor, 2, 0), vs11 = ShaderVersionAtLeast(caps.vs_major, caps.vs_minor, 1, 1);
    if (vs20 && ShaderVersionAtLeast(caps.ps_major, caps.ps_minor, 2, 0) && stages > 7)
        return 2;
    if (vs11 && ShaderVersionAtLeast(caps.ps_major, caps.ps_minor, 1, 4) && stages > 5)
        return 1;
    if (!vs11)
        return 3;
    // Only VS 1.1 or higher gets here, so pixel shader version and stage count alone decide
    // between 0 and 3.
    return ShaderVersionAtLeast(caps.ps_major, caps.ps_minor, 1, 1) && stages > 3 ? 0 : 3;
}
