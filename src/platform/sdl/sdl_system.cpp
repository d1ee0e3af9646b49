#include "platform/sdl/sdl_system.h"

#include <SDL.h>

#include <cstring>

#include "foundation/kernel/debug_output.h"

int InitSdlSubsystems(uint32_t flags)
{
    // The splash and the dialogs draw into window surfaces kept in software: they make no GL context. SDL
    // settles how window surfaces are made at the first one, whoever makes it, so every caller sets the choice.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    uint32_t missing = flags & ~SDL_WasInit(flags);
    if (!missing)
        return 1;
    // The engine owns its signals; SDL must not turn Ctrl+C into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(missing) != 0) {
        DebugPrintf("SDL: cannot start subsystems 0x%x: %s\n", missing, SDL_GetError());
        return 0;
    }
    // Characters come from key presses through the input hook, never from text input.
    if (missing & SDL_INIT_VIDEO)
        SDL_StopTextInput();
    return 1;
}

bool HasDesktopDisplay()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}
