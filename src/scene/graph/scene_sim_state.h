// The simulation state of a scene: the block a saved game ends with, after
// the scene file and the game's own state. It holds what the scene file does
// not: the state of every game object, by the name of its scene object, each
// written by the game object itself with the scene as context and read with a
// finder of the store's objects (ISceneObjectFinder) as context, through which
// the object's references find their targets by name.
#pragma once

class CIStream;
class COStream;
class CSceneObjects;

// "simulation_state" { <object name> { <game object> } ... } for every stored object with a game
// object → 1; 0 when a game object cannot write itself.
int WriteSimulationState(const CSceneObjects& store, COStream* stream);
// Reads the block into the named objects' game objects, then runs every game object's PostRead
// → 1; a first string other than "simulation_state" is no saved state (1, the fix-ups still
// run). 0 with "CScene::InitSimulationState: syntax error" for a missing brace, an unknown
// object, one without a game object, a failing read, the end of the stream or a failing fix-up.
int ReadSimulationState(CSceneObjects& store, CIStream* stream);
