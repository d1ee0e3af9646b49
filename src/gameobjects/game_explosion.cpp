// The explosion's damage and notice events to the game objects around it, and its push.
#include "gameobjects/game_utils.h"

#include "foundation/rtti/rtti.h"
#include "gameobjects/object/game_object.h"
#include "gameobjects/object_events.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/actuators/actuator2.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The damage kind of an explosion in the damage payload.
constexpr int32_t kExplosionDamageType = 3;

// The translation sits in elements 3, 7 and 11, the fourth column of a matrix stored row by row.
Vec3 WorldPosition(const CGameObject& object)
{
    const Matrix44& tm = object.GetWorldMatrix();
    return Vec3(tm.m[3], tm.m[7], tm.m[11]);
}

// Calls visit (object, distance) for every other game object within the limit of the centre that
// the source sees.
template <typename TVisit>
void VisitSeenObjects(CGameObject& source, const Vec3& centre, float radius, float limit, TVisit&& visit)
{
    CSceneObject* self = source.GetSceneObj();
    CScene* scene = self ? self->GetScene() : nullptr;
    std::vector<CGameObject*> found;
    // The objects are gathered into a list first, so visit runs after the sphere query has
    // finished and not from within it.
    if (!scene || !source.CollectObjectsInSphere(centre, radius, &found))
        return;
    for (CGameObject* object : found) {
        if (!object || object == &source)
            continue;
        // The distance is taken to the object's origin, so an object the query collected is still
        // dropped when its origin lies beyond the limit.
        const float d = Vec3Length(Vec3Sub(WorldPosition(*object), centre));
        // Sight is tested from the source object and not from the centre, which CreateExplosion
        // may have offset from it. The distance comes first, so objects out of range cost no
        // trace.
        if (d > limit || !LineOfSight(scene, self, object->GetSceneObj(), 1))
            continue;
        visit(*object, d);
    }
}

// The event names its source by the game object's handle, as every receiver resolves a sender.
CGameObjectEvent SourceEvent(CGameObject& source, int32_t type)
{
    // Fills in only the time, type and sender. CreateExplosion adds its payload afterwards, while
    // ExplosionNotify posts the event as it is.
    CGameObjectEvent event;
    event.time = source.GetCurrentTime();
    event.type = type;
    const CObjRef handle = source.GetHandle();
    event.sender_slot = handle.GetSlot();
    event.sender_serial = handle.GetSerial();
    return event;
}

} // namespace

// Posts a damage event to each object that VisitSeenObjects reports and leaves applying the damage
// to the receiver. Damage is centre_damage up to inner_radius and falls linearly to edge_damage at
// 1.25 times radius. A null source or a single non-finite value cancels the whole explosion.
void CreateExplosion(CGameObject* source, const Vec3& offset, float inner_radius, float radius, float centre_damage,
                     float edge_damage, float magnitude, float attenuation)
{
    const float values[] = {offset.x, offset.y, offset.z, inner_radius, radius, centre_damage, edge_damage,
                            magnitude, attenuation};
    for (float value : values)
        if (!std::isfinite(value))
            return;
    if (!source)
        return;
    const Vec3 centre = Vec3Add(WorldPosition(*source), offset);
    const float outer = radius * 1.25f;
    VisitSeenObjects(*source, centre, outer, outer, [&](CGameObject& object, float d) {
        // With no band between the radii (a "range" of 0) everything inside takes the centre damage.
        float damage = centre_damage;
        if (outer > inner_radius) {
            // Example: inner radius 100 and radius 200 give an outer limit of 250. At distance 175
            // the share is 75 / 150 = 0.5, so a centre damage of 80 and an edge damage of 20 yield
            // 50. Closer than 100 the clamp makes the share 0, which yields the full 80.
            const float share = (Clamp(d, inner_radius, outer) - inner_radius) / (outer - inner_radius);
            damage = edge_damage + (centre_damage - edge_damage) * (1.0f - share);
        }
        CGameObjectEvent event = SourceEvent(*source, OE_DAMAGE);
        t_damage_payload payload;
        payload.damage_type = kExplosionDamageType;
        payload.amount = damage;
        Vec3 direction = Vec3Sub(WorldPosition(object), centre);
        Vec3NormalizeFast(direction);
        const float position[3] = {centre.x, centre.y, centre.z};
        const float dir[3] = {direction.x, direction.y, direction.z};
        // Receivers have to read these in the same order, and the first is the widened outer
        // limit, not the radius passed in.
        const float spare[3] = {outer, magnitude, attenuation};
        for (int i = 0; i < 3; ++i) {
            payload.hit_position[i] = position[i];
            payload.hit_direction[i] = dir[i];
            payload.spare[i] = spare[i];
        }
        // The payload travels as raw bytes, so its type must stay trivially copyable and fit into
        // the event's payload buffer.
        std::memcpy(event.payload, &payload, sizeof(payload));
        object.PostEvent(event);
    });
}

void ExplosionNotify(CGameObject* source, float radius)
{
    if (!source || !std::isfinite(radius))
        return;
    const Vec3 centre = WorldPosition(*source);
    // The query uses the plain radius but the limit is a quarter larger, so a collected object
    // whose origin lies a little outside is still told: with radius 100, up to 125.
    VisitSeenObjects(*source, centre, radius, radius * 1.25f, [&](CGameObject& object, float) {
        object.PostEvent(SourceEvent(*source, OE_EXPLOSION_NOTICE));
    });
}

namespace {

// Hands the explosion to every actuator node the sphere query visits.
class CActuatorBlast : public CSubdivObjectVisitor {
public:
    CActuatorBlast(const Vec3& centre, float radius, float magnitude, float attenuation)
        : m_centre(centre), m_radius(radius), m_magnitude(magnitude), m_attenuation(attenuation)
    {
    }
    // Accepts every box, leaving the selection to the sphere query and to the class test in
    // VisitObject.
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        // The class name test is what makes the static_cast below valid, so the two must name the
        // same class.
        if (object && IsKindOfClass(object->GetRTTI(), "CActuator2"))
            static_cast<CActuator2*>(object)->HitAt(m_centre, m_radius, m_magnitude, m_attenuation);
        return true;
    }

private:
    Vec3 m_centre;
    float m_radius, m_magnitude, m_attenuation;
};

} // namespace

// Pushes along two independent routes, the physics simulation and the actuator nodes, and either
// may be absent. It returns 0 only for a null scene or a non-finite value, so 1 does not mean that
// something was hit.
int ExplosionImpulse(CScene* scene, const Vec3& centre, float radius, float magnitude, float attenuation)
{
    if (!scene || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
        !std::isfinite(radius) || !std::isfinite(magnitude) || !std::isfinite(attenuation))
        return 0;
    // The physics query takes the attenuation as an integer, so 1.5 arrives there as 1 while the
    // actuators receive 1.5.
    if (CPhysSimCtx* physics = scene->GetPhysSimCtx())
        physics->RadialQuery(&centre, radius, magnitude, static_cast<int>(attenuation), 1);
    if (CSceneSubdivision* subdivision = scene->GetSubdivision()) {
        CActuatorBlast blast(centre, radius, magnitude, attenuation);
        subdivision->ProcessObjectsInSphere(&blast, nullptr, centre, radius, nullptr);
    }
    return 1;
}
