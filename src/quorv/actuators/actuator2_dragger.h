// CActuator2_Dragger ("Actuator2_Dragger", entity definition "actuator_dragger"): drags the rigid
// body bound at end 0 along a trajectory (the scene object named by m_prop_dragger_trajectory),
// or holds it at a fixed frame without one. The body is tied to the drag frame by a six-axis joint
// of the physics core whose axis modes follow m_prop_dragger_type (1: 0x41, 2: 0x49, 0 and 3:
// 0x9249, any other type free); while a drag runs, a start-of-step callback moves the frame along
// the trajectory on every sub-step with a trapezoidal speed profile. "Activate" starts a drag and
// reverses the direction each time; "MoveParams" (target speed, acceleration) sets the profile.
// The block carries the run-time drag state (keys 6-10), so a drag saved half way resumes after
// loading.
//
// Built (joint present, body found) or not; idle (no callback) or dragging. The body found by a
// build is held by a weak handle: a drag stops once the body has gone.
#pragma once

#include "foundation/object/obj_ref.h"
#include "physics/core/ph_joint_6dof.h"
#include "quorv/actuators/actuator2.h"

class CQuorvRBody;
class CTrajectory;

class CActuator2_Dragger : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_Dragger";
    // The value of a drag-state field that is not set.
    static constexpr float kUnset = -1e9f;

    // Binds "actuator_dragger"; the drag state unset; the reflected members
    // m_prop_dragger_trajectory (owned text, null), m_prop_dragger_velocity 10,
    // m_prop_dragger_acceleration 1, m_prop_dragger_type 2; "MoveParams" exported.
    explicit CActuator2_Dragger(CScene* scene);
    // The joint deleted, the callback destroyed, the trajectory forgotten, then the base.
    ~CActuator2_Dragger() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    CSceneObject* Clone(CScene* scene, int = 0) override { return CloneKind(this, scene); }
    // The base's copy, the drag state and frame and the four members (not the build: the copy is
    // built by its own Rebuild).
    int CopyFrom(CSceneObject* other) override;
    // The base block with, before its "}", "6 %f \n" position, "7 %f \n" current speed,
    // "8 %f \n" target speed, "9 %f \n" acceleration and "10 " with the drag frame's 16 numbers.
    int WriteRecord(COStream* stream) override;
    // The cube -m_prop_drawsize .. +m_prop_drawsize → 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Editor picks only: the cylinder from F - s d to F + s d of radius s / 2 (s the draw size; F,
    // d of GetFramePosDir).
    int RayPick(t_trace_query& query) override;

    // Releases the previous build, then finds the trajectory, the frame, the body and makes the
    // joint (see the source) → 1; 0 without trajectory (when one is named), body, physics-core
    // body, context or manager.
    int Rebuild(int flag) override;
    // The current speed 0, the target speed negated; the callback made when there is a joint and
    // none runs → 1.
    int Activate() override;
    void OnPreStep(float dt) override { DragStep(dt); }
    int LastSubStepOnly() override { return 0; }
    // Two cones along the frame's direction (0xff0000) and, with a body at end 0, a cylinder from
    // the frame to attach point 0 (0xffff00).
    void DrawKindDebug(CRendDevice* device) override;
    int GetPointCount() override { return 2; }
    // 0: identity rotation at world attach point 0; 1: the drag frame.
    void GetPointTM(int index, Matrix44* out) override;
    // Point 0: world attach point 0 becomes the translation, then Rebuild(0) → its answer; any
    // other point is not moved (0).
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int index) override { return index == 0 ? 0 : -1; }
    // No first-generation counterpart: 0.
    int InitFromLegacy(CGeometryNode*) override { return 0; }

    // One sub-step of the drag: the speed profile, the position, the frame, the joint's world
    // side and the body kept awake; the callback goes at either end of the trajectory. Nothing
    // without trajectory or joint; without its body (gone, or out of the physics core) the drag
    // stops.
    void DragStep(float dt);
    // The trajectory frame at the spline parameter: the point as translation, for type 3 with the
    // unit tangent as third axis (translation only for a tangent below 0.00001); a negative type
    // leaves the frame.
    void FrameAt(float param);
    // The frame at the distance along the trajectory; type 3 turns the current frame by the
    // shortest rotation that brings its third axis onto the tangent.
    void FrameAlong(float distance);
    // The trajectory's point and unit tangent at the current position, else the frame's
    // translation and third axis.
    void GetFramePosDir(Vec3* position, Vec3* direction);
    // The joint's six axis modes for a type.
    static uint32_t AxisModesOfType(int32_t type);

    PHYSICS::CPhJoint6DofF* GetJoint() const { return m_joint; }
    t_step_callback* GetDragCallback() const { return m_drag_callback; }
    CTrajectory* GetTrajectory() const;
    // The body the last build found while it lives, else null.
    CQuorvRBody* GetDragBody() const;

    // The drag state (kUnset while not set) and the frame (unset while m[0] is kUnset).
    float m_position = kUnset;
    float m_speed = kUnset;
    float m_target_speed = kUnset;
    float m_acceleration = kUnset;
    Matrix44 m_drag_frame;

    char* m_prop_dragger_trajectory = nullptr;
    float m_prop_dragger_velocity = 10.0f;
    float m_prop_dragger_acceleration = 1.0f;
    int32_t m_prop_dragger_type = 2;

protected:
    // Keys 6-9 one REAL each, 10 sixteen REALs, 11 one INTEGER (dropped); the base's otherwise.
    int ReadBlockEntry(CIStream* stream, int32_t key) override;

private:
    // "MoveParams" (target speed, acceleration) → true; a value neither float nor int counts 0.
    static int ScriptMoveParams(CScriptObject* object, t_script_params* params, CScriptValue* result);
    // Releases the joint, the callback, the trajectory and the body of the last build.
    void ReleaseBuild();
    // The speed profile and position of one sub-step → 1 when an end was reached.
    int AdvanceAlong(float length, float dt);
    // FrameAt (along 0: at a spline parameter) and FrameAlong (along 1: at a distance).
    void MoveFrame(float at, int along);
    // The current frame turned by the shortest rotation that brings its third axis onto the unit
    // tangent (no turn while the turn axis's squared length is 0.001 or less).
    void TurnFrameOnto(const Vec3& tangent);

    PHYSICS::CPhJoint6DofF* m_joint = nullptr;
    CObjRef m_trajectory_ref;
    t_step_callback* m_drag_callback = nullptr;
    CObjRef m_body_handle;
};
