// What the owner of a sensation part can see: angles against its eye, field
// of view and sight-line tests with several points on the target, the vision
// model with its distance sectors and the perception coefficient, and the
// tactical script events the sensation memory raises.
#include "gameplay/object/custom_object.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/object/game_object.h"
#include "npc/agent/custom_agent.h"
#include "npc/inventory/item_info.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides whether the owner perceives a target, and how strongly. The tests build on each other:
// an eye matrix gives a view direction, ViewAngle measures the target against it, and the game
// rules answer whether a line between two points is free. TestTargetVisible joins range, angle and
// sight line into a yes or no, while MakeComplexVisibilityTest adds distance limits that depend on
// the angle and a script's opinion, then scores the target. Angles are in radians here, but the
// script globals hold degrees. The tactical events at the end pass a perceived object to the
// script and return its verdict.
constexpr float kQuarterPi = 0.78539816f;
constexpr float kPi = 3.14159265f;
// Bone slots of an agent.
constexpr int kHeadSlot = 1;
constexpr int kLeftUpperArmSlot = 2;
constexpr int kRightUpperArmSlot = 3;
constexpr int kPivotSlot = 10;
// Perception coefficient terms.
constexpr float kDistanceWeight = 8.0f;
constexpr float kSpeedWeight = 2.0f;
constexpr float kSpeedScale = 50.0f;
constexpr float kAngleWeight = 1.5f;
constexpr float kBodyBonus = 2.5f;

// A null target, or one that is no scene object, comes out as null, so callers need test only the
// result.
CGameObject* PerceivedGameObject(CBaseObject* target)
{
    auto* placed = dynamic_cast<CSceneObject*>(target);
    return placed ? dynamic_cast<CGameObject*>(placed->GetBoundGameObject()) : nullptr;
}

CAgent* PerceivedAgent(CBaseObject* target) { return dynamic_cast<CAgent*>(PerceivedGameObject(target)); }

Vec3 SafeNormalised(const Vec3& v)
{
    const float length = Vec3Length(v);
    // A zero vector is returned as it is. In ViewAngle its dot product is then 0, which reads as
    // 90 degrees.
    return length > 0.0f ? Vec3Scale(v, 1.0f / length) : v;
}

// The angle between a view direction and the direction to a point; horizontal: both flattened.
float ViewAngle(Vec3 view, Vec3 to_target, bool horizontal)
{
    // The flattened view must be made unit length again. A view tilted 60 degrees down keeps a
    // horizontal length of 0.5, so a target straight ahead would otherwise measure 60 degrees
    // instead of 0. Without flattening, the caller's view is used at the length it has.
    if (horizontal) {
        view.y = 0.0f;
        to_target.y = 0.0f;
        view = SafeNormalised(view);
    }
    const Vec3 d = SafeNormalised(to_target);
    // Rounding can push the product of two unit vectors just past 1, where acos gives no number.
    return std::acos(std::clamp(Vec3Dot(view, d), -1.0f, 1.0f));
}

// An agent's head position, else the scene object's world position.
Vec3 AnglePointOf(CBaseObject* target)
{
    Matrix44 head;
    if (CAgent* agent = PerceivedAgent(target); agent && agent->GetBoneTM(kHeadSlot, &head))
        return head.GetTranslation();
    return static_cast<CSceneObject*>(target)->GetWorldMatrix().GetTranslation();
}

Vec3 BoxCentreOf(CSceneObject* placed)
{
    Vec3 low, high;
    placed->GetCurrentWorldBox(&low, &high);
    return Vec3Scale(Vec3Add(low, high), 0.5f);
}

// An agent's head position, else the centre of the world box.
Vec3 SightOriginOf(CSceneObject* placed)
{
    Matrix44 head;
    if (CAgent* agent = PerceivedAgent(placed); agent && agent->GetBoneTM(kHeadSlot, &head))
        return head.GetTranslation();
    return BoxCentreOf(placed);
}

}  // namespace

// ---- angles ----

bool CCustomObject::GetVisionEye(Matrix44* eye)
{
    auto* agent = dynamic_cast<CAgent*>(m_owner);
    // The vision bone is placed relative to the agent's pivot bone, or to the owner's world matrix
    // when that bone is not to be had. The true result tells the caller that the matrix comes from
    // this bone.
    if (m_vision_bone) {
        Matrix44 parent = m_owner->GetWorldMatrix();
        if (agent)
            agent->GetBoneTM(kPivotSlot, &parent);
        m_vision_bone->GetBoneMatrix(parent, eye);
        return true;
    }
    // Without a vision bone the head serves as the eye, and the owner's own matrix stands in when
    // there is no head.
    if (!agent || !agent->GetBoneTM(kHeadSlot, eye))
        *eye = m_owner->GetWorldMatrix();
    return false;
}

