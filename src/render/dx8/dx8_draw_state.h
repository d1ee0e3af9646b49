// What the Direct3D 9 device keeps for its transforms, shaders, draws, debug
// drawing, declarations, occlusion queries, render-target textures and the
// particle stream, in one record beside the device's other fields.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class CParticleStream;
class CRenderTargetTexture;
class IDirect3DPixelShader9;
class IDirect3DQuery9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;

// An occlusion query of the device: the Direct3D query (null while the device is lost) in the
// device's list of queries.
struct t_occlusion_query {
    IDirect3DQuery9* query = nullptr;
};

// Vertices of the debug line batches and the polygon buffer.
struct t_line2d_vertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct t_line3d_vertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(t_line2d_vertex) == 20 && sizeof(t_line3d_vertex) == 16, "line vertices are packed");

struct t_dx8_draw_state {
    static constexpr int kWorldStackSize = 64;
    static constexpr int kPixelShaderStackSize = 8;
    static constexpr int kLineVertices = 2048;
    static constexpr int kPolygonVertices = 64;

    t_dx8_draw_state();
    ~t_dx8_draw_state();

    // World-matrix stack: entry 0 is the identity and is never popped; the count is the top.
    t_matrix34 world_stack[kWorldStackSize];
    int world_count = 0;
    // World * view * projection and the inverse view (engine layout), each with a valid flag.
    Matrix44 world_view_projection, inverse_view;
    int wvp_valid = 0, inverse_view_valid = 0;
    // The last FVF code of an immediate draw and its vertex size; ~0 when empty.
    uint32_t cached_fvf = ~0u;
    uint32_t cached_fvf_size = 0;
    // Saved pixel shaders; the depth is -1 when the stack is empty.
    IDirect3DPixelShader9* pixel_shader_stack[kPixelShaderStackSize] = {};
    int pixel_shader_depth = -1;
    // Debug line batches and the polygon buffer.
    std::array<t_line2d_vertex, kLineVertices> lines2d;
    std::array<t_line3d_vertex, kLineVertices> lines3d;
    int lines2d_count = 0, lines3d_count = 0;
    std::array<t_line3d_vertex, kPolygonVertices> polygon;
    // Vertex shaders by slot (handle kVShaderSlotBit | slot, slots from 1; null for a free slot).
    std::vector<IDirect3DVertexShader9*> vertex_shaders;
    // Vertex declarations by id (from 1, over the device's life), and the one of each engine format.
    std::map<uint32_t, IDirect3DVertexDeclaration9*> declarations;
    uint32_t next_declaration = 1;
    std::map<uint32_t, uint32_t> format_declarations;
    std::list<t_occlusion_query> queries;
    std::list<CRenderTargetTexture*> render_targets;
    std::unique_ptr<CParticleStream> particles;
};
