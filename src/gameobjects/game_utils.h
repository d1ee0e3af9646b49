// The game utilities that weapons, explosions and AI share: velocity and switch access on
// physics-driven scene objects, the ballistic throw test, ray and line-of-sight tests between
// objects, the agent test, the AI material under a point, and the weapon and explosion effects.
// Free functions: every result is 1/0 or null as each one says. Pushes are PushPhysObject
// (quorv/actuators/push_phys_object.h).
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/random/mt_random.h"

#include <cmath>
#include <cstdint>

class CAIMaterial;
class CAISector;
class CBaseObject;
class CGameBase;
class CObjRef;
class CScene;
class CSceneObject;
struct t_trace_hit;

// A uniform draw r in [0, 1) of the program-wide generator, as every effect takes its numbers.
inline float GameRandom() { return float(Random()) * 2.3283064e-10f; }

// All three components finite: the utilities refuse any other point or vector at entry.
inline bool IsFiniteVec(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What GetAIMaterialAtPos_Slow remembers between calls: the object the last downward ray hit.
struct t_ai_material_cache {
    CSceneObject* object = nullptr;
};

// Sets both velocities of a physics-driven node (a CGeometryNode with a physics object) → 1; 0
// otherwise or for a non-finite vector.
int SetPhysVelocity(CSceneObject* node, const Vec3& linear, const Vec3& angular);
// The velocities and speeds of a physics-driven node into the given outputs (each may be null)
// → 1; 0 otherwise, with the given outputs zeroed.
int GetPhysVelocity(CSceneObject* node, Vec3* linear, float* linear_speed, Vec3* angular, float* angular_speed);
// The physics object's switches; 0 when the node is not physics-driven. The setters answer 1.
// "Active" is the body's awake state (Wake / Sleep), "inactive" its sleep.
int IsPhysicsEnabled(CSceneObject* node);
int EnablePhysics(CSceneObject* node, int on);
int SetPhysActive(CSceneObject* node, int on);
int IsPhysInactive(CSceneObject* node);

// 1 when the scene object or its game object is an agent.
int IsAgent(CSceneObject* object);

// A throw from `from` to `to` under gravity -98.1 with speeds in [min, max] (10 of them, step
// 0.2, the high arc when asked), ignoring the two objects → 1 with the launch velocity; 0 with
// the blocking scene object (null when none is known), and with debug a red line to the blocking
// point. The velocity starts as zero and the blocker as null; non-finite points answer 0.
int ThrowTrace(CGameBase* game, const Vec3& from, const Vec3& to, float min_speed, float max_speed,
               CSceneObject* ignore1, CSceneObject* ignore2, int high_arc, Vec3* velocity, CSceneObject** blocker,
               int debug);
// 1 when nothing but the two objects lies between the points (flag: the query's 0x400 flag).
int RayClear(CScene* scene, CSceneObject* from_object, const Vec3& from, CSceneObject* to_object, const Vec3& to,
             int flag);
// RayClear between A (an agent's bone 1, else its box centre) and B (an agent's first bone of
// 1, 7, 2, 3, 6, else its box centre); 0 when an agent lacks those bones or an object has no box.
int LineOfSight(CScene* scene, CSceneObject* a, CSceneObject* b, int flag);

// The AI material of the object's surface crossed by the segment (its RayTest), or null.
CAIMaterial* GetObjectAIMaterial(CSceneObject* object, const Vec3& from, const Vec3& to);
// The AI material at a hit: its object's answer for a short segment through the hit point
// against the normal, or null.
CAIMaterial* GetHitAIMaterial(const t_trace_hit& hit);
// The AI material under the point: a downward ray from 7.5 above to 99999 below, first against
// the cached object (kept when its hit lies within 2 of the point's height), else the scene;
// the hit object is cached. Null without a hit or for a non-finite point.
CAIMaterial* GetAIMaterialAtPos_Slow(CScene* scene, const Vec3& point, CSceneObject* ignore,
                                     t_ai_material_cache* cache);

class CGameObject;

// An explosion at the source's position + offset: every other game object within R = 1.25 x
// radius that the source sees (LineOfSight) is posted a damage event (type 24, damage type 3)
// of edge + (centre - edge) x (1 - (clamp(d, inner, R) - inner) / (R - inner)) at distance d;
// the centre damage for all when R <= inner. Nothing for a null source or non-finite values.
void CreateExplosion(CGameObject* source, const Vec3& offset, float inner_radius, float radius, float centre_damage,
                     float edge_damage, float magnitude, float attenuation);
// Posts the explosion notice (type 25) to every other game object within 1.25 x radius of the
// source that the source sees.
void ExplosionNotify(CGameObject* source, float radius);
// The scene physics' radial impulse at the centre (radius, magnitude; the attenuation passed on
// as its unused fourth value), then every actuator in the sphere takes the explosion (HitAt) → 1;
// 0 for a null scene or non-finite values.
int ExplosionImpulse(CScene* scene, const Vec3& centre, float radius, float magnitude, float attenuation);

// The weapon effects. Random values are draws r of the program-wide generator; the render effects
// are the core render back end's (nothing drawn without them), the particles the current scene's
// manager (none spawned without one). Non-finite points or directions do nothing.

// A muzzle flash at point + unit direction: a flash light of radius 15 + 15 r, intensity 2.5 + r,
// colour 0xFFF97D22 and lifetime 0.1 + 0.05 r, and the "Particles\Muzzles\muzzle.def" particles
// facing the direction at the game's time → 1. The owner may be null (the particle systems take
// no inherited velocity yet, so it changes nothing).
int WeaponMuzzleEffect(CGameBase* game, const Vec3& point, const Vec3& direction, CGameObject* owner);
// The same with the "Particles\rpg_backfire.def" particles → 1.
int RocketBackfireEffect(CGameBase* game, const Vec3& point, const Vec3& direction, CGameObject* owner);
// A tracer from start towards the hit point at the speed (0 or negative: a random whole speed in
// [1700, 2300]): it begins at an offset o = 60 + 40 r along the way, red at its head and yellow at
// its tail (alpha 160), widths 0.1 + 0.05 r and 0.25 + 0.05 r, living (L - o) / speed; nothing
// when the way's length L is below 1.5 o → 1.
int BulletTracer(const Vec3& start, const t_trace_hit& hit, float speed);
// The camera's shake for an explosion at the point d < 300 away from the game's camera (0.25 s,
// angle 0.7853982, strength 1 - d / 300, frequency 30), with the close-explosion blur as well when
// d < 200 → 1.
int ExplosionCameraEffect(CGameBase* game, const Vec3& point);
// Fills the cinematics' weapon_muzzle_effect hook with WeaponMuzzleEffect (done when a core
// starts).
void InstallWeaponMuzzleHook();

// The impact of a shot along the direction at the hit: the hit material's impact particles (an
// agent's: "Particles\\BulletImpacts\\blood_streak.def" with blood only; no material:
// "Particles\\BulletImpacts\\bullet_impact_default.def") facing a random direction within
// 0.43633232 of the normal, the material's impact sound at the hit, its bullet decal (not on
// agents; size capped at 10, scaled by [0.9, 1.1], turned at random about the normal), and for an
// agent with splatter the blood thrown 30 to 40 behind it (2 to 4 decals) → 1.
int BulletImpactEffect(CGameBase* game, const Vec3& direction, const t_trace_hit& hit, int blood, int splatter);

// A size drawn uniformly between its bounds.
struct t_size_range {
    float low = 0.0f;
    float high = 0.0f;
};
// Blood thrown from the hit along the direction: count times, a distance in [min, max] and a
// direction within the cone's half angle; every geometry node within max of the hit that is no
// agent (nor the ignored object) and lies on that way takes a blood decal (the core's debug
// shader 21 or 22) at its surface, sized between the two ranges by the distance and each side
// scaled by [0.5, 1.5) → 1; 0 for a direction shorter than 0.001 or non-finite values.
int BloodSplatterDecals(CScene* scene, const t_trace_hit& hit, const Vec3& direction, float min_distance,
                        float max_distance, t_size_range size_a, t_size_range size_b, int count, float cone_angle,
                        CSceneObject* ignore);

// Bit 0 (FRAGILE) of the AI material's flags (a shader's is its game material); 0 for null.
int IsAIMaterialFlagged(const CAIMaterial* material);
// The run-time word of the waypoint (the object its set attaches to it: the AI sector holding it)
// in the waypoint set the handle names; null when the handle is stale, names no waypoint set or
// the index is out of range.
CBaseObject* GetWaypointWord(const CObjRef& waypoint_set, int index);
// The AI sector holding the waypoint of the scene's AI waypoint set; null when the set is gone
// or no sector holds it.
CAISector* GameUtilsGetWaypointSector(CScene* scene, int waypoint);
// With a debug device on which the point projects, a red cross of screen lines 100 pixels long
// through it → 1.
int DebugCross(const Vec3& point);
// The game's debug line for 5 s → 1.
int DebugLine(CGameBase* game, const Vec3& from, const Vec3& to, uint32_t colour);
// The hit point moved 2.5 along the unit normal.
void OffsetAlongNormal(const t_trace_hit& hit, Vec3* out);
