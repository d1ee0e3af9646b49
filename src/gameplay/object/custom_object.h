// CCustomObject: the sensation-and-damage part of a game-play object. It is
// no game object of its own: game-play owners carry it as a secondary base,
// the NPC holds one made by the maker this library installs at start-up
// (SetCustomObjectFactory). It binds 27 script globals (health start,
// sides, senses, vision, the damage this object deals) and seven script
// events on the owner's script, registers seven script functions on the
// owner, registers the owner with the AI scene at start-up and unregisters it
// at release, keeps the owner's health and sensation mask, builds damage
// events (type 24) and delivers them with their push, and keeps the sound
// events heard since the last update for the owner's sensation memory.
//
// The owner's own answers (IsSensationMarked, GetDamageZone) come through
// its CCustomObjectHooks (none: false, 0). Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/rtti/factory_object.h"
#include "gameobjects/object_events.h"
#include "gameplay/object/script_global_table.h"
#include "npc/npc_imports.h"
#include "npc/sensation/custom_memory.h"
#include "script/object/script_global_var.h"
#include "scene/object/scene_object.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBaseObject;
class CBoneInterface;
class CCustomAIScene;
class CFlyByObjects;
class CGameObject;
class CScene;
struct t_trace_hit;
struct t_trace_query;

// The falloff of a bullet's push and damage with the distance from the shooter.
struct t_bullet_falloff_in {
    float distance = 0.0f;       // from the shooter to the hit object
    float const_dist = 0.0f;     // the values hold up to here (clamped to 0.01..1000)
    float magnitude = 0.0f;      // push at the const distance
    float damage = 0.0f;         // damage at the const distance
    float min_damage = 0.0f;     // lowest damage beyond it
    float max_damage = 0.0f;     // damage at point-blank range
    float magnitude_fall = 0.0f; // per metre (ten units) beyond the const distance
    float damage_fall = 0.0f;
};
struct t_bullet_falloff {
    float push = 0.0f;   // 0 replaced by 1
    float damage = 0.0f;
    float blend = 0.0f;  // the relationship multiplier's blend: 1 nearer than the const distance
};
t_bullet_falloff ComputeBulletFalloff(const t_bullet_falloff_in& in);

class CCustomObject : public CSerializableObject, public CCustomObjectIface {
    CV_DECLARE_RTTI()

public:
    // The script globals in binding order.
    enum EGlobal : int32_t {
        G_ACTIVATED_FLAG, G_GAME_SIDE, G_INITIAL_HEALTH, G_ATTACH_SENSATION_MODUL, G_SENSE_VISION_FOV,
        G_SENSE_VISION_MAX_RADIUS, G_SENSE_VISION_MAX_OBJECT_HEIGHT, G_XZ_0_MIN, G_XZ_0_MAX, G_XZ_45_MIN,
        G_XZ_45_MAX, G_XZ_90_MIN, G_XZ_90_MAX, G_XZ_135_MIN, G_XZ_135_MAX, G_XZ_180_MIN, G_XZ_180_MAX,
        G_SENSE_VISION_USE_SIMPLE, G_SENSE_VISION_USE_SIMPLE_MAX_DIST, G_SENSE_VISION_USE_SIMPLE_FOV,
        G_SENSE_VISION_BONE, G_USE_PERSONAL_DAMAGE_MULTIPLICATOR, G_PERSONAL_DAMAGE_MULTIPLICATOR, G_DAMAGE_BULLET,
        G_DAMAGE_HAND, G_DAMAGE_BAT, G_DAMAGE_EXPLOSION, G_COUNT
    };
    // The script events in binding order.
    enum EEvent : int32_t {
        EV_TACT_VISUAL, EV_TACT_VISUAL_LOST, EV_TACT_AUDIO, EV_ON_TAKE_DAMAGE, EV_ON_TAKE_DAMAGE_AFTER_DEATH,
        EV_PREPARE_DAMAGE_ZONES, EV_CALLBACK_IS_INTERESTING, EV_COUNT
    };
    // Damage types of the damage event.
    enum EDamageType : int32_t { DT_HAND = 0, DT_BULLET = 1, DT_EXPLOSION = 3, DT_BAT = 4 };
    // One global's binding: name, kind (0 string, 1 float, 3 int) and default.
    using t_global = t_script_global;
    static const t_global kGlobals[G_COUNT];
    static const char* const kEventNames[EV_COUNT];
    // The answer of GetDistance for an unknown target.
    static constexpr float kUnknownDistance = 1000000.0f;
    // The runtime flag of the owner's scene object that marks its senses.
    static constexpr uint32_t kSensationMarkFlag = SO_SENSATION_MARK;
    // The first growth of the audio event list.
    static constexpr size_t kAudioReserve = 8;

