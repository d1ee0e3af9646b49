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
#pragma once

#include <cstdint>

class CBaseObject;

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

class CCustomGameIface {
public:
    static constexpr const char* kIfaceName = "CCustomGameIface";
    virtual ~CCustomGameIface() = default;
    // The ammunition factor of the current difficulty ("difficulty_ammo_0" .. "_3"; 1.0 outside).
    virtual float GetAmmoFactor() = 0;
};
