// The render device's records and enumerations: what every subsystem passes
// to CRendDevice (rend_device.h). Callers always pass these engine values,
// never Direct3D's; the device maps them onto Direct3D.
#pragma once

#include <cstdint>

// ---- handles ----

// A texture of the texture server: a 32-bit slot with its generation, 0 (and kNoTexture) for none.
// A handle whose texture was freed resolves to nothing.
using TexHandle = uint32_t;
// Load flags of texture requests (LoadTexture), bits of one 32-bit word; the texture server adds
// TXF_SOURCE and TXF_CACHED itself.
enum ETextureLoadFlags : uint32_t {
    TXF_SYSTEM_MEMORY = 0x1,    // the Direct3D texture lives in system memory
    TXF_SOURCE = 0x2,           // the source image is loaded (no further effect)
    TXF_FORCE16 = 0x4,          // 16-bit texels, no automatic compression ("force16bits")
    TXF_FORCE32 = 0x8,          // 32-bit texels, no automatic compression ("force32bits"); wins over TXF_FORCE16
    TXF_SINGLE_MIP = 0x20,      // one mip level
    TXF_CUBE = 0x100,           // cube map
    TXF_NO_SIZE_LIMIT = 0x200,  // "Render core\max texsize" does not apply
    TXF_CACHED = 0x400,         // the cached .dds: its own format and mips, whole top levels dropped to fit
    TXF_UNIQUE = 0x1000,        // always a new entry, even for a known name
    TXF_NO_DXT1_DXT5 = 0x2000,  // never compressed to DXT1 or DXT5
    TXF_ALWAYS_LOAD = 0x4000,   // exempt from "Render core\Debug\Disable textures"
    TXF_MANAGED = 0x8000,       // the managed pool even with TXF_SYSTEM_MEMORY
    TXF_KEEP_FORMAT = 0x10000,  // the source's own pixel format when converting
    TXF_PACKED_MAP = 0x20000,   // a packed material map (a cache key of its own, no other effect)
    TXF_CHECK_SOURCE = 0x40000, // the source's file time is compared with the cache outside editor mode too
};
// The one handle value besides 0 that names no texture (callers pass it for "none" too).
constexpr TexHandle kNoTexture = 0xFFFFFFFFu;

// A shader of the shader cache: a 32-bit slot with its generation, 0 for none. The handle keeps
// its identity across a reload of the shader script.
using ShaderHandle = uint32_t;
// A vertex-shader handle, always 32 bits and never a pointer: a Direct3D FVF code (both top bits
// clear), kVShaderSlotBit | slot of the device's vertex-shader table, or kVShaderDeclBit |
// vertex-declaration id.
using VShaderHandle = uint32_t;
constexpr VShaderHandle kVShaderSlotBit = 0x80000000u;
constexpr VShaderHandle kVShaderDeclBit = 0x40000000u;
// A render-state or sampler-state value. Pointer-wide, because RENDERSTATE_TEXTURE0 carries a
// device texture; every other id carries a 32-bit value (float states as the float's bits),
// zero-extended. -1 is the answer of a get that has no engine value.
using RSValue = intptr_t;
// An effect parameter, technique or pass: the effect layer's pointer-wide handle.
using FxHandle = const char*;

// ---- engine enumerations ----

