/*
 * Checks the splash window and the display queries against a real SDL video driver, normally the
 * offscreen one. The splash tests write a small bitmap to a temporary folder, load it, show it and
 * compare the resulting window with the desktop's usable area. The display tests query the first
 * display, then pass an index beyond the displays and a null window to pin down the refusals. Each
 * test starts SDL itself before anything else, since both halves need the video subsystem.
 */
#include "platform/window/splash_window.h"

#include "foundation/fs_fixture.h"
#include "sdl_test_setup.h"

#include <string>

#include "platform/display/display_modes.h"

namespace {

// A 64 x 32 bitmap with a mid-grey border around a red block, in the folder.
std::string WriteSplashBitmap(const fixture::TempDir& dir)
{
    std::string path = dir / "splash.bmp";
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x80, 0x80, 0x80));
    // Leaves 8 pixels of grey on every side: 8 + 48 + 8 = 64 across and 8 + 16 + 8 = 32 down.
    SDL_Rect block = {8, 8, 48, 16};
    SDL_FillRect(surface, &block, SDL_MapRGB(surface->format, 0xFF, 0, 0));
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    return path;
}

}  // namespace

TEST(Splash, ShowsTheBitmapCentredOnTheDesktop)
{
    StartOffscreenSdl();
    fixture::TempDir dir;
    CSplash splash;
    ASSERT_EQ(splash.LoadBitmap(WriteSplashBitmap(dir).c_str()), 1);
    // The border's grey; with three equal channels the byte order of the key cannot matter.
    splash.SetColourKey(0x808080);
    EXPECT_EQ(splash.GetWidth(), 64);
    EXPECT_EQ(splash.GetHeight(), 32);
    ASSERT_EQ(splash.Show(), 1);
    ASSERT_NE(splash.GetWindow(), nullptr);
    // Its surface stays in software, and so do those of the windows made after it (a dialog's).
    EXPECT_EQ(SDL_GetWindowFlags(splash.GetWindow()) & SDL_WINDOW_OPENGL, 0u);
    // The offscreen driver has no shaped windows: the splash is shown plain there.
    EXPECT_EQ(splash.IsShaped(), HasDesktopDisplay());
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(splash.GetWindow(), &x, &y);
    SDL_GetWindowSize(splash.GetWindow(), &w, &h);
    // Centred in the usable bounds, which leave out panels and may not start at 0: with 1024 x 768
    // at the origin, x is 480 and y is 368.
    EXPECT_EQ(x, usable.x + (usable.w - 64) / 2);
    EXPECT_EQ(y, usable.y + (usable.h - 32) / 2);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_STREQ(SDL_GetWindowTitle(splash.GetWindow()), "Banner");
    splash.Hide();
    EXPECT_EQ(splash.GetWindow(), nullptr);
}

TEST(Splash, AnUnreadableFileLeavesNoBitmapAndNothingToShow)
{
    StartOffscreenSdl();
    fixture::TempDir dir;
    CSplash splash;
    ASSERT_EQ(splash.LoadBitmap(WriteSplashBitmap(dir).c_str()), 1);
    // The first load succeeded, so the zero width shows that a failed load also drops the earlier
    // bitmap.
    EXPECT_EQ(splash.LoadBitmap("no such splash.bmp"), 0);
    EXPECT_EQ(splash.GetWidth(), 0);
    EXPECT_EQ(splash.Show(), 0);
    EXPECT_EQ(splash.GetWindow(), nullptr);
}

TEST(DisplayModes, DesktopModeAndModeList)
{
    StartOffscreenSdl();
    t_display_mode desktop;
    ASSERT_EQ(GetDesktopDisplayMode(0, &desktop), 1);
    EXPECT_GT(desktop.width, 0);
    EXPECT_GT(desktop.height, 0);
    std::vector<t_display_mode> modes = GetDisplayModes(0);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(GetDesktopDisplayMode(99, &desktop), 0);
    EXPECT_TRUE(GetDisplayModes(99).empty());
}

TEST(DisplayModes, GammaRampWithoutAWindowIsRefused)
{
    StartOffscreenSdl();
    uint16_t ramp[256] = {};
    EXPECT_EQ(SetGammaRamp(nullptr, ramp, ramp, ramp), 0);
    EXPECT_EQ(GetGammaRamp(nullptr, ramp, ramp, ramp), 0);
}
