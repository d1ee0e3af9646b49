// The handle tables of scenes and scene objects kept for the whole fuzz
// process. A family makes its table when its first object registers and frees
// it with its last; the scene objects' table has a slot for every object the
// core allows ("Memory\Max scene objects", 50000 without a core), so a target
// whose every input makes and drops the only scene and its objects would make
// that table afresh for each input. One plain helper of a stand-in scene of
// its own, both kept, holds the two tables: the inputs still register and
// release through them, with one slot fewer.
#pragma once

#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "scene/object/helper_object.h"

// Once per process, after the core (g_EngineCore, if any) has its settings: the table takes its
// size from them.
inline void KeepSceneHandleTables()
{
    static auto* scene = new scene_support::CTestScene(g_EngineCore);
    static CHelperObject* helper = NewSceneObject<CHelperObject>(scene);
    (void)helper;
}
