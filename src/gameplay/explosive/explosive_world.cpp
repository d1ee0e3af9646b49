// The real explosive world and the flash strength.
#include "gameplay/explosive/explosive_world.h"

#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "scene/graph/scene.h"

#include <algorithm>

namespace {

// Within this distance a blocked flash still blinds, fading to nothing at it.
constexpr float kBlockedFlashReach = 50.0f;

// Forwards each effect of an explosion to the game utilities or the rules game, and computes how
// strongly a flash blinds. The forwarding methods keep no state: the scene or game is looked up
// from the source object at each call. A source without a game therefore yields a null scene here,
// and no camera effect or screen flash. FlashStrengthAt stands apart and works from its arguments
// alone, so the caller must have tested the sight line already.
CScene* ExplosiveScene(CGameObject* source)
{
    CEngineCore* core = source && source->GetGameBase() ? source->GetGameBase()->GetCore() : nullptr;
    return core ? dynamic_cast<CScene*>(core->GetScene()) : nullptr;
}

}  // namespace

void CExplosiveWorld::Explosion(CGameObject* source, const Vec3& offset, float inner_radius, float radius,
                                float centre_damage, float edge_damage, float magnitude, float attenuation)
{
    CreateExplosion(source, offset, inner_radius, radius, centre_damage, edge_damage, magnitude, attenuation);
}

void CExplosiveWorld::Impulse(CGameObject* source, const Vec3& centre, float radius, float magnitude,
                              float attenuation)
{
    ExplosionImpulse(ExplosiveScene(source), centre, radius, magnitude, attenuation);
}

void CExplosiveWorld::CameraEffect(CGameObject* source, const Vec3& centre)
{
    if (source && source->GetGameBase())
        ExplosionCameraEffect(source->GetGameBase(), centre);
}

void CExplosiveWorld::FireArea(CGameObject* source, float radius) { ExplosionNotify(source, radius); }

void CExplosiveWorld::ScreenFlash(CGameObject* source, uint32_t colour, float opacity, float fade_in, float hold,
                                  float fade_out)
{
    // The cast gives null for a missing game as well as for one that is not the rules game, so
    // both end without a flash.
    if (auto* rules = source ? dynamic_cast<CCustomGame*>(source->GetGameBase()) : nullptr)
        rules->StartScreenPlane(colour, opacity, fade_in, hold, fade_out, 1);
}

CExplosiveWorld& CExplosiveWorld::Real()
{
    static CExplosiveWorld world;
    return world;
}

float FlashStrengthAt(const Vec3& eye, const Vec3& forward, const Vec3& point, bool line_clear, float min_distance,
                      float range)
{
    const Vec3 to = Vec3Sub(point, eye);
    const float distance = Vec3Length(to);
    // The test keeps a flash exactly at the eye from dividing by zero.
    const float facing_dot = distance > 0.0f ? Vec3Dot(forward, Vec3Scale(to, 1.0f / distance)) : 1.0f;
    float facing = (1.0f + facing_dot) * 0.5f;
    float reach;
    if (line_clear) {
        // With a clear line a flash straight behind still keeps 0.25, and one at the side gets 0.5
        // x 0.75 + 0.25 = 0.625.
        facing = facing * 0.75f + 0.25f;
        // With min_distance 100 and range 400, a distance of 300 gives 1 - 200 / 400 = 0.5.
        reach = distance <= min_distance ? 1.0f : 1.0f - (distance - min_distance) / range;
    } else {
        reach = 1.0f - distance / kBlockedFlashReach;
    }
    // Far points make reach negative, so it is clamped; facing is not, and stays within 0..1 only
    // for a unit forward.
    return std::clamp(reach, 0.0f, 1.0f) * facing;
}
