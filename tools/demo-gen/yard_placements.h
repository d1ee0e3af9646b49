// The demo level's yard on the floor's left: the second NPC, the trooper, its walls, cover posts
// and patrol points, and the waypoints that take the AI round them (yard_placements.cpp). The
// level's recipe (scene_recipes.cpp) writes them among its own objects.
#pragma once

#include "scene_text.h"

#include <array>
#include <vector>

// The yard's model nodes (the trooper, then its walls) with ids from first_id on → the number
// written.
int WriteYardModels(CSceneText& out, int first_id);
// The yard's helpers (the cover posts, then the patrol points) with ids from first_id on → the
// number written.
int WriteYardHelpers(CSceneText& out, int first_id);
// The waypoints the yard adds to the AI's set, on the floor.
const std::vector<std::array<float, 3>>& YardWaypoints();
// The boxes (minimum, maximum) of the yard's walls, which block the waypoints' edges and sight.
const std::vector<std::array<std::array<float, 3>, 2>>& YardWallBoxes();
