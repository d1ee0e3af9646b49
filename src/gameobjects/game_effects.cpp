// The weapon effects of the game utilities: muzzle flashes, rocket backfire, bullet tracers and
// the explosion's camera effect, and the cinematics' muzzle hook.
#include "gameobjects/game_utils.h"
#include "gameobjects/game_effect_parts.h"

#include "cinematics/cinematics_imports.h"
#include "core/server/engine_core.h"
#include "foundation/math/look_at.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "gameobjects/object/game_object.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/render_view.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>

namespace {

// Each shot or backfire runs one shared path: it checks the input, places a light and a particle
// effect one unit ahead of the point, and needs no state between calls. Tracers and the
// explosion's camera effect go to the render effects directly instead. The int functions return 1
// even when nothing was drawn, so their result does not tell a caller whether an effect appeared.
// Cinematics reach the muzzle path through a hook that a core link installs.
constexpr uint32_t kMuzzleColour = 0xFFF97D22;   // alpha 255, red 249, green 125, blue 34
constexpr uint32_t kTracerHead = 0xA0FF0000;     // alpha 160 red
constexpr uint32_t kTracerTail = 0xA0FFFF00;     // alpha 160 yellow
constexpr float kShakeRange = 300.0f;
constexpr float kBlurRange = 200.0f;

// The flash light and the particles of a weapon's firing at point + unit direction.
int FiringEffect(CGameBase* game, const Vec3& point, const Vec3& direction, const char* particles)
{
    CEngineCore* core = game ? game->GetCore() : nullptr;
    Vec3 d = direction;
    if (!core || !IsFiniteVec(point) || !IsFiniteVec(d))
        return 1;
    Vec3NormalizeFast(d);
    const Vec3 at = Vec3Add(point, d);
    if (IRenderFX* fx = CoreRenderFX(core)) {
        // With GameRandom between 0 and 1 the radius lies in 15 to 30, the intensity in 2.5 to 3.5
        // and the lifetime in 0.1 to 0.15, so repeated shots do not look alike.
        const float radius = 15.0f + 15.0f * GameRandom();
        const float intensity = 2.5f + GameRandom();
        const float lifetime = 0.1f + 0.05f * GameRandom();
        fx->SpawnFlashLight(at, radius, intensity, kMuzzleColour, kMuzzleColour, lifetime);
    }
    // Spawned outside the block above, so the particles still appear when the core has no render
    // effects.
    SpawnEffectParticles(core, particles, EffectFacingMatrix(at, d));
    return 1;
}

// Adapts the hook's base object pointers to the game types. An object of another class casts to
// null, and a null game ends in FiringEffect without any effect.
void MuzzleHook(CBaseObject* game, const Vec3& position, const Vec3& direction, CBaseObject* owner)
{
    WeaponMuzzleEffect(dynamic_cast<CGameBase*>(game), position, direction, dynamic_cast<CGameObject*>(owner));
}

// Exists for the side effect of its initialiser, which registers the lambda during static
// initialisation. The value itself is not read.
[[maybe_unused]] const int g_muzzle_hook_link = AddCoreLink([](CEngineCore*) {
    InstallWeaponMuzzleHook();
    return 1;
});

}  // namespace

IRenderFX* CoreRenderFX(CEngineCore* core)
{
    IRenderBackend* backend = GetCoreRenderBackend(core);
    return backend ? backend->GetRenderFX() : nullptr;
}

Matrix44 EffectFacingMatrix(const Vec3& point, const Vec3& direction)
{
    Vec3 side, up;
    // No side axis can be derived when the direction is parallel to the up vector, so the first
    // call then fails. The second result needs no check, as a unit direction cannot be parallel to
    // both axes.
    if (!CameraBasisFromDirection(direction, Vec3(0, 1, 0), &side, &up))
        CameraBasisFromDirection(direction, Vec3(0, 0, 1), &side, &up);
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, side);
    m.SetColumn(1, up);
    // The direction is stored as given, so a vector that is not of unit length would stretch the
    // matrix along z.
    m.SetColumn(2, direction);
    m.SetTranslation(point);
    return m;
}

void SpawnEffectParticles(CEngineCore* core, const char* file, const Matrix44& matrix)
{
    auto* scene = core ? dynamic_cast<CScene*>(core->GetScene()) : nullptr;
    if (CParticleSysMgr* manager = scene ? scene->GetParticleSysMgr() : nullptr)
        manager->SpawnPSys(file, matrix, core->GetGameFloat(), nullptr, nullptr, 0);
}

int WeaponMuzzleEffect(CGameBase* game, const Vec3& point, const Vec3& direction, CGameObject*)
{
    return FiringEffect(game, point, direction, "Particles\\Muzzles\\muzzle.def");
}

int RocketBackfireEffect(CGameBase* game, const Vec3& point, const Vec3& direction, CGameObject*)
{
    return FiringEffect(game, point, direction, "Particles\\rpg_backfire.def");
}

int BulletTracer(const Vec3& start, const t_trace_hit& hit, float speed)
{
    IRenderFX* fx = CoreRenderFX(g_EngineCore);
    const Vec3& end = hit.mesh_hit.point;
    if (!fx || !IsFiniteVec(start) || !IsFiniteVec(end) || !std::isfinite(speed))
        return 1;
    // Speed 0 would make the tracer live forever: it takes the random speed as well.
    if (speed <= 0.0f)
        speed = float(1700 + Random() % 601);
    // The visible line starts 60 to 100 units ahead of the start point, and shots shorter than one
    // and a half times that offset get no tracer. An offset of 80 needs a length of at least 120.
    const float offset = 60.0f + 40.0f * GameRandom();
    Vec3 direction = Vec3Sub(end, start);
    const float length = Vec3NormalizeFast(direction);
    if (length < 1.5f * offset)
        return 1;
    const float head_width = 0.1f + 0.05f * GameRandom();
    const float tail_width = 0.25f + 0.05f * GameRandom();
    // The lifetime is the time to cover the drawn part: a length of 1000 with offset 80 at speed
    // 2000 lives 920 / 2000 = 0.46.
    fx->AddTexturedLine(Vec3Add(start, Vec3Scale(direction, offset)), end, kTracerHead, kTracerTail, head_width,
                        tail_width, (length - offset) / speed, speed, nullptr);
    return 1;
}

int ExplosionCameraEffect(CGameBase* game, const Vec3& point)
{
    IRenderFX* fx = game ? CoreRenderFX(game->GetCore()) : nullptr;
    CCamera* camera = game ? game->GetCamera() : nullptr;
    if (!fx || !camera || !IsFiniteVec(point))
        return 1;
    const float distance = Vec3Length(Vec3Sub(point, camera->GetPosition()));
    if (distance >= kShakeRange)
        return 1;
    // The third argument falls linearly from 1 at the camera to 0 at 300 units. A blast at 150
    // passes 0.5 and also blurs, while one at 240 passes 0.2 and only shakes.
    fx->StartCameraShake(0.25f, 0.7853982f, 1.0f - distance / kShakeRange, 30.0f);
    if (distance < kBlurRange)
        fx->AddExplosionBlur(camera, point);
    return 1;
}

void InstallWeaponMuzzleHook()
{
    // Starts from the hooks already set and replaces a single entry, so those installed by others
    // survive.
    t_scene_anim_hooks hooks = GetSceneAnimHooks();
    hooks.weapon_muzzle_effect = &MuzzleHook;
    SetSceneAnimHooks(hooks);
}