    // The owner is never null; the hooks may be (then false and 0).
    CCustomObject(CGameObject* owner, CCustomObjectHooks* hooks);
    ~CCustomObject() override;
    CCustomObject(const CCustomObject&) = delete;
    CCustomObject& operator=(const CCustomObject&) = delete;

    CGameObject* GetOwner() const { return m_owner; }
    CScriptGlobalVar& Global(EGlobal which) { return m_globals[which]; }
    CScriptObject::t_sfunc& Event(EEvent which) { return m_events[which]; }

    // ---- life cycle ----
    // The events resolved, the vision bone bound ("'%s' - cannot bound bone '%s'" when it cannot
    // be), the vision sectors cached → 1.
    int Init();
    // Registers the owner with the current AI scene, a target from now + delay → the scene's
    // answer (false without one).
    bool RegisterToAIScene(float now, float delay);
    // The AI scene of the owner's game, or null.
    CCustomAIScene* GetAIScene() const;
    // Unregisters the owner from the AI scene by name and drops the bone link → 1.
    int Release();
    // Copies the ten sector globals into the table.
    void CacheVisionSectors();
    const float* GetVisionSectors() const { return m_vision_sectors; }
    CBoneInterface* GetVisionBone() const { return m_vision_bone.get(); }

    // ---- CCustomObjectIface ----
    float GetHealth() override { return health; }
    void SetHealth(float value) override { health = value > kAliveHealth ? value : 0.0f; }
    uint32_t GetSensationMask() override { return uint32_t(sensation_mask); }
    // Switches the bits, then marks the owner's scene object while the owner wants it marked.
    void SetSensationMask(uint32_t mask, bool on) override;
    bool IsActivated() override { return m_globals[G_ACTIVATED_FLAG].IsNonZero() != 0; }
    void SetActivated(bool on) override { m_globals[G_ACTIVATED_FLAG].SetInt(on ? 1 : 0); }
    int32_t GetGameSide() override { return m_globals[G_GAME_SIDE].AsInt(); }
    float GetVisionFov() override { return m_globals[G_SENSE_VISION_FOV].AsFloat(); }
    float GetVisionRadius() override { return m_globals[G_SENSE_VISION_MAX_RADIUS].AsFloat(); }
    int OnCreate() override { return Init(); }
    void StartUp(float time) override { RegisterToAIScene(time, 0.0f); }
    // Active and alive → 1 (the sensation memory, once there, is driven here); else 0.
    void OnUpdate(float time, float step) override { Update(time, step); }
    void OnDestroy() override { Release(); }
    void RaisePrepareDamageZones() override;
    int Update(float time, float step);

    // The owner's answers (false and 0 without hooks).
    bool IsSensationMarked() { return m_hooks && m_hooks->IsSensationMarked(); }
    int32_t GetDamageZone(const char* bone) { return m_hooks && bone ? m_hooks->GetDamageZone(bone) : 0; }

    // ---- sensation ----
    uint32_t GetSensationMask(uint32_t extra) { return uint32_t(sensation_mask) | extra; }
    // "" all (15), "vision" 1, "hearing" 2, "damage" 4 (any letter case); other names nothing.
    void EnableSensationByName(const char* name, bool on) override;
    // A sound heard (its definition, the heard level, the emitter) for the memory's next hearing
    // update; the list is emptied after each update.
    void AddAudioEvent(const CSoundSystem::t_sound_shader* shader, float level, CBaseObject* emitter);
    void ClearAudioEvents() { m_audio_events.clear(); }
    const std::vector<t_audio_event>* GetAudioEventList() override { return &m_audio_events; }

    // ---- the sensation memory ----
    // The memory, made by Init while "attach_sensation_modul" is set (null otherwise).
    CCustomMemory* GetMemory() const { return I_CustomMemory.memory.get(); }
    // A bullet of the shooter flew past the owner: heard as a fly-by.
    void OnBulletFlyByHeard(float now, CGameObject* shooter) override;
    // A heard-sound event (type 17): its sound for the memory's next hearing update.
    void OnSoundHeard(const CGameObjectEvent& event) override;
    // The memory saved with the part: 0 without one, else 1 and the memory; a read fills the
    // memory Init made (or a new one).
    class t_memory_slot : public CSerialCustom {
    public:
        explicit t_memory_slot(CGameObject* owner) : owner(owner) {}
        bool Write(COStream* stream, void* context) override;
        bool Read(CIStream* stream, void* context) override;
        CGameObject* owner;
        std::unique_ptr<CCustomMemory> memory;
    };