// Render-state ids; 0, 8 and 37 are unassigned.
enum ERenderState : int32_t {
    RENDERSTATE_ZENABLE = 1,
    RENDERSTATE_SHADEMODE = 2,
    RENDERSTATE_ZWRITEENABLE = 3,
    RENDERSTATE_SRCBLEND = 4,
    RENDERSTATE_DESTBLEND = 5,
    RENDERSTATE_SRCBLENDALPHA = 6,
    RENDERSTATE_DESTBLENDALPHA = 7,
    RENDERSTATE_CULLMODE = 9,
    RENDERSTATE_ZFUNC = 10,
    RENDERSTATE_DITHERENABLE = 11,
    RENDERSTATE_ALPHABLENDENABLE = 12,
    RENDERSTATE_SEPARATEALPHABLENDENABLE = 13,
    RENDERSTATE_TEXTURE0 = 14,
    RENDERSTATE_STENCILENABLE = 15,
    RENDERSTATE_STENCILFAIL = 16,
    RENDERSTATE_STENCILZFAIL = 17,
    RENDERSTATE_STENCILPASS = 18,
    RENDERSTATE_STENCILREF = 19,
    RENDERSTATE_STENCILMASK = 20,
    RENDERSTATE_STENCILWRITEMASK = 21,
    RENDERSTATE_STENCILFUNC = 22,
    RENDERSTATE_DIFFUSEMATERIALSOURCE = 23,
    RENDERSTATE_SPECULARMATERIALSOURCE = 24,
    RENDERSTATE_LIGHTING = 25,
    RENDERSTATE_SPECULARENABLE = 26,
    RENDERSTATE_ALPHAFUNC = 27,
    RENDERSTATE_ALPHAREF = 28,
    RENDERSTATE_ALPHATESTENABLE = 29,
    RENDERSTATE_FILLMODE = 30,
    RENDERSTATE_FOGCOLOR = 31,
    RENDERSTATE_FOGMODE = 32,
    RENDERSTATE_FOGSTART = 33,
    RENDERSTATE_FOGEND = 34,
    RENDERSTATE_FOGDENSITY = 35,
    RENDERSTATE_RANGEFOGENABLE = 36,
    RENDERSTATE_CLIPPING = 38,
    RENDERSTATE_NORMALIZENORMALS = 39,
    RENDERSTATE_TEXTUREFACTOR = 40,
    RENDERSTATE_COLORWRITEENABLE = 41,
    RENDERSTATE_EMISSIVEMATERIALSOURCE = 42,
    RENDERSTATE_BLENDOP = 43,
    RENDERSTATE_BLENDOPALPHA = 44,
    RENDERSTATE_COLORVERTEX = 45,
    RENDERSTATE_DEPTHBIAS = 46,
    RENDERSTATE_SLOPESCALEDEPTHBIAS = 47,
    RENDERSTATE_POINTSIZE = 48,
};
// Ids the render-state stacks have room for (0-49).
constexpr int kRenderStateSlots = 50;

// Sampler kinds; 5-9 are texture-stage states of the same stage.
enum ESamplerKind : int32_t {
    SAMPLER_MINFILTER = 0,
    SAMPLER_MAGFILTER = 1,
    SAMPLER_MIPFILTER = 2,
    SAMPLER_ADDRESS = 3,  // U and V together; reads back the U mode
    SAMPLER_MAXANISOTROPY = 4,
    SAMPLER_COLORARG1 = 5,
    SAMPLER_COLORARG2 = 6,
    SAMPLER_ALPHAARG1 = 7,
    SAMPLER_ALPHAARG2 = 8,
    SAMPLER_TEXTURETRANSFORM = 9,
    SAMPLER_MIPMAPLODBIAS = 10,
    SAMPLER_BORDERCOLOR = 11,
    SAMPLER_ADDRESSU = 12,
    SAMPLER_ADDRESSV = 13,
};
constexpr int kSamplerKinds = 14;
constexpr int kSamplerCount = 16;

// Values of the enumerated states: blend factors 0-12 (Direct3D's order from ZERO), comparisons
// 0-7 (NEVER .. ALWAYS), stencil operations 0-7 (KEEP .. DECR) are the Direct3D value minus 1.
enum EBlendFactor : int32_t {
    BLEND_ZERO, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLEND_DESTALPHA,
    BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR, BLEND_SRCALPHASAT, BLEND_BOTHSRCALPHA,
    BLEND_BOTHINVSRCALPHA,
};
enum ECompare : int32_t {
    CMP_NEVER, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS,
};
enum EStencilOp : int32_t {
    STENCILOP_KEEP, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT, STENCILOP_INVERT,
    STENCILOP_INCR, STENCILOP_DECR,
};
enum ECullMode : int32_t { CULL_CW = 0, CULL_CCW = 1, CULL_NONE = 2 };
enum EBlendOp : int32_t { BLENDOP_ADD, BLENDOP_SUBTRACT, BLENDOP_REVSUBTRACT, BLENDOP_MIN, BLENDOP_MAX };
enum EFogMode : int32_t { FOG_NONE, FOG_LINEAR, FOG_EXP, FOG_EXP2 };

