// Where the NPC's weapon points: a target object or point (optionally with
// a slow noise), random aiming along free directions when there is nothing to
// shoot at, the free-direction search and the throttled fire-possibility test.
#include "npc/agent/custom_agent.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/util/noise.h"
#include "npc/ai/ai_task_data.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Used both as the blend passed to ChangeAimAt and as the length of the closing state in
// UpdateAim, so status 4 lasts as long as the blend out.
constexpr float kAimChangeBlend = 0.35f;
constexpr float kAimFaceBlend = 0.3f;
constexpr float kRandomAimMin = 2.5f;
constexpr float kRandomAimMax = 5.0f;
constexpr float kRandomTestMin = 0.45f;
constexpr float kRandomTestMax = 0.55f;
// A positive fire test is reused for 0.25 s and a negative one for 0.15 s, so a blocked shot is
// tried again sooner.
constexpr float kFireCheckPositive = 0.25f;
constexpr float kFireCheckNegative = 0.15f;
// A character more than about 21.6 degrees above or below must have been seen this recently.
constexpr float kSteepCosine = 0.93f;
constexpr float kSteepSeenAge = 2.0f;
// Random aim points lie this far out, so the agent's own movement hardly turns the weapon: 60
// units sideways changes the angle by about 0.6 degrees.
constexpr float kRandomAimReach = 6000.0f;
constexpr int32_t kAimMoveTask = 1;
constexpr float kPi = std::numbers::pi_v<float>;

// Half the part's vision field of view, in radians.
float VisionHalfAngle(CCustomObjectIface* part) { return part->GetVisionFov() * 0.5f * kPi / 180.0f; }

// Both ranges lie inside the one in IsSpecialIdle, so a ReleaseAim caused by a locked idle leaves
// the facing alone.
bool IsAimLockedIdle(int32_t index) { return (index >= 7 && index <= 10) || (index >= 17 && index <= 20); }
bool IsSpecialIdle(int32_t index) { return index >= 3 && index <= 20; }

// The direction turned about the vertical axis by the angle.
Vec3 TurnAboutVertical(const Vec3& direction, float angle)
{
    // Height and length are kept. With +Z as input, a quarter turn gives +X: (0, 0, 1) becomes (1,
    // 0, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    return Vec3(direction.x * c + direction.z * s, direction.y, -direction.x * s + direction.z * c);
}

// The unit direction from a to b, or the fallback when they coincide.
Vec3 UnitFromTo(const Vec3& a, const Vec3& b, const Vec3& fallback)
{
    // Vec3Normalize works in place and returns the former length, so zero means there was no
    // direction to normalise.
    Vec3 direction = Vec3Sub(b, a);
    return Vec3Normalize(direction) == 0.0f ? fallback : direction;
}

}  // namespace

// ---- setters ----

void CCustomAgent::AimToPosition(float /*now*/, const Vec3& point, bool noise)
{
    // Status 1 makes the next UpdateAim start a fresh blend, even if another point was already
    // being followed.
    m_aim_ctx.status = 1;
    m_aim_ctx.target_object.Clear();
    m_aim_ctx.noise = noise ? 1 : 0;
    m_aim_ctx.type = 2;
    m_aim_ctx.rnd_aim_flag = 0;
    m_aim_ctx.w_coords[0] = point.x;
    m_aim_ctx.w_coords[1] = point.y;
    m_aim_ctx.w_coords[2] = point.z;
    FaceToPosition(point, kAimFaceBlend, false);
}

void CCustomAgent::AimToObject(float now, CGameObject* object)
{
    // A direct order ends random aiming. The two fallback branches below switch it on again
    // through RandomAim.
    m_aim_ctx.rnd_aim_flag = 0;
    if (!object) {
        // With no object the search may keep the height difference to the opponent. For a rejected
        // object, below, it is flattened, so the weapon does not follow a steep target.
        RandomAim(now, true);
    } else if (!IsAimTargetValid(object)) {
        RandomAim(now, false);
    } else if ((m_aim_ctx.status == 1 || m_aim_ctx.status == 2) && m_aim_ctx.target_object.Get() == object) {
        // The object is already followed, so the status stays as it is. Setting it to 1 on
        // repeated calls would restart the blend each time.
        FaceToObject(object, kAimFaceBlend, false);
    } else {
        m_aim_ctx.status = 1;
        m_aim_ctx.target_object.Set(object);
        m_aim_ctx.type = 1;
        FaceToObject(object, kAimFaceBlend, false);
    }
}

