// The proving ground's car (proving_car.cpp): the generated car as a "game_car" and the
// trajectory it drives. The level's recipe (proving_recipes.cpp) writes them among its objects.
#pragma once

#include "scene_text.h"

// The car's model node, then its trajectory, with ids from first_id on → the next free id.
int WriteProvingCar(CSceneText& out, int first_id);
