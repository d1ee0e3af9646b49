// The records a shader script is read into: waves, texture-coordinate
// modifiers, stages and passes, with the codes the script language stores
// (the device's own values come from shader_tables.h). In-memory records only:
// names and frame lists are owned containers, state blocks pointers.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstdint>
#include <string>
#include <vector>

class IDirect3DStateBlock9;

// Wave shapes ("SINE" ... "CONST").
enum EShaderWave : uint8_t {
    WAVE_SINE = 0,
    WAVE_TRIANGLE = 1,
    WAVE_SAWTOOTH = 2,
    WAVE_INVSAWTOOTH = 3,
    WAVE_SQUARE = 4,
    WAVE_NOISE = 5,
    WAVE_CONST = 6,
};

// A wave: its shape and its numbers in the order written (SINE: amplitude, period, phase, base;
// the cyclic shapes: amplitude, on, off, phase, base; CONST: the value).
struct t_shader_wave {
    uint8_t shape = WAVE_SINE;
    float values[5] = {};
};

// Texture-coordinate modifier kinds ("TCSCALE" ... "TCSTRETCH3"); 5 is unused.
enum EShaderTCMod : uint8_t {
    TCMOD_SCALE = 0,
    TCMOD_SHIFT = 1,
    TCMOD_ROTATE = 2,
    TCMOD_STRETCH = 3,
    TCMOD_TURB = 4,
    TCMOD_TRANSLATE = 6,
    TCMOD_ABSWORLD = 7,
    TCMOD_SHIFT3 = 8,
    TCMOD_STRETCH3 = 9,
};

// A modifier: numbers in numbers[] and waves in waves[], each in the order written ("TCROTATE":
// its wave, then the centre as numbers 0 and 1).
struct t_shader_tcmod {
    uint8_t kind = TCMOD_SCALE;
    t_shader_wave waves[3];
    float numbers[8] = {};
};

// Texture-coordinate generators ("TCGEN"); 1 is the vertex's own set, 5 is unused.
enum EShaderTCGen : uint8_t {
    TCGEN_ENV = 0,
    TCGEN_VERTEX = 1,
    TCGEN_REFLECTION = 2,
    TCGEN_PROJECTION = 3,
    TCGEN_CAMERASPACEPOS = 4,
    TCGEN_COPY = 6,
    TCGEN_PROJECTSHADOW = 7,
    TCGEN_PLANAR = 8,
    TCGEN_WORLDSPACEPOS = 9,
};

// Stage flags.
enum EShaderStageFlags : uint32_t {
    SSTAGE_ANIMMAP = 0x20,
    SSTAGE_LIGHTMAP = 0x40,
    SSTAGE_DEFAULTMAP = 0x80,
    SSTAGE_MAP = 0x100,
    SSTAGE_CUBEMAP = 0x40000,
    SSTAGE_ANIMCUBEMAP = 0x80000,
    SSTAGE_NORESIZE = 0x400000,
    SSTAGE_SKY_LIGHTING = 0x800000,
    // Any texture source of the stage.
    SSTAGE_ANY_MAP = SSTAGE_ANIMMAP | SSTAGE_LIGHTMAP | SSTAGE_DEFAULTMAP | SSTAGE_MAP | SSTAGE_CUBEMAP |
                     SSTAGE_ANIMCUBEMAP,
    SSTAGE_ANIMATED = SSTAGE_ANIMMAP | SSTAGE_ANIMCUBEMAP,
};

// Pass flags.
enum EShaderPassFlags : uint32_t {
    SPASS_ALWAYS = 0x1,  // every pass carries it
    SPASS_COLORKEY = 0x4,
    SPASS_NO_DEPTH_WRITE = 0x10,
    SPASS_CULLFRONT = 0x200,
    SPASS_CULLBACK = 0x400,
    SPASS_CULLNONE = 0x800,
    SPASS_NO_LIGHTING = 0x1000,
    SPASS_SPECULAR = 0x2000,
    SPASS_NO_BLEND = 0x4000,
    SPASS_ALPHAREF = 0x8000,
    SPASS_ALPHATEST = 0x10000,
    SPASS_WIREFRAME = 0x20000,
    SPASS_TEXTUREFACTOR = 0x100000,
    SPASS_FOG = 0x200000,
    SPASS_FOG_EXP = 0x1000000,
    SPASS_COLOR_WRITE_MASK = 0x2000000,
    SPASS_CULL_ANY = SPASS_CULLFRONT | SPASS_CULLBACK | SPASS_CULLNONE,
};

// Surface flags of a shader, read by the renderers and game code.
enum EShaderSurfaceFlags : uint32_t {
    SURFACE_HW_LIGHT_OFF = 0x1,
    SURFACE_ALPHATEST = 0x2,
    SURFACE_NO_LIGHTING = 0x4,
    SURFACE_DONT_RECEIVE_SHADOWS = 0x8,
    SURFACE_SKY_LIGHTING = 0x10,
    SURFACE_REPLICATE_GEOMETRY = 0x20,
    SURFACE_DONT_CAST_SHADOWS = 0x40,
    SURFACE_INVISIBLE = 0x80,
    SURFACE_NOCOLLISIONS = 0x100,
    SURFACE_SKIP_VFOG = 0x200,
    SURFACE_ZERO_BIAS_SHADOWS = 0x400,
    SURFACE_DONT_BLOCK_LOS = 0x800,
    SURFACE_DONT_BLOCK_LOF = 0x1000,
    SURFACE_USE_FF_PIPELINE = 0x2000,
    SURFACE_ALPHA_BLENDED = 0x8000,  // the first pass blends source alpha over its inverse
};

