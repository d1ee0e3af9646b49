// The OpenGL 3.3 core context a Direct3D device draws with: either on an
// SDL window (the platform layer's window) or headless through EGL's
// surfaceless platform. Devices render into framebuffer objects in both
// cases; only Present touches the window's own framebuffer.
#pragma once

#include <memory>

struct SDL_Window;

class CGLContext {
public:
    virtual ~CGLContext() = default;

    // Makes the context current on this thread; false on failure.
    virtual bool MakeCurrent() = 0;
    // Shows the window's framebuffer; a headless context only flushes.
    virtual void SwapBuffers() = 0;
    // The window the context draws on, or null when headless.
    virtual SDL_Window* GetWindow() const = 0;
    // Size of the window's drawable in pixels (0, 0 when headless).
    virtual void GetDrawableSize(int* width, int* height) const = 0;
    // Sets the swap interval (0 immediate, 1 vertical sync); ignored headless.
    virtual void SetSwapInterval(int interval) = 0;

    // A headless context through EGL's surfaceless platform; null (with a
    // logged reason) when EGL cannot give one.
    static std::unique_ptr<CGLContext> CreateHeadless();
    // A context on an SDL window created with SDL_WINDOW_OPENGL; null (with a
    // logged reason) on failure.
    static std::unique_ptr<CGLContext> CreateOnWindow(SDL_Window* window);
};
