// The game utilities on physics-driven objects, throws, lines of sight and AI materials.
#include "gameobjects/game_utils.h"

#include "core/ballistics/ballistic_solver.h"
#include "core/materials/ai_material.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/rtti.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "physics/iface/phys_obj.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>

namespace {

// The physics object of a physics-driven node, or null.
CPhysObjBase* PhysBody(CSceneObject* node)
{
    // Null nodes, other classes and nodes without a physics object all end as null, so the
    // functions below need a single test of the result.
    if (!node || !IsKindOfClass(node->GetRTTI(), "CGeometryNode"))
        return nullptr;
    return dynamic_cast<CPhysObjBase*>(node->GetPhysObject());
}

CAgent* AsAgent(CSceneObject* object)
{
    if (!object)
        return nullptr;
    // The scene object may be the agent itself or may only belong to one, in which case its game
    // object is tried.
    if (auto* agent = dynamic_cast<CAgent*>(object))
        return agent;
    return dynamic_cast<CAgent*>(object->GetGameObject());
}

// The first of the bones that the agent has, as a point.
bool AgentBonePoint(CAgent& agent, std::initializer_list<int> bones, Vec3* out)
{
    Matrix44 tm;
    // The order of the list is the order of preference, and out is written only when a bone is
    // found.
    for (int bone : bones)
        if (agent.GetBoneTM(bone, &tm)) {
            *out = Vec3(tm.m[3], tm.m[7], tm.m[11]);
            return true;
        }
    return false;
}

// The point LineOfSight looks from or at: an agent's bone, else the centre of the world box.
bool SightPoint(CSceneObject* object, std::initializer_list<int> bones, Vec3* out)
{
    // An agent does not fall back to its world box: if it has none of the listed bones there is no
    // sight point, and LineOfSight reports 0.
    if (CAgent* agent = AsAgent(object))
        return AgentBonePoint(*agent, bones, out);
    Vec3 minimum, maximum;
    if (!object || !object->GetCurrentWorldBox(&minimum, &maximum))
        return false;
    *out = Vec3Scale(Vec3Add(minimum, maximum), 0.5f);
    return true;
}

} // namespace

int SetPhysVelocity(CSceneObject* node, const Vec3& linear, const Vec3& angular)
{
    CPhysObjBase* body = PhysBody(node);
    if (!body || !IsFiniteVec(linear) || !IsFiniteVec(angular))
        return 0;
    body->SetVelocity(&linear, &angular);
    return 1;
}

// Any of the output pointers may be null. Without a physics body the requested outputs are set to
// zero and the result is 0, which tells this case from a body at rest.
int GetPhysVelocity(CSceneObject* node, Vec3* linear, float* linear_speed, Vec3* angular, float* angular_speed)
{
    Vec3 v{0.0f, 0.0f, 0.0f}, w{0.0f, 0.0f, 0.0f};
    float v_speed = 0.0f, w_speed = 0.0f;
    CPhysObjBase* body = PhysBody(node);
    if (body) {
        body->GetVelocity(&v, &w);
        // 1 / rsqrt of a zero length is 0, as the speed of a resting body must read.
        const float v_sq = Vec3LengthSq(v), w_sq = Vec3LengthSq(w);
        // A velocity of (3, 0, 4) has the squared length 25, an inverse root of 0.2 and so a speed
        // of 5.
        v_speed = v_sq > 0.0f ? 1.0f / FastInvSqrt(v_sq) : 0.0f;
        w_speed = w_sq > 0.0f ? 1.0f / FastInvSqrt(w_sq) : 0.0f;
    }
    if (linear)
        *linear = v;
    if (linear_speed)
        *linear_speed = v_speed;
    if (angular)
        *angular = w;
    if (angular_speed)
        *angular_speed = w_speed;
    return body ? 1 : 0;
}

int IsPhysicsEnabled(CSceneObject* node)
{
    CPhysObjBase* body = PhysBody(node);
    return body ? body->IsPhysicsEnabled() : 0;
}

int EnablePhysics(CSceneObject* node, int on)
{
    CPhysObjBase* body = PhysBody(node);
    if (!body)
        return 0;
    body->EnablePhysics(on ? 1 : 0);
    return 1;
}

// Wakes or puts to sleep the body, which is separate from EnablePhysics. The result is 0 only when
// the node has no physics body.
int SetPhysActive(CSceneObject* node, int on)
{
    CPhysObjBase* body = PhysBody(node);
    if (!body)
        return 0;
    if (on)
        body->Wake();
    else
        body->Sleep();
    return 1;
}

// A node without a physics body gives 0, so 0 does not prove that something is simulated.
int IsPhysInactive(CSceneObject* node)
{
    CPhysObjBase* body = PhysBody(node);
    return body ? body->IsAsleep() : 0;
}

int IsAgent(CSceneObject* object)
{
    return AsAgent(object) ? 1 : 0;
}

