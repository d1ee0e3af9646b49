// The demo level's navigation graphs: the AI's sectors, the floor's routes with their AI nodes,
// and the geometry nodes the AI takes for cover (navigation_placements.cpp). The level's recipe
// (scene_recipes.cpp) writes them among its own objects.
#pragma once

#include "scene_text.h"

// The floor's sector graph "floor_sector" with the id floor_id, then the corridor's sector graph
// and the floor's routes with ids from first_id on.
void WriteNavigationGraphs(CSceneText& out, int floor_id, int first_id);
// Whether the level's prop of that name is cover for the AI, and the record that makes it so.
bool IsAICover(const char* name);
t_dde_record AICoverRecord();
