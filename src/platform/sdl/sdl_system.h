// Start of the SDL subsystems the platform layer uses, and whether a real
// desktop is there to show windows and message boxes on.
#pragma once

#include <cstdint>

// Starts the SDL subsystems (SDL_INIT_* bits) not yet started; 1 on success, 0 with the reason logged.
int InitSdlSubsystems(uint32_t flags);

// True when video is up on a real display: not the offscreen or dummy drivers tests and CI use.
bool HasDesktopDisplay();
