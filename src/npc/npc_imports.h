// What the NPC library needs of the game rules, which sit above it. The
// rules library fills these in: its player, explosive and game classes answer
// them from QueryInterface (QueryCoreIface<T>); until the rules issues build
// those classes, src/gameplay answers CCustomGameIface from its game and no
// object answers the other two (the hands then treat the owner as an NPC and
// no item as an explosive). Kind tests of rules classes go by class name
// (IsKindOfClass "CCustomPlayer", "CCustomExplosive"). Main thread only.
//
//   CCustomPlayerIface     the player character (its QueryInterface): the
//                          cheat and view state the hands read, and the
//                          refreshes they ask for when a hand's item changes
//   CCustomExplosiveIface  an explosive item's game object (its QueryInterface)
//   CCustomGameIface       the running rules game (its QueryInterface)
//   CCustomObjectIface     the sensation-and-damage part a character holds
//                          (CGameObject::GetCustomObject), made by the maker
//                          the rules install with SetCustomObjectFactory; until
//                          they do, a basic part binds "activated_flag",
//                          "game_side", "initial_health" and the two vision
//                          globals on the owner and keeps health and senses
//   CCustomAIGroupIface    the rules' group of agents (its QueryInterface; the
//                          class is known by the name "CCustomAIGroup")
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <functional>
#include <memory>

class CBaseObject;
class CGameObject;

class CCustomPlayerIface {
public:
    static constexpr const char* kIfaceName = "CCustomPlayerIface";
    virtual ~CCustomPlayerIface() = default;
    // The infinite-ammunition cheat is on.
    virtual bool GetCheatInfinityAmmo() = 0;
    // The player's view mode (2: the view settings follow the weapon in the right hand).
    virtual int32_t GetViewMode() = 0;
    // Switches the camera aim on (along the camera view over 0.25 s) or off (over 0.5 s).
    virtual void SetCameraAim(float time, bool on) = 0;
    // The range of the random offset of the player's shots, from the weapon now held.
    virtual void SetShotSpread(float spread) = 0;
    // The "toggle_dose_shot" member of the player's act mode.
    virtual void SetToggleDoseShot(bool on) = 0;
    // Refresh the view settings / the movement speed from the weapon in the right hand.
    virtual void RefreshViewFromWeapon() = 0;
    virtual void RefreshSpeedFromWeapon() = 0;
    // The player's fight target (a scene object), or null.
    virtual CBaseObject* GetFightTarget() = 0;
};

class CCustomExplosiveIface {
public:
    static constexpr const char* kIfaceName = "CCustomExplosiveIface";
    virtual ~CCustomExplosiveIface() = default;
    // A grenade (explosive type 0, 1, 2 or 6).
    virtual bool IsGrenade() = 0;
    // Not released and of type 0, 1 or 6.
    virtual bool MayBePickedUp() = 0;
    // Picked up: clears the released state.
    virtual void OnPickedUp() = 0;
    // Records that it was released now by the object (a game object).
    virtual void SetReleasedBy(CBaseObject* object) = 0;
    // Raises its arm / release script event.
    virtual void Arm() = 0;
    // The game object that threw it, or null.
    virtual CBaseObject* GetThrower() = 0;
};

// The relationship of two characters' sides: kind 1 enemy, 2 friend; the damage multipliers, a
// flag and the weight the NPC reads as the threat's priority.
struct t_ai_relationship {
    int32_t kind = 0;
    float min_damage = 0.0f;
    float max_damage = 0.0f;
    int32_t flag = 0;
    float value = 0.0f;
};

// The AI scene of the running rules game.
class CCustomAISceneIface {
public:
    virtual ~CCustomAISceneIface() = default;
    // The record of (a's side, b's side) → true; false when either lacks the sensation part or no
    // record exists (the direction matters).
    virtual bool GetRelationship(CGameObject* a, CGameObject* b, t_ai_relationship* out) = 0;
    // The registered player, null when gone.
    virtual CGameObject* GetPlayer() = 0;
};

