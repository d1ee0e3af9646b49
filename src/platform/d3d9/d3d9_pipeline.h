// The draw path: turns the state model into GL state, a program and vertex
// attributes, ready for the device's draw call. Without shaders the program
// is the fixed-function pipeline generated for the state (d3d9_ffp.h) and
// cached by its key; with a vertex and a pixel shader bound it is their
// pair, linked once (the conventions are in d3d9_shader.h); with one shader
// bound, the shader and the fixed-function half generated for the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9_ffp.h"
#include "platform/d3d9/d3d9_raster_state.h"
#include "platform/d3d9/d3d9_state.h"
#include "platform/d3d9/d3d9_vertex_input.h"

// A stream's GL buffer for one draw.
struct t_d3d_draw_stream {
    unsigned gl_buffer = 0;
    size_t offset = 0;
    UINT stride = 0;
    bool operator==(const t_d3d_draw_stream&) const = default;
};

// How often a draw found its program in the cache.
struct t_d3d_program_cache_stats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    size_t programs = 0;
};

class CD3DPipeline {
public:
    bool Init();
    void Destroy();

    // Applies the state, chooses the program and points the attributes at
    // the streams; `points` tells a point-list draw (point sprites). False
    // (logged) when the state cannot be drawn.
    bool PrepareDraw(const CD3DStateModel& state, const t_d3d_draw_stream streams[kD3DStreamCount], bool points);

    // Draws `texture` over the current viewport as a full quad with the
    // rows flipped (Present) or as is; blends by alpha when asked (cursor).
    void DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend);

    // Buffers for the data of the user-pointer draws; return the GL buffer
    // and the offset of the copy.
    unsigned StreamUserVertices(const void* data, size_t bytes, size_t* offset);
    unsigned StreamUserIndices(const void* data, size_t bytes, size_t* offset);

    // Drops the linked programs that use a shader object going away.
    void ForgetShader(unsigned gl_shader);

    t_d3d_program_cache_stats CacheStats() const;

    // GL raster state (viewport, scissor, masks, tests, blending) was changed
    // outside a draw: the next draw sets all of it.
    void ForgetRasterState() { m_raster.Forget(); }
    // A resource or object went away (its GL name may come back for another):
    // the next draw binds its vertex input and textures again.
    void ForgetBindings();

private:
    struct t_attribute {
        BYTE usage, index;
        int location;
    };
    struct t_program {
        unsigned program = 0;
        bool vertex_fog = false;  // its pixel shader fogs by the vertex stage's v_FOG0
        int ffp = -1, clip_fixup = -1, alpha_test = -1, depth_bias = -1, clip_planes = -1, clip_enable = -1;
        int fog = -1, fog_color = -1;
        int vs_c = -1, vs_i = -1, vs_b = -1, ps_c = -1, ps_i = -1, ps_b = -1;
        uint32_t shadow_units = 0;  // units the program reads through a sampler2DShadow
        std::vector<t_attribute> attributes;
        // The values the program holds, so that a draw uploads only what changed.
        std::vector<float> ffp_uploaded;  // kFfpUniformCount vec4, empty before the first upload
        float clip_fixup_uploaded[2] = {-1.0f, -1.0f};
    };
    struct t_key_hash {
        size_t operator()(const t_ffp_key& key) const;
    };
    struct t_key_equal {
        bool operator()(const t_ffp_key& a, const t_ffp_key& b) const;
    };
    struct t_stream_buffer {
        unsigned buffer = 0;
        size_t size = 0, used = 0;
    };

    t_program* FfpProgram(const t_ffp_key& key);
    t_program* FindFfpProgram(const t_ffp_key& key);
    t_program* ShaderProgram(unsigned vertex_shader, unsigned pixel_shader);
    // The GL shader object of the fixed-function half a key generates beside a shader (cached by
    // the key; 0 when it does not compile).
    unsigned FfpHalf(const t_ffp_key& key);
    void Describe(t_program* program);
    void UseProgram(unsigned program);
    // The vertex input of the state, rebuilt only when its format changed.
    const t_vertex_input* VertexInput(const CD3DStateModel& state);
    void UploadFfpValues(t_program* program);
    void BindAttributes(const t_program& program, const t_vertex_input& input,
                        const t_d3d_draw_stream streams[kD3DStreamCount]);
    void UploadShaderConstants(const t_program& program, const CD3DStateModel& state);
    // Direct3D's table fog, or vertex fog by v_FOG0, for a pixel shader that has it (u_fog, u_fog_color).
    void UploadTableFog(const t_program& program, const CD3DStateModel& state);
    // Binds the texture of the unit and applies its sampler states; a depth
    // texture compares when `compare` (a shadow sampler reads the unit).
    void ApplySampler(const CD3DStateModel& state, UINT sampler, bool compare = false);
    unsigned Stream(t_stream_buffer* stream, unsigned target, const void* data, size_t bytes, size_t* offset);

    std::unordered_map<t_ffp_key, t_program, t_key_hash, t_key_equal> m_ffp_programs;
    std::map<std::pair<unsigned, unsigned>, t_program> m_shader_programs;
    std::unordered_map<t_ffp_key, unsigned, t_key_hash, t_key_equal> m_ffp_halves;
    t_d3d_program_cache_stats m_stats;
    unsigned m_vao = 0;
    uint32_t m_enabled_attributes = 0;  // attribute arrays enabled in m_vao
    t_stream_buffer m_vertex_stream, m_index_stream;
    float m_ffp_values[kFfpUniformCount][4] = {};
    CD3DRasterCache m_raster;
    // What the draw path left bound, so that a draw sets only what differs.
    unsigned m_program_in_use = 0;
    unsigned m_bound_textures[kD3DSamplerCount] = {};  // per sampler unit
    t_vertex_input m_input;
    DWORD m_input_fvf = 0;
    const void* m_input_declaration = nullptr;
    bool m_input_valid = false;
    const t_program* m_attributes_program = nullptr;  // whose attributes point at m_attributes_streams
    t_d3d_draw_stream m_attributes_streams[kD3DStreamCount];
    t_ffp_key m_last_key = {};
    t_program* m_last_ffp_program = nullptr;
    unsigned m_quad_program = 0;
    int m_quad_rect = -1, m_quad_flip = -1;
};

// Compiles and links a vertex and fragment shader from GLSL; 0 (logged) on failure.
unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source);
