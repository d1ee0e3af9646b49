// Helpers of the tests that drive a dialog in its own window under offscreen
// video: pushed left-button clicks, and probes of the window's surface.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dialog/dialog_conventions.h"
#include "platform/image/image.h"
#include "platform/image/image_file.h"

namespace dialog_probe {

// The colour (0xRRGGBB) the window shows at a pixel; 0xDEAD outside it.
inline uint32_t Probe(SDL_Window* window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    EXPECT_NE(surface, nullptr);
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0xDEAD;
    EXPECT_EQ(surface->format->BytesPerPixel, 4);
    uint32_t value =
        *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The pixels of the colour inside the rectangle.
inline int CountInside(SDL_Window* window, const t_pixel_rect& rect, uint32_t colour)
{
    int count = 0;
    for (int y = rect.y; y < rect.Bottom(); ++y)
        for (int x = rect.x; x < rect.Right(); ++x)
            count += Probe(window, x, y) == colour;
    return count;
}

// Text pixels: every channel below 0x60.
inline bool IsDark(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) < 0x60 && ((colour >> 8) & 0xFF) < 0x60 && (colour & 0xFF) < 0x60;
}

// Queues a press and a release of the left button at a pixel of the window.
inline void PushClick(SDL_Window* window, int x, int y)
{
    for (bool down : {true, false}) {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
}

// The same at the middle of a rectangle.
inline void PushClickIn(SDL_Window* window, const t_pixel_rect& rect)
{
    PushClick(window, rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// A BMP file of a picture with its own colour in two corners (red 0xFF0000 in the 4 x 4 pixels at
// the top left, blue 0x0000FF at the bottom right) and mid grey between.
inline std::vector<uint8_t> CornerPictureBmp(int width, int height)
{
    CImage image;
    image.Create(width, height, D3DFMT_X8R8G8B8);
    t_image_level& level = image.Level(0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t colour = 0x808080;
            if (x < 4 && y < 4)
                colour = 0xFF0000;
            else if (x >= width - 4 && y >= height - 4)
                colour = 0x0000FF;
            uint8_t* texel = level.data.data() + y * level.pitch + x * 4;
            texel[0] = uint8_t(colour), texel[1] = uint8_t(colour >> 8), texel[2] = uint8_t(colour >> 16);
        }
    std::vector<uint8_t> file;
    EXPECT_TRUE(SaveImageToMemory(image, EImageFileType::BMP, &file));
    return file;
}

}  // namespace dialog_probe
