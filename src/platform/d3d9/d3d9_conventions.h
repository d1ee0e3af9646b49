// Where Direct3D's conventions meet OpenGL's, in one place.
//
// - Image rows: every texture, surface and render target keeps the top row
//   first in memory, as Direct3D does. GL's window y = 0 is therefore the top
//   row: viewports, scissor and clear rectangles pass through unflipped, the
//   texture v axis needs no change, and only the clip-space y of transformed
//   vertices is negated. Present flips once when it shows the back buffer.
// - Pixel centres: Direct3D 9 puts them on integer coordinates, GL on
//   half-integers: pre-transformed vertices and clip-space positions move
//   half a pixel (D3DPretransformedToNdc, D3DClipSpaceFixup).
// - Depth: Direct3D clips z to 0..w, GL to -w..w: z becomes 2z - w.
// - Matrices are row-vector (v' = v * M) and stored row by row; read as GL's
//   column-major they are the transpose, so GLSL's M * v gives the same
//   result without a copy.
// - Winding: with the rows as above, a triangle that Direct3D sees clockwise
//   is counter-clockwise to GL.
// - StretchRect maps rectangle edges to edges, as glBlitFramebuffer does.
// - Table fog: Direct3D reads the fog depth per pixel, the eye depth (w)
//   when the projection transform is perspective (its fourth column is not
//   0, 0, 0, 1), else the device z; shaders below model 3 get it after
//   them as the fixed-function pipeline does (D3DFogFunctionGlsl).
// - Shadow maps: a depth texture read through a GLSL sampler2DShadow
//   compares the reference with the stored depth, reference <= depth
//   giving 1, as the comparison sampling of Direct3D's depth textures does.
// - Depth bias: Direct3D adds D3DRS_DEPTHBIAS in depth-buffer units of
//   0..1 whatever the depth format, where GL's polygon-offset unit differs
//   by implementation and format: the fragment shader adds it to the depth
//   itself (D3DDepthBiasGlsl), with the slope-scaled part.
#pragma once

#include <string>

#include "platform/d3d9/d3d9_state_types.h"

// Pre-transformed (XYZRHW) positions: ndc = position * scale + offset, for x,
// y and z, so that the pixel at screen (x, y) lands where Direct3D puts it
// and the depth written is z.
void D3DPretransformedToNdc(const D3DVIEWPORT9& viewport, float scale[3], float offset[3]);

// Transformed positions: GL clip position = (x + w * fix[0], -y + w * fix[1], 2z - w, w).
void D3DClipSpaceFixup(const D3DVIEWPORT9& viewport, float fix[2]);

// The GLSL statement that applies the fixup to `clip` (a vec4) using the
// uniform `u_clip_fixup` (vec2).
extern const char* const kD3DClipFixupGlsl;

// A D3DCOLOR (0xAARRGGBB) as four floats r, g, b, a.
void D3DColorToFloats(D3DCOLOR color, float out[4]);

// Culling: false for D3DCULL_NONE; else the GL face to cull (front faces are
// counter-clockwise to GL, i.e. clockwise to Direct3D).
bool D3DCullToGL(DWORD cull_mode, unsigned* gl_face);

unsigned D3DCompareToGL(DWORD func);

// The GL factors of a Direct3D source and destination blend pair. The
// legacy source factors BOTHSRCALPHA and BOTHINVSRCALPHA set both factors
// (source alpha and its inverse); BLENDFACTOR reads D3DRS_BLENDFACTOR (GL's
// blend colour). A target whose format stores no alpha (X8R8G8B8, R5G6B5...)
// reads destination alpha as 1, whatever its GL storage holds.
void D3DBlendPairToGL(DWORD src, DWORD dest, bool target_has_alpha, unsigned* gl_src, unsigned* gl_dest);
unsigned D3DBlendOpToGL(DWORD op);

// Whether table fog reads the eye depth (w) rather than the device z.
bool D3DFogUsesW(const D3DMATRIX& projection);

// The GLSL function `float d3d_fog(float depth, int mode)`: the fog factor
// of a D3DFOGMODE (1 keeps the colour, 0 is all fog; linear fog whose start
// is its end fogs everything). `params` names a vec4 (start, end, density).
std::string D3DFogFunctionGlsl(const std::string& params);

// The depth bias of the render states: (slope scale, constant); false when
// both are 0 (no bias, the program writes no depth).
bool D3DDepthBias(const DWORD* render_states, float bias[2]);

// The GLSL statement, first in a fragment shader's main, that writes the
// biased depth: `params` names a vec2 (slope scale, constant bias).
std::string D3DDepthBiasGlsl(const std::string& params);
