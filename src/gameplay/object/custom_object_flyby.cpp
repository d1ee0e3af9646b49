// The fly-by of a bullet: the objects beside its path hear of it.
#include "gameplay/object/custom_object.h"

#include "gameobjects/object/game_object.h"
#include "gameplay/object/flyby_objects.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cstring>

namespace {

// The shot's trace: the query word and the excluded saved flags.
constexpr uint32_t kFlyByTraceFlags = 0x850021;
// Passed as the query's excluded_flags, apart from the query word in flags.
constexpr uint32_t kFlyByTraceExcluded = 0x44;

// The distance of the point to the segment a → b.
float DistanceToSegment(const Vec3& point, const Vec3& a, const Vec3& b)
{
    // The point is projected on the line through a and b, with t as the fraction of the way. A
    // segment of no length takes t = 0 and so measures to a, which avoids a division by zero.
    const Vec3 ab = Vec3Sub(b, a);
    const float length_sq = Vec3LengthSq(ab);
    float t = length_sq > 0.0f ? Vec3Dot(Vec3Sub(point, a), ab) / length_sq : 0.0f;
    // Keeps the nearest point on the segment. With a at x = 0, b at x = 10 and the point at x =
    // 15, t falls from 1.5 to 1 and the distance is 5, not 0.
    t = std::clamp(t, 0.0f, 1.0f);
    return Vec3Length(Vec3Sub(point, Vec3Add(a, Vec3Scale(ab, t))));
}

}  // namespace

void CCustomObject::NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius)
{
    NotifyBulletFlyBy(start, end, radius, nullptr);
}

// Traces the shot first, then hands the hit on, or null when the line met nothing. The last
// overload takes a trace already made, so a caller that has one need not repeat it.
void CCustomObject::NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius, CFlyByObjects* nearby)
{
    t_trace_hit hit;
    t_trace_query query;
    CScene* scene = FlyByTrace(start, end, &query, &hit);
    if (!scene)
        return;
    NotifyBulletFlyBy(start, end, radius, nearby, scene, scene->TraceLine(query) ? &hit : nullptr);
}

CScene* CCustomObject::FlyByScene() const
{
    CSceneObject* own = m_owner->GetSceneObj();
    return own ? own->GetScene() : nullptr;
}

CScene* CCustomObject::FlyByTrace(const Vec3& start, const Vec3& end, t_trace_query* query, t_trace_hit* hit)
{
    CScene* scene = FlyByScene();
    if (!scene)
        return nullptr;
    CSceneObject* own = m_owner->GetSceneObj();
    *hit = t_trace_hit{};
    *query = t_trace_query{};
    // The query keeps the addresses of start, end and hit, so all three must outlive the trace.
    query->start = &start;
    query->end = &end;
    query->flags = kFlyByTraceFlags;
    query->excluded_flags = kFlyByTraceExcluded;
    query->ignored[0] = own;
    query->hits = hit;
    query->capacity = 1;
    return scene;
}

void CCustomObject::NotifyBulletFlyBy(const Vec3& start, const Vec3& end, float radius, CFlyByObjects* nearby,
                                      CScene* scene, const t_trace_hit* traced)
{
    const bool blocked = traced && traced->object;
    const t_trace_hit hit = blocked ? *traced : t_trace_hit{};
    const Vec3 stop = blocked ? hit.mesh_hit.point : end;
    const float obstacle_distance = blocked ? GetDistanceToPoint(stop) : 0.0f;

    const Vec3 middle = Vec3Scale(Vec3Add(start, stop), 0.5f);
    // Half the flown path plus the radius: a sphere round the middle that holds every point within
    // the radius of the path. A path of 100 with radius 5 gives 55.
    const float reach = Vec3Length(Vec3Sub(stop, start)) * 0.5f + radius;
    // The sphere is far wider than the path, so each candidate is measured again against the
    // segment itself.
    const auto beside = [&](CGameObject* object) {
        return object != m_owner &&
               DistanceToSegment(object->GetWorldMatrix().GetTranslation(), start, stop) <= radius;
    };
    std::vector<CGameObject*> found;
    // InSphere visits nothing when it returns false, so the owner's own search then starts from an
    // empty list and adds no duplicates.
    if (!nearby || !nearby->InSphere(scene, middle, reach, [&](CGameObject* object) {
            if (beside(object))
                found.push_back(object);
        }))
        m_owner->CollectObjectsInSphere(middle, reach, &found, beside);
    if (found.size() > kMaxFlyByObjects)
        found.resize(kMaxFlyByObjects);

    CGameObjectEvent event;
    event.time = m_owner->GetCurrentTime();
    event.type = OE_SENSATION;
    const CObjRef shooter = m_owner->GetHandle();
    const int32_t words[3] = {0, shooter.GetSlot(), int32_t(shooter.GetSerial())};
    std::memcpy(event.payload, words, sizeof(words));
    event.sender_slot = shooter.GetSlot();
    event.sender_serial = shooter.GetSerial();
    for (CGameObject* object : found) {
        const bool is_obstacle = blocked && object->GetSceneObj() == hit.object;
        // Behind an obstacle nobody hears the bullet: objects farther from the owner than the hit
        // point are left out. The struck object itself passes without that comparison.
        if (!blocked || is_obstacle || GetDistanceTo(object->GetSceneObj()) <= obstacle_distance)
            object->PostEvent(event);
    }
}