    // ---- queries ----
    float GetFov() { return GetVisionFov(); }
    // False for null; true without a game object or a part; else whether its health is above 0.001.
    static bool IsObjectAlive(CBaseObject* scene_object);
    // The owner is an NPC whose current metatask is the fight.
    bool IsInFightMode();
    // The relationship of the owner to the object through the AI scene → true when one exists.
    bool GetRelationshipTo(CGameObject* object, t_ai_relationship* out);
    // From the owner's world position; to null: 0.
    float GetDistanceToPoint(const Vec3& point) override;
    float GetDistanceTo(CBaseObject* scene_object) override;
    static float GetAgentDistanceToPoint(const Vec3& point, CGameObject* agent);

    // ---- perception (main thread; each test counts its calls under its own label in "AI") ----
    // The angle (0..pi) between the owner's eye direction (vision bone, else an agent's head, else
    // the scene matrix) and the target point (an agent's head, else the world position).
    float GetTargetAngleInFov(CBaseObject* target);
    // The angle within the half angle (radians), from the head when asked, else the scene matrix;
    // the X form on the horizontal projections. The angle is written (null target: false, pi).
    bool TestIsInFov(bool use_head, CBaseObject* target, float half_angle, float* angle);
    bool TestIsInFovX(bool use_head, CBaseObject* target, float half_angle, float* angle);
    // A sight line from the eye to the target's points: an agent's head, then (all points) its right
    // and left upper arms (index 1, 3, 2); any other target's box centre, 75 % and 25 % of its
    // height, then its position (index -1).
    bool TestLineOfSight_C(int32_t mode, CBaseObject* observer, const Vec3& eye, CBaseObject* target,
                           bool all_points, int32_t* index) override;
    // TestLineOfSight_C from the observer's head (agent) or box centre.
    bool TestLineOfSightFrom(int32_t mode, CBaseObject* observer, CBaseObject* target, bool all_points,
                             int32_t* index) override;
    // The sight line from the target's head (agent) or box centre to the end point.
    bool TestLineOfSightFromTarget(int32_t mode, CBaseObject* target, CBaseObject* ignored, const Vec3& end) override;
    // Range, horizontal field of view, then the sight line from the owner.
    bool TestTargetVisible(CBaseObject* target, float half_angle, bool check_range, bool check_fov,
                           int32_t* index);
    // The memory's answer when asked and there is one, else TestTargetVisible with half the vision fov.
    bool TestTargetInFov(CBaseObject* target, bool use_memory, bool check_range, bool check_fov, int32_t* index);
    // The vision model's test: activation, range, sector (or simple cone), interest, sight line →
    // true with the perception coefficient (0 when not seen; untouched for an inactive target).
    bool MakeComplexVisibilityTest(CGameObject* target_object, CBaseObject* target, float* coefficient);
    // How strongly a sighting counts: distance, size, speed, angle (sector model) and body terms,
    // doubled for an explosive. Sector -1 is the simple model.
    float GetVisualPerceptionCoefficient(CBaseObject* target, int32_t sector, float fraction, float minimum,
                                         float maximum);
    // C_CallbackTest_IsInteresting(target): only a bool true counts.
    bool TestIsInteresting(CGameObject* target);
    // The memory's last sighting of the target (false without a memory or a sighting).
    bool GetLastSeenPosition(CBaseObject* target, Vec3* position, float* time) override;
    // The tactical events on the perceived object's game object: only a bool true counts.
    bool TryGenerateEvent_Visual(float time, CBaseObject* perceived);
    bool TryGenerateEvent_VisualLost(float time, CBaseObject* perceived);
    bool TryGenerateEvent_Audio(float time, CBaseObject* perceived, int32_t sound_type);
    // ---- the NPC's sight tests ----
    // TestIsInFovX from the head (mode non-zero) or the scene matrix; the angle is written.
    bool TestIsInFovX(int32_t mode, CSceneObject* target, const Vec3* point, float half_angle,
                      float* angle) override;
    // TestTargetInFov with the memory and the field of view, the range checked when far.
    bool TestTargetInFov(CSceneObject* target, bool far) override;
    // The rules game's visibility line, timed.
    bool TestLineOfSight_D(uint32_t mode, CSceneObject* ignored1, const Vec3& from, CSceneObject* ignored2,
                           const Vec3& to) override;
    // TestLineOfSightFrom with the point's bone slot as index (all points when target_flags is
    // non-zero) → true with that point.
    bool GetAimPoint(uint32_t mode, CSceneObject* own, CSceneObject* target, uint32_t target_flags, int32_t* bone,
                     Vec3* point) override;

    // Selection filter of the player's object search: appends a usable passive object → 1 (go on).
    static int CollectUsablePassive(CGameObject* object, std::vector<CGameObject*>* out);
    // Selection filter of the player's pick-up search: appends a scene object that carries the
    // "ai_manipulate" record of an inventory item → 1 (go on).
    static int CollectManipulable(CSceneObject* object, std::vector<CSceneObject*>* out);

