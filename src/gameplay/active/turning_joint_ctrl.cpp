// The turning joint: its bone controller, binding, tracking and return to
// rest, and the angle helpers the joints and doors share.
#include "gameplay/active/turning_joint_ctrl.h"

#include "anim/bone_access.h"
#include "foundation/math/matrix_utils.h"
#include "gameobjects/agent/agent.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "geometry/model/anim_model.h"
#include "scene/object/scene_object.h"

#include <cmath>

// Points one bone at a target by keeping a pitch and a yaw that come on top of the animated pose.
// Update runs Step, which takes the target into the reference frame, turns its direction into look
// angles and moves the stored angles there at limited speed; the bone controller reads them
// whenever the bone is evaluated. Without a successful Init, Step finds no reference frame and
// tracking moves nothing. A lost target object leads to JS_RETURNING, and both angles at zero lead
// to JS_IDLE.
CRTTI CTurningJointCtrl::ms_rtti("CTurningJointCtrl", sizeof(CTurningJointCtrl), &CBaseObject::ms_rtti);

// The joint bone's controller: the joint's angles on top of the animated pose while the joint is
// not idle.
class CTurningJointCtrl::CJointBoneCtrl : public CBoneControllerImpl {
public:
    CJointBoneCtrl(CAnimObject* object, CTurningJointCtrl* joint) : CBoneControllerImpl(object), m_joint(joint) {}
    int OnBoneUpdate(float) override
    {
        if (m_joint->GetState() == JS_IDLE)
            return 0;
        Rotate(m_joint->GetPitch(), m_joint->GetYaw(), 0.0f);
        return 1;
    }

private:
    CTurningJointCtrl* m_joint;  // the owner, which deletes this controller first
};

// The last step lands exactly on the target: from 0 to 1 at speed 3 and dt 0.1 the angle goes 0.3,
// 0.6, 0.9, then 1.2 is cut to 1 and the result is true. A move from 3.1 to -3.1 runs back through
// 0.
bool MoveAngle(float target, float& current, float speed, float dt)
{
    if (current == target)
        return true;
    const bool up = target > current;
    current += up ? speed * dt : -speed * dt;
    if (up ? current >= target : current <= target) {
        current = target;
        return true;
    }
    return false;
}

Vec3 JointAimPoint(CSceneObject* target)
{
    auto* agent = dynamic_cast<CAgent*>(target->GetBoundGameObject());
    Matrix44 eye;
    if (agent && IsPlayerObject(agent) && agent->GetBoneTM(1, &eye))
        return eye.GetTranslation();
    Vec3 minimum, maximum;
    target->GetCurrentWorldBox(&minimum, &maximum);
    return Vec3Scale(Vec3Add(minimum, maximum), 0.5f);
}

void JointLookAngles(const Vec3& d, float* pitch, float* yaw)
{
    // The look matrix's x axis is up × d = (d.z, 0, -d.x): undefined straight above or below.
    if (std::fabs(d.z) < 0.001f && std::fabs(d.x) < 0.001f) {
        *pitch = d.y < 0.0f ? -CTurningJointCtrl::kPi * 0.5f : CTurningJointCtrl::kPi * 0.5f;
        return;
    }
    // Rounding can leave d.y slightly beyond ±1, which would put a negative number under the root.
    // The yaw is 0 for d = (0, 0, 1) and -pi/2 for d = (1, 0, 0).
    const float y = Clamp(d.y, -1.0f, 1.0f);
    *pitch = std::atan2(y, std::sqrt(1.0f - y * y));
    *yaw = std::atan2(-d.x, d.z);
}

// Constructor and destructor are defined here because the unique_ptr to CJointBoneCtrl needs the
// complete class, which only this file has.
CTurningJointCtrl::CTurningJointCtrl() = default;

CTurningJointCtrl::~CTurningJointCtrl() = default;

bool CTurningJointCtrl::Init(CSceneObject* object, const char* joint_bone, const char* reference_bone)
{
    // The old binding goes first, so after a failed Init GetReferenceTM returns false.
    m_controller.reset();
    m_reference.reset();
    m_object.Set(nullptr);
    auto* model = dynamic_cast<CAnimModel*>(object);
    CAnimObject* anim = model ? model->GetAnimObject() : nullptr;
    if (!anim)
        return false;
    auto controller = std::make_unique<CJointBoneCtrl>(anim, this);
    if (!joint_bone || !controller->Attach(joint_bone))
        return false;
    m_controller = std::move(controller);
    m_object.Set(object);
    auto reference = std::make_unique<CBoneInterface>(anim);
    if (reference_bone && reference->Bind(reference_bone))
        m_reference = std::move(reference);
    else
        Error("Sentry gun \"%s\" cannot bound bone \"%s\"", object->GetName() ? object->GetName() : "",
              reference_bone ? reference_bone : "");
    return true;
}

