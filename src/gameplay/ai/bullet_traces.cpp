// The bullet traces over the scene's ray queries.
#include "gameplay/ai/bullet_traces.h"

#include "gameobjects/game_utils.h"
#include "scene/object/scene_object.h"

bool TraceBulletSegment(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& end, bool precise,
                        CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count)
{
    *count = 0;
    *hit = CScene::t_ray_hit{};
    if (!scene)
        return false;
    int32_t passed = 0;
    bool found = scene->RayQuery(start, end, CScene::RAY_FIRST_HIT, ignored, hit, 1, &passed) != 0;
    if (found && precise && IsAgent(hit->obj)) {
        *hit = CScene::t_ray_hit{};
        found = scene->RayQuery(start, end, CScene::RAY_AGENT_PRECISE, ignored, hit, 1) != 0;
    }
    if (capacity <= 0 || !further || passed <= 0)
        return found;
    const int32_t gathered =
        scene->RayQuery(start, found ? hit->pos : end, CScene::RAY_MULTI_HIT, ignored, further, capacity);
    // The first hit's object, touched where the second trace ends, is no further hit.
    for (int32_t i = 0; i < gathered; ++i) {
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
