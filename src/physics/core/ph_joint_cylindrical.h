// CPhJointCylindrical: body 0 slides along and turns about frame 1's Z axis; the other four
// degrees of freedom are locked. Sliding (index 0) and turning (index 1) each have an optional
// range and an optional motor.
#pragma once

#include "physics/core/ph_joint_slider.h"

namespace PHYSICS {

// Extra-row kinds of the cylindrical joint.
enum : uint8_t {
    PH_CYL_LIMIT_ROW = 1,
    PH_CYL_MOTOR_ROW = 2,
};

template <typename T>
class CPhJointCylindrical : public CPhJointFramed<T> {
public:
    explicit CPhJointCylindrical(CPhManager* manager);

    int GetType() const override { return PH_JOINT_CYLINDRICAL; }
    int GetSize() const override { return int(sizeof(*this)); }
    int GetNumLimits() const override { return 2; }
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    int GetNumMotors() const override { return 2; }
    int SetMotor(int index, int enable, const CPhJointMotor& motor) override;
    int GetMotor(int index, int* enabled, CPhJointMotor* motor) const override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;

    std::array<CPhJointLimit, 2> m_limits{};
    std::array<CPhJointMotor, 2> m_motors{};
    std::array<T, 2> m_violations{};
    std::array<T, 6> m_forces{};
    uint8_t m_sliding_row = 0;
    uint8_t m_turning_row = 0;

protected:
    CPhJointCylindrical(const CPhJointCylindrical& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointCylindrical(*this, manager); }
};

using CPhJointCylindricalF = CPhJointCylindrical<float>;

extern template class CPhJointCylindrical<float>;

} // namespace PHYSICS