CSceneObject* CTurningJointCtrl::GetObject() const { return static_cast<CSceneObject*>(m_object.Get()); }

bool CTurningJointCtrl::GetReferenceTM(Matrix44* out)
{
    CSceneObject* object = GetObject();
    if (!object)
        return false;
    const Matrix44& world = object->GetWorldTM();
    if (!m_reference || !m_reference->GetBoneMatrix(world, out))
        *out = world;
    return true;
}

void CTurningJointCtrl::Update(float, float dt)
{
    if (m_state == JS_IDLE)
        return;
    Step(dt);
    // Bone queries later in this frame (muzzles, the reference) see the new angles.
    if (m_controller)
        m_controller->InvalidatePose();
}

void CTurningJointCtrl::Step(float dt)
{
    if (m_state == JS_RETURNING) {
        // Both moves run before the test; joined in one && expression, the pitch would wait until
        // the yaw is home. The limits are not applied on this way back.
        const bool yaw_home = MoveAngle(0.0f, m_yaw, m_yaw_speed, dt);
        const bool pitch_home = MoveAngle(0.0f, m_pitch, m_pitch_speed, dt);
        if (yaw_home && pitch_home)
            m_state = JS_IDLE;
        return;
    }
    Matrix44 reference;
    if (!GetReferenceTM(&reference))
        return;
    Vec3 target = m_target_point;
    if (m_mode == TM_OBJECT) {
        auto* object = static_cast<CSceneObject*>(m_target_object.Get());
        if (!object) {
            m_state = JS_RETURNING;
            return;
        }
        target = JointAimPoint(object);
    }
    Matrix44 inverse;
    if (!Matrix44Inverse(reference, inverse))
        return;
    // Subtracting two transformed points cancels the translation and leaves a pure direction. A
    // target exactly at the reference origin gives none, so the angles stay.
    Vec3 d = Vec3Sub(inverse.TransformPoint(target), inverse.TransformPoint(reference.GetTranslation()));
    if (Vec3Normalize(d) == 0.0f)
        return;
    // The current angles are the starting values because JointLookAngles leaves the yaw alone
    // straight above or below; MoveAngle then finds it already reached.
    float pitch = m_pitch;
    float yaw = m_yaw;
    JointLookAngles(d, &pitch, &yaw);
    m_yaw_reached = MoveAngle(yaw, m_yaw, m_yaw_speed, dt);
    m_pitch_reached = MoveAngle(pitch, m_pitch, m_pitch_speed, dt);
    // The limits cut the moved angle, not the wanted one. With a yaw maximum of 1, a yaw of 1, a
    // target of 2 and a step of 0.3, the yaw goes to 1.3 and back to 1, and m_yaw_reached stays
    // false.
    m_yaw = Clamp(m_yaw, m_yaw_min, m_yaw_max);
    m_pitch = Clamp(m_pitch, m_pitch_min, m_pitch_max);
}

bool CTurningJointCtrl::SetTargetObject(CSceneObject* object)
{
    m_target_object.Set(object);
    m_mode = TM_OBJECT;
    m_state = JS_TRACKING;
    // Cleared so that IsOnTarget does not answer for the previous target before the next step.
    m_pitch_reached = m_yaw_reached = false;
    return true;
}

void CTurningJointCtrl::SetTargetPoint(const Vec3& point)
{
    m_mode = TM_POINT;
    m_target_point = point;
    m_state = JS_TRACKING;
    m_pitch_reached = m_yaw_reached = false;
}

void CTurningJointCtrl::SetLimits(float yaw_min, float yaw_max, float pitch_min, float pitch_max)
{
    m_yaw_min = yaw_min;
    m_yaw_max = yaw_max;
    m_pitch_min = pitch_min;
    m_pitch_max = pitch_max;
}

void CTurningJointCtrl::SetSpeeds(float yaw_speed, float pitch_speed)
{
    m_yaw_speed = yaw_speed;
    m_pitch_speed = pitch_speed;
}
