// The NPC's weapons: a trigger pull as delayed shot events, the shots of one
// round with their error, spread, traces and notices, a launcher's round,
// the grenade throw and its ballistic test.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/vehicles/rocket.h"
#include "npc/hands/hand_firearm.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int32_t kLauncherKind = 5;
constexpr int32_t kWalkerPistols = 6;
// A shot without a target goes this far along the muzzle; traces and tracers reach this far.
constexpr float kNoTargetReach = 9999.9f;
constexpr float kShotReach = 2000.0f;
constexpr int32_t kMaxPassedObjects = 8;
// Radians, about 30 degrees. GetErrorTarget multiplies it by at most 0.5, so the widest miss is
// about 15 degrees, or half that against the player.
constexpr float kErrorTilt = 0.52f;
// A launched explosive's aim point along the muzzle.
constexpr float kLaunchAimReach = 120.0f;
constexpr float kLauncherReload = 2.0f;
// The throw: the target's point is raised this much; launch speeds; the last grenade's body
// waits this long before it is active again.
constexpr float kThrowRaise = 1.5f;
constexpr float kThrowMinSpeed = 2.0f;
constexpr float kThrowSpeedLow = 250.0f;
constexpr float kThrowSpeedHigh = 350.0f;
constexpr float kGrenadeInactive = 0.2f;
constexpr float kTrajectorySpeeds = 10.0f;

// v turned by the angle about the unit axis.
Vec3 TurnAbout(const Vec3& v, const Vec3& axis, float angle)
{
    // Rodrigues' rotation formula. The axis must have unit length, or the result is scaled as well
    // as turned.
    const float c = std::cos(angle), s = std::sin(angle);
    const Vec3 cross = Vec3Cross(axis, v);
    const float along = Vec3Dot(axis, v) * (1.0f - c);
    return Vec3(v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
                v.z * c + cross.z * s + axis.z * along);
}

// The unit direction tilted by the angle about its level perpendicular, then turned about itself.
Vec3 TiltAndTurn(const Vec3& w, float tilt, float turn)
{
    Vec3 p(w.z, 0.0f, -w.x);
    // A vertical direction has no level perpendicular: any level axis will do.
    if (Vec3Normalize(p) == 0.0f)
        p = Vec3(1.0f, 0.0f, 0.0f);
    // The tilt sets the angle away from w, and the turn about w keeps that angle while choosing
    // the side. Together they reach directions all round a cone. w must be a unit vector because
    // it serves as an axis.
    return TurnAbout(TurnAbout(w, p, tilt), w, turn);
}

bool IsPlayerTarget(CGameObject* object) { return object && IsKindOfClass(object->GetRTTI(), "CCustomPlayer"); }

// Adds the game object to the game's simulation when it is not in it; an internal error when the
// game refuses.
void EnsureSimulated(CCustomAgent* agent, CGameSimObjectIface* object, const char* what)
{
    // Having a simulation node marks the object as already added, so repeated calls do nothing. A
    // refusal is reported but not returned, and callers carry on.
    CGameBase* game = agent->GetGameBase();
    if (!object || object->GetSimNode() || !game)
        return;
    if (!game->AddToSimulation(object))
        agent->Error("'%s' - internal error: the game refused %s into its simulation", agent->GetName(), what);
}

}  // namespace

CSceneObject* CCustomAgent::GetLastGrenade() const { return static_cast<CSceneObject*>(m_last_grenade.Get()); }

