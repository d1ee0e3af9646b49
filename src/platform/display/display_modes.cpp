/*
 * Thin wrappers over SDL's video calls that turn its results into the program's own mode type and
 * 1 or 0 codes. The mode queries and the cursor move first ask whether SDL's video subsystem is
 * up, while the gamma calls require a window instead. No state is kept between calls.
 */
#include "platform/display/display_modes.h"

#include <SDL.h>

#include "foundation/kernel/debug_output.h"

namespace {

// SDL's driverdata pointer is not carried over.
t_display_mode FromSdl(const SDL_DisplayMode& sdl)
{
    t_display_mode mode;
    mode.width = sdl.w;
    mode.height = sdl.h;
    mode.refresh_rate = sdl.refresh_rate;
    mode.format = sdl.format;
    return mode;
}

}  // namespace

int GetDesktopDisplayMode(int display, t_display_mode* mode)
{
    SDL_DisplayMode sdl;
    // On failure *mode is left untouched.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(display, &sdl) != 0) {
        DebugPrintf("Display: no desktop mode for display %d: %s\n", display, SDL_GetError());
        return 0;
    }
    *mode = FromSdl(sdl);
    return 1;
}

std::vector<t_display_mode> GetDisplayModes(int display)
{
    std::vector<t_display_mode> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return modes;
    // SDL reports failure as a negative count, which skips the loop and returns an empty list.
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        // Unreadable modes are left out, so a position in the result need not be SDL's mode index.
        if (SDL_GetDisplayMode(display, i, &sdl) == 0)
            modes.push_back(FromSdl(sdl));
    }
    return modes;
}

int SetGammaRamp(SDL_Window* window, const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    if (!window || SDL_SetWindowGammaRamp(window, red, green, blue) != 0) {
        DebugPrintf("Display: cannot set the gamma ramp: %s\n", SDL_GetError());
        return 0;
    }
    return 1;
}

int GetGammaRamp(SDL_Window* window, uint16_t* red, uint16_t* green, uint16_t* blue)
{
    if (!window || SDL_GetWindowGammaRamp(window, red, green, blue) != 0) {
        DebugPrintf("Display: cannot read the gamma ramp: %s\n", SDL_GetError());
        return 0;
    }
    return 1;
}

void SetCursorPosition(int x, int y)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}
