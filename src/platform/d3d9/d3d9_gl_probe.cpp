// The one-time measurement of the GL implementation.
#include "platform/d3d9/d3d9_gl_probe.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <memory>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d_format.h"

namespace {

// Measures the limits of the GL implementation and what it can do with each Direct3D format, and
// answers multisampling queries from the result. D3D9GLProbe looks for a context, lets Measure
// fill a static result and returns that same result from then on, once it is valid. If the context
// was made on the game's window, it is parked in g_probe_context until D3D9TakeProbeContext hands
// it over or the window is changed or forgotten.
bool HasExtension(const char* name)
{
    // A core profile has no single extension string, so the names are fetched one by one.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0)
            return true;
    return false;
}

// Tries the format for real: allocates a 4x4 texture and, for render target and depth candidates,
// attaches it to fbo. Needs a current context, and leaves framebuffer 0 bound if it got as far as
// attaching.
t_gl_format_support ProbeFormat(const t_d3d_format_info& info, bool s3tc, GLuint fbo)
{
    t_gl_format_support support;
    if (info.flags & D3DFMTF_NO_STORAGE) {
        support.render_target = true;  // a framebuffer without colour attachment
        return support;
    }
    if (!info.gl_internal_format || ((info.flags & D3DFMTF_COMPRESSED) && !s3tc))
        return support;
    // GL errors stay set until read, so old ones are drained first; otherwise the check after the
    // allocation could blame this format for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // A 4x4 image is exactly one compressed block, so block_bytes is the size of the whole image.
    if (info.block_bytes)
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, info.gl_internal_format, 4, 4, 0, GLsizei(info.block_bytes),
                               nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(info.gl_internal_format), 4, 4, 0, info.gl_format, info.gl_type,
                     nullptr);
    support.texture = glGetError() == GL_NO_ERROR;
    if (support.texture && (info.flags & (D3DFMTF_RT_CANDIDATE | D3DFMTF_DEPTH))) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        const bool depth = info.flags & D3DFMTF_DEPTH;
        const GLenum attachment = !depth ? GL_COLOR_ATTACHMENT0
                                  : (info.flags & D3DFMTF_STENCIL) ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                   : GL_DEPTH_ATTACHMENT;
        // A depth-only framebuffer must name no colour buffer, or it can count as incomplete. Both
        // settings belong to the framebuffer, which is reused, so they are set anew for each
        // format.
        glDrawBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Detached so that the next format is not judged together with this one's attachment.
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        (depth ? support.depth_stencil : support.render_target) = complete;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glDeleteTextures(1, &texture);
    while (glGetError() != GL_NO_ERROR) {
    }
    return support;
}

// Fills the probe from the current context. The texture size doubles as proof that GL answered: if
// it stays 0, valid is false and D3D9GLProbe tries again on its next call.
void Measure(t_gl_probe* probe)
{
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &probe->max_texture_size);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &probe->max_cube_size);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &probe->max_draw_buffers);
    if (HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &probe->max_anisotropy);
    float point_range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
    probe->max_point_size = point_range[1];
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &probe->max_color_samples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &probe->max_depth_samples);
    const bool s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    GLuint vao = 0, fbo = 0;
    glGenVertexArrays(1, &vao);
    glGenFramebuffers(1, &fbo);
    UINT count = 0;
    const t_d3d_format_info* table = D3DFormatTable(&count);
    for (UINT i = 0; i < count; ++i)
        probe->formats[table[i].format] = ProbeFormat(table[i], s3tc, fbo);
    glDeleteFramebuffers(1, &fbo);
    glDeleteVertexArrays(1, &vao);
    probe->valid = probe->max_texture_size > 0;
}

// Not owned here; null until D3D9SetProbeWindow names a window.
SDL_Window* g_probe_window = nullptr;
// The measurement's context on the game's window, kept (not current) for the device that window
// gets: one context made on it instead of two.
std::unique_ptr<CGLContext> g_probe_context;

bool AnyContextCurrent()
{
    if (eglGetCurrentContext() != EGL_NO_CONTEXT)
        return true;
    // SDL is asked only once its video part is running.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext();
}

}  // namespace

