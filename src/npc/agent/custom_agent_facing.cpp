// Where the NPC's body faces and its head looks: two small state machines
// (status 0 idle, 1 set, 2 followed, 3 release, 4 fading out) advanced once a
// frame, driving the agent's look-at point and turn speed and the walker's
// look-at slot.
#include "npc/agent/custom_agent.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/ai/ai_task_data.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kFacingMoveTask = 1;
// How far ahead FaceToDirection puts its point, since the facing machine works on points and
// objects and has no state for a bare direction.
constexpr float kFacingReach = 300.0f;
constexpr float kYawSettled = 0.001f;
// IsFacingDone takes an error this large as having nothing to turn to, so it reports done and
// doesn't wait for the error to shrink.
constexpr float kNoYawError = 1e9f;
constexpr float kNoLookAtPoint = -1e9f;
constexpr float kFacingAimBlend = 0.3f;
// Idle kinds and stances that hold their own pose (leans and their preparations).
constexpr int32_t kSpecialFirst = 3;
constexpr int32_t kSpecialLast = 18;

bool IsSpecialPose(int32_t value) { return value >= kSpecialFirst && value <= kSpecialLast; }

// The running move task ends its path in a turn toward its target direction.
bool IsMoveTurning(CCustomAgent* agent)
{
    // Each check guards the next: the task must exist, be enabled and be a move task before its
    // target direction and progress are asked for.
    CAI_Task* task = agent->GetFSM()->GetTask(kFacingMoveTask);
    auto* move = task && task->m_task_enabled ? dynamic_cast<CCA_AI_Task_Move*>(task) : nullptr;
    float remaining = 0.0f, second = 0.0f;
    int turning = 0;
    return move && move->HasTargetDir() && agent->GetMoveProgress(&remaining, &second, &turning) && turning;
}

Vec3 PointOf(const float coords[3]) { return Vec3(coords[0], coords[1], coords[2]); }

void StorePoint(float coords[3], const Vec3& point)
{
    coords[0] = point.x;
    coords[1] = point.y;
    coords[2] = point.z;
}

}  // namespace

// Tries the most exact point first: the bone of an agent, then the centre of the object's world
// box, then its world position. Only a null target fails, and then out is left alone.
bool CCustomAgent::GetTargetPoint(CGameObject* target, int32_t bone, Vec3* out)
{
    if (!target)
        return false;
    Matrix44 tm;
    if (auto* agent = dynamic_cast<CAgent*>(target); agent && agent->GetBoneTM(bone, &tm)) {
        *out = tm.GetTranslation();
        return true;
    }
    Vec3 minimum, maximum;
    CSceneObject* placed = target->GetSceneObj();
    if (placed && placed->GetCurrentWorldBox(&minimum, &maximum))
        *out = Vec3Scale(Vec3Add(minimum, maximum), 0.5f);
    else
        *out = target->GetWorldMatrix().GetTranslation();
    return true;
}

CGameObject* CCustomAgent::FindGameObjectByName(const char* name)
{
    CSceneObject* placed = name ? FindSceneObject(name) : nullptr;
    return placed ? dynamic_cast<CGameObject*>(placed->GetBoundGameObject()) : nullptr;
}

// ---- facing ----

void CCustomAgent::FaceToPosition(const Vec3& point, float blend, bool force)
{
    // A move that is already turning at its end keeps control of the body; only a forced call may
    // override it.
    if (!force && IsMoveTurning(this))
        return;
    // Status 1 restarts the machine even while it follows something else, so the next UpdateFacing
    // works out a new turn speed and blend end.
    m_facing_ctx.status = 1;
    m_facing_ctx.target.Clear();
    m_facing_ctx.target_is_position = 1;
    StorePoint(m_facing_ctx.w_coords, point);
    m_facing_ctx.blendtime = blend;
}

// The point is fixed when the call is made and doesn't travel with the agent. A unit direction (0,
// 0, 1) from (10, 0, 5) gives (10, 0, 305).
void CCustomAgent::FaceToDirection(const Vec3& direction, float blend, bool force)
{
    FaceToPosition(Vec3Add(GetWorldMatrix().GetTranslation(), Vec3Scale(direction, kFacingReach)), blend, force);
}

