// CAgentWalkerDummy: the look-at and aim-at targets, their timed blends and
// the aim texts.
#include "gameobjects/agent/agent_walker.h"

#include "foundation/perf/perf_monitor.h"
#include "gameobjects/agent/walker_math.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps two aim slots, look-at and aim-at, each with a target object, a point, an enable and a bit
// in m_aim_flags. SetLookAt and SetAimAt switch a slot at once, while BlendLookAt and ChangeAimAt
// also record a window on m_walker_time and copy element 1 of the slot's points array as the
// start, so that element must hold the point to turn from when a blend begins. EvaluateSlot
// resolves the target to world space and, while the slot's blend bit stands, turns toward it about
// the root. ParseAimParams fills the same slots from text.
CObjRef RefOf(CSceneObject* object) { return object ? CObjRef(*object->GetSceneObjectRef()) : CObjRef(); }

}  // namespace

void CAgentWalkerDummy::SetLookAt(int enable, CSceneObject* object, const Vec3& point, float value,
                                  const Vec3& weights)
{
    // The flag bit and m_enable say the same thing to different readers, so each switch in these
    // methods changes both.
    m_aim_flags = enable ? m_aim_flags | kLookOn : m_aim_flags & ~kLookOn;
    m_aim.m_enable[AIM_FORM_LOOK_AT] = enable ? 1 : 0;
    // Switching off leaves the old object and point in the slot, so GetLookAt still reports them
    // with enable 0.
    if (enable)
        SetLookAtTarget(object, point);
    m_look_value = value;
    m_aim.m_look_weights[0] = weights.x;
    m_aim.m_look_weights[1] = weights.y;
    m_aim.m_look_weights[2] = weights.z;
    // Without this a blend begun earlier would go on turning from its old start point toward the
    // new target.
    m_walker_flags &= ~kLookBlend;
}

void CAgentWalkerDummy::SetLookAtTarget(CSceneObject* object, const Vec3& point)
{
    // A null object stores an empty reference, and SlotTarget then reads the point as a world
    // position; with an object the point is in that object's own frame.
    m_aim.m_object[AIM_FORM_LOOK_AT] = RefOf(object);
    m_aim.m_point[AIM_FORM_LOOK_AT] = point;
}

void CAgentWalkerDummy::GetLookAt(int* enable, CSceneObject** object, Vec3* point, float* value, Vec3* weights)
{
    *enable = (m_aim_flags & kLookOn) ? 1 : 0;
    *object = m_aim.GetObject(AIM_FORM_LOOK_AT);
    *point = m_aim.m_point[AIM_FORM_LOOK_AT];
    *value = m_look_value;
    *weights = Vec3(m_aim.m_look_weights[0], m_aim.m_look_weights[1], m_aim.m_look_weights[2]);
}

void CAgentWalkerDummy::BlendLookAt(int enable, CSceneObject* object, const Vec3& point, float time,
                                    const Vec3& weights)
{
    // Only a look that is already on has a point to turn from, so a first look-at opens no window.
    // The test must come before the flag is changed below.
    if (enable && (m_aim_flags & kLookOn)) {
        m_look_points[0] = m_look_points[1];
        // The old weights are saved here because the new ones overwrite them at the end of the
        // method.
        for (int i = 0; i < 3; ++i)
            m_prev_look_weights[i] = m_aim.m_look_weights[i];
        // At walker time 10 with time 0.5 the window runs from 10 to 10.5.
        m_look_blend[0] = m_walker_time;
        m_look_blend[1] = m_walker_time + time;
        m_walker_flags |= kLookBlend;
    }
    m_aim_flags = enable ? m_aim_flags | kLookOn : m_aim_flags & ~kLookOn;
    m_aim.m_enable[AIM_FORM_LOOK_AT] = enable ? 1 : 0;
    if (enable)
        SetLookAtTarget(object, point);
    m_aim.m_look_weights[0] = weights.x;
    m_aim.m_look_weights[1] = weights.y;
    m_aim.m_look_weights[2] = weights.z;
}

void CAgentWalkerDummy::SetAimAt(int enable, CSceneObject* object, const Vec3& point, float value)
{
    static CPerfMonitor monitor("CAgentWalkerDummy_SetAimAt", "AI");
    CPerfSample sample(monitor);
    m_aim_flags = enable ? m_aim_flags | kAimOn : m_aim_flags & ~kAimOn;
    m_aim.m_enable[AIM_FORM_AIM] = enable ? 1 : 0;
    if (enable)
        SetAimAtTarget(object, point);
    m_aim_value = value;
    m_walker_flags &= ~kAimBlend;
}

void CAgentWalkerDummy::SetAimAtTarget(CSceneObject* object, const Vec3& point)
{
    m_aim.m_object[AIM_FORM_AIM] = RefOf(object);
    m_aim.m_point[AIM_FORM_AIM] = point;
}

void CAgentWalkerDummy::GetAimAt(int* enable, CSceneObject** object, Vec3* point, float* value)
{
    *enable = (m_aim_flags & kAimOn) ? 1 : 0;
    *object = m_aim.GetObject(AIM_FORM_AIM);
    *point = m_aim.m_point[AIM_FORM_AIM];
    *value = m_aim_value;
}