void CCustomAgent::AimToFightTarget(float now)
{
    CBaseObject* opponent = m_opponent.GetSceneObject();
    AimToObject(now, opponent ? dynamic_cast<CGameObject*>(opponent->GetBoundGameObject()) : nullptr);
}

void CCustomAgent::RandomAim(float now, bool vertical)
{
    Vec3 point;
    if (TryAimToRightDirection(now, &point, vertical))
        AimToPosition(now, point, true);
    // This has to follow AimToPosition, which clears the flag.
    m_aim_ctx.rnd_aim_flag = 1;
    // Two timers run side by side: this one picks a new direction after 2.5 to 5 s, the other
    // checks about twice a second whether the current one is still free.
    m_aim_ctx.rnd_aim_timeout = now + Uniform(kRandomAimMin, kRandomAimMax);
    m_aim_ctx.rnd_aim_timeout_test = now + Uniform(kRandomTestMin, kRandomTestMax);
}

void CCustomAgent::StopAim()
{
    // A stop already under way is left alone, so repeated calls do not restart the blend out.
    // Unlike ReleaseAim, this keeps the stored target and type.
    if (m_aim_ctx.status != 1 && m_aim_ctx.status != 2)
        return;
    m_aim_ctx.status = 3;
    m_aim_ctx.rnd_aim_flag = 0;
}

void CCustomAgent::ReleaseAim()
{
    if (m_aim_ctx.status != 1 && m_aim_ctx.status != 2)
        return;
    m_aim_ctx.status = 3;
    m_aim_ctx.target_object.Clear();
    m_aim_ctx.type = 0;
    m_aim_ctx.m_fire_point_flag = 0;
    m_aim_ctx.m_aim_bone = -1;
    m_aim_ctx.rnd_aim_flag = 0;
    // Special idles keep their facing; in other cases it is given up together with the aim.
    if (!IsSpecialIdle(m_act_idle_animation))
        ReleaseFacing();
}

// ---- queries ----

bool CCustomAgent::GetAimTargetWorldCoords(Vec3* out)
{
    CV_PERF_MONITOR("CCustomAgent_GetAimTargetWorldCoords", "AI");
    if (m_aim_ctx.type == 2) {
        const Vec3 point(m_aim_ctx.w_coords[0], m_aim_ctx.w_coords[1], m_aim_ctx.w_coords[2]);
        if (!m_aim_ctx.noise) {
            *out = point;
            return true;
        }
        // The offset shifts where the noise is sampled, so agents with different offsets do not
        // sway in step.
        const float t = GetCurrentTime() + m_aim_ctx.time_offset;
        // A slow, wide swing plus a small, faster one, in radians. With both noise values at 1 the
        // yaw is 0.68, about 39 degrees.
        const float yaw = 0.6f * Noise1D(0.3f * t) + 0.08f * Noise1D(t);
        const float lift = 13.0f * Noise1D(0.4f * t);
        const Vec3 position = GetWorldMatrix().GetTranslation();
        Vec3 direction = Vec3Sub(point, position);
        const float length = Vec3Normalize(direction);
        // A point at the agent's own position stays where it is.
        *out = length == 0.0f ? point : Vec3Add(position, Vec3Scale(TurnAboutVertical(direction, yaw), length));
        // The lift is in world units, not an angle, so it shows more on near points: 13 units is
        // about 7 degrees at 100 units but only 0.12 at 6000.
        out->y += lift;
        return true;
    }
    CGameObject* target = m_aim_ctx.type == 1 ? m_aim_ctx.target_object.Get() : nullptr;
    // Until a fire test has chosen a bone, the value is -1 and bone 1 is used.
    return GetTargetPoint(target, m_aim_ctx.m_aim_bone == -1 ? 1 : m_aim_ctx.m_aim_bone, out);
}