class CCustomGameIface {
public:
    static constexpr const char* kIfaceName = "CCustomGameIface";
    virtual ~CCustomGameIface() = default;
    // The ammunition factor of the current difficulty ("difficulty_ammo_0" .. "_3"; 1.0 outside).
    virtual float GetAmmoFactor() = 0;
    // The AI scene of the current scene; null until the rules have one.
    virtual CCustomAISceneIface* GetAIScene() { return nullptr; }
    // The first hit of the segment → true with its point; false when nothing is hit.
    virtual bool TraceFirstHit(const Vec3& /*from*/, const Vec3& /*to*/, Vec3* /*hit*/) { return false; }
};

// What the owner of a custom-object part answers it.
class CCustomObjectHooks {
public:
    virtual ~CCustomObjectHooks() = default;
    // The owner wants its sensations marked (false in the base).
    virtual bool IsSensationMarked() { return false; }
    // The damage zone of the bone (0 none).
    virtual int32_t GetDamageZone(const char* /*bone*/) { return 0; }
};

class CSceneObject;

class CCustomObjectIface {
public:
    // Sensation mask bits.
    static constexpr uint32_t kSenseVision = 1;
    static constexpr uint32_t kSenseHearing = 2;
    static constexpr uint32_t kSenseDamage = 4;
    static constexpr uint32_t kSenseAll = 15;
    static constexpr float kAliveHealth = 0.001f;

    virtual ~CCustomObjectIface() = default;
    virtual float GetHealth() = 0;
    // Values up to kAliveHealth are stored as 0.
    virtual void SetHealth(float health) = 0;
    bool IsAlive() { return GetHealth() > kAliveHealth; }
    virtual uint32_t GetSensationMask() = 0;
    // Switches the mask's bits on or off.
    virtual void SetSensationMask(uint32_t mask, bool on) = 0;
    // "activated_flag": the character is active.
    virtual bool IsActivated() = 0;
    virtual void SetActivated(bool on) = 0;
    virtual int32_t GetGameSide() = 0;
    // "sense_vision_fov" (degrees) and "sense_vision_max_radius".
    virtual float GetVisionFov() = 0;
    virtual float GetVisionRadius() = 0;
    // Creation in the scene (→ 0 aborts it), start-up with the time, the update, the release.
    virtual int OnCreate() = 0;
    virtual void StartUp(float time) = 0;
    virtual void OnUpdate(float time, float step) = 0;
    virtual void OnDestroy() = 0;
    // Raises "C_PrepareDamageZones" on the owner's script.
    virtual void RaisePrepareDamageZones() = 0;
    // The NPC's sight tests; the defaults answer false (not seen, blocked, no point), so earlier
    // implementers still build.
    // The target object (else the point) lies within the cone of the half angle (radians) about
    // the owner's view → true with the time it was last seen.
    virtual bool TestIsInFovX(int32_t /*mode*/, CSceneObject* /*target*/, const Vec3* /*point*/,
                              float /*half_angle*/, float* /*seen_time*/)
    {
        return false;
    }
    // The segment from → to is free for the owner's scene object, the target object not counting
    // as an obstacle.
    virtual bool TestLineOfSight_D(uint32_t /*flags*/, CSceneObject* /*own*/, const Vec3& /*from*/,
                                   CSceneObject* /*target*/, const Vec3& /*to*/)
    {
        return false;
    }
    // A point on the target the owner can aim at → true with it and the target's bone (-1 none).
    virtual bool GetAimPoint(uint32_t /*flags*/, CSceneObject* /*own*/, CSceneObject* /*target*/,
                             uint32_t /*target_flags*/, int32_t* /*bone*/, Vec3* /*point*/)
    {
        return false;
    }
};

// The maker of the rules' part for an owner (its hooks live as long as the part).
using CustomObjectFactory = std::function<std::unique_ptr<CCustomObjectIface>(CGameObject*, CCustomObjectHooks*)>;
// Installs the maker (an empty one brings the basic part back).
void SetCustomObjectFactory(CustomObjectFactory factory);
// The installed maker's part, or the basic part.
std::unique_ptr<CCustomObjectIface> MakeCustomObject(CGameObject* owner, CCustomObjectHooks* hooks);

class CCustomAIGroupIface {
public:
    static constexpr const char* kIfaceName = "CCustomAIGroupIface";
    virtual ~CCustomAIGroupIface() = default;
    virtual int32_t GetMemberCount() = 0;
    // The name of member i (null outside 0 .. count - 1).
    virtual const char* GetMemberName(int32_t i) = 0;
};
