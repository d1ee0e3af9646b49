// The draw path: turns the state model into GL state, a generated GLSL
// program and vertex attributes, ready for the device's draw call. This
// first stage covers what the screen-space passes need: pre-transformed or
// transformed positions, diffuse colour and texture stage 0; the fixed-
// function generator (lights, fog, all stages) grows here.
#pragma once

#include <cstddef>
#include <map>

#include "platform/d3d9/d3d9_state.h"

// Byte layout of a flexible vertex format.
struct t_fvf_layout {
    UINT size = 0;
    UINT position_components = 0;  // 3 (XYZ), 4 (XYZRHW or XYZW), 3 + n (XYZBn)
    int normal_offset = -1;
    int diffuse_offset = -1;
    int specular_offset = -1;
    UINT tex_count = 0;
    int tex_offset[8] = {};
    UINT tex_components[8] = {};
};
bool D3DFvfLayout(DWORD fvf, t_fvf_layout* layout);

class CD3DPipeline {
public:
    bool Init();
    void Destroy();

    // Applies the state, chooses the program and points the attributes at
    // `gl_buffer` from `offset` with `stride`; false (logged) when the
    // vertex format cannot be drawn.
    bool PrepareDraw(const CD3DStateModel& state, unsigned gl_buffer, size_t offset, UINT stride);

    // Draws `texture` over the current viewport as a full quad with the
    // rows flipped (Present) or as is; blends by alpha when asked (cursor).
    void DrawTextureQuad(unsigned texture, const float ndc_rect[4], bool flip_rows, bool blend);

    // A buffer for DrawPrimitiveUP data; returns the GL buffer and offset.
    unsigned StreamUserData(const void* data, size_t bytes, size_t* offset);

private:
    struct t_program_key {
        bool pretransformed;
        bool diffuse;
        UINT tex_components;  // of texture set 0, 0 when stage 0 samples nothing
        DWORD color_op, color_arg1, color_arg2;
        DWORD alpha_op, alpha_arg1, alpha_arg2;
        bool operator<(const t_program_key& other) const;
    };
    struct t_program {
        unsigned program = 0;
        int pos_scale = -1, pos_offset = -1, clip_fixup = -1, wvp = -1, tfactor = -1;
    };
    const t_program* ProgramFor(const t_program_key& key);
    void ApplyRasterState(const CD3DStateModel& state);
    void ApplySampler(const CD3DStateModel& state, UINT sampler);

    std::map<t_program_key, t_program> m_programs;
    unsigned m_vao = 0;
    unsigned m_stream_buffer = 0;
    size_t m_stream_size = 0, m_stream_used = 0;
    unsigned m_quad_program = 0;
    int m_quad_rect = -1, m_quad_flip = -1;
};

// Compiles and links a vertex and fragment shader; 0 (logged) on failure.
unsigned D3DLinkProgram(const char* vertex_source, const char* fragment_source);
