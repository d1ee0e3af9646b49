// The bullet impacts of the game utilities: the impact particles, sound and decal of a hit, and
// the blood an agent's hit throws onto the surfaces behind it.
#include "gameobjects/game_utils.h"
#include "gameobjects/game_effect_parts.h"

#include "core/effects/sound_positions.h"
#include "core/materials/ai_material.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/rtti.h"
#include "game/base/game_base.h"
#include "geometry/decals/decal_service.h"
#include "navigation/nav_services.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shows the result of a bullet where its trace ended. BulletImpactEffect picks particles by
// whether the target is an agent, then uses the AI material for the sound and, on other targets, a
// decal. For an agent it can go on to BloodSplatterDecals, which casts random rays onward along
// the bullet's way and marks the surfaces they strike. Both paths share the random cone, the
// fallback for a missing normal and the decal placement.
constexpr const char* kBloodStreak = "Particles\\BulletImpacts\\blood_streak.def";
constexpr const char* kDefaultImpact = "Particles\\BulletImpacts\\bullet_impact_default.def";
constexpr float kImpactCone = 0.43633232f;
constexpr float kMinDecalSize = 0.1f;
constexpr float kMaxDecalSize = 10.0f;
constexpr int kBloodShaders[2] = {21, 22};  // the core's debug shaders "decal_blood1", "decal_blood2"
constexpr float kPi = 3.14159265f;

// A random unit direction within the half angle of the unit axis, uniform over the cap.
Vec3 RandomDirAround(const Vec3& axis, float half_angle)
{
    Vec3 local;
    RandomDirInCone(&local, half_angle);  // about +y
    // Only the rotation is used, so the origin serves as the point.
    const Matrix44 frame = EffectFacingMatrix(Vec3(0, 0, 0), axis);
    const Vec3 side(frame.m[0], frame.m[4], frame.m[8]);
    const Vec3 up(frame.m[1], frame.m[5], frame.m[9]);
    // The cone was drawn about +y, so local y runs along the axis while x and z spread over side
    // and up. A half angle of 0 gives local (0, 1, 0) and thus the axis itself.
    return Vec3Add(Vec3Add(Vec3Scale(side, local.x), Vec3Scale(up, local.z)), Vec3Scale(axis, local.y));
}

// A decal of the material on the target at the surface point with the unit normal, turned by the
// angle about it: projected into the surface from the decal system's offset along the reversed
// normal, as deep as its projection setting.
void PlaceDecal(CDecalSystem* decals, const Vec3& point, const Vec3& normal, float angle, float width, float height,
                uint32_t material, CSceneObject* target)
{
    const Vec3 into = Vec3Scale(normal, -1.0f);
    const Matrix44 frame = EffectFacingMatrix(Vec3(0, 0, 0), into);
    const Vec3 side(frame.m[0], frame.m[4], frame.m[8]);
    const Vec3 up(frame.m[1], frame.m[5], frame.m[9]);
    // Rotates the decal's up vector within the surface plane: angle 0 keeps up, a quarter turn
    // gives side.
    const Vec3 turned = Vec3Add(Vec3Scale(up, std::cos(angle)), Vec3Scale(side, std::sin(angle)));
    const Vec3 at = Vec3Add(point, Vec3Scale(into, decals->GetBulletSurfOffset()));
    decals->ProjectDecal(at, into, turned, width, height, decals->GetBulletProjectDepth(), material, target);
}

// A uniform value of the range.
float DrawInRange(t_size_range range) { return range.low + (range.high - range.low) * GameRandom(); }

// The unit normal of a hit, or the reversed way when it has none.
Vec3 HitNormal(const t_trace_hit& hit, const Vec3& way)
{
    Vec3 normal = hit.mesh_hit.normal;
    // The finite test comes first so that bad values never reach the normalisation. That call
    // works in place and returns the former length, so a usable normal leaves at unit length. A
    // zero normal with way (0, 0, 1) becomes (0, 0, -1), facing back along the shot.
    if (!IsFiniteVec(normal) || Vec3NormalizeFast(normal) == 0.0f)
        normal = Vec3Scale(way, -1.0f);
    return normal;
}

} // namespace