void CAgentWalkerDummy::ChangeAimAt(int enable, CSceneObject* object, const Vec3* point, float time)
{
    static CPerfMonitor monitor("CAgentWalkerDummy_ChangeAimAt", "AI");
    CPerfSample sample(monitor);
    // A disable clears the two enables and keeps the target; an enable without a point changes
    // nothing.
    if (!enable || !point) {
        if (!enable) {
            m_aim_flags &= ~kAimOn;
            m_aim.m_enable[AIM_FORM_AIM] = 0;
        }
        return;
    }
    // The world position serves just the angle test; the slot gets the original object and point,
    // so the aim follows a moving object.
    const Vec3 target = object ? object->GetWorldTM().TransformPoint(*point) : *point;
    const Matrix44& own = m_walker_obj->GetWorldTM();
    Vec3 to_target = Vec3Sub(target, own.GetTranslation());
    const float length = Vec3Length(to_target);
    if (length > 0.0f) {
        Vec3 forward = own.GetColumn(2);
        const float forward_length = Vec3Length(forward);
        // Dividing by both lengths keeps a scaled matrix from distorting the cosine. A zero
        // forward axis counts as already facing the target.
        const float cosine =
            forward_length > 0.0f ? Vec3Dot(forward, to_target) / (forward_length * length) : 1.0f;
        // Past about 70 degrees the blend lasts at least the angle over pi: a target at 90 degrees
        // raises a time of 0.2 to 0.5, one straight behind raises it to 1. The clamp keeps
        // rounding from pushing acos out of its domain.
        if (cosine < 0.35f)
            time = std::max(time, std::acos(std::clamp(cosine, -1.0f, 1.0f)) / float(M_PI));
    }
    // Tested before kAimOn is set below, or a first aim would blend from a start point that no aim
    // had produced.
    if (m_aim_flags & kAimOn) {
        m_aim_points[0] = m_aim_points[1];
        m_aim_blend[0] = m_walker_time;
        m_aim_blend[1] = m_walker_time + time;
        m_walker_flags |= kAimBlend;
    }
    m_aim_flags |= kAimOn;
    m_aim.m_enable[AIM_FORM_AIM] = 1;
    m_aim.m_time[AIM_FORM_AIM] = time;
    SetAimAtTarget(object, *point);
}

Vec3 CAgentWalkerDummy::SlotTarget(int slot)
{
    // The reference is resolved on each call, so the target moves with its object.
    CSceneObject* object = m_aim.GetObject(slot);
    const Vec3& point = m_aim.m_point[slot];
    return object ? object->GetWorldTM().TransformPoint(point) : point;
}

float CAgentWalkerDummy::BlendFactor(uint32_t flag, float start, float end)
{
    // The end is tested first, so a window of no length gives 1 and never reaches the division.
    // Dropping the flag lets later evaluations return the target directly.
    if (m_walker_time >= end) {
        m_walker_flags &= ~flag;
        return 1.0f;
    }
    if (m_walker_time <= start) {
        m_walker_flags &= ~flag;
        return 0.0f;
    }
    return (m_walker_time - start) / (end - start);
}

Vec3 CAgentWalkerDummy::EvaluateSlot(int slot, const Vec3& root)
{
    const Vec3 target = SlotTarget(slot);
    const uint32_t flag = slot == AIM_FORM_LOOK_AT ? kLookBlend : kAimBlend;
    // Outside a blend the current weights count in full.
    if (slot == AIM_FORM_LOOK_AT)
        m_look_weight_blend = 1.0f;
    if (!(m_walker_flags & flag))
        return target;
    const float* window = slot == AIM_FORM_LOOK_AT ? m_look_blend : m_aim_blend;
    const float f = BlendFactor(flag, window[0], window[1]);
    const Vec3& from = slot == AIM_FORM_LOOK_AT ? m_look_points[0] : m_aim_points[0];
    // The weights ease in and out while the direction takes f as it is: f of 0.25 gives a weight
    // blend of 0.15625.
    if (slot == AIM_FORM_LOOK_AT)
        m_look_weight_blend = f * f * (3.0f - 2.0f * f);
    return WalkerTurnToward(root, from, target, f);
}

int CAgentWalkerDummy::ParseAimParams(int32_t slot, const char* text)
{
    CScene* scene = m_walker_obj ? m_walker_obj->GetScene() : nullptr;
    // The leading :: reaches the free function, which the member of the same name hides. On
    // failure the flags and values stay as they were.
    if (!::ParseAimParams(slot, text, scene, &m_aim))
        return 0;
    const uint32_t bit = slot == AIM_FORM_LOOK_AT ? kLookOn : kAimOn;
    m_aim_flags = m_aim.m_enable[slot] ? m_aim_flags | bit : m_aim_flags & ~bit;
    // The parsed time of an enabled slot doubles as its look or aim value; a disabled slot keeps
    // the earlier value.
    if (m_aim.m_enable[slot])
        (slot == AIM_FORM_LOOK_AT ? m_look_value : m_aim_value) = m_aim.m_time[slot];
    return 1;
}

