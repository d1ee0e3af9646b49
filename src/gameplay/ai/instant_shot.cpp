// The instant bullet of the game-play guns.
#include "gameplay/ai/instant_shot.h"

#include "core/core_imports.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/bullet_traces.h"
#include "gameplay/ai/shot_spread.h"
#include "gameplay/object/custom_object.h"
#include "scene/graph/scene.h"

namespace {

constexpr float kInstantShotFullTurn = 6.2831855f;

}  // namespace

void FireInstantShot(CGameObject* shooter, CCustomObject& part, float time, const t_instant_shot& shot)
{
    // Two separate statements fix the order of the draws; as call arguments their order would be
    // unspecified.
    const float spin = shooter->Uniform(0.0f, kInstantShotFullTurn);
    // Even in angle, not in area: with a cone of 0.1, half the shots tilt by less than 0.05.
    const float tilt = shooter->Uniform(-shot.cone, shot.cone);
    const Vec3 direction = SpreadShotDirection(shot.aim, tilt, spin);
    CScene::t_ray_hit hit;
    CScene::t_ray_hit further[kInstantShotFurtherHits];
    int32_t count = 0;
    CSceneObject* own = shooter->GetSceneObj();
    const bool struck = TraceBulletRay(own->GetScene(), own, shot.start, direction, true, &hit, further,
                                       kInstantShotFurtherHits, &count);
    const Vec3& push = shot.push_along_aim ? shot.aim : direction;
    // Shared by the main hit and the shoot-through ones, so they differ only in hit record and
    // tracer; a damage of 10 passes 50 and 2 as its bounds.
    auto impact = [&](const CScene::t_ray_hit* at, bool tracer) {
        part.ApplyBulletImpact(time, shooter, at, shot.start, shot.weapon, push, shot.magnitude, shot.damage,
                               5.0f * shot.damage, 0.2f * shot.damage, shot.magnitude_fall, shot.damage_fall,
                               shot.const_dist, tracer, false);
    };
    // Runs on a miss too, with null, and alone asks for the tracer, so one shot requests one.
    impact(struck ? &hit : nullptr, true);
    for (int32_t i = 0; i < count; ++i)
        impact(&further[i], false);
    // Looks at the final hit alone; a player among the shoot-through objects does not update the
    // attack time.
    auto* victim = struck && hit.obj ? dynamic_cast<CGameObject*>(hit.obj->GetBoundGameObject()) : nullptr;
    if (IsPlayerObject(victim))
        if (auto* rules = QueryCoreIface<CCustomGameIface>(shooter->GetGameBase()))
            rules->SetLastAttackToPlayerTime(time);
}
