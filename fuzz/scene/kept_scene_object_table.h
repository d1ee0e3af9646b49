// The handle table of scene objects kept for the whole fuzz process. It has a
// slot for every object the core allows ("Memory\Max scene objects", 50000
// without a core) and goes with the family's last object, so a target whose
// every input makes and drops the only scene objects would make it afresh for
// each input; see kept_handle_table.h.
#pragma once

#include "../foundation/kept_handle_table.h"

#include "core/server/engine_core.h"
#include "foundation/object/scene_object_refs.h"
#include "scene/object/scene_object.h"

// Once per process, after the core (g_EngineCore, if any) has its settings: the table has the
// size a scene object's handle asks for then.
inline void KeepSceneObjectTable()
{
    static const bool kept = [] {
        const int32_t* limit = g_EngineCore ? g_EngineCore->GetVarAddrs().max_scene_objects : nullptr;
        KeepHandleTable(g_scene_object_family,
                        limit && *limit > 0 ? uint32_t(*limit) : CSceneObject::kDefaultMaxObjects);
        return true;
    }();
    (void)kept;
}
