// CTurningJointCtrl: turns one bone of an animated model towards a target
// point or object, yaw and pitch each with its own speed and limits. Sentry
// guns turn their gun with it, security cameras their camera head. The
// angles are measured in the frame of a reference bone (or of the model
// itself without one); while the joint is not idle its bone controller
// multiplies the joint bone by MatrixFromEuler(pitch, yaw, 0) at every
// evaluation, and once it has returned to rest the animation alone moves
// the bone again.
//
// Lifecycle: the owner makes one, calls Init when it starts (a failed Init
// leaves the owner without a joint), Update once a frame with the frame
// step, and deletes it when it stops. The model must outlive the joint's
// Init; a model that goes away later is noticed (nothing is turned). Main
// thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/scene_object_refs.h"

#include <memory>

class CBoneInterface;
class CSceneObject;
struct Matrix44;

// Moves current towards target by speed × dt (never past it) → true once it is there. Angles are
// not wrapped.
bool MoveAngle(float target, float& current, float speed, float dt);

// The point a turning joint or a gun aims at on the target: a player's eye (its bone slot 1), else
// the centre of the target's current world box.
Vec3 JointAimPoint(CSceneObject* target);

// The look angles of a direction d (unit length) in the joint's frame: the pitch and yaw for which
// MatrixFromEuler(pitch, yaw, 0) has d as its z axis. Straight above or below (every component of
// up × d below 0.001) the yaw stays as given and the pitch is ±pi/2.
void JointLookAngles(const Vec3& d, float* pitch, float* yaw);

class CTurningJointCtrl : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    enum EState : int32_t { JS_IDLE, JS_TRACKING, JS_RETURNING };
    enum ETargetMode : int32_t { TM_POINT, TM_OBJECT };
    // The default yaw limit: ±9999 pi.
    static constexpr float kYawLimit = 31412.785f;
    static constexpr float kPi = 3.1415927f;

    CTurningJointCtrl();
    ~CTurningJointCtrl() override;

    // Binds the controller to the joint bone and the reference to the reference bone of the
    // animated model → false when the object is no animated model or lacks the joint bone. A
    // missing reference bone is logged ("Sentry gun \"%s\" cannot bound bone \"%s\"") and the
    // model's own transform is the reference.
    virtual bool Init(CSceneObject* object, const char* joint_bone, const char* reference_bone);
    // One control step of dt seconds (the first argument is not used).
    virtual void Update(float time, float dt);
    // Both angles reached their targets in the last step.
    virtual bool IsOnTarget() { return m_pitch_reached && m_yaw_reached; }
    // Tracks the object (null: an empty handle, which sends the joint to rest at its next step) →
    // true.
    virtual bool SetTargetObject(CSceneObject* object);
    virtual void SetTargetPoint(const Vec3& point);
    virtual void ReturnToRest() { m_state = JS_RETURNING; }
    virtual void SetLimits(float yaw_min, float yaw_max, float pitch_min, float pitch_max);
    virtual void SetSpeeds(float yaw_speed, float pitch_speed);
    virtual float GetYaw() { return m_yaw; }
    virtual float GetPitch() { return m_pitch; }

    EState GetState() const { return m_state; }
    ETargetMode GetTargetMode() const { return m_mode; }
    // The reference frame now: the model's world transform, or the reference bone's → false
    // without a model.
    bool GetReferenceTM(Matrix44* out);
    bool HasReferenceBone() const { return m_reference != nullptr; }
    CSceneObject* GetObject() const;

private:
    class CJointBoneCtrl;
    // The state's work of one step.
    void Step(float dt);

    CSceneObjectRef m_object;
    std::unique_ptr<CJointBoneCtrl> m_controller;
    std::unique_ptr<CBoneInterface> m_reference;
    CSceneObjectRef m_target_object;
    Vec3 m_target_point;
    ETargetMode m_mode = TM_POINT;
    float m_pitch = 0.0f;
    float m_pitch_min = -kPi;
    float m_pitch_max = kPi;
    float m_pitch_speed = kPi;
    float m_yaw = 0.0f;
    float m_yaw_min = -kYawLimit;
    float m_yaw_max = kYawLimit;
    float m_yaw_speed = kPi;
    bool m_pitch_reached = false;
    bool m_yaw_reached = false;
    EState m_state = JS_IDLE;
};
