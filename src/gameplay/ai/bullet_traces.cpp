// The bullet traces over the scene's ray queries.
#include "gameplay/ai/bullet_traces.h"

#include "core/materials/ai_material.h"
#include "foundation/random/mt_random.h"
#include "gameobjects/game_utils.h"
#include "scene/object/scene_object.h"

bool TraceBulletSegment(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& end, bool precise,
                        CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count,
                        t_trace_query* alongside)
{
    *count = 0;
    *hit = CScene::t_ray_hit{};
    // Both results of the call, the caller's own query and the further count, must read as empty
    // here, because no trace runs to fill them.
    if (!scene) {
        if (alongside)
            alongside->count = 0;
        return false;
    }
    int32_t passed = 0;
    // RAY_FIRST_HIT's query words, without the kind's dispatch.
    bool found = scene->RayQuery(start, end, CScene::kRayFirstHitFlags, CScene::kRayExcludedFlags, ignored, hit, 1,
                                 &passed, alongside) != 0;
    // The second trace replaces the first result completely. If it meets nothing, the function
    // reports a miss with a cleared hit, even though the first trace had found the agent. The
    // caller's alongside query was already answered and is not passed again.
    if (found && precise && IsAgent(hit->obj)) {
        *hit = CScene::t_ray_hit{};
        found = scene->RayQuery(start, end, CScene::RAY_AGENT_PRECISE, ignored, hit, 1) != 0;
    }
    // The pass-through count comes from the first trace, so the costlier multi-hit trace is
    // skipped when nothing was passed on the way.
    if (capacity <= 0 || !further || passed <= 0)
        return found;
    // Ending at the hit position keeps objects behind the first hit out of the list; after a miss
    // the whole segment is gathered.
    const int32_t gathered =
        scene->RayQuery(start, found ? hit->pos : end, CScene::RAY_MULTI_HIT, ignored, further, capacity);
    // The first hit's object, touched where the second trace ends, is no further hit.
    for (int32_t i = 0; i < gathered; ++i) {
        // Compacts the array in place. The write index cannot overtake i, so no unread record is
        // overwritten: with A, H, B gathered and H the first hit, A and B remain and the count is
        // 2.
        if (!found || further[i].obj != hit->obj)
            further[(*count)++] = further[i];
    }
    return found;
}

bool TraceBulletRay(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& direction, bool precise,
                    CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count)
{
    const Vec3 end = Vec3Add(start, Vec3Scale(direction, kBulletRayLength));
    return TraceBulletSegment(scene, ignored, start, end, precise, hit, further, capacity, count);
}

t_trace_hit BulletTraceHit(const CScene::t_ray_hit& hit)
{
    t_trace_hit trace;
    trace.mesh_hit.point = hit.pos;
    trace.mesh_hit.normal = hit.normal;
    trace.mesh_hit.triangle = hit.tri;
    trace.mesh_hit.mesh = hit.mesh;
    trace.object = hit.obj;
    return trace;
}

bool BulletHitReflects(const CScene::t_ray_hit& hit)
{
    CAIMaterial* material = hit.obj ? GetHitAIMaterial(BulletTraceHit(hit)) : nullptr;
    return material && material->ReflectsBullets();
}

Vec3 RicochetDirection(const Vec3& dir, const Vec3& normal)
{
    constexpr float kJitter = 0.08f;
    // The first two draws are separate statements so that their order is fixed; C++ leaves the
    // evaluation order of function arguments open, and a seeded sequence could otherwise give
    // different jitter.
    const float j0 = RandRange(-kJitter, kJitter);
    const float j1 = RandRange(-kJitter, kJitter);
    const Vec3 jitter(j0, j1, RandRange(-kJitter, kJitter));
    // Twice the normal turns even a head-on bullet round: dir (0, 0, -1) on normal (0, 0, 1) gives
    // (0, 0, 1) before jitter. A grazing (1, 0, 0) on the same normal gives (1, 0, 2), about
    // (0.45, 0, 0.89) once normalised.
    const Vec3 way = Vec3Add(Vec3Add(dir, Vec3Scale(normal, 2.0f)), jitter);
    const float length = Vec3Length(way);
    return length > 0.0f ? Vec3Scale(way, 1.0f / length) : Vec3(0.0f, 0.0f, 0.0f);
}
