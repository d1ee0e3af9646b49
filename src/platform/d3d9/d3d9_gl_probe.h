// What the OpenGL implementation offers, measured once per process on a GL
// context (the current one, else a short-lived headless one): limits,
// extensions and, per Direct3D format, whether GL can sample it, render to
// it or use it as a depth buffer.
#pragma once

#include <map>

#include "platform/d3d9/d3d9_types.h"

struct t_gl_format_support {
    bool texture = false;        // a texture of it can be made
    bool render_target = false;  // a framebuffer with it as colour is complete
    bool depth_stencil = false;  // a framebuffer with it as depth is complete
};

struct t_gl_probe {
    bool valid = false;  // false when no GL context could be had
    int max_texture_size = 0;
    int max_cube_size = 0;
    int max_draw_buffers = 0;
    float max_anisotropy = 1.0f;
    float max_point_size = 1.0f;
    std::map<uint32_t, t_gl_format_support> formats;  // by D3DFORMAT
};

const t_gl_probe& D3D9GLProbe();