// Turns one trigger pull into timed shot events, each carrying its hand, and fires nothing itself.
// False means there is no firearm or its numbers are unusable. True does not promise that every
// event was queued, and end_time covers the full pull even if the queue refused some.
bool CCustomAgent::ScheduleWeaponFire(float now, bool prefer_single, bool prefer_burst, bool* burst, float* end_time)
{
    *burst = false;
    *end_time = now;
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    if (!HandFirearm(this, E_CBA_HAND_RIGHT, &info, &slot))
        return false;
    // Each preference yields to what the weapon can do: prefer_single still gives a burst when
    // there is no single shot. With no preference and both modes present, a draw decides, so a
    // single shot probability of 0.7 gives a burst about three times in ten.
    if (prefer_single)
        *burst = !info.single_shot;
    else if (prefer_burst)
        *burst = info.burst_fire;
    else if (!info.single_shot)
        *burst = info.burst_fire;
    else if (info.burst_fire)
        *burst = Uniform(0.0f, 1.0f) > m_tuning[T_FIGHT_SELECT_SINGLE_SHOT_PROBABILITY].AsFloat();
    // The record's burst length is a 16-bit count.
    const int32_t count = *burst ? int32_t(int16_t(info.burst_length)) : 1;
    const int32_t rate = *burst ? info.burst_rate : info.single_rate;
    // Guards the divisions below, and also catches a burst chosen for a weapon whose record holds
    // no usable burst length or rate.
    if (count <= 0 || rate <= 0) {
        CSceneObject* weapon = slot ? slot->Object() : nullptr;
        Error("'%s' - weapon '%s' cannot fire %d shots at %d a minute", GetName(),
              weapon && weapon->GetName() ? weapon->GetName() : "", count, rate);
        return false;
    }
    // The rate counts pulls a minute, not shots, and the shots share one pull's period evenly. At
    // a rate of 120 with 3 shots the period is 0.5 s, the shots are about 0.167 s apart, and
    // end_time is 0.5 s after now, plus any second hand delay.
    const float interval = (60.0f / float(rate)) / float(count);
    const bool dual = slot && slot->second_slot_key != -1;
    const float delay = dual && std::isfinite(info.second_delay) && info.second_delay > 0.0f ? info.second_delay : 0.0f;
    CGameBase* game = GetGameBase();
    // A full queue refuses the rest of the pull (the game logs the refusal once).
    bool posted = game != nullptr;
    for (int32_t i = 0; i < count && posted; ++i) {
        const float at = now + float(i) * interval;
        // The first integer is the hand and the rest are zero. Declaring it inside the loop
        // restores the right hand after the left hand's event changed it.
        int32_t payload[CEventQueue::kPayloadSize / sizeof(int32_t)] = {E_CBA_HAND_RIGHT};
        posted = game->ScheduleGameEvent(at, kEventWeaponShot, this, payload, 0) != 0;
        if (dual && posted) {
            payload[0] = E_CBA_HAND_LEFT;
            posted = game->ScheduleGameEvent(at + delay, kEventWeaponShot, this, payload, 0) != 0;
        }
    }
    *end_time = now + float(count) * interval + delay;
    return true;
}

// Moves the target point sideways to make the NPC miss, keeping its distance from the shooter. The
// result stays equal to the target when the aim is perfect or the direction cannot be worked out.
void CCustomAgent::GetErrorTarget(const Vec3& target, CGameObject* target_object, const Vec3& from, float precision,
                                  float surprise, float fear, Vec3* out)
{
    *out = target;
    Vec3 w = Vec3Sub(target, from);
    const float length = Vec3Normalize(w);
    // A target at the shooter's own point has no direction to miss along.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    surprise = std::clamp(surprise, 0.0f, 0.5f);
    fear = std::clamp(fear, 0.0f, 0.5f);
    // Fear and surprise can each at most halve the precision. Precision 0.8 with fear 0.5 and no
    // surprise gives k 0.4, m 0.6 and e 0.3, so the tilt is at most 0.156 radians, or 0.078 when
    // the target is the player.
    float k = std::clamp((1.0f - fear) * (1.0f - surprise) * precision, 0.0f, 1.0f);
    // std::clamp lets a NaN through, so it is caught here and treated as no precision at all,
    // which gives the widest error.
    if (!std::isfinite(k))
        k = 0.0f;
    const float m = 1.0f - k;
    if (m == 0.0f)
        return;
    float e = m * 0.5f;
    if (IsPlayerTarget(target_object))
        e *= 0.5f;
    if (e == 0.0f)
        return;
    const float tilt = Uniform(-kErrorTilt * e, kErrorTilt * e);
    const float turn = Uniform(0.0f, kTwoPi);
    Vec3 turned = TiltAndTurn(w, tilt, turn);
    // Removes the rounding drift of the two rotations, so that scaling by length restores the
    // original distance.
    Vec3Normalize(turned);
    *out = Vec3Add(from, Vec3Scale(turned, length));
}