bool CCustomAgent::IsAimTargetValid(CGameObject* object)
{
    CV_PERF_MONITOR("CCustomAgent_IsAimTargetValid", "AI");
    if (IsAimLockedIdle(m_act_idle_animation))
        return true;
    // Only other custom agents go through the steepness test. Anything else, including null, is
    // accepted here.
    auto* npc = dynamic_cast<CCustomAgent*>(object);
    if (!npc)
        return true;
    Vec3 direction = Vec3Sub(npc->GetWorldMatrix().GetTranslation(), GetWorldMatrix().GetTranslation());
    Vec3Normalize(direction);
    Vec3 level(direction.x, 0.0f, direction.z);
    // Straight overhead the level part is zero: the target counts as steep.
    Vec3Normalize(level);
    // The dot product is the cosine of the elevation. A target 100 units ahead and 30 up gives
    // 0.96 and passes; at 50 up it gives 0.89 and must pass the sight test below.
    if (Vec3Dot(level, direction) > kSteepCosine)
        return true;
    float angle = 0.0f, seen = 0.0f;
    Vec3 seen_at;
    CSceneObject* placed = npc->GetSceneObj();
    // The order matters: GetLastSeenPosition fills in the time that the age comparison then reads.
    return placed && m_custom_object->TestIsInFovX(0, placed, nullptr, VisionHalfAngle(m_custom_object.get()), &angle) &&
           m_custom_object->GetLastSeenPosition(placed, &seen_at, &seen) && GetCurrentTime() - seen <= kSteepSeenAge;
}

bool CCustomAgent::GetFirePoint(Vec3* out) const
{
    *out = m_aim_ctx.m_fire_point;
    // The point is written in either case, so callers must check the result. The flag survives
    // later failed tests until ReleaseAim clears it, which makes this the last point that passed.
    return m_aim_ctx.m_fire_point_flag != 0;
}

bool CCustomAgent::IsFireToAimedObjPossible(float now, int32_t* bone)
{
    CV_PERF_MONITOR("CCustomAgent_IsFireToAimedObjPossible", "AI");
    const float age = now - m_aim_ctx.m_fire_check_time;
    if (m_aim_ctx.m_fire_check_result ? age < kFireCheckPositive : age < kFireCheckNegative) {
        *bone = m_aim_ctx.m_aim_bone;
        return m_aim_ctx.m_fire_check_result != 0;
    }
    // Stamped before the outcome is known, so failures are throttled too.
    m_aim_ctx.m_fire_check_time = now;
    m_aim_ctx.m_aim_bone = -1;
    CGameObject* target = m_aim_ctx.type == 1 ? m_aim_ctx.target_object.Get() : nullptr;
    if (target) {
        CCustomObjectIface* part = target->GetCustomObject();
        // A target without a custom object counts as alive.
        const bool alive = !part || part->IsAlive();
        CSceneObject* placed = target->GetSceneObj();
        Vec3 aim_point;
        m_aim_ctx.m_fire_check_result =
            alive && placed &&
            m_custom_object->GetAimPoint(0, GetSceneObj(), placed, 0, &m_aim_ctx.m_aim_bone, &aim_point);
        if (m_aim_ctx.m_fire_check_result) {
            m_aim_ctx.m_fire_point_flag = 1;
            // Runs after GetAimPoint has stored the bone, because the coordinates are looked up
            // for that bone.
            GetAimTargetWorldCoords(&m_aim_ctx.m_fire_point);
        }
    }
    return m_aim_ctx.m_fire_check_result != 0;
}

// ---- free directions ----