// The returned reference stays good for the life of the process, but callers may get a result
// whose valid is false.
const t_gl_probe& D3D9GLProbe()
{
    // Measured once; a failed measurement (no GL yet) is tried again later.
    static t_gl_probe probe;
    if (probe.valid)
        return probe;
    probe = {};
    // A context that is already current is used and stays current, though measuring changes its
    // texture and framebuffer bindings.
    if (AnyContextCurrent()) {
        Measure(&probe);
        return probe;
    }
    // A context on the game's window, kept for its device; else a short-lived one: headless EGL
    // (a second display and driver instance), else on a hidden SDL window.
    std::unique_ptr<CGLContext> context = g_probe_window ? CGLContext::CreateOnWindow(g_probe_window) : nullptr;
    if (context) {
        // The driver stays loaded for the process, as it does once a headless display is up:
        // closing the last window would unload it with blocks of its own still held.
        static const int held = SDL_GL_LoadLibrary(nullptr);
        (void)held;
        Measure(&probe);
        // Released before parking; D3D9TakeProbeContext makes it current again.
        SDL_GL_MakeCurrent(g_probe_window, nullptr);
        g_probe_context = std::move(context);
        return probe;
    }
    context = CGLContext::CreateHeadless();
    SDL_Window* window = nullptr;
    if (!context && SDL_WasInit(SDL_INIT_VIDEO)) {
        window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            context = CGLContext::CreateOnWindow(window);
    }
    if (context)
        Measure(&probe);
    else
        DebugPrintf("d3d9: no OpenGL context to measure the implementation with\n");
    // The context goes before the window it was made on.
    context.reset();
    if (window)
        SDL_DestroyWindow(window);
    return probe;
}

// A parked context belongs to one window, so naming another window, or null, drops it.
void D3D9SetProbeWindow(SDL_Window* window)
{
    if (g_probe_context && g_probe_context->GetWindow() != window)
        g_probe_context.reset();
    g_probe_window = window;
}

// Clears both references, so a later measurement does not try to create a context on a window that
// is gone.
void D3D9ForgetProbeWindow(SDL_Window* window)
{
    if (g_probe_context && g_probe_context->GetWindow() == window)
        g_probe_context.reset();
    if (g_probe_window == window)
        g_probe_window = nullptr;
}

// On success the context is current and the caller owns it. If it cannot be made current, null is
// returned and it stays parked.
std::unique_ptr<CGLContext> D3D9TakeProbeContext(SDL_Window* window)
{
    if (!g_probe_context || g_probe_context->GetWindow() != window || !g_probe_context->MakeCurrent())
        return nullptr;
    return std::move(g_probe_context);
}

// Returns 0 for no multisampling, the number of samples, or -1 if the request cannot be met.
int D3D9SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality, bool depth)
{
    if (type == D3DMULTISAMPLE_NONE)
        return 0;
    const t_gl_probe& probe = D3D9GLProbe();
    const int limit = depth ? probe.max_depth_samples : probe.max_color_samples;
    // The value of a maskable type is its sample count. For the nonmaskable type the quality
    // selects it: 0 to 3 give 2, 4, 8 and 16, and anything higher becomes 0, which the last line
    // turns into -1.
    int samples = int(type);
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        samples = quality < 4 ? 2 << quality : 0;
    else if (quality != 0)
        return -1;
    return samples >= 2 && samples <= 16 && samples <= limit ? samples : -1;
}

DWORD D3D9QualityLevels(D3DMULTISAMPLE_TYPE type, bool depth)
{
    if (type != D3DMULTISAMPLE_NONMASKABLE)
        return type == D3DMULTISAMPLE_NONE || D3D9SampleCount(type, 0, depth) > 0 ? 1 : 0;
    // Counts up to the first level refused: with a limit of 8 samples, levels 0 to 2 pass and 16
    // samples fail, so the answer is 3.
    DWORD levels = 0;
    while (levels < 4 && D3D9SampleCount(type, levels, depth) > 0)
        ++levels;
    return levels;
}