// Stage arguments: code 4 leaves the device's own.
enum EShaderStageArg : uint8_t { SARG_CURRENT, SARG_DIFFUSE, SARG_TEXTURE, SARG_TFACTOR, SARG_NOT_SET };

// One texture stage of a pass.
struct t_shader_stage {
    uint32_t flags = 0;
    uint8_t texture_op = 0;  // "TOP_DISABLE" ... "TOP_USER" (0-19)
    uint8_t color_op = 0;    // with "TOP_USER"
    uint8_t alpha_op = 0;
    uint8_t coord_set = 0;
    uint8_t address = 0;     // 0 wrap, 1 clamp, 2 mirror, 3 border
    uint8_t generator = TCGEN_VERTEX;
    uint8_t alpha_source = 0;  // 0 diffuse, 1 texture
    // COLORARG1, COLORARG2, ALPHAARG1, ALPHAARG2.
    uint8_t args[4] = {SARG_NOT_SET, SARG_NOT_SET, SARG_NOT_SET, SARG_NOT_SET};
    uint8_t min_filter = 0, mag_filter = 0, mip_filter = 0;
    t_shader_tcmod mods[4];
    uint8_t mod_count = 0;
    int32_t matrix_set = 0;       // "TEXMATRIX" or "PROJECT_TEXMATRIX"
    int32_t projection_done = 0;  // the "PROJECT_TEXMATRIX" projection was computed (or looked for)
    Matrix44 matrix;              // all zeros until set
    std::string map_name;         // "MAP" or "CUBEMAP"; empty for none
    TexHandle texture = 0;
    std::string projection_node;  // "PROJECT_TEXMATRIX"
    std::vector<std::string> frame_names;  // "ANIMMAP", "ANIMCUBEMAP"
    std::vector<float> frame_durations;
    std::vector<TexHandle> frame_textures;
    float total_duration = 0.0f;
};

// One pass ("STAGE" "MTEX" block).
struct t_shader_pass {
    uint32_t flags = SPASS_ALWAYS | SPASS_CULLBACK;
    uint8_t src_blend = 1;  // "ONE"
    uint8_t dst_blend = 0;  // "ZERO"
    uint8_t depth_func = 3;  // "CMP_LESSEQUAL"
    uint8_t alpha_func = 7;  // "CMP_ALWAYS"
    t_shader_wave alpha_ref_wave;
    uint32_t texture_factor = 0;
    uint32_t fog_color = 0;
    float fog_start = 0.0f, fog_end = 1000.0f, fog_density = 0.0f;
    float specular_power = 0.0f;
    uint8_t specular[3] = {255, 255, 255};
    uint8_t color_write_mask = 0;
    uint8_t stage_count = 0;
    t_shader_stage stages[6];
    IDirect3DStateBlock9* apply_block = nullptr;
    IDirect3DStateBlock9* restore_block = nullptr;
};

// Whether the pass blends source alpha over its inverse: "BLEND SRCALPHA INVSRCALPHA" without
// "DISABLE_ALPHABLEND".
inline bool BlendsAlphaOverInverse(const t_shader_pass& pass)
{
    return !(pass.flags & SPASS_NO_BLEND) && pass.src_blend == 6 && pass.dst_blend == 7;
}

// Material-info flags: the rendering technique a shader asks for.
enum EMaterialInfoFlags : uint16_t {
    MATERIAL_ALPHATEST = 0x1,      // some pass tests alpha (SURFACE_ALPHATEST)
    MATERIAL_ALPHA_BLEND = 0x2,    // the first pass blends source alpha over its inverse
    MATERIAL_NO_LIGHTING = 0x4,    // some pass disables lighting (SURFACE_NO_LIGHTING)
    MATERIAL_TWO_SIDED = 0x8,      // the first pass has "CULLNONE"
    MATERIAL_PACKED_MAP = 0x40,    // a packed material map exists
    MATERIAL_TWO_TEXTURES = 0x100, // both the base and the second texture exist
    MATERIAL_EMISSIVE = 0x200,     // the base texture's ".cfg" has "emissive"
};

// What a shader tells renderers of itself: which textures play which role (slot 0 the base
// texture, 1 the second, 2 the packed material map), how many of them there are and the flags.
struct t_material_info {
    static constexpr int kSlots = 8;
    TexHandle textures[kSlots] = {};
    uint8_t reserved[kSlots] = {};
    uint8_t channel_map[kSlots] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t map_count = 0;
    uint16_t flags = 0;
};

// The components of a packed material map, in channel order: the file suffix of the grey-scale
// image beside the base texture ("<name>#<suffix>.jpg") and what it holds.
struct t_material_component {
    const char* suffix;
    const char* name;
};
inline constexpr t_material_component kMaterialComponents[4] = {
    {"ss", "specular strength"}, {"sp", "specular power"}, {"refl", "reflectivity"}, {"illum", "self illumination"}};
