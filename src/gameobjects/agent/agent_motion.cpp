// The agent's turning step, its locomotion feed of the walker, and its
// bound bones and level-of-detail bone sets.
#include "gameobjects/agent/agent.h"

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/bone_access.h"
#include "anim/skl_weight_mgr.h"
#include "collide/fast_math.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/heading.h"
#include "game/base/game_base.h"
#include "physics/iface/phys_agent.h"
#include "quorv/ragdoll/quorv_ragdoll.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

// fmod keeps the sign of its input, so its result lies strictly between minus and plus one full
// turn and a single correction is enough. An angle of 5.0 becomes 5.0 - 6.283 = -1.283.
float WrapAngle(float angle)
{
    angle = std::fmod(angle, kTwoPi);
    if (angle > kPi)
        angle -= kTwoPi;
    else if (angle < -kPi)
        angle += kTwoPi;
    return angle;
}

// The heading of the horizontal forward axis of tm → 1; 0 when that axis is shorter than 0.0001.
int ForwardHeading(const Matrix44& tm, float* out)
{
    const float x = tm.m[2], z = tm.m[10];
    const float length = std::sqrt(x * x + z * z);
    // On 0, out is left untouched, so a caller either presets it or checks the result.
    if (length < 0.0001f)
        return 0;
    *out = SignedAcos(x / length, z / length);
    return 1;
}

}  // namespace

void CAgent::GetForwardDir(Vec3* out)
{
    Matrix44 tm;
    GetTM(&tm);
    const float x = tm.m[2], z = tm.m[10];
    // An agent whose forward axis is almost vertical gets +z here, so callers always receive a
    // horizontal direction.
    const float length = std::sqrt(x * x + z * z);
    *out = length < 0.00001f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(x / length, 0.0f, z / length);
}

// Returns a yaw close to from rather than a wrapped one, so that a straight blend between the two
// turns the short way. From 3.0 toward -3.0, the difference of -6.0 moves the target to 3.283,
// only 0.283 away.
float CAgent::PathTurnTarget(float from, const Vec3& final_dir, float remaining, float velocity)
{
    const float inv = FastInvSqrt2(final_dir.x * final_dir.x + final_dir.z * final_dir.z);
    float to = SignedAcos(final_dir.x * inv, final_dir.z * inv);
    if (to - from > kPi)
        to -= kTwoPi;
    else if (to - from < -kPi)
        to += kTwoPi;
    if (velocity > 0.001f) {
        // remaining / velocity is the time left on the path, so the limit is the largest turn that
        // fits into it. With 1 unit left at speed 2, that is half a second of turning at
        // kFastTurnRate. An agent that barely moves gets no limit, which also avoids dividing by
        // zero.
        const float limit = kFastTurnRate * (remaining / velocity);
        float difference = to - from;
        CV_ASSERT(difference >= -kPi - 0.001f && difference <= kPi + 0.001f);
        difference = difference > limit ? limit : difference < -limit ? -limit : difference;
        to = from + difference;
    }
    return to;
}

float CAgent::GetLookAtYawError()
{
    // The value without a look-at point is huge, so a test for a small error fails. Otherwise this
    // is the turn UpdateTurning last applied, after its limit, not the angle still to go.
    return m_motion.look_at.x == kUnset ? 1e9f : std::fabs(m_motion.last_yaw_error);
}

