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
//   CCustomAISceneIface    the rules' AI scene of the current scene (the game's
//                          GetAIScene): relationships, the player, characters
//                          in a radius, potential targets, followers, the
//                          bullet trace and flying bullets
//   CCustomFightManagerIface  the rules' fight manager of the current scene
//                          (the game's GetFightManager): waypoint data and
//                          reservation, opponents and their view, fitness
//                          of places, location search, cover-post, step-out
//                          and waypoint tests on a t_position_query
//   CCustomPalpostIface    a cover post's game object (its QueryInterface): the
//                          lock flag and agent, the use flags
// Operations added after the first implementers have defaults that answer
// "nothing" (null, false, no objects), so those still build.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/scene_object_refs.h"
#include "sound/system/sound_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAISector;
class CBaseObject;
class CCustomAgent;
class CCustomOpponent;
class CGameObject;
class CGroupObj;
struct CGameObjectEvent;
class CSceneObject;
class CWaypointData;
class t_fm_location_dscr;
struct t_ray_hit;  // the scene's hit record of bullet traces (point, normal, triangle, mesh, bone, object)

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
    // The radius within which its blast harms (0 by default, so earlier implementers still build).
    virtual float GetBlastRadius() { return 0.0f; }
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
    // The players and activated NPCs (alive only, when living_only) within radius of the centre
    // (every one without a centre), in registry order, at most capacity (nothing at 0 or less).
    virtual void GetAgentsInRadius(const Vec3* /*centre*/, float /*radius*/, bool /*living_only*/,
                                   CGameObject** /*out*/, int32_t /*capacity*/, int32_t* count)
    {
        *count = 0;
    }
    // The activated living characters and released explosives registered at or before the time,
    // in registry order, at most capacity.
    virtual void GetPotentialTargets(float /*time*/, CGameObject** /*out*/, int32_t /*capacity*/,
                                     int32_t* count)
    {
        *count = 0;
    }
    // The living NPCs whose leader is the object, at most capacity.
    virtual void GetAgentsFollowing(CGameObject* /*leader*/, int32_t /*capacity*/, CGameObject** /*out*/,
                                    int32_t* count)
    {
        *count = 0;
    }
    // Traces a bullet from start along the unit direction for 2000 units past the ignored object:
    // the first hit into hit (the agent's bone when precise), up to capacity objects passed through
    // before it into further with their number in count → whether something was hit.
    virtual bool TraceBulletRay(CSceneObject* /*ignore*/, const Vec3& /*start*/, const Vec3& /*dir*/,
                                bool /*precise*/, t_ray_hit* /*hit*/, t_ray_hit* /*further*/,
                                int32_t /*capacity*/, int32_t* count)
    {
        *count = 0;
        return false;
    }
    // A flying bullet shot at start_time by the author (null: none) from start along the unit
    // direction; the scene moves it every update and applies its hits with the falloff of the
    // damage values beyond const_values_dist.
    virtual void RegisterBullet(float /*start_time*/, CGameObject* /*author*/, const Vec3& /*start*/,
                                const Vec3& /*dir*/, float /*velocity*/, bool /*reflect*/,
                                bool /*check_author_position*/, const char* /*weapon_id*/, float /*magnitude*/,
                                float /*damage_multiplicator*/, float /*magnitude_fall_per_meter*/,
                                float /*damage_fall_per_meter*/, float /*min_damage_multiplicator*/,
                                float /*max_damage_multiplicator*/, const Vec3& /*trail_origin*/,
                                const Vec3& /*trail_dir*/, float /*const_values_dist*/, bool /*generate_blood_fx*/)
    {
    }
};

class CCustomFightManagerIface;

// A request of a fight-position search, filled by the asking NPC; the pointers are the caller's
// and must outlive the search. The rules' fight manager names it CCustomFightManager::t_position_query.
struct t_position_query {
    t_position_query(CCustomFightManagerIface* manager_, CCustomAgent* agent_) : manager(manager_), agent(agent_) {}

    CCustomFightManagerIface* manager;
    CCustomAgent* agent;
    int32_t selection = 0;        // 0 the first acceptable location, 1 the best, 2 a random one
    int32_t location_kind = 2;    // 0 waypoints only, 1 cover posts only, 2 both
    int32_t visibility_mode = 0;  // the visibility predicate (6: cover posts that allow grenades)
    int32_t area_check = 0;       // refuse places outside the agent's allowed AI sectors
    const Vec3* centre = nullptr;
    float min_distance = 0.0f;
    float max_distance = 200.0f;
    CSceneObject* anchor_object = nullptr;  // its position is the anchor when none is given
    const Vec3* anchor_point = nullptr;
    const Vec3* own_position = nullptr;
    float ring_min_distance = 20.0f;  // ring around the anchor
    float ring_max_distance = 300.0f;
    Vec3 leader_axis;
    Vec3 opponent_dirs[4];
    int32_t opponent_dir_count = 0;
    Vec3 follower_places[8];
    int32_t follower_place_count = 0;
    CSceneObject* target_object = nullptr;
    const Vec3* target_point = nullptr;  // when null, set to target_point_value from the target object
    Vec3 target_point_value;
    float target_min_distance = 200.0f;
    float target_max_distance = 0.0f;
    float target_range = 100.0f;               // the preferred fire range
    float waypoint_preferention = 0.5f;        // weight of waypoints against cover posts
};