// Texture arguments of SAMPLER_COLORARG1 .. SAMPLER_ALPHAARG2, with the two modifier flags.
enum ETextureArg : int32_t {
    TEXARG_CURRENT = 0,
    TEXARG_DIFFUSE = 1,
    TEXARG_SPECULAR = 2,
    TEXARG_TEXTURE = 3,
    TEXARG_TFACTOR = 4,
};
constexpr int32_t TEXARG_ALPHAREPLICATE = 0x1000000;
constexpr int32_t TEXARG_COMPLEMENT = 0x2000000;

// SAMPLER_TEXTURETRANSFORM flags; 0 disables the transform.
enum ETexTransformFlags : int32_t {
    TEXTRANSFORM_COUNT1 = 0x1,
    TEXTRANSFORM_COUNT2 = 0x2,
    TEXTRANSFORM_COUNT3 = 0x4,
    TEXTRANSFORM_COUNT4 = 0x8,
    TEXTRANSFORM_PROJECTED = 0x10,
};

// Fixed-function texture-stage operations, the device's own codes: 1-24 equal Direct3D's
// operations, 25-30 are combinations.
enum EStageOp : int32_t {
    STAGEOP_DISABLE = 1,
    STAGEOP_SELECTARG1 = 2,
    STAGEOP_SELECTARG2 = 3,
    STAGEOP_MODULATE = 4,
    STAGEOP_MODULATE2X = 5,
    STAGEOP_MODULATE4X = 6,
    STAGEOP_ADD = 7,
    STAGEOP_ADDSIGNED = 8,
    STAGEOP_ADDSIGNED2X = 9,
    STAGEOP_SUBTRACT = 10,
    STAGEOP_ADDSMOOTH = 11,
    STAGEOP_BLENDDIFFUSEALPHA = 12,
    STAGEOP_BLENDTEXTUREALPHA = 13,
    STAGEOP_BLENDFACTORALPHA = 14,
    STAGEOP_BLENDTEXTUREALPHAPM = 15,
    STAGEOP_BLENDCURRENTALPHA = 16,
    STAGEOP_PREMODULATE = 17,
    STAGEOP_MODULATEALPHA_ADDCOLOR = 18,
    STAGEOP_MODULATECOLOR_ADDALPHA = 19,
    STAGEOP_MODULATEINVALPHA_ADDCOLOR = 20,
    STAGEOP_MODULATEINVCOLOR_ADDALPHA = 21,
    STAGEOP_BUMPENVMAP = 22,
    STAGEOP_BUMPENVMAPLUMINANCE = 23,
    STAGEOP_DOTPRODUCT3 = 24,
    STAGEOP_COPYPREV = 25,         // select argument 2; refused on stage 0 for colour
    STAGEOP_COPYCURRENT = 26,      // select argument 1
    STAGEOP_INVCOPYPREV = 27,      // modulate colour, add alpha; refused on stage 0 for colour
    STAGEOP_INVCOPYCURRENT = 28,   // modulate alpha, add colour (reads back as STAGEOP_ADD)
    STAGEOP_MODULATEALPHA = 29,    // modulate by the texture's alpha
    STAGEOP_REPLICATEALPHA = 30,   // the texture's alpha
};
constexpr int kStageCount = 16;

