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
