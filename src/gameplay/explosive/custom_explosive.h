// CCustomExplosive ("co_explosive"): everything that explodes or burns after
// it is thrown, placed or triggered: grenades, flash and smoke grenades, time,
// remote and distance bombs, Molotov cocktails and launched projectiles. Its
// parameters are the scene object's "weapon_info" record of the extension
// "CCustomExplosive" (no record: the object never starts). Once released
// (script "Release", a character's throw, armed at start, or the end of a time
// bomb's set-up) it goes off by its fuse, at once (remote bomb), when a live
// character comes into sight within its sensing radius (distance bomb), or
// never by itself (smoke); a script "Explode" sets it off at any time. The
// detonation raises "OnExplode", then a flash blinds the player (the screen
// plane) and the characters near it, a Molotov sets its fire area, anything
// else deals the explosion's damage, push and camera shake. It stays in the
// level, exploded. Characters' hands and inventories reach it through
// CCustomExplosiveIface (its QueryInterface). Main thread only.
#pragma once

#include "gameplay/active/custom_active_object.h"
#include "npc/agent/agent_records.h"
#include "npc/inventory/item_info.h"
#include "npc/npc_imports.h"
#include "script/object/script_global_var.h"

#include <cstdint>
#include <optional>
#include <string>

class CExplosiveWorld;

class CCustomExplosive : public CCustomActiveObject, public CCustomExplosiveIface {
    CV_DECLARE_RTTI()

public:
    enum EType : int32_t { ET_GRENADE, ET_FLASH, ET_SMOKE, ET_TIME_BOMB, ET_REMOTE_BOMB, ET_DISTANCE_BOMB, ET_MOLOTOV };
    // The flash's script globals in binding order.
    enum EFlashGlobal : int32_t {
        FG_FADEIN_TIME, FG_HOLD_TIME, FG_FADEOUT_TIME, FG_MIN_DIST, FG_MAX_DIST, FG_AFFECT_PLAYER,
        FG_AFFECT_ENEMIES, FG_COUNT
    };
    static constexpr int kExplosiveClassId = 100005;
    // A time bomb's set-up phase before it releases itself (seconds).
    static constexpr float kSetupTime = 3.0f;
    // The least time between two proximity tests of a distance bomb.
    static constexpr float kProximityInterval = 0.25f;
    // The explosion's centre above the explosive.
    static constexpr float kBlastRise = 5.0f;
    // The most characters a flash examines.
    static constexpr int32_t kMaxFlashed = 8;
    // A character blinded by a flash at least this strong is told.
    static constexpr float kBlindingStrength = 0.5f;
    // The flash's colour on the screen plane.
    static constexpr uint32_t kFlashColour = 0xFFFFFF;

    CCustomExplosive(CGameBase* game, CSceneObject* scene_object);
    ~CCustomExplosive() override;

    // The type's name for the debug text ("Unknown type" outside 0..6).
    static const char* TypeName(int32_t type);

    const char* GetClassId() const override { return "co_explosive"; }
    int GameRTTI() override { return kExplosiveClassId; }
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // An animated model.
    int IsCompatible(CBaseObject* scene_object) override;
    // "... is not compatible with EXPLOSIVE game class" or "... is static !!! ..." → false.
    bool Validate(CBaseObject* log) override;
    // Without its record: "'%s' has no weapon_info record" → 0. Else the active object's start,
    // then the release of an explosive armed at start → its answer.
    int OnCreate(CGameBase* game) override;
    // The active object's update (0 ends it), then the fuse, trigger or proximity test.
    int OnUpdate(float time, float step) override;
    int GetDebugText(std::string* text, uint32_t* colour) override;

    // ---- operations ----
    // Released now by the activator (null: none).
    void MarkReleased(CGameObject* activator);
    // Raises "OnThrown".
    void CallScriptEvent();
    // The activator while it lives, else null.
    CGameObject* GetOwner() const { return m_activator.Get(); }
    bool IsNotReleased() const { return !m_released_flag; }
    // Types 0, 1, 2 and 6.
    bool IsGrenadeType();
    // Not released and of type 0, 1 or 6.
    bool CanBeTaken();
    void ResetRelease() { m_released_flag = 0; }
    float GetRadius() { return Info().blast_radius; }
    int32_t GetExplosiveType() { return Info().type; }
    // The fuse while not released, else the time left until it goes off.
    float GetTimeToExplode();
    // How strongly a flash at the point blinds the character (0 for one that is neither an NPC
    // nor the player).
    float GetFlashStrength(const Vec3& point, CGameObject* character, float min_distance, float range);
    // Goes off: "OnExplode", the effect of its type, then exploded.
    void Detonate(float time);

    // The record, looked up on first need and kept.
    const npc_items::t_explosive_info& Info();
    // The world the explosive acts on (the real one unless a test hands its own; not owned).
    void SetWorld(CExplosiveWorld* world);
    CScriptGlobalVar& Global(EFlashGlobal which) { return m_flash_globals[which]; }

    // ---- CCustomExplosiveIface ----
    bool IsGrenade() override { return IsGrenadeType(); }
    bool MayBePickedUp() override { return CanBeTaken(); }
    void OnPickedUp() override { ResetRelease(); }
    void SetReleasedBy(CBaseObject* object) override;
    void Arm() override { CallScriptEvent(); }
    CBaseObject* GetThrower() override { return GetOwner(); }
    float GetBlastRadius() override { return GetRadius(); }

    // ---- reflected members (flags are 32-bit booleans) ----
    int32_t m_released_flag = 0;
    float m_time_of_release = 0.0f;
    int32_t m_exploded_flag = 0;
    float m_last_dist_test_time = -1.0f;
    CGameObjectRef m_activator;
    // A time bomb in its set-up phase since the time (the placing character sets both).
    int32_t m_time_bomb_prereleased = 0;
    float m_time_bomb_prerelease_time = 0.0f;

private:
    // The distance bomb's test → true when it went off.
    bool TestProximity(float time);
    void DetonateFlash(float time);
    void Raise(CScriptObject::t_sfunc& event);

    CExplosiveWorld* m_world;
    std::optional<npc_items::t_explosive_info> m_info;
    CScriptGlobalVar m_flash_globals[FG_COUNT];
    t_sfunc m_on_thrown, m_on_explode;
};
