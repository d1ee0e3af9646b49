// The draw path: turns the state model into GL state, a program and vertex
// attributes, ready for the device's draw call. Without shaders the program
// is the fixed-function pipeline generated for the state (d3d9_ffp.h) and
// cached by its key; with a vertex and a pixel shader bound it is their
// pair, linked once (the conventions are in d3d9_shader.h); with one shader
// bound, the shader and the fixed-function half generated for the other.
//
// Every program reads its inputs at the fixed places of
// D3DAttributeLocation, so the vertex arrays are kept one per vertex input
// and stream layout and serve every such program; a program with an input
// outside those places has vertex arrays of its own. A draw binds a vertex
// array only when its input, streams or program's kind of places changed,
// and uploads only the uniform values that differ from what the program
// holds. The fixed-function key and the raster state are worked out again
// only for the parts of the state written since the draw before
// (CD3DStateModel::changed, which the device clears after each draw); each
// program keeps its own u_ffp values and works out, and compares for upload,
// only the parts written since its own last draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
    // the state's streams, or at `user_stream` alone when not null;
    // `points` tells a point-list draw (point sprites). Takes state.changed
    // into what it keeps, so the caller clears it after. False (logged) when
    // the state cannot be drawn.
    bool PrepareDraw(const CD3DStateModel& state, const t_d3d_draw_stream* user_stream, bool points);

    // What a textured quad shows of its texture: a rectangle in texture
    // coordinates (u0, v0, u1, v1), sampled with the texture's own filter
    // (0) or with GL_NEAREST or GL_LINEAR whatever the texture's state.
    struct t_quad_source {
        float uv_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        int filter = 0;
    };
    // Draws `texture` over the current viewport as a full quad with the
    // rows flipped (Present) or as is; blends by alpha when asked (cursor).
    void DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend);
    void DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend,
                         const t_quad_source& source);

    // Buffers for the data of the user-pointer draws: the vertices go at a
    // multiple of the stride and answer the GL buffer and the index of the
    // first vertex copied; the indices go into the bound vertex array's index
    // buffer (after PrepareDraw) and answer their byte offset.
    unsigned StreamUserVertices(const void* data, size_t bytes, UINT stride, UINT* first_vertex);
    size_t StreamUserIndices(const void* data, size_t bytes);
    // Binds the index buffer of an indexed draw to the vertex array of the
    // draw (after PrepareDraw).
    void BindIndexBuffer(unsigned gl_buffer);

    // Drops the linked programs that use a shader object going away.
    void ForgetShader(unsigned gl_shader);

    t_d3d_program_cache_stats CacheStats() const;

    // GL raster state (viewport, scissor, masks, tests, blending) was changed
    // outside a draw: the next draw sets all of it.
    void ForgetRasterState() { m_raster.Forget(); }
    // A resource or object went away (its GL name may come back for another):
    // the next draw binds its vertex input and textures again.
    void ForgetBindings();
    // A GL buffer is deleted: the vertex arrays that read it go.
    void ForgetBuffer(unsigned gl_buffer);

