// The combat helicopter's fight: the fight machine, the gun's swing onto the
// target, the fire test, bursts of delayed shots and the instant-hit bullets.
#include "gameplay/vehicle/custom_helicopter.h"

#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameplay/ai/instant_shot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHeliConstValuesDist = 50.0f;

// The world position of a scene object.
Vec3 HeliWorldPosition(CSceneObject* placed) { return placed->GetWorldTM().GetTranslation(); }

}  // namespace

// ---- the fight machine ----

void CCustomHelicopter::UpdateFight(float now)
{
    // The swing advances before the fight machine, so the look_at_state = 1 set in substate 1 is
    // first acted on at the next update.
    UpdateLookAt(0, now);
    CSceneObject* target = GetFightTarget();
    t_heli_state_ctx& state = m_state;
    switch (state.fight_substate) {
    case 0:
        if (CanFireAt(target)) {
            state.fight_substate = 1;
            break;
        }
        // The target cannot be fired at: drop the aim and wait kRecheckWait in substate 4, which
        // then leads back to this test.
        state.fight_substate = 4;
        state.fight_start_time = GameTime();
        state.fight_duration = kRecheckWait;
        StopLookAt();
        break;
    case 1:
        state.fight_substate = 2;
        state.look_at_state = 1;
        break;
    case 2:
        // Two clocks start here: the fight window of 3 to 5 seconds, after which the target is
        // tested again, and the delay of 0.1 to 0.3 seconds before the first burst.
        state.fight_start_time = GameTime();
        state.fight_duration = Uniform(3.0f, 5.0f);
        state.fire_start_time = now;
        state.fire_duration = Uniform(0.1f, 0.3f);
        state.fight_substate = 3;
        break;
    case 3:
        // A target that still passes gets a new window without a new swing; one that fails goes
        // back to substate 0. No burst starts in an update that ends a window, because the burst
        // test is the else branch.
        if (now > state.fight_start_time + state.fight_duration) {
            if (CanFireAt(target)) {
                state.fight_start_time = GameTime();
                state.fight_duration = Uniform(3.0f, 5.0f);
            } else {
                state.fight_substate = 0;
            }
        } else if (now > state.fire_start_time + state.fire_duration) {
            FireBurst(now);
            state.fire_start_time = now;
            // The pause runs from the moment the burst is scheduled, so it has to cover the
            // burst's own shots: the configured shot duration plus a random 0.15 to 0.6 seconds.
            state.fire_duration = m_globals[HG_GUN_SHOT_DURATION].AsFloat() + Uniform(0.15f, 0.6f);
        }
        break;
    case 4:
        if (GameTime() > state.fight_start_time + state.fight_duration)
            state.fight_substate = 0;
        break;
    default:
        break;
    }
}

// ---- the swing ----

void CCustomHelicopter::AimSwingPoint(int32_t gun, CSceneObject* target, float remaining)
{
    const Vec3 target_at = HeliWorldPosition(target);
    Vec3 away = Vec3Sub(GetWorldMatrix().GetTranslation(), target_at);
    // Flattened, so the aim point lies at the target's own height, on the side facing the
    // helicopter.
    away.y = 0.0f;
    const float length = Vec3Length(away);
    Vec3Normalize(away);
    // The offset shrinks with the remaining time and reaches 0 at the end, which slides the point
    // onto the target. It is capped at half the horizontal distance: from 40 units away the point
    // starts at most 20 from the target.
    const float s = std::min(remaining * kSwingSpeed, length * 0.5f);
    m_state.look_at_state_dist = s;
    const Vec3 point = Vec3Add(target_at, Vec3Scale(away, s));
    SetWeaponTargetPoint(gun, &point);
}

