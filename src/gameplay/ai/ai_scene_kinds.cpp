/*
 * Turns handles into game objects and tests them: by class name or cached cast for the kind of
 * object, and through core interfaces for the state of explosives and cover posts and for the way
 * to the AI scene. Nothing is stored between calls. A null object fails the kind tests and gives a
 * null AI scene.
 */
#include "gameplay/ai/ai_scene_kinds.h"

#include "core/core_imports.h"
#include "foundation/object/obj_ref.h"
#include "foundation/rtti/cached_cast.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object.h"
#include "npc/agent/custom_agent.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "npc/npc_imports.h"

CGameObject* ResolveGameObject(const CObjRef& handle)
{
    auto* iface = static_cast<CGameSimObjectIface*>(handle.Get());
    return iface ? dynamic_cast<CGameObject*>(iface->GetObject()) : nullptr;
}

bool IsPlayerObject(CGameObject* object) { return object && IsKindOfClass(object->GetRTTI(), "CCustomPlayer"); }

bool IsAgentObject(CGameObject* object) { return CachedCast<CCustomAgent>(object) != nullptr; }

bool IsHelicopterObject(CGameObject* object)
{
    return object && IsKindOfClass(object->GetRTTI(), "CCustomHelicopter");
}

bool IsReleasedExplosive(CGameObject* object)
{
    // An explosive still without a thrower does not count as released.
    auto* explosive = QueryCoreIface<CCustomExplosiveIface>(object);
    return explosive && explosive->GetThrower() != nullptr;
}

bool IsPalpostUsable(CGameObject* post, bool unlocked_only, uint32_t required_flags, const CGameObject* holder)
{
    // A post without the cover-post interface is never locked and carries no flags.
    auto* palpost = QueryCoreIface<CCustomPalpostIface>(post);
    // With no holder given, a lock by anyone refuses the post; otherwise a lock held by another
    // agent does.
    if (unlocked_only && palpost && palpost->GetLockedFlag() && (!holder || palpost->GetLockedAgent() != holder))
        return false;
    // What remains are the required bits the post lacks: required 3 with use flags 1 leaves 2, so
    // the post is refused. Required 0 passes for every post.
    return (required_flags & ~(palpost ? palpost->GetUseFlags() : 0u)) == 0;
}

CCustomAIScene* GameAIScene(CGameObject* object)
{
    // Goes from the object to its game base, then to the rules interface; a missing link at either
    // step ends in null.
    auto* rules = object ? QueryCoreIface<CCustomGameIface>(object->GetGameBase()) : nullptr;
    return rules ? dynamic_cast<CCustomAIScene*>(rules->GetAIScene()) : nullptr;
}
