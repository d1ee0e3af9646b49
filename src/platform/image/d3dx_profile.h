// D3DX's shader-profile query: the best pixel-shader profile a device runs.
#pragma once

#include "platform/d3d9/d3d9.h"

// "ps_3_0", "ps_2_0" or "ps_1_x" from the caps' pixel-shader version (the
// layer reports no 2.a or 2.b extras); null without a device or pixel shaders.
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device);
