// Where effect HLSL meets the Direct3D layer's GLSL, in one place.
//
// - Entry points: every shader is compiled through a wrapper entry whose
//   signature is flat: one parameter per leaf of the user entry's inputs and
//   outputs (a parameter, an element of an array parameter, a member of a
//   struct parameter or of the returned struct). The wrapper copies the
//   leaves in and out, passes the compile statement's constants to the
//   uniform parameters, and gives glslang the semantics it understands
//   (FxMapLeaf): a vertex shader's POSITION output becomes SV_Position (else
//   nothing reaches the screen), PSIZE stays the point size; a pixel
//   shader's VPOS input is SV_Position - 0.5 (integer pixel centres; the
//   layer keeps rows top first, so y grows downwards as in Direct3D), a
//   float VFACE is +1 or -1 from SV_IsFrontFace, COLORn outputs are
//   SV_Targetn and DEPTH is SV_Depth.
// - Varyings: GLSL 3.30 links them by name, and glslang numbers them in
//   declaration order, which need not agree between two shaders; so every
//   varying is named after its semantic (v_TEXCOORD0) and float varyings
//   travel as float4 (a vertex shader's float2 TEXCOORD0 feeds a pixel
//   shader's float4 one as (x, y, 0, 1), as Direct3D fills what a shader
//   leaves out).
// - Vertex inputs are in_<USAGE><n> (in_POSITION0, in_TEXCOORD1), the
//   names by which the layer binds vertex elements; pixel-shader outputs
//   are o_<SEMANTIC><n>.
// - Constants: glslang's constant block is flattened into the layer's
//   register arrays, vs_c for vertex and ps_c for pixel shaders, each
//   parameter at the registers fx_registers.cpp gave it.
// - Samplers: the sampler at register s<n> of a pixel shader is ps_s<n>
//   (vertex shaders' samplers are vs_s<n>, which the layer does not feed).
//   A comparison sampler (SamplerComparisonState, read by SampleCmp on a
//   texture) becomes a sampler2DShadow at its own register, whatever
//   texture object the shader names: the layer compares a depth texture
//   bound to that unit, reference <= stored depth giving 1.
// - Position: the vertex shader's SV_Position is Direct3D's clip-space
//   position; a main wrapped around the translated one passes it through
//   the layer's d3d_clip_to_gl (half-pixel offset, depth range, rows, user
//   clip planes).
// - Names: every name the HLSL gives (functions, parameters, variables,
//   types, members) reaches the GLSL with the prefix "h_" (FxUserName):
//   HLSL written for Direct3D 9 uses GLSL's words and built-in functions
//   (main, clamp, input) and the layer's names (ps_c, u_fog,
//   d3d_clip_to_gl) freely, and none of them may clash. No name of GLSL or
//   of the layers (in_, v_, o_, u_, ps_, vs_, d3d_, fx_, gl_) starts so.
// - Shader models: a pixel shader compiled for a profile below ps_3_0 gets
//   Direct3D's table fog after it from the layer.
#pragma once

#include <string>

#include "platform/effect/fx_source.h"

// How one leaf of an entry point's signature reaches glslang: the wrapper
// declares it as `type` with `semantic`, and moves the value with
// prefix + expression + suffix (the wrapper's variable into the entry's for
// inputs, the entry's into the wrapper's for outputs).
struct t_fx_leaf_mapping {
    std::string type, semantic, prefix, suffix;
};

// The mapping of a leaf of the stage's inputs (`output` false) or outputs
// whose declared type is `type` (null when it is not a plain number type)
// written `type_text`, with the semantic as written.
t_fx_leaf_mapping FxMapLeaf(EFxStage stage, bool output, const t_fx_type* type, const std::string& type_text,
                            const std::string& semantic);

// The semantic with its index, upper case: "texcoord" -> "TEXCOORD0".
std::string FxCanonicalSemantic(const std::string& semantic);
// The semantic of element `element` of an array leaf: TEXCOORD1 + 2 -> TEXCOORD3.
std::string FxSemanticPlus(const std::string& semantic, UINT element);

// GLSL names of a stage's interface variables, by the semantic the SPIR-V
// carries: vertex inputs, varyings (vertex outputs and pixel inputs) and
// pixel outputs.
std::string FxInterfaceName(EFxStage stage, bool output, const std::string& semantic);
// The GLSL name of a name the shader's HLSL gives: "h_" and the name up to
// a "(" (glslang's mangled function names).
std::string FxUserName(const std::string& name);
// The register array of the stage's constants and the name of its sampler n.
const char* FxConstantArrayName(EFxStage stage);
std::string FxSamplerName(EFxStage stage, UINT reg);

// The translated vertex shader with its main wrapped so that the position
// goes through d3d_clip_to_gl.
std::string FxFinishVertexGlsl(const std::string& glsl);

// The Direct3D pixel-shader version of a profile ("ps_2_0" ->
// D3DPS_VERSION(2, 0)), for the layer's table fog.
DWORD FxPixelShaderVersion(const std::string& profile);