// Runs the swing: state 1 waits for a target and places the first point, state 2 moves the point
// in until the timeout, and state 3 holds the aim on the target. The clock of state 2 goes on even
// if the target is lost.
void CCustomHelicopter::UpdateLookAt(int32_t gun, float now)
{
    t_heli_state_ctx& state = m_state;
    CSceneObject* target = GetFightTarget();
    switch (state.look_at_state) {
    case 1:
        if (!target)
            break;
        AimSwingPoint(gun, target, state.look_at_state_timeout);
        state.look_at_state = 2;
        state.look_at_start = now;
        break;
    case 2:
        if (now > state.look_at_start + state.look_at_state_timeout) {
            state.look_at_state = 3;
            break;
        }
        if (target)
            AimSwingPoint(gun, target, state.look_at_state_timeout - (now - state.look_at_start));
        break;
    case 3: {
        // Drawn anew at each update in this state, so the aim wanders between 10 and 15 units of
        // offset along Y.
        const Vec3 above(0.0f, Uniform(10.0f, 15.0f), 0.0f);
        if (target)
            SetWeaponTarget(gun, target, &above);
        else
            SetWeaponTargetPoint(gun, nullptr);
        break;
    }
    default:
        break;
    }
}

// ---- the fire test ----

bool CCustomHelicopter::CanFireAt(CSceneObject* target)
{
    // A target that is gone has no distance: it is never fired at.
    if (!target)
        return false;
    // A target exactly at the view radius still passes.
    if (m_globals[HG_VIEW_RADIUS].AsFloat() < m_part.GetDistanceTo(target))
        return false;
    const Matrix44& world = GetWorldMatrix();
    Vec3 heading = world.GetAxisZ();
    // Both directions lose their height, so the angle test compares headings only and a target far
    // below is not ruled out by its depth.
    heading.y = 0.0f;
    Vec3Normalize(heading);
    Vec3 towards = Vec3Sub(HeliWorldPosition(target), world.GetTranslation());
    towards.y = 0.0f;
    Vec3Normalize(towards);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // comparison below would then be false and let the target through.
    const float cosine = std::clamp(Vec3Dot(heading, towards), -1.0f, 1.0f);
    // The field of view is the full angle in radians, so half of it lies on either side: a value
    // of 1.0 accepts up to 0.5 off the heading.
    if (std::fabs(std::acos(cosine)) > m_globals[HG_GUN_FOV].AsFloat() * 0.5f)
        return false;
    int32_t index = 0;
    return m_part.TestLineOfSightFrom(0, GetSceneObj(), target, true, &index);
}

// ---- shots ----

void CCustomHelicopter::FireBurst(float now)
{
    const int32_t payload[8] = {0};
    // The shots come one, two and three spacings after now, as events to m_shot_target, whose
    // OnEvent calls FireShot. The payload's first integer is the gun, here 0.
    for (int32_t shot = 1; shot <= 3; ++shot)
        GetGameBase()->ScheduleGameEvent(now + float(shot) * kShotSpacing, kShotEvent, &m_shot_target, payload, 0);
    const char* sound = m_globals[HG_GUN_SHOT_SND].AsString();
    if (sound && *sound)
        PlayVSound(sound);
}

int CCustomHelicopter::CHeliShotTarget::OnEvent(int32_t kind, void* payload, float, float)
{
    if (kind == kShotEvent)
        m_heli->FireShot(payload ? *static_cast<const int32_t*>(payload) : 0);
    return 1;
}

void CCustomHelicopter::FireShot(int32_t gun)
{
    Vec3 start, aim;
    // The muzzle is read when the event arrives, not when the burst is scheduled, so each shot
    // follows the helicopter's pose at that time.
    if (!GetMuzzle(gun, &start, &aim))
        return;
    Vec3Normalize(aim);
    WeaponMuzzleEffect(GetGameBase(), start, aim, this);
    // The push and damage fall off with the distance beyond 50 units.
    FireInstantShot(this, m_part, GameTime(),
                    {.start = start,
                     .aim = aim,
                     .cone = m_globals[HG_GUN_CONE_ANGLE].AsFloat(),
                     .weapon = m_globals[HG_GUN_AI_ID].AsString(),
                     .magnitude = m_globals[HG_GUN_MAGNITUDE].AsFloat(),
                     .damage = m_globals[HG_GUN_DAMAGE_MULTIPLICATOR].AsFloat(),
                     .magnitude_fall = m_globals[HG_GUN_MAGNITUDE_FALL].AsFloat(),
                     .damage_fall = m_globals[HG_GUN_DAMAGE_FALL].AsFloat(),
                     .const_dist = kHeliConstValuesDist});
}
