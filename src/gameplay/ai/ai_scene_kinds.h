// The kind tests the AI scene and the sensation part share: game objects
// behind handles, and which game-play class an object is (rules classes by
// class name, as the npc library's boundary settles).
#pragma once

#include <cstdint>

class CCustomAIScene;
class CGameObject;
class CObjRef;

// The game object of a game-object handle while it lives, else null.
CGameObject* ResolveGameObject(const CObjRef& handle);
// The object is a player / an NPC agent / a combat helicopter.
bool IsPlayerObject(CGameObject* object);
bool IsAgentObject(CGameObject* object);
bool IsHelicopterObject(CGameObject* object);
// The object is an explosive that has been thrown or placed.
bool IsReleasedExplosive(CGameObject* object);
// The cover post may be taken: unlocked when asked (a post the holder locked counts as unlocked),
// and carrying every required flag.
bool IsPalpostUsable(CGameObject* post, bool unlocked_only, uint32_t required_flags,
                     const CGameObject* holder = nullptr);
// The AI scene of the object's rules game, or null (no object, no rules game, no AI scene).
CCustomAIScene* GameAIScene(CGameObject* object);