// Fires one round from one hand. With direct set, hits are dealt here and the result tells whether
// a projectile struck the aim target's object. Without it, bullets are registered with the scene,
// a tracer is shown, and the result is false even if the trace met something.
bool CCustomAgent::FireWeapon(float now, int32_t hand, CGameObject* target, const Vec3& aim, bool apply_error,
                              bool direct)
{
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    Vec3 muzzle, muzzle_dir;
    if (!HandFirearm(this, hand, &info, &slot) || !slot || !GetMuzzlePosDir(hand, &muzzle, &muzzle_dir, 0))
        return false;
    // Without a target the aim argument is ignored.
    const Vec3 aimed = target ? aim : Vec3Add(muzzle, Vec3Scale(muzzle_dir, kNoTargetReach));
    Vec3 error_target = aimed;
    if (apply_error)
        GetErrorTarget(aimed, target, muzzle, m_tuning[T_FIRE_PRECISION].AsFloat(),
                       m_tuning[T_EMOTION_SURPRISE].AsFloat(), m_tuning[T_EMOTION_FEAR].AsFloat(), &error_target);
    if (info.fire_sound.GetText())
        PlayVSound(info.fire_sound.GetText());
    if (info.muzzle_effect)
        WeaponMuzzleEffect(GetGameBase(), muzzle, muzzle_dir, this);
    // The test only prevents signed overflow. An empty weapon still fires here and its count goes
    // below zero, so callers must decide beforehand whether there is ammunition.
    if (slot->ammo_in_weapon > INT32_MIN)
        --slot->ammo_in_weapon;

    const bool dual = slot->second_slot_key != -1;
    const bool pistols = GetWeaponKind() == kWalkerPistols;
    // Kinds 1, 3 and 4 use pose 0, kinds 2 and 5 use pose 1, and both groups use pose 3 when the
    // weapon kind is kWalkerPistols. Any other kind keeps 2.
    int32_t pose = 2;
    if (info.kind == 1 || info.kind == 3 || info.kind == 4)
        pose = pistols ? 3 : 0;
    else if (info.kind == 2 || info.kind == 5)
        pose = pistols ? 3 : 1;
    // Only kinds 0 and 4 tell the hands apart: 0 for the left, 1 for the right of a pair, 2 for a
    // lone right hand weapon.
    int32_t side = 2;
    if (info.kind == 0 || info.kind == 4)
        side = hand == E_CBA_HAND_LEFT ? 0 : (dual ? 1 : 2);
    ForwardToBiped(pose, side);

    Vec3 dir = Vec3Sub(error_target, muzzle);
    // A shot at the muzzle's own point flies along the muzzle.
    if (!(Vec3Normalize(dir) > 0.0f) || !IsFiniteVec(dir))
        dir = muzzle_dir;
    CCustomAISceneIface* scene = GetAIScene();
    CSceneObject* aim_object = GetAimTargetObject() ? GetAimTargetObject()->GetSceneObj() : nullptr;
    const char* weapon_id = slot->ai_id.GetTextOrEmpty();
    const float spread = std::isfinite(info.npc_spread) ? info.npc_spread : 0.0f;
    bool hit_aim = false;
    // The aiming error was drawn once for the whole round, while the spread is drawn anew for each
    // projectile. Pellets therefore scatter around one shared, possibly wrong, direction.
    for (int32_t i = 0; i < info.projectiles; ++i) {
        const Vec3 shot = apply_error ? TiltAndTurn(dir, Uniform(-spread, spread), Uniform(0.0f, kTwoPi)) : dir;
        t_ray_hit hit;
        t_ray_hit passed[kMaxPassedObjects];
        int32_t passed_count = 0;
        if (!direct && scene)
            scene->RegisterBullet(now, this, muzzle, shot, info.projectile_speed, false, false, weapon_id,
                                  info.hit_magnitude, info.damage, info.hit_magnitude_fall, info.hit_damage_fall,
                                  info.hit_damage_min, info.hit_damage_max, muzzle, shot, info.hit_const_dist, true);
        const bool struck =
            scene && scene->TraceBulletRay(GetSceneObj(), muzzle, shot, true, &hit, passed, kMaxPassedObjects,
                                           &passed_count);
        // The count comes from the scene and later bounds a loop over the fixed array, so it is
        // held to the array's size.
        passed_count = std::clamp(passed_count, 0, kMaxPassedObjects);
        if (!direct) {
            t_trace_hit end;
            end.mesh_hit.point = struck ? hit.pos : Vec3Add(muzzle, Vec3Scale(shot, kShotReach));
            BulletTracer(muzzle, end, info.projectile_speed);
            continue;
        }
        if (struck) {
            // The near miss sound needs the trace to have struck something other than the aim
            // object while the target is the player. A shot that strikes nothing makes no such
            // sound.
            if (aim_object && hit.obj == aim_object)
                hit_aim = true;
            else if (IsPlayerTarget(target))
                PlayVSound("bullet_around_head");
        }
        auto deal = [&](const t_ray_hit* one) {
            m_custom_object->ApplyBulletImpact(now, this, one, muzzle, weapon_id, shot, info.hit_magnitude,
                                               info.damage, info.hit_damage_max, info.hit_damage_min,
                                               info.hit_magnitude_fall, info.hit_damage_fall, info.hit_const_dist,
                                               false, true);
        };
        // The impact is also reported for a miss, with a null hit. The objects the bullet passed
        // through follow as separate impacts with the same values.
        deal(struck ? &hit : nullptr);
        for (int32_t j = 0; j < passed_count; ++j)
            deal(&passed[j]);
    }
    // The target is told of the shot whether or not it was hit: an NPC through OnShotAt, the
    // player through the time kept by the game rules.
    if (auto* agent = dynamic_cast<CCustomAgent*>(target)) {
        agent->OnShotAt(this);
    } else if (IsPlayerTarget(target)) {
        if (auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase()))
            rules->SetLastAttackToPlayerTime(now);
    }
    return hit_aim;
}