float CCustomObject::GetTargetAngleInFov(CBaseObject* target)
{
    CV_PERF_MONITOR("CCustomObject_GetTargetAngleInFov", "AI");
    // Pi means straight behind, the worst angle a target can have.
    if (!dynamic_cast<CSceneObject*>(target))
        return kPi;
    Matrix44 eye;
    // Only the axis of a vision bone is normalised here; the other matrices are used as they come.
    Vec3 view = GetVisionEye(&eye) ? SafeNormalised(eye.GetAxisZ()) : eye.GetAxisZ();
    return ViewAngle(view, Vec3Sub(AnglePointOf(target), eye.GetTranslation()), false);
}

namespace {

// The head when asked (an agent with the bone bound), else the scene object's world matrix.
Matrix44 FovEyeOf(CGameObject* owner, bool use_head)
{
    Matrix44 eye;
    auto* agent = dynamic_cast<CAgent*>(owner);
    if (!use_head || !agent || !agent->GetBoneTM(kHeadSlot, &eye))
        eye = owner->GetWorldMatrix();
    return eye;
}

}  // namespace

// The limit is half the field of view, in radians and inclusive. The angle is written in every
// case, as pi when the target is no scene object.
bool CCustomObject::TestIsInFov(bool use_head, CBaseObject* target, float half_angle, float* angle)
{
    CV_PERF_MONITOR("CCustomObject_TestIsInFov", "AI");
    *angle = kPi;
    if (!dynamic_cast<CSceneObject*>(target))
        return false;
    const Matrix44 eye = FovEyeOf(m_owner, use_head);
    *angle = ViewAngle(eye.GetAxisZ(), Vec3Sub(AnglePointOf(target), eye.GetTranslation()), false);
    return *angle <= half_angle;
}

// As TestIsInFov, but heights are ignored: a target far above or below still counts when its
// horizontal direction fits.
bool CCustomObject::TestIsInFovX(bool use_head, CBaseObject* target, float half_angle, float* angle)
{
    CV_PERF_MONITOR("CCustomObject_TestIsInFovX", "AI");
    *angle = kPi;
    if (!dynamic_cast<CSceneObject*>(target))
        return false;
    const Matrix44 eye = FovEyeOf(m_owner, use_head);
    *angle = ViewAngle(eye.GetAxisZ(), Vec3Sub(AnglePointOf(target), eye.GetTranslation()), true);
    return *angle <= half_angle;
}

bool CCustomObject::TestIsInFovX(int32_t mode, CSceneObject* target, const Vec3*, float half_angle, float* angle)
{
    return TestIsInFovX(mode != 0, static_cast<CBaseObject*>(target), half_angle, angle);
}

// ---- sight lines ----

bool CCustomObject::TestLineOfSight_D(uint32_t mode, CSceneObject* ignored1, const Vec3& from, CSceneObject* ignored2,
                                      const Vec3& to)
{
    CV_PERF_MONITOR("CCustomObject_TestLineOfSight_D", "AI");
    auto* rules = QueryCoreIface<CCustomGameIface>(m_owner->GetGameBase());
    // Without the game's rules no line can be tested, and the answer is that it is blocked.
    return rules && rules->IsSightLineFree(int32_t(mode), ignored1, from, ignored2, to);
}