// A null object means release, but only a set or followed facing is released; an idle or fading
// one keeps its status. The old blend time stays and times the fade-out.
void CCustomAgent::FaceToObject(CGameObject* object, float blend, bool force)
{
    if (!force && (IsSpecialPose(m_act_ca_idle_animation) || IsMoveTurning(this)))
        return;
    if (object) {
        m_facing_ctx.status = 1;
        m_facing_ctx.target.Set(object);
        m_facing_ctx.blendtime = blend;
    } else if (m_facing_ctx.status == 1 || m_facing_ctx.status == 2) {
        m_facing_ctx.status = 3;
        m_facing_ctx.target.Clear();
    }
    m_facing_ctx.target_is_position = 0;
}

void CCustomAgent::FaceToObjectByName(const char* name, float blend, bool force)
{
    FaceToObject(FindGameObjectByName(name), blend, force);
}

// Returns 0 when it starts a release; otherwise nothing is changed and the current status comes
// back, so an idle facing also gives 0.
int32_t CCustomAgent::ReleaseFacing()
{
    if (m_facing_ctx.status != 1 && m_facing_ctx.status != 2)
        return m_facing_ctx.status;
    m_facing_ctx.status = 3;
    m_facing_ctx.target.Clear();
    m_facing_ctx.target_is_position = 0;
    return 0;
}

bool CCustomAgent::IsFacingTargetValid()
{
    Vec3 point;
    return (m_facing_ctx.status == 1 || m_facing_ctx.status == 2) && GetFacingTargetPos(&point);
}

bool CCustomAgent::IsFacingDone()
{
    if (m_facing_ctx.status != 1 && m_facing_ctx.status != 2)
        return true;
    const float error = GetLookAtYawError();
    return error >= kNoYawError || error < kYawSettled;
}

// A position target wins over the object reference. On failure out is not written, so callers must
// check the result before they use the point.
bool CCustomAgent::GetFacingTargetPos(Vec3* out)
{
    if (m_facing_ctx.target_is_position) {
        *out = PointOf(m_facing_ctx.w_coords);
        return true;
    }
    CGameObject* target = m_facing_ctx.target.Get();
    if (!target)
        return false;
    *out = target->GetWorldMatrix().GetTranslation();
    return true;
}

CGameObject* CCustomAgent::GetFacingTargetObject(Vec3* out)
{
    GetFacingTargetPos(out);
    return m_facing_ctx.target_is_position ? nullptr : m_facing_ctx.target.Get();
}

void CCustomAgent::UpdateFacing(float now)
{
    CV_PERF_MONITOR("CCustomAgent_UpdateFacing", "AI");
    const bool special_stance = IsSpecialPose(m_stance_ctx.stance);
    CGameObject* aimed = GetAimTargetObject();
    CBaseObject* opponent = m_opponent.GetSceneObject();
    // The facing follows the aim only when the aimed object is also the opponent. The last test
    // stops the same target from being set again each frame, which would keep putting the status
    // back to 1.
    if (!special_stance && opponent && IsAiming() && aimed && aimed->GetSceneObject() == opponent &&
        m_facing_ctx.target.Get() != aimed) {
        // Not forced, so a special idle pose or a turning move can still refuse the new target.
        FaceToObject(aimed, kFacingAimBlend, false);
    } else if (IsFacingTargetValid() && special_stance && !m_facing_ctx.target_is_position) {
        // A special stance holds its own pose, so an object target is let go; a position target is
        // kept.
        ReleaseFacing();
    }
    Vec3 point;
    // Also fills the point that case 1 needs. If the target has gone, status 3 is handled by the
    // switch below in the same call.
    if (m_facing_ctx.status == 1 && !GetFacingTargetPos(&point)) {
        m_facing_ctx.status = 3;
        m_facing_ctx.target.Clear();
        m_facing_ctx.target_is_position = 0;
    }
    switch (m_facing_ctx.status) {
    case 1: {
        Vec3 forward;
        GetForwardDir(&forward);
        Vec3 direction = Vec3Sub(point, GetWorldMatrix().GetTranslation());
        // A target at the agent's own position lies straight ahead.
        if (Vec3Normalize(direction) == 0.0f)
            direction = forward;
        const float cosine = Vec3Dot(forward, direction);
        // The speed falls as the target lies further round: 1.5 pi straight ahead (cosine 1), pi
        // at a right angle (0) and 0.5 pi directly behind (-1).
        SetTurnSpeed((cosine + 1.0f) * 0.5f * std::numbers::pi_v<float> + std::numbers::pi_v<float> * 0.5f);
        SetLookAtPoint(point);
        m_facing_ctx.status = 2;
        m_facing_ctx.change_time = now + m_facing_ctx.blendtime;
        break;
    }
    case 2:
        // Going back to status 1 takes the target's position afresh, which is how a moving object
        // is followed. A dead target goes to release. One that has vanished also goes to 1, where
        // the next update finds no point and releases it.
        if (now >= m_facing_ctx.change_time || IsFacingDone()) {
            CGameObject* target = m_facing_ctx.target_is_position ? nullptr : m_facing_ctx.target.Get();
            CCustomObjectIface* part = target ? target->GetCustomObject() : nullptr;
            m_facing_ctx.status = part && !part->IsAlive() ? 3 : 1;
        }
        break;
    case 3:
        // The far-off height stands for no look-at point; the fade then lasts as long as the blend
        // time left by the last request.
        SetLookAtPoint(Vec3(0.0f, kNoLookAtPoint, 0.0f));
        m_facing_ctx.status = 4;
        m_facing_ctx.finish_time = now + m_facing_ctx.blendtime;
        break;
    case 4:
        if (now >= m_facing_ctx.finish_time)
            m_facing_ctx.status = 0;
        break;
    default:
        break;
    }
}