// Returns false only when the hand holds no firearm. Every other outcome is true, so a launch
// shows only in next_time, which moves 2 s ahead when a round left and stays at now otherwise.
bool CCustomAgent::FireLauncher(float now, float* next_time)
{
    *next_time = now;
    npc_items::t_firearm_info info;
    if (!HandFirearm(this, E_CBA_HAND_RIGHT, &info))
        return false;
    if (info.kind != kLauncherKind || !info.projectile.GetText())
        return true;
    CSceneObject* round = GetInventory()->InstantiatePrefab(info.projectile.GetText());
    if (!round)
        return true;
    Matrix44 at;
    if (GetMuzzleMatrix(E_CBA_HAND_RIGHT, &at, 0))
        round->SetLocalTransformUpdateLinks(at, 1);
    CGameSimObjectIface* object = round->GetGameObject();
    CBaseObject* body = object ? object->GetObject() : nullptr;
    if (auto* rocket = dynamic_cast<CRocket*>(body)) {
        // The rocket is placed at the muzzle and joins the simulation before it is told to fly.
        EnsureSimulated(this, object, "a rocket");
        rocket->FlyDir();
        *next_time = now + kLauncherReload;
        return true;
    }
    CCustomExplosiveIface* explosive =
        body && IsKindOfClass(body->GetRTTI(), "CCustomExplosive") ? QueryCoreIface<CCustomExplosiveIface>(body) : nullptr;
    Vec3 muzzle, direction;
    if (!explosive || !GetMuzzlePosDir(E_CBA_HAND_RIGHT, &muzzle, &direction, 0))
        return true;
    // Physics is switched on before the velocity is set, as in ThrowGrenade. The random vector is
    // a small spin about each axis, so rounds do not all tumble alike.
    EnablePhysics(round, 1);
    Vec3 way = Vec3Scale(direction, kLaunchAimReach);
    Vec3Normalize(way);
    SetPhysVelocity(round, Vec3Scale(way, info.projectile_speed),
                    Vec3(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f)));
    EnsureSimulated(this, object, "a launched explosive");
    explosive->Arm();
    explosive->SetReleasedBy(this);
    *next_time = now + kLauncherReload;
    return true;
}