private:
    struct t_attribute {
        BYTE usage, index;
        int location;
    };
    // A uniform of the layer's (a shader's constant file, u_ffp, the clip
    // planes, ...): the values the program holds, so that a draw uploads only
    // those that changed.
    struct t_held_registers {
        int location = -1;
        int count = 0;            // active registers of the program's array
        std::vector<int> values;  // count x width words as uploaded (floats as their bits); empty before the first upload
    };
    // The u_ffp values of a program as last worked out, for its key and slots.
    struct t_ffp_values {
        t_ffp_key key = {};
        int slots = -1;
        float values[kFfpUniformCount][4] = {};
    };
    struct t_program {
        unsigned program = 0;
        uint64_t drawn = 0;  // the serial of its last draw (0: none)
        std::unique_ptr<t_ffp_values> ffp_values;  // made at its first draw that reads u_ffp
        bool vertex_fog = false;  // its pixel shader fogs by the vertex stage's v_FOG0
        UINT fixup_size[2] = {};  // the viewport's width and height its u_clip_fixup was worked out for
        t_held_registers ffp, vs_c, vs_i, vs_b, ps_c, ps_i, ps_b;
        t_held_registers clip_fixup, alpha_test, depth_bias, clip_planes, clip_enable, fog, fog_color;
        uint32_t shadow_units = 0;  // units the program reads through a sampler2DShadow
        std::vector<t_attribute> attributes;
        bool fixed_places = true;  // every attribute at its D3DAttributeLocation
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
    // A vertex array object and what it holds.
    struct t_vertex_array {
        unsigned vao = 0;
        const t_program* owner = nullptr;  // null when it serves every fixed-place program
        t_d3d_draw_stream streams[kD3DStreamCount];  // of the streams the input reads
        uint32_t enabled = 0;              // attribute places with an array
        unsigned element_buffer = 0;       // bound as its index buffer; ~0u after that buffer went
    };

    t_program* FfpProgram(const t_ffp_key& key);
    // The program of a key from the cache, made on a miss; `stored` gets the cache's copy of the key.
    t_program* FindFfpProgram(const t_ffp_key& key, const t_ffp_key** stored);
    t_program* ShaderProgram(unsigned vertex_shader, unsigned pixel_shader);
    // The GL shader object of the fixed-function half a key generates beside a shader (cached by
    // the key; 0 when it does not compile).
    unsigned FfpHalf(const t_ffp_key& key);
    void Describe(t_program* program);
    // The fixed-function key of the state, built again only when the key's
    // states, the kinds of the textures of the stages it reads, the vertex
    // input or `points` changed.
    const t_ffp_key& Key(const CD3DStateModel& state, const t_vertex_input& input, bool points);
    // Sets the raster state of a draw whose program writes the clip distances of `clip_planes`.
    void ApplyRasterState(const CD3DStateModel& state, DWORD clip_planes);
    // The kD3DChanged* parts written since the program's last draw, which
    // this draw now is.
    uint32_t TakeWrittenParts(t_program* program);
    // Works out the program's u_ffp values for `key` (the `written` parts)
    // and uploads those that differ from what it holds.
    void UploadFfpValues(t_program* program, const CD3DStateModel& state, const t_ffp_key& key, uint32_t written);
    void UseProgram(unsigned program);
    // The vertex input of the state, rebuilt only when its format changed.
    const t_vertex_input* VertexInput(const CD3DStateModel& state);
    // Binds the vertex array of the program's inputs on the streams, made on
    // first use, and the generic values of the inputs it leaves out.
    void BindVertexArray(const t_program& program, const t_vertex_input& input,
                         const t_d3d_draw_stream streams[kD3DStreamCount]);
    // Makes the vertex array of the input on the streams: the elements at
    // their fixed places, or where the owner (when not null) reads them.
    void FillVertexArray(t_vertex_array* array, const t_program* owner, const t_program& program,
                         const t_vertex_input& input, const t_d3d_draw_stream streams[kD3DStreamCount]);
    void SetGenericValues(const t_program& program, uint32_t enabled);
    void BindVao(unsigned vao);
    void UploadShaderConstants(t_program* program, const CD3DStateModel& state);
    // Uploads the values of `values` (the uniform's first ones, `width` words
    // each: 4 or 2 floats, 4 integers or 1 integer) that differ from what the
    // program holds, as one run from the first to the last that changed.
    // With `runs`, only registers within those `run_count` runs [first, end)
    // are compared: the others are known to be what the program holds.
    static void UploadRegisters(t_held_registers* held, const void* values, int width, bool floats,
                                const t_ffp_slot_run* runs = nullptr, int run_count = 0);
    // Direct3D's table fog, or vertex fog by v_FOG0, for a pixel shader that has it (u_fog, u_fog_color).
    void UploadTableFog(t_program* program, const CD3DStateModel& state);
    // Binds the texture of the unit and applies its sampler states; a depth
    // texture compares when `compare` (a shadow sampler reads the unit).
    void ApplySampler(const CD3DStateModel& state, UINT sampler, bool compare = false);
    size_t Stream(t_stream_buffer* stream, unsigned target, const void* data, size_t bytes, size_t align);

    std::unordered_map<t_ffp_key, t_program, t_key_hash, t_key_equal> m_ffp_programs;
    std::map<std::pair<unsigned, unsigned>, t_program> m_shader_programs;
    std::unordered_map<t_ffp_key, unsigned, t_key_hash, t_key_equal> m_ffp_halves;
    t_d3d_program_cache_stats m_stats;
    t_stream_buffer m_vertex_stream, m_index_stream;
    CD3DRasterCache m_raster;
    // What the last draws worked out, and the kD3DChanged* parts written
    // since each was (all after Init).
    t_ffp_key m_key = {};
    UINT m_key_stages = 0;  // the stages of the key's cascade (until the first without an operation)
    uint8_t m_key_textures[kD3DStageCount] = {};  // each of those stages' texture kind as the key has it
    bool m_key_points = false;
    uint32_t m_key_changes = kD3DChangedAll;
    t_gl_raster_state m_raster_wanted = {};
    DWORD m_raster_clip_planes = 0;
    uint32_t m_raster_changes = kD3DChangedAll;
    // The program of m_key, looked up again only after the key was built again.
    t_program* m_key_program = nullptr;
    // Draws counted from 1, and the last draw before which each kD3DChanged*
    // part was written (by bit): a program takes the parts written after its
    // own last draw (t_program::drawn).
    uint64_t m_draw_serial = 0;
    uint64_t m_part_written[kD3DChangedPartCount] = {};
    // The u_ffp slot runs of the parts the last program's values were worked out for.
    uint32_t m_runs_parts = 0;
    t_ffp_slot_run m_runs[kFfpMaxSlotRuns] = {};
    int m_run_count = 0;
    // The streams of the draw: the user stream, or the state's streams that the vertex input reads.
    t_d3d_draw_stream m_streams[kD3DStreamCount];
    // What the draw path left bound, so that a draw sets only what differs.
    unsigned m_program_in_use = 0;
    unsigned m_bound_textures[kD3DSamplerCount] = {};  // per sampler unit
    t_vertex_input m_input;
    DWORD m_input_fvf = 0;
    const void* m_input_declaration = nullptr;
    bool m_input_valid = false;
    uint32_t m_input_streams = 0;  // the streams the input's elements read
    // Vertex arrays by their input, streams and owner (VertexArrayKey).
    std::unordered_map<std::string, t_vertex_array> m_vertex_arrays;
    t_vertex_array* m_array = nullptr;  // of the last draw; null when the next draw looks it up
    unsigned m_bound_vao = 0;
    unsigned m_quad_vao = 0;                      // without arrays, for DrawTextureQuad
    const t_program* m_generics_for = nullptr;    // whose missing inputs the generic values serve
    uint32_t m_generic_white = 0;                 // places whose generic value is white, not (0, 0, 0, 1)
    // The fixed-function programs of the last draws, the latest first: a
    // scene that switches among a few keys finds them without hashing. The
    // key is the cache's own copy (its entries stay in place until Destroy).
    struct t_recent_program {
        const t_ffp_key* key;
        t_program* program;
    };
    static constexpr int kRecentPrograms = 4;
    t_recent_program m_recent_programs[kRecentPrograms] = {};
    int m_recent_count = 0;
    unsigned m_quad_program = 0;
    int m_quad_rect = -1, m_quad_flip = -1, m_quad_uv = -1;
    unsigned m_quad_samplers[2] = {};  // GL_NEAREST, GL_LINEAR; clamped
};

// Compiles and links a vertex and fragment shader from GLSL; 0 (logged) on failure.
unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source);
