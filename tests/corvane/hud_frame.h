// The HUD in a screenshot of the demo level: the health bar and the weapon
// panel at their rectangles of data/DATA/SCRIPTS/GUI/hud.script (the 2-D
// layer's 1024 x 768 units, scaled to the shot), the bar's red fill as long as
// the player's health makes it, and the pistol's picture (the orange
// silhouette of its small icon) in the weapon panel. Shared by the corvane
// checks (through corvane_frame_stats) and the play test.
#pragma once

#include "screenshot.h"

#include <string>
#include <vector>

namespace corvane_test {

// The share of the health bar's room (its box less the icon area and the borders) that the red
// fill covers along the bar's middle row, from 0 to 1.
double HealthBarFill(const CScreenshot& shot);

// What the shot shows wrong of the HUD for a player of the health (0-100): its faults, one text
// each, none when the bar's and the panel's frames stand at their rectangles, the bar's fill lies
// within 0.04 of health / 100 and the panel's icon shows the pistol.
std::vector<std::string> HudFrameFaults(const CScreenshot& shot, float health);

}  // namespace corvane_test