bool CCustomAgent::GetFreeLookDir(const Vec3& origin, const Vec3& direction, float cone, int32_t samples,
                                  float range, CGameObject* object, bool pick_random, Vec3* out)
{
    CV_PERF_MONITOR("CCustomAgent_GetFreeLookDir", "AI");
    if (samples <= 0)
        return false;
    CSceneObject* target = object ? object->GetSceneObj() : nullptr;
    auto is_free = [&](const Vec3& candidate) {
        return m_custom_object->TestLineOfSight_D(0, GetSceneObj(), origin, target,
                                                  Vec3Add(origin, Vec3Scale(candidate, range)));
    };
    std::vector<Vec3> candidates;
    for (int32_t i = 0; i < samples; ++i) {
        Vec3 candidate = direction;
        // Sample 0 is the exact direction, so a call with one sample tests just that line and
        // ignores the cone.
        if (i > 0) {
            candidate = TurnAboutVertical(direction, Uniform(-cone, cone));
            Vec3Normalize(candidate);
        }
        if (!is_free(candidate))
            continue;
        // Without random picking the first free sample wins, which favours the unturned direction.
        // With it, all samples are tested first.
        if (!pick_random) {
            *out = candidate;
            return true;
        }
        candidates.push_back(candidate);
    }
    if (candidates.empty())
        return false;
    // The modulo keeps the index in range even if Uniform returns its upper bound: with 3
    // candidates, 3 + 1 wraps to 1.
    const int32_t count = int32_t(candidates.size());
    *out = candidates[(int32_t(Uniform(0.0f, float(count))) + 1) % count];
    return true;
}

bool CCustomAgent::TryAimToRightDirection(float now, Vec3* out, bool vertical)
{
    CV_PERF_MONITOR("CCustomAgent_TryAimToRightDirection", "AI");
    (void)now;
    Vec3 forward;
    GetForwardDir(&forward);
    const Vec3 position = GetWorldMatrix().GetTranslation();
    Matrix44 bone;
    const Vec3 origin = GetBoneTM(1, &bone) ? Vec3Add(bone.GetTranslation(), Vec3(0.0f, 1.0f, 0.0f))
                                            : Vec3Add(position, Vec3(0.0f, GetStance(true) == 1 ? 17.5f : 10.0f, 0.0f));
    Vec3 preferred = forward;
    Vec3 opponent_at;
    if (m_opponent.IsValid() && m_opponent.IsAlive() && m_opponent.GetPosition(&opponent_at)) {
        Vec3 toward = Vec3Sub(opponent_at, origin);
        if (!vertical)
            toward.y = 0.0f;
        // An opponent straight overhead has no length left once flattened; the forward direction
        // then stays.
        if (Vec3Normalize(toward) != 0.0f)
            preferred = toward;
    } else {
        // This changes more than the aim: an opponent that is invalid, dead or without a known
        // position is dropped from the agent.
        m_opponent.Reset();
    }
    if (CGameObject* leader = m_follow_enabled ? m_leader.Get() : nullptr) {
        const Matrix44& tm = leader->GetWorldMatrix();
        Vec3 leader_forward(tm.m[2], tm.m[6], tm.m[10]);
        Vec3Normalize(leader_forward);
        // A leader overrides the opponent's direction. Aiming at a point 1000 units ahead of the
        // leader makes the follower cover roughly where the leader faces.
        preferred = UnitFromTo(origin, Vec3Add(tm.GetTranslation(), Vec3Scale(leader_forward, 1000.0f)), preferred);
    }
    CGameObject* opponent = m_opponent.GetAgent();
    const bool moving = IsMoving();
    Vec3 move;
    GetMoveVelocity(&move);
    // The velocity is normalised only while moving. If it is almost zero, as it may be at the
    // start of a move, the move task's destination supplies the direction.
    if (moving && Vec3Normalize(move) < 0.01f) {
        auto* task = dynamic_cast<CCA_AI_Task_Move*>(I_AI_FSM->GetTask(kAimMoveTask));
        Vec3 target;
        move = task && task->GetTargetPos(&target) ? UnitFromTo(origin, target, forward) : forward;
    }
    Vec3 result;
    // While moving, the travel direction is tried first, at short range and within 36 degrees
    // either side. Otherwise, or if that is blocked, a random free direction around the preferred
    // one is taken.
    if (!(moving && GetFreeLookDir(origin, move, kPi / 5.0f, 4, 30.0f, opponent, false, &result)) &&
        !GetFreeLookDir(origin, preferred, kPi / 5.0f, 8, 60.0f, opponent, true, &result)) {
        // The second pass widens the search to 45 degrees around the travel direction, or to a
        // full circle when standing. If that fails too, the travel or forward direction is used
        // although blocked, so a result is always set.
        if (moving && !GetFreeLookDir(origin, move, kPi / 4.0f, 8, 30.0f, opponent, false, &result))
            result = move;
        else if (!moving && !GetFreeLookDir(origin, preferred, kPi, 8, 60.0f, opponent, false, &result))
            result = forward;
    }
    *out = Vec3Add(origin, Vec3Scale(result, kRandomAimReach));
    return true;
}