// Tries several points on the target until one is free. For an agent these are the head, then the
// right and left upper arm, and index receives the slot that was seen. For other objects it stays
// -1 even on success, so the return value, not the index, tells whether the target is seen.
bool CCustomObject::TestLineOfSight_C(int32_t mode, CBaseObject* observer, const Vec3& eye, CBaseObject* target,
                                      bool all_points, int32_t* index)
{
    CV_PERF_MONITOR("CCustomObject_TestLineOfSight_C", "AI");
    *index = -1;
    auto* placed = dynamic_cast<CSceneObject*>(target);
    auto* rules = QueryCoreIface<CCustomGameIface>(m_owner->GetGameBase());
    if (!placed || !rules)
        return false;
    auto free_to = [&](const Vec3& point) { return rules->IsSightLineFree(mode, observer, eye, target, point); };
    if (CAgent* agent = PerceivedAgent(placed)) {
        const int slots[] = {kHeadSlot, kRightUpperArmSlot, kLeftUpperArmSlot};
        for (int slot : slots) {
            Matrix44 bone;
            if (agent->GetBoneTM(slot, &bone) && free_to(bone.GetTranslation())) {
                *index = slot;
                return true;
            }
            // Without all_points only the head counts, and a head bone that cannot be had fails
            // the test too.
            if (!all_points)
                return false;
        }
        return false;
    }
    Vec3 low, high;
    placed->GetCurrentWorldBox(&low, &high);
    const Vec3 centre = Vec3Scale(Vec3Add(low, high), 0.5f);
    // For a box from height 0 to 2 the points lie at 1, 1.5 and 0.5, followed by the object's own
    // position. These are tried whatever all_points says.
    const Vec3 points[] = {
        centre,
        Vec3(centre.x, low.y + 0.75f * (high.y - low.y), centre.z),
        Vec3(centre.x, low.y + 0.25f * (high.y - low.y), centre.z),
        placed->GetWorldMatrix().GetTranslation(),
    };
    return std::any_of(std::begin(points), std::end(points), free_to);
}

bool CCustomObject::TestLineOfSightFrom(int32_t mode, CBaseObject* observer, CBaseObject* target, bool all_points,
                                        int32_t* index)
{
    *index = -1;
    auto* placed = dynamic_cast<CSceneObject*>(observer);
    return placed && TestLineOfSight_C(mode, observer, SightOriginOf(placed), target, all_points, index);
}

// Runs the line the other way, from the target's head or box centre to a given end point.
bool CCustomObject::TestLineOfSightFromTarget(int32_t mode, CBaseObject* target, CBaseObject* ignored, const Vec3& end)
{
    auto* placed = dynamic_cast<CSceneObject*>(target);
    auto* rules = QueryCoreIface<CCustomGameIface>(m_owner->GetGameBase());
    return placed && rules && rules->IsSightLineFree(mode, target, SightOriginOf(placed), ignored, end);
}

// Any nonzero target_flags lets the arms be tried as well as the head. The point is the bone that
// was seen, or the box centre when no slot was reported; bone and point are meaningful only on
// true.
bool CCustomObject::GetAimPoint(uint32_t mode, CSceneObject* own, CSceneObject* target, uint32_t target_flags,
                                int32_t* bone, Vec3* point)
{
    if (!TestLineOfSightFrom(int32_t(mode), own, target, target_flags != 0, bone))
        return false;
    Matrix44 tm;
    CAgent* agent = PerceivedAgent(target);
    *point = agent && *bone >= 0 && agent->GetBoneTM(*bone, &tm) ? tm.GetTranslation() : BoxCentreOf(target);
    return true;
}

// ---- targets ----

bool CCustomObject::TestTargetVisible(CBaseObject* target, float half_angle, bool check_range, bool check_fov,
                                      int32_t* index)
{
    *index = -1;
    if (!dynamic_cast<CSceneObject*>(target))
        return false;
    // The radius itself still counts as in range, and a distance that is no number fails because
    // the comparison is negated.
    if (check_range && !(m_globals[G_SENSE_VISION_MAX_RADIUS].AsFloat() >= GetDistanceTo(target)))
        return false;
    float angle = 0.0f;
    if (check_fov && !TestIsInFovX(true, target, half_angle, &angle))
        return false;
    return TestLineOfSightFrom(0, m_owner->GetSceneObj(), target, true, index);
}

bool CCustomObject::TestTargetInFov(CBaseObject* target, bool use_memory, bool check_range, bool check_fov,
                                    int32_t* index)
{
    CCustomMemory* memory = use_memory ? GetMemory() : nullptr;
    // A target the memory holds as visible right now is accepted at once, without range, angle or
    // sight-line tests, and so without a bone index.
    if (memory && memory->IsObjectVisible(m_owner->GetCurrentTime(), target)) {
        *index = -1;
        return true;
    }
    // The global holds the full field in degrees: 90 becomes a half angle of 45 degrees, or about
    // 0.785 radians.
    const float half_angle = m_globals[G_SENSE_VISION_FOV].AsFloat() * 0.5f * kPi / 180.0f;
    return TestTargetVisible(target, half_angle, check_range, check_fov, index);
}

