// The splash window shown while the engine starts: a borderless, topmost
// window of the bitmap's size centred on the desktop, with one colour made
// transparent where the platform offers shaped windows (plain elsewhere).
#pragma once

#include <SDL_surface.h>
#include <SDL_video.h>

#include <cstdint>

class CSplash {
public:
    CSplash() = default;
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;
    virtual ~CSplash();

    // Loads a BMP file in place of the previous bitmap; 0 (and no bitmap) when it cannot be read.
    int LoadBitmap(const char* path);
    // The 24-bit colour (0xRRGGBB) shown transparent.
    void SetColourKey(uint32_t colour) { m_colour_key = colour; m_has_colour_key = true; }
    // Creates and paints the window, replacing one already shown; 0 without a bitmap or a display.
    int Show();
    // Destroys the window.
    void Hide();
    // Copies the bitmap to the window.
    void Paint();

    int GetWidth() const { return m_bitmap ? m_bitmap->w : 0; }
    int GetHeight() const { return m_bitmap ? m_bitmap->h : 0; }
    SDL_Window* GetWindow() const { return m_window; }
    bool IsShaped() const { return m_shaped; }

private:
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_bitmap = nullptr;
    uint32_t m_colour_key = 0;
    bool m_has_colour_key = false;
    bool m_shaped = false;

    SDL_Window* CreateShaped(int x, int y);
};
