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
#pragma once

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
unsigned D3DBlendToGL(DWORD blend);
unsigned D3DBlendOpToGL(DWORD op);