// Engine pixel formats; the shadow-buffer ids share their Direct3D formats with the depth ids.
enum EPixelFormat : int32_t {
    PIXELFORMAT_A8R8G8B8 = 0,
    PIXELFORMAT_R8G8B8 = 1,
    PIXELFORMAT_X8R8G8B8 = 2,
    PIXELFORMAT_R5G6B5 = 3,
    PIXELFORMAT_R3G3B2 = 4,
    PIXELFORMAT_X1R5G5B5 = 5,
    PIXELFORMAT_A1R5G5B5 = 6,
    PIXELFORMAT_A4R4G4B4 = 7,
    PIXELFORMAT_A8 = 8,
    PIXELFORMAT_X4R4G4B4 = 9,
    PIXELFORMAT_A8P8 = 10,
    PIXELFORMAT_P8 = 11,
    PIXELFORMAT_L8 = 12,
    PIXELFORMAT_U8V8 = 13,
    PIXELFORMAT_A8L8 = 14,
    PIXELFORMAT_DXT1 = 15,
    PIXELFORMAT_DXT2 = 16,
    PIXELFORMAT_DXT3 = 17,
    PIXELFORMAT_DXT4 = 18,
    PIXELFORMAT_DXT5 = 19,
    PIXELFORMAT_DEPTH16 = 20,
    PIXELFORMAT_DEPTH32 = 21,
    PIXELFORMAT_DEPTH24STENCIL8 = 22,
    PIXELFORMAT_F16R = 23,
    PIXELFORMAT_F16R16G = 24,
    PIXELFORMAT_F16R16G16B16A = 25,
    PIXELFORMAT_F32R = 26,
    PIXELFORMAT_F32R32G = 27,
    PIXELFORMAT_F32R32G32B32A = 28,
    PIXELFORMAT_G16R16 = 29,
    PIXELFORMAT_A16R16G16B16 = 30,
    PIXELFORMAT_SHADOWBUFFER16 = 31,
    PIXELFORMAT_SHADOWBUFFER24 = 32,
    PIXELFORMAT_SHADOWBUFFER32 = 33,
    PIXELFORMAT_UNKNOWN = 34,  // the vendor "NULL" render-target format
    PIXELFORMAT_NONE = 35,     // no format (Direct3D's unknown format)
};

enum EPrimitiveKind : int32_t {
    PRIMITIVE_TRIANGLELIST = 0,
    PRIMITIVE_TRIANGLESTRIP = 1,
    PRIMITIVE_TRIANGLEFAN = 2,
    PRIMITIVE_POINTLIST = 3,
    PRIMITIVE_LINELIST = 4,
    PRIMITIVE_LINESTRIP = 5,
};

// Transform kinds; 3 is unassigned, 4-11 are the texture transforms of stages 0-7.
enum ETransformKind : int32_t {
    TRANSFORM_PROJECTION = 0,
    TRANSFORM_WORLD = 1,
    TRANSFORM_VIEW = 2,
    TRANSFORM_TEXTURE0 = 4,
    TRANSFORM_TEXTURE7 = 11,
};

// Buffer kinds (LockBuffer, GetBufferBits, SaveBufferTGA) and Clear flags.
enum EBufferKind : int32_t { BUFFER_COLOR = 1, BUFFER_DEPTH = 2, BUFFER_STENCIL = 4 };
enum EClearFlags : uint32_t { CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };

// Device notifications, passed to OnDeviceNotify as the pair (code, 0).
enum EDeviceNotify : int32_t { DEVICE_NOTIFY_LOST = 2, DEVICE_NOTIFY_RESTORED = 3 };

// Init flags (Init's fourth argument).
enum EDeviceInitFlags : uint32_t {
    DEVICE_INIT_UNSUPPORTED = 0x1,  // an internal error
    DEVICE_INIT_DEPTH = 0x4,        // the device gets a depth buffer
    DEVICE_INIT_STENCIL8 = 0x8,     // at least 8 stencil bits
    DEVICE_INIT_CLIPPING = 0x40,    // the default states turn clipping on
    DEVICE_INIT_CORE = 0x80,        // antialiasing quality from the configuration; the core hears of loss and restore
    DEVICE_INIT_FRAME = 0x800,      // a window the device makes gets a frame
};

