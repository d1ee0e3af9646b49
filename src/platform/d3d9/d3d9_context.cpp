// EGL surfaceless and SDL implementations of the device's GL context.
#include "platform/d3d9/d3d9_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include "foundation/kernel/debug_output.h"

namespace {

// Creates OpenGL 3.3 core contexts, either without any surface through EGL or on an SDL window,
// and hides both behind CGLContext. Each factory checks its platform, creates the raw context,
// wraps it in an owning object and makes it current before returning it. The wrappers destroy only
// their context: the EGL display is shared by the process and the window stays with the caller.
class CEglSurfacelessContext final : public CGLContext {
public:
    CEglSurfacelessContext(EGLDisplay display, EGLContext context) : m_display(display), m_context(context) {}
    ~CEglSurfacelessContext() override
    {
        // EGL puts off destroying a context while it is current, so it is released first. Another
        // context that is current on this thread is left alone.
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    // With no draw or read surface there is no default framebuffer, so rendering has to go to
    // framebuffer objects.
    bool MakeCurrent() override { return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context); }
    void SwapBuffers() override {}
    SDL_Window* GetWindow() const override { return nullptr; }
    void GetDrawableSize(int* width, int* height) const override { *width = *height = 0; }
    void SetSwapInterval(int) override {}

private:
    EGLDisplay m_display;
    EGLContext m_context;
};

class CSdlContext final : public CGLContext {
public:
    CSdlContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~CSdlContext() override
    {
        // The same order as for EGL: detach the context if it is the current one, then delete it.
        if (SDL_GL_GetCurrentContext() == m_context)
            SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    // SDL returns 0 on success and a negative value on failure, hence the comparison.
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }
    void SwapBuffers() override { SDL_GL_SwapWindow(m_window); }
    SDL_Window* GetWindow() const override { return m_window; }
    void GetDrawableSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(m_window, width, height); }
    void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

// The surfaceless display, initialised once for the process.
EGLDisplay SurfacelessDisplay()
{
    // The initialiser runs on the first call only, and its result is kept even when it is
    // EGL_NO_DISPLAY, so a failure is not retried later in the process.
    static EGLDisplay display = [] {
        // This is an extension entry point, so it is looked up at run time and may be absent.
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_platform_display) {
            DebugPrintf("d3d9: EGL has no eglGetPlatformDisplayEXT\n");
            return EGL_NO_DISPLAY;
        }
        EGLDisplay found = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (found == EGL_NO_DISPLAY || !eglInitialize(found, &major, &minor)) {
            DebugPrintf("d3d9: EGL surfaceless platform unavailable (0x%x)\n", eglGetError());
            return EGL_NO_DISPLAY;
        }
        return found;
    }();
    return display;
}

}  // namespace

std::unique_ptr<CGLContext> CGLContext::CreateHeadless()
{
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // The bound API is per-thread state and starts as OpenGL ES, so it must be set before
    // eglCreateContext for that call to make a desktop context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        DebugPrintf("d3d9: EGL cannot bind desktop OpenGL (0x%x)\n", eglGetError());
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config is passed because the context is never paired with an EGL surface whose format it
    // would have to match.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        DebugPrintf("d3d9: EGL cannot create an OpenGL 3.3 core context (0x%x)\n", eglGetError());
        return nullptr;
    }
    // From here the wrapper owns the context, so the failure return below also destroys it.
    auto result = std::make_unique<CEglSurfacelessContext>(display, context);
    if (!result->MakeCurrent()) {
        DebugPrintf("d3d9: EGL cannot make the context current (0x%x)\n", eglGetError());
        return nullptr;
    }
    return result;
}

std::unique_ptr<CGLContext> CGLContext::CreateOnWindow(SDL_Window* window)
{
    // The null test comes first, so the flags are read only from a real window.
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        DebugPrintf("d3d9: the device window must be an SDL_WINDOW_OPENGL window\n");
        return nullptr;
    }
    // SDL reads these attributes when it creates a context, so they must be set before
    // SDL_GL_CreateContext. They are global to SDL and stay set for contexts created later.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        DebugPrintf("d3d9: SDL cannot create an OpenGL 3.3 core context: %s\n", SDL_GetError());
        return nullptr;
    }
    // Ownership passes to the wrapper before MakeCurrent, so a failure there deletes the context
    // but leaves the window open.
    auto result = std::make_unique<CSdlContext>(window, context);
    if (!result->MakeCurrent()) {
        DebugPrintf("d3d9: SDL cannot make the context current: %s\n", SDL_GetError());
        return nullptr;
    }
    return result;
}
