// Programmable-pipeline objects: vertex and pixel shaders, and vertex
// declarations.
//
// Shaders take GLSL 3.30 source (the effect layer translates its HLSL to
// GLSL before creating them). The draw path links a vertex and a pixel
// shader into one program per pair and feeds them by this convention:
// - vertex inputs are named after their declaration usage and index:
//   in_POSITION0, in_NORMAL0, in_COLOR0, in_COLOR1, in_TEXCOORD0..7,
//   in_TANGENT0, in_BINORMAL0, in_BLENDWEIGHT0, in_BLENDINDICES0, in_PSIZE0;
// - constants are uniform arrays: vec4 vs_c[256], ivec4 vs_i[16], bool
//   vs_b[16] in the vertex shader and ps_c[224], ps_i[16], ps_b[16] in the
//   pixel shader (any of them may be left out);
// - sampler s of the pixel shader is the uniform ps_s<s> (sampler2D or
//   samplerCube), bound to texture unit s; an array ps_s<s>[k] reads units
//   s to s + k - 1;
// - Direct3D's alpha test applies to the pixel shader's colour output, the
//   first `out vec4` it declares, and its depth bias to the depth the
//   shader leaves (the layer wraps the shader's main); so does table fog
//   (D3DRS_FOGENABLE with a D3DRS_FOGTABLEMODE) for a pixel shader created
//   for a model below 3.0, as Direct3D applies it after those;
// - a sampler2DShadow ps_s<s> compares: a depth texture bound to unit s is
//   read with its comparison on (reference <= stored depth gives 1);
// - the vertex shader writes Direct3D's clip-space position; the layer adds
//   `uniform vec2 u_clip_fixup;` and the GLSL helper
//   `vec4 d3d_clip_to_gl(vec4 clip)` before the source, for the vertex
//   shader to finish with gl_Position = d3d_clip_to_gl(position). The
//   helper also applies the enabled user clip planes to that clip-space
//   position, so a shader that does not call it is not clipped by them;
//   the names u_clip_planes, u_clip_enable, u_depth_bias, u_alpha_test,
//   u_fog, u_fog_color and d3d_fog and the gl_ClipDistance outputs belong
//   to the layer;
// - a shader meets the fixed-function half of a draw that binds only one
//   shader through the vec4 varyings v_COLOR0 (diffuse), v_COLOR1
//   (specular), v_TEXCOORD0..7 and v_FOG0 (x: the fog factor, 1 keeping the
//   colour): a vertex shader writes those the fixed-function pixel stages
//   read (one it leaves out reads as white, black, (0, 0, 0, 1) or no fog),
//   and the fixed-function vertex stages write every one of them for a
//   pixel shader (texture coordinates n by stage n's coordinate state);
// - vertex fog (D3DRS_FOGENABLE without a D3DRS_FOGTABLEMODE) takes its
//   factor from v_FOG0; a pixel shader for a model below 3.0 gets it after
//   it when the vertex stage writes it, as Direct3D applies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_resource.h"
#include "platform/d3d9/d3d9_state_types.h"

// What D3DCompileShaderObject adds to a shader.
enum : unsigned {
    kD3DShaderAlphaTest = 0x1,   // pixel shaders: the alpha test after the shader
    kD3DShaderDepthBias = 0x2,   // pixel shaders: Direct3D's depth bias
    kD3DShaderClipPlanes = 0x4,  // vertex shaders: user clip planes in clip space
    kD3DShaderTableFog = 0x8,    // pixel shaders: table fog after the shader
    kD3DShaderVertexFog = 0x10,  // pixel shaders: with table fog, the fog factor of v_FOG0 in its place
};

// The varyings of the fixed-function meeting (bits of a mask).
enum : uint32_t {
    kD3DVaryingColor0 = 0x1,
    kD3DVaryingColor1 = 0x2,
    kD3DVaryingTexCoord0 = 0x4,  // TEXCOORD n is kD3DVaryingTexCoord0 << n
    kD3DVaryingFog = 0x400,
};
// The varyings of the meeting that `source` declares with the qualifier
// ("out" for a vertex shader's, "in" for a pixel shader's), as `<qualifier> vec4 v_<NAME>`.
uint32_t D3DShaderVaryings(const std::string& source, const char* qualifier);

class IDirect3DVertexShader9 final : public CD3DDeviceChild {
public:
    IDirect3DVertexShader9(IDirect3DDevice9* device, unsigned gl_shader, std::string source);
    // The GLSL source as given.
    HRESULT GetFunction(void* data, UINT* size);
    unsigned GLShader() const { return m_gl_shader; }
    // The varyings of the fixed-function meeting it writes.
    uint32_t Varyings() const { return m_varyings; }

private:
    ~IDirect3DVertexShader9() override;
    unsigned m_gl_shader;
    std::string m_source;
    uint32_t m_varyings;
};

class IDirect3DPixelShader9 final : public CD3DDeviceChild {
public:
    // `options`: the kD3DShader* options it was compiled with.
    IDirect3DPixelShader9(IDirect3DDevice9* device, unsigned gl_shader, std::string source, unsigned options);
    HRESULT GetFunction(void* data, UINT* size);
    // The GL shader object; with `depth_bias` the variant that biases its
    // depth, with `vertex_fog` the one that fogs by v_FOG0 in place of table
    // fog (for a shader made with table fog), each compiled on first use (0
    // when it does not compile).
    unsigned GLShader(bool depth_bias, bool vertex_fog = false);
    // Whether Direct3D fogs after it (a model below 3.0).
    bool FogsAfter() const { return (m_options & kD3DShaderTableFog) != 0; }

private:
    ~IDirect3DPixelShader9() override;
    unsigned m_variants[4] = {};  // by bias (1) and vertex fog (2); [0] made at creation
    std::string m_source;
    unsigned m_options;
};

class IDirect3DVertexDeclaration9 final : public CD3DDeviceChild {
public:
    IDirect3DVertexDeclaration9(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements);
    // The elements with D3DDECL_END; `count` in and out as Direct3D has it.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);
    // The elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
};

// Compiles GLSL of one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER), with
// the layer's preamble for vertex shaders and the kD3DShader* options asked
// for; 0 (logged) on failure.
unsigned D3DCompileShaderObject(unsigned kind, const char* source, unsigned options = 0);

// Byte size of a declaration element type; 0 for UNUSED and unknown types.
UINT D3DDeclTypeSize(BYTE type);
// A declaration is well formed: known types, no usage given twice.
bool D3DDeclarationValid(const std::vector<D3DVERTEXELEMENT9>& elements);
