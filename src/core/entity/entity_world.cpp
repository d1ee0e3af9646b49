/*
 * Reaches the current game, the current scene and an object's entity through interface queries,
 * testing g_EngineCore here so that callers need only test for null.
 */
#include "core/entity/entity_world.h"

#include "core/server/engine_core.h"

CGameIface* CurrentGameIface()
{
    return g_EngineCore ? QueryCoreIface<CGameIface>(g_EngineCore->GetGame()) : nullptr;
}

CSceneIface* CurrentSceneIface()
{
    return g_EngineCore ? QueryCoreIface<CSceneIface>(g_EngineCore->GetScene()) : nullptr;
}

CEntity* EntityOfObject(CBaseObject* scene_object)
{
    CSceneObjectIface* object = QueryCoreIface<CSceneObjectIface>(scene_object);
    return object ? object->GetEntity() : nullptr;
}
