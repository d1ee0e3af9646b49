// The game objects' walker as the character controllers of the scene
// animation drive it (ICharacterWalker): a link that owns a walker on the
// target's animated model and turns the controllers' calls into the
// walker's. Custom actions are handed out as small handles into the link's
// table (the walker's records stay the walker's).
#pragma once

#include "cinematics/cinematics_imports.h"

#include <memory>
#include <vector>

class CAgentWalkerDummy;
class CBaseObject;
class CSceneObject;

// The create_walker hook: a walker for the game (none when it is no game base) on the target, or
// null when the target is no animated model.
ICharacterWalker* MakeCharacterWalker(CBaseObject* game, CSceneObject* target);
// Fills the create_walker hook of the scene animation (the other hooks stay).
void InstallCharacterWalkerHook();