// ---- statistics ----

// The words of the statistics block, with their labels in the statistics line. The device counts
// its own; the others are counted by the render backend and other callers.
enum ERenderStat : int32_t {
    STAT_FRAMES = 0,              // (not printed) incremented at each reset
    STAT_TRIANGLES = 1,           // t
    STAT_VERTICES = 2,            // v
    STAT_DRAW_CALLS = 3,          // DP
    STAT_STATE_SETS = 4,          // RS: render- and sampler-state sets, texture-stage restores (7 each)
    STAT_TEXTURE_SETS = 5,        // TX
    STAT_STATE_BLOCKS = 6,        // SB
    STAT_TRANSFORM_SETS = 7,      // TM
    STAT_VERTEX_SHADER_SETS = 8,  // VS
    STAT_PIXEL_SHADER_SETS = 9,   // PS
    STAT_VERTEX_BUFFER_SETS = 10, // VB
    STAT_INDEX_BUFFER_SETS = 11,  // IB
    STAT_LIGHTS_SET = 12,         // (not printed)
    STAT_LIGHT_ENABLES = 13,      // (not printed)
    STAT_RESERVED_14 = 14,        // (not printed)
    STAT_GEOMETRY = 15,           // G: geometry drawn (render backend)
    STAT_ANIMATED_PASSES = 16,    // (not printed) animated shader passes begun
    STAT_EFFECT_PARAMS = 17,      // FX: effect-parameter sets
    STAT_TECHNIQUE_SETS = 18,     // SP
    STAT_VERTEX_FORMAT_SETS = 19, // FVF
    STAT_LIGHT_SET_CHANGES = 20,  // LC
    STAT_SUN_SHADOW_CASTERS = 21, // SSC
    STAT_LIGHTS = 22,             // L, first number: visible lights
    STAT_LIGHTS_CULLED = 23,      // added to L for the second number
    STAT_QUERY_WAITS = 24,        // PF: occlusion-query reads that had to wait
    STAT_COUNT = 25,
};

// The live counters of the current frame: 25 signed 32-bit words.
struct t_render_stats {
    int32_t words[STAT_COUNT] = {};
    int32_t& operator[](ERenderStat stat) { return words[stat]; }
    int32_t operator[](ERenderStat stat) const { return words[stat]; }
};

// ---- geometry records ----

// A 3x4 engine matrix: the first three rows of a Matrix44 (row by row, translation in 3, 7, 11).
struct t_matrix34 {
    float m[12] = {};
};

// Viewport: position and size in pixels (floats), then the depth range.
struct t_viewport {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float min_z = 0.0f, max_z = 1.0f;
};

enum ELightType : int32_t { LIGHT_POINT = 0, LIGHT_SPOT = 1, LIGHT_DIRECTIONAL = 2 };

// A light, laid out as Direct3D's light after its type.
struct t_light {
    int32_t type = LIGHT_POINT;
    float diffuse[4] = {}, specular[4] = {}, ambient[4] = {};
    float position[3] = {}, direction[3] = {};
    float range = 0.0f, falloff = 0.0f;
    float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;
};

// An oriented box: rows 0-2 of the 3x3 part are its axes, the translation column its centre;
// then one half-extent per axis.
struct t_oriented_box {
    t_matrix34 frame;
    float extents[3] = {};
};

// ---- capabilities ----

