// The fixed-function pipeline as generated GLSL. CD3DPipeline reduces the
// state model to a t_ffp_key (only what changes the program's code), asks
// for the program of that key from its cache, and uploads the values (the
// matrices, lights, material, fog, factors) as one uniform array u_ffp whose
// layout the kFfp* slots below give. A draw with only one shader bound takes
// the other half from here: the fragment stages behind a vertex shader, or
// the vertex stages before a pixel shader, meeting the shader through the
// varyings of d3d9_shader.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9_state.h"

struct t_vertex_input;

// What one texture stage contributes to the program.
struct t_ffp_stage_key {
    uint8_t color_op, alpha_op;  // D3DTOP_*; the first stage whose colour op is DISABLE ends the cascade
    uint8_t color_arg[3], alpha_arg[3];  // argument 0, 1, 2 (D3DTA_* with modifiers)
    uint8_t result_temp;         // D3DTSS_RESULTARG is D3DTA_TEMP
    uint8_t texture_kind;        // 0 samples nothing, 1 2-D, 2 cube
    uint8_t coord_source;        // a coordinate set 0-7, or 8 + the D3DTSS_TCI_* mode >> 16
    uint8_t coord_components;    // components of the vertex coordinate set (0: absent)
    uint8_t transform_count;     // D3DTTFF count 0-4
    uint8_t projected;
};

// Which half of a draw the key generates besides a shader.
enum EFfpBeside : uint8_t {
    FFP_BOTH = 0,           // no shader: both halves
    FFP_AFTER_VERTEX = 1,   // the fragment half, fed by a vertex shader's varyings
    FFP_BEFORE_PIXEL = 2,   // the vertex half, feeding a pixel shader's varyings
};

// Everything about the state that changes the generated code. All members
// are bytes, so the key compares and hashes as memory.
struct t_ffp_key {
    uint8_t beside;  // EFfpBeside
    // After a vertex shader: the varyings it writes (kD3DVarying*: colours and fog, texture sets).
    uint8_t shader_colors, shader_texcoords;
    uint8_t pretransformed, normal, diffuse, specular, psize;  // what the vertex carries
    uint8_t tex_components[8];                                  // per vertex coordinate set, 0 when absent
    uint8_t lighting, specular_enable, local_viewer, normalize_normals, flat;
    uint8_t diffuse_source, ambient_source, specular_source, emissive_source;  // D3DMCS_*, resolved
    uint8_t light_type[kD3DMaxActiveLights];  // D3DLIGHTTYPE of each active light, 0 after the last
    uint8_t fog;       // 0 none, 1 vertex fog computed (or a vertex shader's), 2 table fog per pixel,
                       // 3 fog factor from specular alpha
    uint8_t fog_mode;  // D3DFOGMODE of the computed fog
    uint8_t range_fog;
    uint8_t fog_w;         // table fog reads eye depth (w), else device z
    uint8_t alpha_func;    // D3DCMP_*, 0 with the alpha test off
    uint8_t clip_planes;   // mask of user clip planes
    uint8_t point_scale, point_sprite;
    uint8_t depth_bias;    // the fragment shader biases the depth
    t_ffp_stage_key stages[kD3DStageCount];
};

// Builds the key of the state for a draw of `points` (point primitives) with the given vertex input;
// with one shader bound, the key of the other half (beside it).
void D3DFfpKey(const CD3DStateModel& state, const t_vertex_input& input, bool points, t_ffp_key* key);

// The GLSL of a key: vertex and fragment shader source (the half a shader takes is not used).
void D3DFfpGenerate(const t_ffp_key& key, std::string* vertex_source, std::string* fragment_source);

// Slots (vec4 each) of the u_ffp array.
enum : int {
    kFfpWorldViewProjection = 0,  // 4 rows
    kFfpWorldView = 4,            // 4 rows
    kFfpNormalMatrix = 8,         // 4 rows: inverse transpose of world-view
    kFfpPositionScale = 12,       // pre-transformed positions
    kFfpPositionOffset = 13,
    kFfpTextureFactor = 14,
    kFfpFogColor = 15,
    kFfpFogParams = 16,     // start, end, density, alpha reference (0-255)
    kFfpAmbient = 17,       // D3DRS_AMBIENT
    kFfpMaterial = 18,      // diffuse, ambient, specular, emissive, (power, 0, 0, 0)
    kFfpPoint = 23,         // size, minimum, maximum, viewport height
    kFfpPointScale = 24,    // A, B, C
    kFfpClipPlanes = 25,    // 6 planes in object space
    kFfpLights = 31,        // 8 lights of kFfpLightSlots each
    kFfpLightSlots = 7,     // diffuse, specular, ambient, position (w: range), direction, attenuation 0-2 and falloff, spot cosines
    kFfpStageConstants = 87,  // 8
    kFfpBumpMatrix = 95,      // 8: (00, 01, 10, 11)
    kFfpBumpLuminance = 103,  // 8: (scale, offset)
    kFfpTextureMatrices = 111,  // 8 x 4 rows
    kFfpDepthBias = 143,        // slope scale, constant
    kFfpUniformCount = 144,
};

// A run of u_ffp slots [first, end).
struct t_ffp_slot_run {
    int first, end;
};
constexpr int kFfpMaxSlotRuns = 8;
// The runs of slots that D3DFfpUniforms fills for the kD3DChanged* `parts`,
// in order, neighbours merged; answers how many (up to kFfpMaxSlotRuns).
int D3DFfpSlotRuns(uint32_t parts, t_ffp_slot_run runs[kFfpMaxSlotRuns]);

// Fills the u_ffp values for a draw with `key`: those the key's program reads
// among the first `slots` at least (the part of u_ffp the program reads), the
// others as they were. Only the values of the kD3DChanged* `parts` are worked
// out: with the key and slots of the call before, the others are still right.
void D3DFfpUniforms(const CD3DStateModel& state, const t_ffp_key& key, float out[kFfpUniformCount][4],
                    int slots = kFfpUniformCount, uint32_t parts = kD3DChangedAll);