// ---- look-at ----

void CCustomAgent::LookAtPosition(const Vec3& point, const Vec3& weights, float blend)
{
    // Unlike the facing calls, a look-at request is never refused for a special pose or a turning
    // move.
    m_lookat_ctx.status = 1;
    m_lookat_ctx.target.Clear();
    m_lookat_ctx.target_is_position = 1;
    StorePoint(m_lookat_ctx.w_coords, point);
    m_lookat_ctx.blendtime = blend;
    StorePoint(m_lookat_ctx.weights, weights);
}

void CCustomAgent::LookAtObject(CGameObject* object, const Vec3& weights, float blend)
{
    if (!object) {
        ReleaseLookAt();
        return;
    }
    m_lookat_ctx.status = 1;
    m_lookat_ctx.target.Set(object);
    m_lookat_ctx.target_is_position = 0;
    m_lookat_ctx.blendtime = blend;
    StorePoint(m_lookat_ctx.weights, weights);
}

void CCustomAgent::LookAtObjectByName(const char* name, const Vec3& weights, float blend)
{
    LookAtObject(FindGameObjectByName(name), weights, blend);
}

// Sets the release status whatever the state was, even idle. The blend time and weights are kept
// because UpdateLookAt passes them on for the fade-out.
void CCustomAgent::ReleaseLookAt()
{
    m_lookat_ctx.status = 3;
    m_lookat_ctx.target.Clear();
    m_lookat_ctx.target_is_position = 0;
}

bool CCustomAgent::GetLookAtPoint(Vec3* out)
{
    if (m_lookat_ctx.target_is_position) {
        *out = PointOf(m_lookat_ctx.w_coords);
        return true;
    }
    // Objects are looked at by bone 1 where they have it, with GetTargetPoint's box centre or
    // position otherwise.
    return GetTargetPoint(m_lookat_ctx.target.Get(), 1, out);
}

CGameObject* CCustomAgent::GetLookAtTargetObject(Vec3* out)
{
    GetLookAtPoint(out);
    return m_lookat_ctx.target_is_position ? nullptr : m_lookat_ctx.target.Get();
}

void CCustomAgent::UpdateLookAt(float now)
{
    CV_PERF_MONITOR("CCustomAgent_UpdateLookAt", "AI");
    Vec3 point;
    // Fills the point for cases 1 and 2. When the target is lost the status becomes 3, so the
    // switch below never uses an unset point.
    if (IsLookAtActive() && !GetLookAtPoint(&point))
        ReleaseLookAt();
    const Vec3 weights = PointOf(m_lookat_ctx.weights);
    switch (m_lookat_ctx.status) {
    case 1:
        // The blend is started once; from the next frame on case 2 only moves the target point.
        // Starting it every frame would begin the blend again each time.
        BlendLookAt(1, nullptr, point, m_lookat_ctx.blendtime, weights);
        m_lookat_ctx.status = 2;
        m_lookat_ctx.change_time = now + m_lookat_ctx.blendtime;
        break;
    case 2:
        SetLookAtTarget(nullptr, point);
        break;
    case 3:
        SetLookAt(0, nullptr, Vec3(), m_lookat_ctx.blendtime, weights);
        m_lookat_ctx.status = 4;
        m_lookat_ctx.finish_time = now + m_lookat_ctx.blendtime;
        break;
    case 4:
        // The machine turns idle only after the fade time has passed; a new request before then
        // simply sets status 1 again.
        if (now >= m_lookat_ctx.finish_time)
            m_lookat_ctx.status = 0;
        break;
    default:
        break;
    }
}