// The capability record: 165 32-bit fields in a fixed order that readers index. Flags are 0 or 1
// unless said otherwise; the fixed and reserved fields carry no capability.
struct t_caps {
    // Indices of the comparison flags (depth_cmp, alpha_cmp).
    enum { CMP_FLAG_ALWAYS, CMP_FLAG_EQUAL, CMP_FLAG_GREATER, CMP_FLAG_GREATEREQUAL, CMP_FLAG_LESS,
           CMP_FLAG_LESSEQUAL, CMP_FLAG_NEVER, CMP_FLAG_NOTEQUAL, CMP_FLAG_COUNT };
    // Indices of the stencil-operation flags.
    enum { STENCIL_FLAG_DECR, STENCIL_FLAG_DECRSAT, STENCIL_FLAG_INCR, STENCIL_FLAG_INCRSAT, STENCIL_FLAG_INVERT,
           STENCIL_FLAG_KEEP, STENCIL_FLAG_REPLACE, STENCIL_FLAG_ZERO, STENCIL_FLAG_COUNT };
    // Indices of the texture-operation flags (alphabetical).
    enum { TOP_FLAG_ADD, TOP_FLAG_ADDSIGNED, TOP_FLAG_ADDSIGNED2X, TOP_FLAG_ADDSMOOTH, TOP_FLAG_BLENDCURRENTALPHA,
           TOP_FLAG_BLENDDIFFUSEALPHA, TOP_FLAG_BLENDFACTORALPHA, TOP_FLAG_BLENDTEXTUREALPHA,
           TOP_FLAG_BLENDTEXTUREALPHAPM, TOP_FLAG_BUMPENVMAP, TOP_FLAG_BUMPENVMAPLUMINANCE, TOP_FLAG_DISABLE,
           TOP_FLAG_DOTPRODUCT3, TOP_FLAG_MODULATE, TOP_FLAG_MODULATE2X, TOP_FLAG_MODULATE4X,
           TOP_FLAG_MODULATEALPHA_ADDCOLOR, TOP_FLAG_MODULATECOLOR_ADDALPHA, TOP_FLAG_MODULATEINVALPHA_ADDCOLOR,
           TOP_FLAG_MODULATEINVCOLOR_ADDALPHA, TOP_FLAG_PREMODULATE, TOP_FLAG_SELECTARG1, TOP_FLAG_SELECTARG2,
           TOP_FLAG_SUBTRACT, TOP_FLAG_COUNT };
    // Indices of the blend-factor flags (src_blend, dest_blend).
    enum { BLEND_FLAG_BOTHINVSRCALPHA, BLEND_FLAG_BOTHSRCALPHA, BLEND_FLAG_DESTALPHA, BLEND_FLAG_DESTCOLOR,
           BLEND_FLAG_INVDESTALPHA, BLEND_FLAG_INVDESTCOLOR, BLEND_FLAG_INVSRCALPHA, BLEND_FLAG_INVSRCCOLOR,
           BLEND_FLAG_ONE, BLEND_FLAG_SRCALPHA, BLEND_FLAG_SRCALPHASAT, BLEND_FLAG_SRCCOLOR, BLEND_FLAG_ZERO,
           BLEND_FLAG_COUNT };
    // Indices of the filter flags, two of them fixed and one repeated.
    enum { FILTER_FLAG_MIPFLINEAR, FILTER_FLAG_FIXED_ONE, FILTER_FLAG_FIXED_ZERO, FILTER_FLAG_MAGFANISOTROPIC,
           FILTER_FLAG_FIXED_ZERO2, FILTER_FLAG_MAGFLINEAR, FILTER_FLAG_MAGFPOINT, FILTER_FLAG_MINFANISOTROPIC,
           FILTER_FLAG_MINFLINEAR, FILTER_FLAG_MINFPOINT, FILTER_FLAG_MIPFLINEAR2, FILTER_FLAG_MIPFPOINT,
           FILTER_FLAG_COUNT };

