// The helicopter's bone controllers. CHeliRotor spins a rotor bone about one
// of its axes at a speed read at every evaluation (radians per second);
// CHeliTurretJoint holds a turret bone's bind-pose model frame and turns the
// bone by its three angles (about its first, second and third axes). Both
// are owned by the helicopter; destruction detaches them. Main thread only.
#pragma once

#include "anim/bone_access.h"

#include <functional>

class CHeliRotor : public CBoneControllerImpl {
public:
    // axis 0 x, 1 y, 2 z (other values do not turn); speed is read at every evaluation.
    CHeliRotor(CAnimObject* object, int axis, std::function<float()> speed)
        : CBoneControllerImpl(object), m_axis(axis), m_speed(std::move(speed))
    {
    }

    // The angle grows by speed x (time - the last evaluation's time); the bone turns by it.
    int OnBoneUpdate(float time) override;
    float GetAngle() const { return m_angle; }

private:
    int m_axis;
    std::function<float()> m_speed;
    float m_angle = 0.0f;
    float m_last_time = 0.0f;
    bool m_started = false;
};

class CHeliTurretJoint : public CBoneControllerImpl {
public:
    using CBoneControllerImpl::CBoneControllerImpl;

    // Attaches to the bone and keeps its bind-pose model frame → 1; 0 when it cannot.
    int Bind(const char* bone_name);
    // The bone turns by the three angles.
    int OnBoneUpdate(float time) override;

    const Matrix44& GetRest() const { return m_rest; }
    float GetAngle(int axis) const { return m_angles[axis]; }
    void SetAngle(int axis, float angle) { m_angles[axis] = angle; }

private:
    Matrix44 m_rest;
    float m_angles[3] = {0.0f, 0.0f, 0.0f};
};
