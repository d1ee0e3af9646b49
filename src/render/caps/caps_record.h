// The capability record (t_caps, render_types.h) from Direct3D's capability
// structure: the record's order, with its fixed and reserved fields. The
// device adds what needs the device itself (rend_dx8_caps.cpp).
#pragma once

#include "platform/d3d9/d3d9_caps.h"
#include "render/render_types.h"

// Clears the record and fills it from the capabilities, in the record's order; the occlusion
// query and DXT fields stay 0.
void FillCapsRecord(const D3DCAPS9& d3d_caps, t_caps* caps);

// Index of a Direct3D texture operation among the record's texture-operation flags, or -1 for
// one the record has no flag for.
int CapsTextureOpIndex(uint32_t d3d_op);

// Whether a shader version is at least the wanted one (a higher major, or the same major and
// a minor at least as high).
bool ShaderVersionAtLeast(int major, int minor, int wanted_major, int wanted_minor);

// The shader tier of the record's shader versions with that many texture stages: 2 for
// VS and PS 2.0 with more than 7 stages, 1 for VS 1.1 and PS 1.4 with more than 5, 3 below
// VS 1.1, 0 for PS 1.1 with more than 3, else 3.
int CapsShaderTier(const t_caps& caps, int stages);