// Far switches on the check against the vision radius. The memory is consulted first and the angle
// is checked after it.
bool CCustomObject::TestTargetInFov(CSceneObject* target, bool far)
{
    int32_t index = -1;
    return TestTargetInFov(static_cast<CBaseObject*>(target), true, far, true, &index);
}

bool CCustomObject::GetLastSeenPosition(CBaseObject* target, Vec3* position, float* time)
{
    CCustomMemory* memory = GetMemory();
    return memory && memory->GetLastSeenInfo(target, position, time);
}

// Cheap tests come first, and the script call and the sight line last. Use the coefficient only on
// true: for a target whose part is not activated the method returns before writing it.
bool CCustomObject::MakeComplexVisibilityTest(CGameObject* target_object, CBaseObject* target, float* coefficient)
{
    CV_PERF_MONITOR("CCustomObject_MakeComplexVisibilityTest", "AI");
    if (target_object) {
        CCustomObjectIface* part = target_object->GetCustomObject();
        if (part && !part->IsActivated())
            return false;
    }
    *coefficient = 0.0f;
    if (!dynamic_cast<CSceneObject*>(target))
        return false;
    const float distance = GetDistanceTo(target);
    if (distance > m_globals[G_SENSE_VISION_MAX_RADIUS].AsFloat())
        return false;
    const float angle = std::fabs(GetTargetAngleInFov(target));
    int32_t sector = -1;
    float fraction = 0.0f, minimum = 0.0f, maximum = 0.0f;
    // The simple model has one cone and one maximum distance. Sector stays -1, which later leaves
    // the angle term out of the coefficient.
    if (m_globals[G_SENSE_VISION_USE_SIMPLE].IsNonZero()) {
        if (angle / kPi * 180.0f > m_globals[G_SENSE_VISION_USE_SIMPLE_FOV].AsFloat() * 0.5f)
            return false;
        maximum = m_globals[G_SENSE_VISION_USE_SIMPLE_MAX_DIST].AsFloat();
    } else {
        // The half circle is cut into four sectors of 45 degrees. An angle on a border takes the
        // lower sector with fraction 1, which gives the same limits as the next sector with
        // fraction 0.
        for (int32_t i = 0; i < 4 && sector < 0; ++i)
            if (i * kQuarterPi <= angle && angle <= (i + 1) * kQuarterPi)
                sector = i;
        // acos may round a hair above pi: that is still straight behind.
        if (sector < 0 && angle >= kPi && angle < kPi + 1e-4f)
            sector = 3;
        if (sector < 0)
            return false;
        fraction = std::min((angle - sector * kQuarterPi) / kQuarterPi, 1.0f);
        const float* table = m_vision_sectors;
        // The table holds pairs of minimum and maximum at 0, 45, 90, 135 and 180 degrees, ten
        // numbers in all. An angle of 60 degrees is sector 1 with fraction 1/3, so each limit lies
        // a third of the way from the 45 degree pair to the 90 degree pair.
        minimum = table[2 * sector] + (table[2 * sector + 2] - table[2 * sector]) * fraction;
        maximum = table[2 * sector + 1] + (table[2 * sector + 3] - table[2 * sector + 1]) * fraction;
    }
    if (distance > maximum)
        return false;
    if (target_object && !TestIsInteresting(target_object))
        return false;
    int32_t index = -1;
    // Only the head of an agent is tried here, since all_points is false.
    if (!TestLineOfSightFrom(0, m_owner->GetSceneObj(), target, false, &index))
        return false;
    *coefficient = GetVisualPerceptionCoefficient(target, sector, fraction, minimum, maximum);
    return true;
}

