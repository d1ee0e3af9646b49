// What the OpenGL implementation offers, measured once per process on a GL
// context (the current one, else one on the game's window, kept for the
// device made on that window, else a short-lived headless one; main thread
// only): limits,
// extensions and, per Direct3D format, whether GL can sample it, render to
// it or use it as a depth buffer.
#pragma once

#include <map>
#include <memory>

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
    int max_color_samples = 0;  // of multisampled colour textures
    int max_depth_samples = 0;  // of multisampled depth textures
    std::map<uint32_t, t_gl_format_support> formats;  // by D3DFORMAT
};

const t_gl_probe& D3D9GLProbe();

struct SDL_Window;

class CGLContext;

// The game's window (made with SDL_WINDOW_OPENGL) that a measurement without a
// current context makes its context on: the display and driver the device will
// draw with, loaded once. Forgetting the window drops that context when no
// device took it; forgetting a window that is not the one set changes nothing.
void D3D9SetProbeWindow(SDL_Window* window);
void D3D9ForgetProbeWindow(SDL_Window* window);
// The measurement's context on the window, made current, for a device to draw with; null when
// there is none (made on another window, or taken already).
std::unique_ptr<CGLContext> D3D9TakeProbeContext(SDL_Window* window);

// The GL sample count of a Direct3D multisample type and quality for colour
// or depth storage: 0 for D3DMULTISAMPLE_NONE, -1 when not offered. Types
// 2-16 are that many samples; D3DMULTISAMPLE_NONMASKABLE quality q is 2 << q.
int D3D9SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality, bool depth);

// Quality levels of a multisample type (0 when not offered).
DWORD D3D9QualityLevels(D3DMULTISAMPLE_TYPE type, bool depth);