// Picks one target yaw from up to three sources, later ones replacing earlier ones: the direction
// of movement, the turn into a path's final direction, and a look-at point while no path turn is
// running. It then rotates the agent about the vertical axis. Modes 3 and 4 keep their rotation.
int CAgent::UpdateTurning(float /*time*/, float step)
{
    t_motion_state& motion = m_motion;
    if (motion.mode == 3 || motion.mode == 4 || !I_Agent)
        return 1;
    float rate = motion.turn_speed != kUnset ? motion.turn_speed : kTurnRate;
    if (motion.mode == 5)
        rate = kFastTurnRate;
    float target = 0.0f;
    // clamp limits the turn to what rate allows in this step. direct makes the biped see the error
    // after that limit instead of the whole one. The path turn clears both, because the distance
    // travelled already paces it.
    int has_target = 0, clamp = 0, direct = 0;
    const int agent_mode = I_Agent->GetMoveMode();
    if ((agent_mode == 1 || agent_mode == 2) && motion.mode != 5) {
        Vec3 v;
        I_Agent->GetMoveVelocity(&v);
        v.y = 0.0f;
        const float length = std::sqrt(v.x * v.x + v.z * v.z);
        if (length > 0.001f) {
            target = SignedAcos(v.x / length, v.z / length);
            rate = kFastTurnRate;
            has_target = clamp = direct = 1;
        }
    }
    SetTurnDelta(0.0f);
    Matrix44 tm;
    GetTM(&tm);
    if (agent_mode == 1 && motion.move_has_dir) {
        const float remaining = I_Agent->GetRemainingDistance();
        // The turn starts once per path, and its start distance and both yaws are then frozen.
        // Later steps only blend between them, so they must not be recomputed while the turn runs.
        if (motion.path_turn_start == kUnset && (GetPhaseValue() >= 0.0f || remaining < 10.0f)) {
            motion.path_turn_start = remaining;
            float from = 0.0f;
            ForwardHeading(tm, &from);
            motion.path_turn_from = from;
            motion.path_turn_to = PathTurnTarget(from, motion.request.final_dir, remaining, GetVelocity());
        }
        if (motion.path_turn_start != kUnset) {
            // t grows from 0 to 1 as the remaining distance shrinks to zero. A turn begun 10 units
            // out with 2.5 left gives t = 0.75, so from 0 to 1 radian the yaw is 0.75. A start
            // distance of zero goes straight to the final yaw.
            const float t = motion.path_turn_start > 0.0f ? 1.0f - remaining / motion.path_turn_start : 1.0f;
            float yaw = (1.0f - t) * motion.path_turn_from + t * motion.path_turn_to;
            if (yaw > kPi)
                yaw -= kTwoPi;
            else if (yaw < -kPi)
                yaw += kTwoPi;
            SetTurnDelta(yaw - motion.path_turn_to);
            target = yaw;
            has_target = 1;
            clamp = direct = 0;
        }
    }
    // The turn into a path's end belongs to that path: once the agent stands, a look-at turns it.
    if (agent_mode != 1)
        motion.path_turn_start = kUnset;
    if (motion.path_turn_start == kUnset && motion.look_at.x != kUnset && motion.look_at.y != kUnset) {
        const Vec3 d(motion.look_at.x - tm.m[3], motion.look_at.y - tm.m[7], motion.look_at.z - tm.m[11]);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0001f) {
            target = SignedAcos(d.x / length, d.z / length);
            has_target = clamp = 1;
            direct = 0;
        }
    }
    if (!has_target) {
        SetTurnError(0.0f);
        SetTurnAmount(0.0f);
        return 1;
    }
    float current = 0.0f;
    if (!ForwardHeading(tm, &current))
        return 1;
    // Wrapping picks the shorter way round: a target of 3.0 and a current yaw of -3.0 give 6.0,
    // which becomes -0.283.
    float error = WrapAngle(target - current);
    // Look-at and path turns report the full error before it is limited, and the amount is the
    // time that turn takes at rate.
    if (!direct) {
        SetTurnError(error);
        SetTurnAmount(std::fabs(error) / rate);
    }
    if (clamp) {
        // At a rate of 2 radians per second and a step of 0.05 s, the agent turns by at most 0.1
        // radian.
        const float limit = rate * step;
        error = error > limit ? limit : error < -limit ? -limit : error;
    }
    if (direct) {
        SetTurnError(error);
        SetTurnAmount(std::fabs(error) / rate);
    }
    Matrix44 turned;
    Matrix44Multiply(MatrixRotationY(error), tm, turned);
    // Only the rotation is wanted, so the position carried over from tm is cleared.
    turned.SetTranslation(Vec3());
    SetRotation(turned);
    motion.last_yaw_error = error;
    return 1;
}

