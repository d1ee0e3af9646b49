/*
 * Loads a BMP image and shows it in a topmost window without a border, cut out by a colour key
 * where that works. LoadBitmap has to succeed before Show, which replaces any window already up,
 * tries a shaped window if a key is set, falls back to a plain one, and then paints. The object
 * owns both the surface and the window; Hide destroys just the window, so Show can follow it
 * again.
 */
#include "platform/window/splash_window.h"

#include <SDL.h>
#include <SDL_shape.h>

#include "foundation/kernel/debug_output.h"
#include "platform/sdl/sdl_system.h"

namespace {
constexpr const char* kSplashTitle = "Banner";
constexpr uint32_t kSplashFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                  SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
}  // namespace

CSplash::~CSplash()
{
    Hide();
    SDL_FreeSurface(m_bitmap);
}

int CSplash::LoadBitmap(const char* path)
{
    SDL_FreeSurface(m_bitmap);
    // Cleared before loading, so a failed load leaves no pointer to the freed surface.
    m_bitmap = nullptr;
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (file)
        m_bitmap = SDL_LoadBMP_RW(file, 1);
    if (!m_bitmap) {
        DebugPrintf("Splash: cannot read \"%s\": %s\n", path, SDL_GetError());
        return 0;
    }
    return 1;
}

int CSplash::Show()
{
    Hide();
    if (!m_bitmap) {
        DebugPrintf("Splash: no bitmap to show\n");
        return 0;
    }
    if (!InitSdlSubsystems(SDL_INIT_VIDEO))
        return 0;
    // Centred in the usable area of the first display.
    SDL_Rect area = {0, 0, 0, 0};
    SDL_GetDisplayUsableBounds(0, &area);
    // For example, a 640-pixel bitmap in an area 1920 wide starting at 0 gets x = (1920 - 640) / 2
    // = 640.
    int x = area.x + (area.w - m_bitmap->w) / 2;
    int y = area.y + (area.h - m_bitmap->h) / 2;
    m_window = m_has_colour_key ? CreateShaped(x, y) : nullptr;
    m_shaped = m_window != nullptr;
    if (!m_window)
        m_window = SDL_CreateWindow(kSplashTitle, x, y, m_bitmap->w, m_bitmap->h, kSplashFlags);
    if (!m_window) {
        DebugPrintf("Splash: cannot create the window: %s\n", SDL_GetError());
        return 0;
    }
    SDL_ShowWindow(m_window);
    Paint();
    // Shaped windows start off the desktop, and X11 reports that place again
    // when the window gets its surface: place it last.
    SDL_SetWindowPosition(m_window, x, y);
    return 1;
}

SDL_Window* CSplash::CreateShaped(int x, int y)
{
    SDL_Window* window = SDL_CreateShapedWindow(kSplashTitle, x, y, m_bitmap->w, m_bitmap->h, kSplashFlags);
    if (!window)
        return nullptr;
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeColorKey;
    // Splits 0xRRGGBB by shifting and keeping the low byte: 0xFF8000 gives red 255, green 128,
    // blue 0.
    mode.parameters.colorKey = {static_cast<uint8_t>(m_colour_key >> 16), static_cast<uint8_t>(m_colour_key >> 8),
                                static_cast<uint8_t>(m_colour_key), 255};
    if (SDL_SetWindowShape(window, m_bitmap, &mode) != 0) {
        DebugPrintf("Splash: no shaped window (%s); showing it plain\n", SDL_GetError());
        // Destroyed here because the null answer makes Show create a plain window instead.
        SDL_DestroyWindow(window);
        return nullptr;
    }
    return window;
}

void CSplash::Hide()
{
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    m_shaped = false;
}

void CSplash::Paint()
{
    if (!m_window || !m_bitmap)
        return;
    // This surface belongs to the window and must not be freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface || SDL_BlitSurface(m_bitmap, nullptr, surface, nullptr) != 0 ||
        SDL_UpdateWindowSurface(m_window) != 0)
        DebugPrintf("Splash: cannot paint: %s\n", SDL_GetError());
}
