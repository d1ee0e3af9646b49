// CPhJointHinge2: the hinge of doors and hinge actuators. It pins frame 0 of body 0 to frame 1 of
// body 1 (or of the world), lets them turn only about their common Y axis, and may limit the hinge
// angle and drive it with a motor.
#pragma once

#include "physics/core/ph_joint_framed.h"
#include "physics/core/ph_joint_records.h"

#include <array>

namespace PHYSICS {

// Built-rows word of the hinge: the kinds of its sixth and seventh row.
enum : uint32_t {
    PH_HINGE_LIMIT_ABOVE = 1,
    PH_HINGE_LIMIT_BELOW = 2,
    PH_HINGE_MOTOR_AFTER_LIMIT = 4,
    PH_HINGE_MOTOR_ALONE = 8,
};

template <typename T>
class CPhJointHinge2 : public CPhJointFramed<T> {
public:
    explicit CPhJointHinge2(CPhManager* manager);

    void SetLimits(int enable, T lower, T upper, T errred) { SetJointLimit(m_limit, enable, lower, upper, errred); }
    void SetMotor(int enable, T velocity, T torque) { SetJointMotor(m_motor, enable, velocity, torque); }

    int GetType() const override { return PH_JOINT_HINGE2; }
    int GetSize() const override { return int(sizeof(*this)); }
    int GetNumLimits() const override { return 1; }
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    int GetNumMotors() const override { return 1; }
    using CPhJoint<T>::SetMotor;
    int SetMotor(int index, int enable, const CPhJointMotor& motor) override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;

    CPhJointLimit m_limit{};
    CPhJointMotor m_motor{};
    T m_violation = 0;  // positive below the range, negative above it
    std::array<T, 7> m_forces{};
    uint32_t m_built_rows = 0;

protected:
    CPhJointHinge2(const CPhJointHinge2& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointHinge2(*this, manager); }
};

using CPhJointHinge2F = CPhJointHinge2<float>;

extern template class CPhJointHinge2<float>;

} // namespace PHYSICS