// Sets the biped's inputs first and runs UpdateWalker last, so the walker works with this step's
// values. While a ragdoll controls the agent, the walker is not run at all.
int CAgent::UpdateLocomotion(float time, float /*step*/)
{
    if (m_manoeuvre_ctrl) {
        // The ragdoll wrote the bones: the pose is made again from them.
        CAnimObject* anim = GetModelAnimObject();
        if (anim && !(anim->GetFlags() & CAnimObject::FLAG_TIME_FROZEN) && !m_manoeuvre_ctrl->IsAsleep())
            anim->InvalidatePoseCache();
        return 1;
    }
    SetYawChangeSpeed(Global("biped_yawchangespeed").AsFloat());
    const int32_t flags = GetBipedFlags();
    const int agent_mode = I_Agent ? I_Agent->GetMoveMode() : 0;
    if (m_motion.mode == 5) {
        Matrix44 tm;
        GetTM(&tm);
        const float* dir = m_motion.manoeuvre_dir;
        SetActionDirAngle(SignedYaw(tm, Vec3(dir[0], dir[1], dir[2])));
        SetActionDirSpeed(GetVelocity());
        SetMoveVelocity(Vec3());
        SetMoveVelocity2(Vec3());
        SetMoveSpeed(0.0f);
        SetRemainingDistance(kUnset);
        SetTurnDelta(0.0f);
        UpdateWalker(time, 0, nullptr);
        // The flags are read again after UpdateWalker, so a change it makes to them is kept.
        SetBipedFlags(GetBipedFlags() | int32_t(kBipedManoeuvre));
        return 1;
    }
    SetBipedFlags(flags & ~int32_t(kBipedManoeuvre));
    if (agent_mode == 1 || agent_mode == 2) {
        Vec3 velocity;
        I_Agent->GetMoveVelocity(&velocity);
        SetMoveVelocity(velocity);
        SetMoveVelocity2(velocity);
        const float remaining = I_Agent->GetRemainingDistance();
        SetRemainingDistance(remaining > 0.0f ? remaining : 0.0f);
        SetMoveSpeed(I_Agent->GetCurrentSpeed());
    } else {
        SetMoveVelocity(Vec3());
        SetMoveVelocity2(Vec3());
        SetMoveSpeed(0.0f);
        SetTurnDelta(0.0f);
        SetRemainingDistance(kUnset);
    }
    UpdateWalker(time, 0, nullptr);
    return 1;
}

// ---- bones ----

void CAgent::BindBones()
{
    // Releasing first lets this run again for a new model without leaking the old bindings.
    ReleaseBones();
    CAnimObject* anim = GetModelAnimObject();
    if (!GetSceneObj() || !anim)
        return;
    for (int i = 0; i < kBoneCount; ++i) {
        auto* bone = new CBoneInterface(anim);
        if (bone->Bind(kBoneNames[i])) {
            m_bones[i] = bone;
        } else {
            // The table owns only bones that were bound. A missing name leaves its entry null and
            // the remaining bones are still tried.
            delete bone;
            Error("Agent \"%s\" cannot bound bone \"%s\"", GetName(), kBoneNames[i]);
        }
    }
    CEngineCore* core = GetGameBase() ? GetGameBase()->GetCore() : nullptr;
    auto* engine = core ? static_cast<CAnimEngine*>(core->GetAnimEngine()) : nullptr;
    CSklWeightMgr* maps = engine ? engine->GetWeightMgr() : nullptr;
    for (int i = 0; i < kLodSetCount; ++i) {
        const CSklWeightMgr::t_weight_map* map = maps ? maps->FindWeightMap(kLodSetNames[i]) : nullptr;
        if (!map || !anim->GetSequencer())
            continue;
        auto* set = new CBoneWeightTable();
        set->Build(anim->GetSequencer(), map);
        m_lod_bone_sets[i] = set;
    }
}

void CAgent::ReleaseBones()
{
    // Entries are taken by reference so that they become null, which makes a second call do
    // nothing.
    for (CBoneInterface*& bone : m_bones) {
        delete bone;
        bone = nullptr;
    }
    for (CBoneWeightTable*& set : m_lod_bone_sets) {
        delete set;
        set = nullptr;
    }
}

bool CAgent::GetBoneTM(int index, Matrix44* out)
{
    CBoneInterface* bone = GetBone(index);
    if (!bone)
        return false;
    Matrix44 tm;
    GetTM(&tm);
    return bone->GetBoneMatrix(tm, out) != 0;
}

CBoneInterface* CAgent::GetBone(int index) { return index >= 0 && index < kBoneCount ? m_bones[index] : nullptr; }

CBoneWeightTable* CAgent::GetLODBoneSet(int index)
{
    return index >= 0 && index < kLodSetCount ? m_lod_bone_sets[index] : nullptr;
}
