// The demo level's step pad and the utility objects it sets going
// (utility_placements.cpp). The level's recipe (scene_recipes.cpp) writes them
// among its own objects: the models with the models, the helpers with the
// helpers, the groups with the groups.
#pragma once

#include "scene_text.h"

// The utility objects' ids start this far after the first of the level's models.
constexpr int c_utility_id_offset = 200;

// The pad, the two hanging crates and the ring lamp (model nodes) with ids from first_id on → the
// number written.
int WriteUtilityModels(CSceneText& out, int first_id);
// The dummy, the debug object, the dynamic timer and the ring lamp's raised mark (helpers) with ids
// from first_id on → the number written.
int WriteUtilityHelpers(CSceneText& out, int first_id);
// The physics group over the hanging crates and the AI group over the level's two NPCs with ids
// from first_id on → the number written.
int WriteUtilityGroups(CSceneText& out, int first_id);
