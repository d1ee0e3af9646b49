// What entities and simulation objects reach of the world: the current game
// (the top of the core's game stack) and the current scene through
// g_EngineCore, and the entity a scene object carries. Each answers null
// without a core, a game, a scene or an entity.
#pragma once

#include "core/core_imports.h"

class CEntity;

// The current game's interface, or null.
CGameIface* CurrentGameIface();
// The current scene's interface, or null.
CSceneIface* CurrentSceneIface();
// The entity bound to the object when it is a scene object, or null (also for null).
CEntity* EntityOfObject(CBaseObject* scene_object);