// The fight manager of the current scene. The asker's own reserved waypoints (reserved, count) are
// released while a search looks and reserved again before it returns (GetWaypointInfoList).
class CCustomFightManagerIface {
public:
    // Cover-post flag bits of TestIfPalpostIsUsable (the first five are the post's use flags).
    static constexpr uint32_t kPostLeft = 0x1;
    static constexpr uint32_t kPostRight = 0x2;
    static constexpr uint32_t kPostCrouch = 0x4;
    static constexpr uint32_t kPostStand = 0x8;
    static constexpr uint32_t kPostGrenades = 0x10;
    static constexpr uint32_t kPostFireLeft = 0x20;
    static constexpr uint32_t kPostFireRight = 0x40;

    virtual ~CCustomFightManagerIface() = default;
    // The scene's waypoint data while the simulation runs, else null.
    virtual CWaypointData* GetWaypointData() = 0;
    // Sets (flag 1) or clears (0) the waypoint's reserved mark → 1; 0 (nothing changed) without
    // waypoint data or for an index outside the waypoints.
    virtual int32_t ReserveWaypoint(int32_t index, int32_t flag) = 0;
    // The best location for the query, with the agent's own reserved waypoints (count of them)
    // free while it looks → the manager's record, valid until its next search, or null.
    virtual t_fm_location_dscr* GetBestLocation(t_position_query* query, const int32_t* reserved,
                                                int32_t count) = 0;
    // Whether the agent can use the cover post (a game object) against the target point (null:
    // usable, flags the post's) → true with the post's flag bits in flags (kPostFireLeft /
    // kPostFireRight: the target can be seen from that side).
    virtual bool TestIfPalpostIsUsable(CCustomAgent* agent, CGameObject* post, const Vec3* target,
                                       CSceneObject* target_object, uint32_t* flags) = 0;
    // A waypoint within max_distance of from that sees the target by the visibility mode (the
    // query's agent's AI sectors only, when a query with an agent is given), the first or a random
    // one → true
    // with its position and index.
    virtual bool TestIfExistWaypoint(t_position_query* query, const Vec3& from, const Vec3& target,
                                     float max_distance, int32_t mode, bool pick_random, Vec3* point,
                                     int32_t* waypoint) = 0;
    // Appends an accepted waypoint of a search to the candidate list: its index, fitness, position and
    // the waypoint flag word a filter saw last (fight_scoring.h); none are kept by default.
    virtual void AddCandidate(int32_t /*waypoint*/, float /*fitness*/, const Vec3& /*position*/, uint32_t /*flags*/)
    {
    }