// ---- per frame ----

void CCustomAgent::UpdateAim(float now)
{
    CV_PERF_MONITOR("CCustomAgent_UpdateAim", "AI");
    if (m_aim_ctx.rnd_aim_flag) {
        if (IsAimLockedIdle(m_act_idle_animation)) {
            ReleaseAim();
        } else if (now >= m_aim_ctx.rnd_aim_timeout) {
            RandomAim(now, false);
        } else if (now >= m_aim_ctx.rnd_aim_timeout_test) {
            int enabled = 0;
            CSceneObject* object = nullptr;
            Vec3 aim_point;
            float value = 0.0f;
            GetAimAt(&enabled, &object, &aim_point, &value);
            // Only a moving agent needs the test between timeouts, since its own steps can bring
            // an obstacle into the line.
            if (IsMoving() && enabled) {
                Matrix44 bone;
                const Vec3 origin = GetBoneTM(1, &bone)
                                        ? Vec3Add(bone.GetTranslation(), Vec3(0.0f, 1.0f, 0.0f))
                                        : Vec3Add(GetWorldMatrix().GetTranslation(), Vec3(0.0f, 18.0f, 0.0f));
                Vec3 forward, free;
                GetForwardDir(&forward);
                // Replaces the point from GetAimAt with the current target point, including its
                // noise.
                GetAimTargetWorldCoords(&aim_point);
                if (!GetFreeLookDir(origin, UnitFromTo(origin, aim_point, forward), 0.0f, 1, 60.0f, this, false,
                                    &free))
                    RandomAim(now, false);
            }
            m_aim_ctx.rnd_aim_timeout_test = now + Uniform(kRandomTestMin, kRandomTestMax);
        }
    }
    Vec3 point;
    const auto following = [this] { return m_aim_ctx.status == 1 || m_aim_ctx.status == 2; };
    // Also fetches the point used by the switch below. On failure the release sets status 3, which
    // is handled in this same call.
    if (following() && !GetAimTargetWorldCoords(&point))
        ReleaseAim();
    CGameObject* target = m_aim_ctx.target_object.Get();
    if (following() && target && !IsAimTargetValid(target)) {
        RandomAim(now, false);
        // RandomAim has replaced the object with a point, so the coordinates fetched above are out
        // of date.
        GetAimTargetWorldCoords(&point);
    }
    // Status runs 1 start, 2 follow, 3 stop, 4 blending out, then 0 idle. A new aim order sets 1
    // again from any of them, which also cuts a blend out short.
    switch (m_aim_ctx.status) {
    case 1:
        if (!(m_act_idle_animation >= 36 && m_act_idle_animation <= 44) && !IsSpecialIdle(m_act_idle_animation))
            UpdateIdleAnimation(now, kAimChangeBlend, true);
        ChangeAimAt(1, nullptr, &point, kAimChangeBlend);
        m_aim_ctx.status = 2;
        m_aim_ctx.change_time = now + kAimChangeBlend;
        if (IsLookAtActive())
            ReleaseLookAt();
        break;
    case 2:
        // The point is passed on every update, so a moving target or the noise is followed without
        // a new blend.
        SetAimAtTarget(nullptr, point);
        break;
    case 3:
        ChangeAimAt(0, nullptr, nullptr, kAimChangeBlend);
        m_aim_ctx.status = 4;
        m_aim_ctx.finish_time = now + kAimChangeBlend;
        break;
    case 4:
        if (now >= m_aim_ctx.finish_time)
            m_aim_ctx.status = 0;
        break;
    default:
        break;
    }
}
