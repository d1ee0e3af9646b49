#include "hud_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvane_test {

namespace {

// The rectangles of hud.script in the 2-D layer's units.
struct t_box {
    float x, y, w, h;
};
constexpr float kVirtualWidth = 1024.0f, kVirtualHeight = 768.0f;
constexpr t_box kHealthBar = {24, 700, 200, 32};        // "vertical_bar" "health"
constexpr float kBarIcon = 32, kBarBorder = 4;           // its icon_width and bar_border
constexpr t_box kWeaponPanel = {800, 680, 200, 64};     // "actual_weapon" w_base_pos, w_width, w_height
constexpr t_box kWeaponIcon = {800, 680, 64, 40};       // w_icon_width, w_icon_height
// The colours of the generated pictures (tools/demo-gen/outputs.txt) and of the bar.
constexpr uint32_t kFrame = 0x8CA2BD;   // the frame of hud_bar_back.tga and hud_weapon_back.tga
constexpr uint32_t kBarRed = 0xC82828;  // the bar's colour_r, _g, _b
constexpr uint32_t kPistol = 0xE09030;  // the fill of hud_icon_pistol_mini.tga
// Points of the pistol's silhouette on its 64 x 32 picture: the slide and the grip are orange,
// the room under the slide before the grip is not.
constexpr float kSlide[2] = {40, 8}, kGrip[2] = {11, 26}, kUnderSlide[2] = {50, 24};
constexpr int kTolerance = 40;

std::string Hex(uint32_t colour)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%06X", colour & 0xFFFFFF);
    return text;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kTolerance)
            return false;
    return true;
}

// The shot's pixel columns and rows of layout units.
int Column(const CScreenshot& shot, float x) { return int(std::floor(x * float(shot.Width()) / kVirtualWidth)); }
int Row(const CScreenshot& shot, float y) { return int(std::floor(y * float(shot.Height()) / kVirtualHeight)); }

// The mean colour of the box as 0xRRGGBB.
uint32_t Mean(const CScreenshot& shot, int x0, int y0, int x1, int y1)
{
    double mean[3];
    shot.MeanColour(x0, y0, x1, y1, mean);
    return uint32_t(std::lround(mean[0])) << 16 | uint32_t(std::lround(mean[1])) << 8 | uint32_t(std::lround(mean[2]));
}

// The mean colour of the 3 x 3 pixels around the layout point.
uint32_t Around(const CScreenshot& shot, float x, float y)
{
    const int column = Column(shot, x), row = Row(shot, y);
    return Mean(shot, column - 1, row - 1, column + 2, row + 2);
}

// The top edge of the box's frame between the layout columns x0 and x1: some row about its
// top holds the frame's colour → "", else a fault naming the colour found there.
std::string FrameFault(const CScreenshot& shot, const char* what, const t_box& box, float x0, float x1)
{
    const int top = Row(shot, box.y);
    uint32_t found = 0;
    for (int row = top - 1; row <= top + 2; ++row) {
        found = Mean(shot, Column(shot, x0), row, Column(shot, x1), row + 1);
        if (Near(found, kFrame))
            return "";
    }
    char text[160];
    std::snprintf(text, sizeof(text), "no %s frame at (%g, %g, %g, %g): its top edge is %s, not %s", what, box.x,
                  box.y, box.w, box.h, Hex(found).c_str(), Hex(kFrame).c_str());
    return text;
}

}  // namespace

double HealthBarFill(const CScreenshot& shot)
{
    const float room = kHealthBar.w - kBarIcon - 2 * kBarBorder;
    const int row = Row(shot, kHealthBar.y + kHealthBar.h * 0.5f);
    int red = 0;
    for (int x = Column(shot, kHealthBar.x); x < Column(shot, kHealthBar.x + kHealthBar.w); ++x)
        red += Near(shot.Pixel(x, row), kBarRed) ? 1 : 0;
    return double(red) / (double(room) * double(shot.Width()) / double(kVirtualWidth));
}

std::vector<std::string> HudFrameFaults(const CScreenshot& shot, float health)
{
    std::vector<std::string> faults;
    if (!shot.Valid())
        return {"no screenshot"};
    if (std::string fault = FrameFault(shot, "health bar", kHealthBar, kHealthBar.x + 16, kHealthBar.x + 184);
        !fault.empty())
        faults.push_back(fault);
    const double fill = HealthBarFill(shot), expected = std::clamp(double(health) / 100.0, 0.0, 1.0);
    if (std::fabs(fill - expected) > 0.04) {
        char text[128];
        std::snprintf(text, sizeof(text), "the health bar's red fill covers %.2f of its room, not %.2f (health %g)",
                      fill, expected, double(health));
        faults.push_back(text);
    }
    if (std::string fault = FrameFault(shot, "weapon panel", kWeaponPanel, kWeaponPanel.x + 70, kWeaponPanel.x + 190);
        !fault.empty())
        faults.push_back(fault);
    const auto icon_point = [&](const float (&at)[2]) {
        return Around(shot, kWeaponIcon.x + at[0] * kWeaponIcon.w / 64.0f,
                      kWeaponIcon.y + at[1] * kWeaponIcon.h / 32.0f);
    };
    const uint32_t slide = icon_point(kSlide), grip = icon_point(kGrip), under = icon_point(kUnderSlide);
    if (!Near(slide, kPistol) || !Near(grip, kPistol) || Near(under, kPistol))
        faults.push_back("the weapon panel's icon shows no pistol: its slide is " + Hex(slide) + ", its grip " +
                         Hex(grip) + " (the pistol's " + Hex(kPistol) + "), under its slide " + Hex(under));
    return faults;
}

}  // namespace corvane_test