int ThrowTrace(CGameBase* game, const Vec3& from, const Vec3& to, float min_speed, float max_speed,
               CSceneObject* ignore1, CSceneObject* ignore2, int high_arc, Vec3* velocity, CSceneObject** blocker,
               int debug)
{
    // The outputs are cleared before the checks, so every early return leaves the caller with a
    // zero velocity and no blocker.
    Vec3 launch{0.0f, 0.0f, 0.0f};
    if (velocity)
        *velocity = launch;
    if (blocker)
        *blocker = nullptr;
    if (!game || !IsFiniteVec(from) || !IsFiniteVec(to) || !std::isfinite(min_speed) || !std::isfinite(max_speed))
        return 0;
    auto* scene = dynamic_cast<CScene*>(game->GetCurrentScene());
    if (!scene)
        return 0;
    t_trace_hit hit;
    t_trace_query query;
    // The start and end are not set here, as the solver gets the two points itself. The query
    // carries the ignored objects and the place for the hit that is read after a failure.
    query.ignored[0] = ignore1;
    query.ignored[1] = ignore2;
    query.hits = &hit;
    query.capacity = 1;
    float flight_time = 0.0f;
    if (FindBallisticPath(scene, from, to, -98.1f, min_speed, max_speed, &flight_time, &launch, &query, 0.2f,
                          high_arc, kDefaultBallisticSpeedCount, 0)) {
        if (velocity)
            *velocity = launch;
        return 1;
    }
    if (blocker)
        *blocker = hit.object;
    // Draws a straight line to the obstacle, not the arc of the throw, and only when a blocking
    // object was recorded.
    if (debug && hit.object)
        game->AddDebugLine(from, hit.mesh_hit.point, 0xFFFF0000u, 2.0f);
    return 0;
}

// Returns 1 when nothing lies between the points. A missing scene or a non-finite point counts as
// blocked.
int RayClear(CScene* scene, CSceneObject* from_object, const Vec3& from, CSceneObject* to_object, const Vec3& to,
             int flag)
{
    if (!scene || !IsFiniteVec(from) || !IsFiniteVec(to))
        return 0;
    t_trace_hit hit;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.flags = flag ? t_trace_query::kAllHits : 0u;
    // Both end objects are left out, since the points usually lie within them and they would block
    // their own ray.
    query.ignored[0] = from_object;
    query.ignored[1] = to_object;
    query.hits = &hit;
    query.capacity = 1;
    return scene->TraceLine(query) ? 0 : 1;
}

int LineOfSight(CScene* scene, CSceneObject* a, CSceneObject* b, int flag)
{
    Vec3 pa, pb;
    // The bone lists differ, so swapping a and b can change the result. For b the first bone that
    // exists is used and a single ray is cast; the later bones are not tried when that ray is
    // blocked.
    if (!a || !b || !SightPoint(a, {1}, &pa) || !SightPoint(b, {1, 7, 2, 3, 6}, &pb))
        return 0;
    return RayClear(scene, a, pa, b, pb, flag);
}

CAIMaterial* GetObjectAIMaterial(CSceneObject* object, const Vec3& from, const Vec3& to)
{
    CAIMaterial* material = nullptr;
    // Only this object is tested, so others standing between the two points do not matter.
    if (!object || !object->RayTest(from, to, &material))
        return nullptr;
    return material;
}

CAIMaterial* GetHitAIMaterial(const t_trace_hit& hit)
{
    const Vec3& p = hit.mesh_hit.point;
    const Vec3& n = hit.mesh_hit.normal;
    // The ray crosses the surface along its normal, from one normal length outside to one inside.
    // A hit at height 10 with an upward unit normal is probed from 11 down to 9.
    return GetObjectAIMaterial(hit.object, Vec3Add(p, n), Vec3Sub(p, n));
}

CAIMaterial* GetAIMaterialAtPos_Slow(CScene* scene, const Vec3& point, CSceneObject* ignore,
                                     t_ai_material_cache* cache)
{
    CV_PERF_MONITOR("GetAIMaterialAtPos_Slow", "AI");
    if (!scene || !IsFiniteVec(point))
        return nullptr;
    // Starting 7.5 above the point lets a position slightly below the ground still find the
    // surface.
    const Vec3 from(point.x, point.y + 7.5f, point.z);
    const Vec3 to(point.x, point.y - 99999.0f, point.z);
    t_trace_hit hit;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.ignored[0] = ignore;
    query.hits = &hit;
    query.capacity = 1;
    CSceneObject* cached = cache ? cache->object : nullptr;
    // The cached object is tried first to spare the scene trace. It counts only if its hit is
    // within 2 units of the point's height: for a point at 100, a hit at 98.5 is accepted, while
    // one at 97 leads to the full trace. The ignored object is never taken from the cache.
    bool found = cached && cached != ignore && cached->RayPick(query) && std::fabs(hit.mesh_hit.point.y - point.y) <= 2.0f;
    if (found)
        hit.object = cached;
    else {
        // A rejected pick may have filled the hit, so it is reset before the scene trace.
        hit = t_trace_hit{};
        found = scene->TraceLine(query) != 0 && hit.object;
    }
    if (!found)
        return nullptr;
    // Reached only after a success, so a failed lookup leaves the former object in the cache.
    if (cache)
        cache->object = hit.object;
    // The traces above yield the object, not its material, so the same ray is run once more
    // against that object alone.
    return GetObjectAIMaterial(hit.object, from, to);
}