// Works in stages that need more and more: particles need only a valid point and direction, while
// sound, decal and blood splatter also need an AI material. The return value is 1 in each case.
int BulletImpactEffect(CGameBase* game, const Vec3& direction, const t_trace_hit& hit, int blood, int splatter)
{
    CEngineCore* core = game ? game->GetCore() : nullptr;
    const Vec3& point = hit.mesh_hit.point;
    if (!core || !IsFiniteVec(direction) || !IsFiniteVec(point))
        return 1;
    Vec3 way = direction;
    Vec3NormalizeFast(way);
    const Vec3 normal = HitNormal(hit, way);
    // The cone of 0.436 radians tilts the effect by up to 25 degrees from the normal, so hits on
    // one spot vary.
    const Matrix44 effect = EffectFacingMatrix(point, RandomDirAround(normal, kImpactCone));
    CAIMaterial* material = GetHitAIMaterial(hit);
    const bool agent = IsAgent(hit.object) != 0;

    const char* particles = nullptr;
    // An agent hit without blood shows no particles at all. On other targets a missing material,
    // or one with a null or empty effect name, falls back to the default impact.
    if (agent)
        particles = blood ? kBloodStreak : nullptr;
    else
        particles = material && material->m_particle_fx && *material->m_particle_fx ? material->m_particle_fx
                                                                                      : kDefaultImpact;
    if (particles)
        SpawnEffectParticles(core, particles, effect);
    // This also ends the splatter below, so an agent whose hit yields no material leaves no blood
    // on its surroundings.
    if (!material)
        return 1;

    auto* scene = dynamic_cast<CScene*>(core->GetScene());
    CSoundSystemIface* sound = core->GetSoundSystem();
    if (sound && material->m_sound && *material->m_sound) {
        CFixedSoundPosition at(point);
        sound->PlaySoundShader(material->m_sound, &at, nullptr, 1.0f, 0.0f, 0,
                               scene ? scene->GetVisitorContext() : nullptr);
    }

    float size = 0.0f;
    const uint32_t decal = material->GetImpactDecal(CAIMaterial::DECAL_BULLET, &size);
    CDecalSystem* decals = GetSceneDecalSystem(scene);
    if (decal && size >= kMinDecalSize && !agent && decals) {
        // The cap is applied before the random factor of 0.9 to 1.1, so a material size of 15
        // becomes 10 and then something between 9 and 11.
        size = std::min(size, kMaxDecalSize) * (0.9f + 0.2f * GameRandom());
        const float angle = -kPi + 2.0f * kPi * GameRandom();
        PlaceDecal(decals, point, normal, angle, size, size, decal, hit.object);
    }

    if (agent && splatter) {
        CSceneObject* ignore = hit.object && IsKindOfClass(hit.object->GetRTTI(), "CGeometryNode") ? hit.object : nullptr;
        // Gives two to four rays, and the next line a cone half angle between 15 and 35 degrees.
        const int count = 2 + int(3.0f * GameRandom());
        const float cone = 0.26179942f + 0.34906587f * GameRandom();
        BloodSplatterDecals(scene, hit, way, 30.0f, 40.0f, {4.0f, 5.0f}, {5.0f, 8.0f}, count, cone, ignore);
    }
    return 1;
}

// Returns 0 only for unusable numbers or a direction too short to normalise, and 1 otherwise, even
// when no decal was placed.
int BloodSplatterDecals(CScene* scene, const t_trace_hit& hit, const Vec3& direction, float min_distance,
                        float max_distance, t_size_range size_a, t_size_range size_b, int count, float cone_angle,
                        CSceneObject* ignore)
{
    const Vec3& from = hit.mesh_hit.point;
    if (!IsFiniteVec(direction) || !IsFiniteVec(from) || !std::isfinite(min_distance) ||
        !std::isfinite(max_distance) || !std::isfinite(cone_angle) || Vec3Length(direction) < 0.001f)
        return 0;
    CDecalSystem* decals = GetSceneDecalSystem(scene);
    if (!decals)
        return 1;
    Vec3 axis = direction;
    Vec3NormalizeFast(axis);
    std::vector<CSceneObject*> around;
    // One query with the longest reach serves all rays, since none of them goes further than
    // max_distance. Agents and the ignored object are then removed, so blood lands only on the
    // surroundings.
    CollectObjectsInSphere(scene, from, max_distance, &around);
    std::erase_if(around, [ignore](CSceneObject* object) { return object == ignore || IsAgent(object); });
    CEngineCore* core = scene->GetCore();
    const float band = max_distance - min_distance;
    for (int i = 0; i < count; ++i) {
        const float reach = min_distance + band * GameRandom();
        const Vec3 way = RandomDirAround(axis, cone_angle);
        const Vec3 to = Vec3Add(from, Vec3Scale(way, reach));
        // Each ray is tested against each object on its own, not just for the nearest hit, so one
        // ray can mark several surfaces lying behind one another.
        for (CSceneObject* object : around) {
            t_trace_hit surface;
            t_trace_query query;
            query.start = &from;
            query.end = &to;
            query.ignored[0] = ignore;
            query.hits = &surface;
            query.capacity = 1;
            if (!object->RayPick(query))
                continue;
            // A surface nearer than min_distance counts as lying at it and so gets a size from
            // size_a alone.
            const float distance = std::clamp(Vec3Length(Vec3Sub(surface.mesh_hit.point, from)), min_distance,
                                              max_distance);
            const float share = band > 0.0f ? (distance - min_distance) / band : 0.0f;
            const float angle = -kPi + 2.0f * kPi * GameRandom();
            const float low = DrawInRange(size_a);
            // Blends from the near range to the far range. With distances 30 to 40, a hit at 35
            // has share 0.5, so draws of 4.4 and 7 give 5.7.
            const float size = low + (DrawInRange(size_b) - low) * share;
            // Width and height are drawn separately, each 0.5 to 1.5 times the size, so the stains
            // are seldom square.
            const float width = size * (0.5f + GameRandom());
            const float height = size * (0.5f + GameRandom());
            const uint32_t material =
                core ? core->GetDebugShaderHandle(kBloodShaders[GameRandom() <= 0.5f ? 1 : 0]) : 0;
            PlaceDecal(decals, surface.mesh_hit.point, HitNormal(surface, way), angle, width, height, material,
                       object);
        }
    }
    return 1;
}