// Adds up to 8 for nearness, 1 for height, 2 for speed, 1.5 for a central angle and 2.5 for a
// body. That makes 15 at most, or 30 once doubled for an explosive.
float CCustomObject::GetVisualPerceptionCoefficient(CBaseObject* target, int32_t sector, float fraction,
                                                    float minimum, float maximum)
{
    CV_PERF_MONITOR("CCustomObject_GetVisualPerceptionCoefficient", "AI");
    auto* placed = dynamic_cast<CSceneObject*>(target);
    if (!placed)
        return 0.0f;
    // Equal bounds would divide 0 by 0 at that distance: the target is then as near as can be.
    float distance_term = kDistanceWeight;
    if (maximum != minimum) {
        // The term falls with the square of the distance between the bounds. With a minimum of 0
        // and a maximum of 100, a target at 50 gives 8 * 0.5 * 0.5 = 2; one nearer than the
        // minimum is capped at 8.
        const float t = 1.0f - (GetDistanceTo(target) - minimum) / (maximum - minimum);
        distance_term = std::clamp(kDistanceWeight * t * t, 0.0f, kDistanceWeight);
    }
    Vec3 low, high;
    placed->GetCurrentWorldBox(&low, &high);
    const float size = (high.y - low.y) / m_globals[G_SENSE_VISION_MAX_OBJECT_HEIGHT].AsFloat();
    float sum = distance_term + std::clamp(size * size, 0.0f, 1.0f);
    CGameObject* object = PerceivedGameObject(target);
    if (object) {
        // Speed also counts by its square: 25 gives 2 * 0.5 * 0.5 = 0.5, and from 50 upwards the
        // term stays at 2.
        const float speed = object->EstimatedVelocityMag() / kSpeedScale;
        sum += std::clamp(kSpeedWeight * speed * speed, 0.0f, kSpeedWeight);
    }
    if (sector >= 0) {
        // Sector and fraction are turned back into the angle as a share of pi. Straight ahead
        // gives 1.5, 90 degrees gives 0.375 and straight behind gives 0.
        const float t = 1.0f - ((float(sector) + fraction) * kQuarterPi) / kPi;
        sum += std::clamp(kAngleWeight * t * t, 0.0f, kAngleWeight);
    }
    if (auto* npc = dynamic_cast<CCustomAgent*>(object)) {
        CCustomObjectIface* part = npc->GetCustomObject();
        if (part && part->GetHealth() <= kAliveHealth)
            sum += kBodyBonus;
    }
    // The doubling applies to the whole sum, so it must come after every other term.
    if (object && QueryCoreIface<CCustomExplosiveIface>(object))
        sum *= 2.0f;
    return sum;
}

// ---- script answers ----

namespace {

// Only a script boolean counts as yes; a number such as 1 does not.
bool IsBoolTrue(const CScriptValue& value) { return value.type == SV_BOOL && value.value.i != 0; }

}  // namespace

// A script without the callback finds nothing interesting, so MakeComplexVisibilityTest then
// rejects every target that has a game object.
bool CCustomObject::TestIsInteresting(CGameObject* target)
{
    CV_PERF_MONITOR("CCustomObject_TestIsInteresting", "AI");
    CScriptObject::t_sfunc& callback = m_events[EV_CALLBACK_IS_INTERESTING];
    callback.Resolve();
    return callback.GetBlock() && IsBoolTrue(callback.pcall(1, {CScriptValue::Handle(target)}));
}

// Returns true only when a handler exists and answers true. A perceived thing without a game
// object raises nothing, as the script is handed a game object.
bool CCustomObject::RaiseTacticalEvent(EEvent which, CBaseObject* perceived, const CScriptValue* extra)
{
    CGameObject* object = PerceivedGameObject(perceived);
    CScriptObject::t_sfunc& event = m_events[which];
    event.Resolve();
    if (!object || !event.GetBlock())
        return false;
    if (!extra)
        return IsBoolTrue(event.pcall(1, {CScriptValue::Handle(object)}));
    // The handler gets a clone, and the caller keeps its own value.
    return IsBoolTrue(event.pcall(1, {CScriptValue::Handle(object), extra->Clone()}));
}

bool CCustomObject::TryGenerateEvent_Visual(float, CBaseObject* perceived)
{
    CV_PERF_MONITOR("CCustomObject_TryGenerateEvent_Visual", "AI");
    return RaiseTacticalEvent(EV_TACT_VISUAL, perceived, nullptr);
}

bool CCustomObject::TryGenerateEvent_VisualLost(float, CBaseObject* perceived)
{
    CV_PERF_MONITOR("CCustomObject_TryGenerateEvent_VisualLost", "AI");
    return RaiseTacticalEvent(EV_TACT_VISUAL_LOST, perceived, nullptr);
}

bool CCustomObject::TryGenerateEvent_Audio(float, CBaseObject* perceived, int32_t sound_type)
{
    CV_PERF_MONITOR("CCustomObject_TryGenerateEvent_Audio", "AI");
    const CScriptValue type = CScriptValue::Int(sound_type);
    return RaiseTacticalEvent(EV_TACT_AUDIO, perceived, &type);
}

// Returns 1 whether or not the object was taken; the outcome is only in the list.
int CCustomObject::CollectManipulable(CSceneObject* object, std::vector<CSceneObject*>* out)
{
    if (object && npc_items::IsInventoryItem(object))
        out->push_back(object);
    return 1;
}