    // ---- damage (attacker side) ----
    // Deals damage of the type to the target scene object → true when delivered and pushed.
    bool MakeDamage(int32_t type, CBaseObject* target, const char* bone, const Vec3& position, const Vec3& direction,
                    float push, float base, float blend) override;
    // An instant bullet hit (or a miss: no hit) of a shot at the time from start along the unit
    // direction, fired by the author with the weapon's values: the falloff's damage and push to the
    // hit object as MakeDamage deals a bullet's (the owner is the damage's author), the impact
    // effects at the hit, a tracer from start when asked for (to start + direction × 2000 without
    // a hit), and a ricochet registered with the AI scene off a surface that reflects bullets.
    void ApplyBulletImpact(float time, CGameObject* author, const t_ray_hit* hit, const Vec3& start,
                           const char* weapon_id, const Vec3& direction, float magnitude, float damage_multiplicator,
                           float max_damage_multiplicator, float min_damage_multiplicator, float magnitude_fall,
                           float damage_fall, float const_values_dist, bool draw_tracer, bool generate_blood) override;
    // The velocity of a ricochet of an instant hit.
    static constexpr float kRicochetVelocity = 3000.0f;
    // The target's owner raises C_OnTakeDamage with the author unless the relationship forbids it.
    void RaiseOnTakeDamage(const CGameObjectEvent& event) override;
    // A bullet of the owner flew from start to end: every other game object whose position lies
    // within the radius of the segment up to the first obstacle (the obstacle itself, and those no
    // farther from the owner than it, too) is posted the fly-by event (type 9, sub-kind 0, the
    // owner's handle), at most kMaxFlyByObjects.
    void NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius) override;
    // The same, finding the objects near the path among the frame's gathered game objects (null:
    // through the subdivision's sphere query; the same objects either way).
    void NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius, CFlyByObjects* nearby);
    // The notice's trace of start → end (ignoring the owner) into *query with its one record *hit,
    // for the caller to answer in the owner's scene → that scene; null (nothing filled) without one.
    // The query keeps the addresses of start, end and hit.
    CScene* FlyByTrace(const Vec3& start, const Vec3& end, t_trace_query* query, t_trace_hit* hit);
    // The scene FlyByTrace traces in (the owner's) → null without one.
    CScene* FlyByScene() const;
    // The notice with its trace answered in that scene: traced is FlyByTrace's hit record when the
    // trace hit, else null.
    void NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius, CFlyByObjects* nearby, CScene* scene,
                           const t_trace_hit* traced);
    static constexpr size_t kMaxFlyByObjects = 512;

    // ---- reflected members ----
    float health = 100.0f;
    int32_t sensation_mask = 0;
    float m_sensation_vision_last_update_time = -1.0f;
    float m_sensation_audio_last_update_time = 0.0f;
    t_memory_slot I_CustomMemory;

private:
    void RegisterExports();
    // Fills the event (type 24) of the type and the target, delivers it and pushes → MakeDamage's
    // answer.
    bool DeliverDamage(int32_t type, CGameObject* target_object, CBaseObject* target, const char* bone,
                       const Vec3& position, const Vec3& direction, float push, float amount);
    // The eye matrix of GetTargetAngleInFov → whether its direction needs normalising.
    bool GetVisionEye(Matrix44* eye);
    // Runs the bound event with the perceived object's game object (and the extra value) → a bool true.
    bool RaiseTacticalEvent(EEvent which, CBaseObject* perceived, const CScriptValue* extra);
    // The owner may damage the object: no relationship or an opponent's → true with the relationship
    // in *storage and *related set when there is one.
    bool MayDamage(CGameObject* target_object, t_ai_relationship* storage, bool* related);
    // The damage multiplier of the owner toward the object at the blend (personal or relationship).
    float DamageMultiplier(const t_ai_relationship* relationship, float blend);

    CGameObject* m_owner;
    CCustomObjectHooks* m_hooks;
    CScriptGlobalVar m_globals[G_COUNT];
    CScriptObject::t_sfunc m_events[EV_COUNT];
    std::unique_ptr<CBoneInterface> m_vision_bone;
    float m_vision_sectors[10] = {};
    std::vector<t_audio_event> m_audio_events;
    // Init's and Update's part for the memory.
    void AttachMemory();
    void DriveMemory(float now);
};

// The owner's part when it is a CCustomObject, else null.
CCustomObject* CustomObjectOf(CGameObject* owner);
// Installs this library's part as the maker of every owner's part (done at start-up).
void InstallCustomObjectFactory();