    // Operations added after the first implementers: the defaults answer nothing.
    // The rules' AI scene of the manager's scene.
    virtual CCustomAISceneIface* GetAIScene() { return nullptr; }
    // Up to n living opponents of the agent within 500 units, the best scored (by distance and by
    // lying ahead of it), unsorted.
    virtual void GetNearestOpponents(CCustomAgent* /*agent*/, int32_t /*n*/, CGameObject** /*out*/, int32_t* count)
    {
        *count = 0;
    }
    // The point lies in the opponent's (a player's or an NPC's) field of view narrowed by the percent.
    virtual bool TestIfPositionIsInOpponentFOV(const CCustomOpponent* /*opponent*/, const Vec3& /*point*/,
                                               float /*narrowing*/)
    {
        return false;
    }
    // The agent lies in the opponent's field of view and its sight line reaches it.
    virtual bool TestIfOpponentSeesAgent(CCustomAgent* /*agent*/, const CCustomOpponent* /*opponent*/) { return false; }
    // The nearest waypoint within max_distance of from, in the area (a group of sectors) or the
    // sector, that sees the target → true with its point raised to the height it sees from.
    virtual bool FindNearestFirePosition(const Vec3& /*from*/, float /*max_distance*/, const Vec3& /*target*/,
                                         CGroupObj* /*area*/, CAISector* /*sector*/, Vec3* /*out*/)
    {
        return false;
    }
    // How well the waypoint / the point sees the target by the visibility mode, 0 .. 1 (null target or
    // point: 0; mode 0: 1).
    virtual float GetWaypointFitness(int32_t /*waypoint*/, const Vec3* /*target*/, int32_t /*mode*/) { return 0.0f; }
    virtual float GetLocationFitness(const Vec3* /*point*/, CCustomAgent* /*agent*/, const Vec3* /*target*/,
                                     int32_t /*mode*/)
    {
        return 0.0f;
    }
    // From which side points of the location's cover post the agent's fire reaches the target: left
    // and right set to 1 (never cleared), target_on_left written → whether a side is set.
    virtual bool TestPalpostSides(const t_fm_location_dscr* /*location*/, CCustomAgent* /*agent*/,
                                  CSceneObject* /*target_object*/, const Vec3& /*target*/, int32_t* /*left*/,
                                  int32_t* /*right*/, bool /*try_both*/, int32_t* target_on_left)
    {
        *target_on_left = 0;
        return false;
    }
    // The object (a scene object) lies in the agent's allowed AI sectors (always without a restriction).
    virtual bool TestIfObjectInAgentArea(CSceneObject* /*object*/, CCustomAgent* /*agent*/) { return false; }
    // A waypoint step units to either side of the cover point (across the line to the target) from
    // which the target is seen → true with it and its position (waypoint -1 otherwise).
    virtual bool GetPlaceForStepOutFromCover(t_position_query* /*query*/, const Vec3& /*target*/,
                                             int32_t /*cover_waypoint*/, const Vec3& /*cover_point*/, float /*step*/,
                                             float /*max_distance*/, const int32_t* /*reserved*/, int32_t /*count*/,
                                             int32_t* waypoint, Vec3* /*point*/)
    {
        *waypoint = -1;
        return false;
    }
    // The waypoint search and the cover-post search of GetBestLocation on their own.
    virtual t_fm_location_dscr* GetBestNavigWaypoint(t_position_query* /*query*/, const int32_t* /*reserved*/,
                                                     int32_t /*count*/)
    {
        return nullptr;
    }
    virtual t_fm_location_dscr* GetBestPalpostLocation(t_position_query* /*query*/) { return nullptr; }
};

// A cover post (its game object's QueryInterface).
class CCustomPalpostIface {
public:
    static constexpr const char* kIfaceName = "CCustomPalpostIface";
    // Use-flag bits: the left and right sides one can see past the post from; grenades allowed.
    static constexpr uint32_t kUseLeft = 0x1;
    static constexpr uint32_t kUseRight = 0x2;
    static constexpr uint32_t kUseGrenades = 0x10;