// Asks ThrowTrace for a launch velocity between the two speeds that reaches the point. The blocker
// may be null; if given, it receives the obstructing object on failure and null on success.
bool CCustomAgent::TestThrowTrajectory(const Vec3& from, const Vec3& to, float min_speed, float max_speed,
                                       CGameObject* target, bool high_arc, Vec3* velocity, CSceneObject** blocker)
{
    static CPerfMonitor counter("CCustomAgent_TestThrowTrajectory", "AI");
    CPerfSample sample(counter);
    // Ties the constant to the number of speeds ThrowTrace tries, so changing the constant alone
    // stops the build.
    static_assert(kTrajectorySpeeds == 10.0f, "the game utility tries ten launch speeds");
    CGameBase* game = GetGameBase();
    CSceneObject* target_object = target ? target->GetSceneObj() : nullptr;
    const int debug = game && game->GetDbgVerboseLevel() > 0 ? 1 : 0;
    CSceneObject* blocking = nullptr;
    const bool found = ThrowTrace(game, from, to, min_speed, max_speed, GetSceneObj(), target_object,
                                  high_arc ? 1 : 0, velocity, &blocking, debug) != 0;
    if (blocker)
        *blocker = found ? nullptr : blocking;
    return found;
}

// Takes the grenade out of the hand and inventory, places it at the throwing point and launches
// it. The slot is removed even if it holds no object, in which case nothing is thrown.
void CCustomAgent::ThrowGrenade(float now, int32_t hand, CGameObject* target, const Vec3& velocity, int32_t kind,
                                int32_t stance)
{
    const int32_t key = GetHandKey(hand);
    CCustomInventory::t_inv_slot* slot = key >= 0 ? GetInventory()->FindSlot(key) : nullptr;
    if (!slot)
        return;
    // The object must be read before RemoveSlot, since the slot pointer should not be used after
    // its entry is gone.
    CSceneObject* grenade = slot->Object();
    ClearHand(hand);
    GetInventory()->RemoveSlot(key, false, true);
    if (!grenade)
        return;
    float local[3];
    GetActionPoint(kind, local);
    Vec3 start;
    LocalToWorld(Vec3(local[0], local[1], local[2]), &start);
    // Starting from the grenade's present matrix keeps its rotation; only the position changes.
    Matrix44 place = grenade->GetWorldTM();
    place.SetTranslation(start);
    grenade->SetLocalTM(place, 1);
    grenade->EstablishSceneLinks();

    // The caller's velocity is the fallback, used when there is no target or no clear arc is
    // found. Stances 0 and 3 search speeds from 2 to 250, other stances up to 350.
    Vec3 launch = velocity;
    if (target) {
        const Vec3 aim = Vec3Add(target->GetWorldMatrix().GetTranslation(), Vec3(0.0f, kThrowRaise, 0.0f));
        const float top = stance == 0 || stance == 3 ? kThrowSpeedLow : kThrowSpeedHigh;
        Vec3 solved;
        if (TestThrowTrajectory(start, aim, kThrowMinSpeed, top, target, false, &solved, nullptr))
            launch = solved;
    }
    EnablePhysics(grenade, 1);
    SetPhysVelocity(grenade, launch, Vec3(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f)));
    if (CGameSimObjectIface* object = grenade->GetGameObject()) {
        EnsureSimulated(this, object, "a grenade");
        CBaseObject* body = object->GetObject();
        if (body && IsKindOfClass(body->GetRTTI(), "CCustomExplosive"))
            if (auto* explosive = QueryCoreIface<CCustomExplosiveIface>(body)) {
                explosive->Arm();
                explosive->SetReleasedBy(this);
            }
    }
    SetPhysActive(grenade, 0);
    // m_last_grenade remembers a single grenade, so the previous one is made active here before
    // the handle is overwritten. Otherwise a second throw within 0.2 s would lose track of a body
    // that is still inactive.
    if (CSceneObject* previous = GetLastGrenade())
        SetPhysActive(previous, 1);
    if (CGameBase* game = GetGameBase())
        game->ScheduleGameEvent(now + kGrenadeInactive, kEventGrenadeReleased, this, nullptr, 0);
    m_last_grenade.Set(grenade);
}
