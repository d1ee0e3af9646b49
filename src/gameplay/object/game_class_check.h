// The compatibility check the game-play classes share: whether the scene
// object a class is placed on is one it can drive, and the fatal message
// the level check logs when it is not.
#pragma once

class CBaseObject;
class CGameObject;

// The scene object is an animated model (the classes that turn bones: sentry guns, security cameras) → 1, else 0.
int IsAnimModelObject(CBaseObject* scene_object);
// The object's own IsCompatible of its scene object → true; else "!!! Fatal Error: '<name>' is not compatible
// with <label> game class" on the log (none without one) → false.
bool ValidateGameClass(CGameObject* object, CBaseObject* log, const char* label);