    virtual ~CCustomPalpostIface() = default;
    // "m_locked_flag": a character occupies the post.
    virtual uint32_t GetLockedFlag() = 0;
    virtual void SetLockedFlag(uint32_t flag) = 0;
    // "m_locked_agent": the occupant, null when none or gone.
    virtual CGameObject* GetLockedAgent() = 0;
    virtual void SetLockedAgent(CGameObject* agent) = 0;
    // "m_use_flags".
    virtual uint32_t GetUseFlags() = 0;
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
    // The sight line start → end past the two objects (mode 0 also past the player's objects, mode
    // 1 not) → true when nothing blocks it; false without a scene.
    virtual bool IsSightLineFree(int32_t /*mode*/, CBaseObject* /*ignored1*/, const Vec3& /*start*/,
                                 CBaseObject* /*ignored2*/, const Vec3& /*end*/)
    {
        return false;
    }
    // The fight manager of the current scene; null until the rules have one.
    virtual CCustomFightManagerIface* GetFightManager() { return nullptr; }
    // The player of the current AI scene, null when none.
    virtual CGameObject* GetPlayer() { return nullptr; }
    // Records that the player was attacked at the time (the automatic music follows it).
    virtual void SetLastAttackToPlayerTime(float /*time*/) {}
    // Counts one dead body on the body counter when that runs.
    virtual void IncrementBodyCounter() {}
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
    // the owner's view on the horizontal plane → true; the angle to it is written.
    virtual bool TestIsInFovX(int32_t /*mode*/, CSceneObject* /*target*/, const Vec3* /*point*/,
                              float /*half_angle*/, float* /*angle*/)
    {
        return false;
    }
    // The owner perceives the target: its memory's sighting, else range (with far), its field of
    // view and a sight line.
    virtual bool TestTargetInFov(CSceneObject* /*target*/, bool /*far*/) { return false; }
    // The owner's memory saw the target at least once → true with where and when it saw it last.
    virtual bool GetLastSeenPosition(CBaseObject* /*target*/, Vec3* /*position*/, float* /*time*/) { return false; }
    // A sight line from the eye point to the target's test points (all of them when asked), the
    // observer not counting as an obstacle → true with the index of the point seen.
    virtual bool TestLineOfSight_C(int32_t /*mode*/, CBaseObject* /*observer*/, const Vec3& /*eye*/,
                                   CBaseObject* /*target*/, bool /*all_points*/, int32_t* index)
    {
        *index = -1;
        return false;
    }
    // A sight line from the observer's head (an agent) or box centre to the target's test points (all
    // of them when asked) → true with the index of the point seen.
    virtual bool TestLineOfSightFrom(int32_t /*mode*/, CBaseObject* /*observer*/, CBaseObject* /*target*/,
                                     bool /*all_points*/, int32_t* /*index*/)
    {
        return false;
    }
    // A sight line from the target's head (an agent) or box centre to the end point, past the ignored
    // object.
    virtual bool TestLineOfSightFromTarget(int32_t /*mode*/, CBaseObject* /*target*/, CBaseObject* /*ignored*/,
                                           const Vec3& /*end*/)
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
    // Senses, distances, damage and fly-by; the defaults sense and deal nothing, so earlier
    // implementers still build.
    // Switches the named sense group: "" all, "vision", "hearing", "damage" (any letter case).
    virtual void EnableSensationByName(const char* /*name*/, bool /*on*/) {}
    // From the owner's world position to the point, or to the scene object (null: 0).
    virtual float GetDistanceToPoint(const Vec3& /*point*/) { return 0.0f; }
    virtual float GetDistanceTo(CBaseObject* /*scene_object*/) { return 0.0f; }
    // Deals damage of the type to the target scene object → true when delivered and pushed.
    virtual bool MakeDamage(int32_t /*type*/, CBaseObject* /*target*/, const char* /*bone*/, const Vec3& /*position*/,
                            const Vec3& /*direction*/, float /*push*/, float /*base*/, float /*blend*/)
    {
        return false;
    }
    // The owner took this damage event: raises "C_OnTakeDamage" unless the relationship forbids it.
    virtual void RaiseOnTakeDamage(const CGameObjectEvent& /*event*/) {}
    // A bullet of the owner flew from start to end: objects within the radius of it hear it.
    virtual void NotifyBulletFlyBy(const Vec3& /*start*/, const Vec3& /*end*/, float /*radius*/) {}
    // The owner's hearing: a bullet of the shooter flew past it (the fly-by event, type 9 sub-kind
    // 0); a sound its hearing listener heard (type 17).
    virtual void OnBulletFlyByHeard(float /*now*/, CGameObject* /*shooter*/) {}
    virtual void OnSoundHeard(const CGameObjectEvent& /*event*/) {}
    // An instant bullet hit (null hit: a miss) of the author's shot at the time from start along the
    // unit direction, dealt as the rules deal it, with the weapon's values (push, damage, point-blank
    // and lowest damage, push and damage fall per metre, the distance they hold to).
    virtual void ApplyBulletImpact(float /*time*/, CGameObject* /*author*/, const t_ray_hit* /*hit*/,
                                   const Vec3& /*start*/, const char* /*weapon_id*/, const Vec3& /*direction*/,
                                   float /*magnitude*/, float /*damage_multiplicator*/,
                                   float /*max_damage_multiplicator*/, float /*min_damage_multiplicator*/,
                                   float /*magnitude_fall*/, float /*damage_fall*/, float /*const_values_dist*/,
                                   bool /*draw_tracer*/, bool /*generate_blood*/)
    {
    }

    // ---- what the owner's sensation memory asks of the part ----
    // One sound heard since the part's last update.
    struct t_audio_event {
        const CSoundSystem::t_sound_shader* shader = nullptr;  // may be null
        float level = 0.0f;                                     // the heard level
        CSceneObjectRef emitter;                                // the emitting scene object
    };
    // The sounds heard since the last update, in order (none in the defaults).
    virtual const std::vector<t_audio_event>* GetAudioEventList() { return nullptr; }
    // The target (game object and scene object) is seen → true with its visibility coefficient.
    virtual bool MakeComplexVisibilityTest(CGameObject* /*target*/, CBaseObject* /*scene_object*/,
                                           float* /*coefficient*/)
    {
        return false;
    }
    // The tactical events of the memory → true when the owner took them.
    virtual bool TryGenerateEvent_Visual(float /*now*/, CBaseObject* /*object*/) { return false; }
    virtual bool TryGenerateEvent_VisualLost(float /*now*/, CBaseObject* /*object*/) { return false; }
    virtual bool TryGenerateEvent_Audio(float /*now*/, CBaseObject* /*object*/, int32_t /*hear_type*/)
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