    int32_t hw_rasterization = 0, hw_transform_and_light = 0, fixed_a[2] = {};
    int32_t max_active_lights = 0, max_user_clip_planes = 0, fixed_b = 0;
    int32_t npatches = 0;  // the Direct3D bit left in place: 0 or 0x1000000
    int32_t max_primitive_count = 0, max_vertex_index = 0;
    int32_t fullscreen_gamma = 0, stream_offset = 0, nonpow2_conditional = 0, color_cursor = 0,
            occlusion_query = 0;
    int32_t max_streams = 0, max_stream_stride = 0, separate_alpha_blend = 0, simultaneous_rts = 0,
            mrt_post_pixel_shader_blending = 0, mrt_independent_bit_depths = 0;
    int32_t ps_major = 0, ps_minor = 0;
    float ps_1x_max_value = 0.0f;
    int32_t vs_major = 0, vs_minor = 0, max_vs_constants = 0;
    int32_t texture_nonlocal_vidmem = 0, texture_sysmem = 0, texture_vidmem = 0, separate_texture_memories = 0,
            fixed_c = 0, max_texture_size = 0, max_anisotropy = 0;
    int32_t reserved_a = 0, fixed_d[8] = {};
    int32_t wbuffer = 0, depth_bias = 0, depth_bias_again = 0, slope_scale_depth_bias = 0, range_fog = 0,
            table_fog = 0, vertex_fog = 0, w_fog = 0, z_fog = 0;
    int32_t depth_cmp[CMP_FLAG_COUNT] = {};
    int32_t alpha_cmp[CMP_FLAG_COUNT] = {};
    int32_t stencil_ops[STENCIL_FLAG_COUNT] = {};
    int32_t texture_ops[TOP_FLAG_COUNT] = {};
    int32_t max_texture_blend_stages = 0, max_simultaneous_textures = 0;
    int32_t cull_none = 0, cull_cw = 0, cull_ccw = 0, fixed_e[3] = {}, dither = 0, fixed_f = 0, reserved_b = 0,
            depth_test = 0, fixed_g = 0, color_write_enable = 0;
    int32_t src_blend[BLEND_FLAG_COUNT] = {};
    int32_t dest_blend[BLEND_FLAG_COUNT] = {};
    int32_t filters[FILTER_FLAG_COUNT] = {};
    int32_t reserved_c[8] = {};
    int32_t dxt[5] = {};  // DXT1 .. DXT5 textures
};
static_assert(sizeof(t_caps) == 165 * 4, "the capability record is 165 32-bit fields");

// ---- vertex and index buffers ----

class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

// A device vertex buffer (CreateVertexBuffer).
struct t_vb_record {
    IDirect3DVertexBuffer9* buffer = nullptr;
    int32_t vertex_count = 0;
    int32_t vertex_size = 0;  // bytes
    int32_t stride = 0;       // equal to the vertex size
    uint32_t fvf = 0;         // Direct3D FVF code
    uint32_t usage = 0;       // Direct3D usage
    uint32_t pool = 0;        // Direct3D pool
};

// A device index buffer (CreateIndexBuffer).
struct t_ib_record {
    IDirect3DIndexBuffer9* buffer = nullptr;
    int32_t index_count = 0;
    int32_t is_32bit = 0;
    uint32_t usage = 0;  // Direct3D usage
};

// Buffer flags of CreateVertexBuffer and CreateIndexBuffer.
enum EBufferFlags : uint32_t {
    BUFFER_DYNAMIC = 0x1,
    BUFFER_WRITEONLY = 0x2,
    BUFFER_MANAGED = 0x4,        // managed pool; the engine object does not register with its server
    BUFFER_VB_SYSTEMMEM = 0x8,   // vertex buffers: system memory unless managed
    BUFFER_IB_32BIT = 0x10,      // index buffers: 32-bit indices
    BUFFER_IB_SYSTEMMEM = 0x20,  // index buffers: system memory unless managed
};

// ---- vertex declarations ----

// An engine vertex element of CreateVertexDeclaration: Direct3D's usage and type codes; the
// stream is 0 and offsets accumulate.
struct t_vertex_element {
    uint32_t usage = 0;
    uint32_t type = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(t_vertex_element) == 12, "a vertex element is 12 bytes");

// The same with a stream number, for CreateVertexDeclarationWithStreams; offsets run on across
// streams.
struct t_vertex_element_stream {
    uint16_t stream = 0;
    uint16_t unused_a = 0;
    uint32_t usage = 0;
    uint32_t type = 0;
    uint32_t unused_b = 0;
};
static_assert(sizeof(t_vertex_element_stream) == 16, "a vertex element with its stream is 16 bytes");
