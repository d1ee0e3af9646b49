// Display modes and the gamma ramp, as the render device needs them: the
// desktop mode, the list of modes a display offers, and the window's gamma.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

struct t_display_mode {
    int width = 0, height = 0;
    int refresh_rate = 0;  // Hz, 0 when unknown
    uint32_t format = 0;   // SDL pixel format
};

// The desktop mode of the display; 0 with the reason logged when video is not up.
int GetDesktopDisplayMode(int display, t_display_mode* mode);

// Every full-screen mode the display offers, as SDL orders them (largest first); empty without video.
std::vector<t_display_mode> GetDisplayModes(int display);

// Sets or reads the window's gamma ramp (256 entries per channel); 0 where the platform refuses.
int SetGammaRamp(SDL_Window* window, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
int GetGammaRamp(SDL_Window* window, uint16_t* red, uint16_t* green, uint16_t* blue);

// Moves the cursor to a desktop position.
void SetCursorPosition(int x, int y);
