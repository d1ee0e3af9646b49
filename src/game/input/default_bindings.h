// The bindings a game starts with: 44 records that the client game loads into
// the action map, until the game-play layer hands it the player's own.
#pragma once

#include "game/input/input_records.h"

// The default table (static storage) and its length.
const t_input_action* GetDefaultBindings(int* count);
