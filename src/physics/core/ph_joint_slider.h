// CPhJointSlider: the prismatic joint of elevators and drawers. Body 0 keeps its orientation
// relative to body 1 (or the world) and may only move along frame 1's Z axis, within an optional
// range, with an optional motor (the plug-in's sliding friction: velocity 0, bound the friction).
#pragma once

#include "physics/core/ph_joint_hinge2.h"

namespace PHYSICS {

// Sixth-row kinds of the slider.
enum : uint32_t {
    PH_SLIDER_LIMIT_ROW = 1,
    PH_SLIDER_MOTOR_ROW = 3,
};

template <typename T>
class CPhJointSlider : public CPhJointFramed<T> {
public:
    explicit CPhJointSlider(CPhManager* manager);

    // Enables the limit (softness 0, second reserved word FLT_MAX) or clears its enable bit.
    void SetLimit(int enable, T lower, T upper, T errred);
    void SetMotor(int enable, T velocity, T force) { SetJointMotor(m_motor, enable, velocity, force); }

    int GetType() const override { return PH_JOINT_SLIDER; }
    int GetSize() const override { return int(sizeof(*this)); }
    int GetNumLimits() const override { return 1; }
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    // Three motors are reported; the virtual SetMotor and GetMotor answer 0 (SetMotor above sets it).
    int GetNumMotors() const override { return 3; }
    using CPhJoint<T>::SetMotor;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;
    void SaveRowState(void*) override {}
    void GetMatrixRowCounts(int& unbounded, int& bounded) override { unbounded = bounded = 0; }
    void BuildMatrixRows(CPhMatrixRows&) override {}

    CPhJointLimit m_limit{};
    CPhJointMotor m_motor{};
    T m_violation = 0;  // positive below the range, negative above it
    std::array<T, 6> m_forces{};
    uint32_t m_sixth_row = 0;

protected:
    CPhJointSlider(const CPhJointSlider& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointSlider(*this, manager); }
};

// A one-sided row along dir with lever arms r0 and r1 for a violation v (non-zero): target
// rate x v x errred, bounds (-bound, 0) when v < 0 and (0, bound) when v > 0, tied -1.
template <typename T>
void LinearLimitRow(const CPhJoint<T>& joint, CPhJointRow& row, const Vec3& dir, T v, T rate, T errred, T softness,
                    T bound, const Vec3& r0, const Vec3& r1)
{
    joint.LinearRowBounded(row, dir, rate * v * errred, bound, r0, r1);
    if (v < 0)
        row.w[CPhJointRow::UPPER] = 0;
    else
        row.w[CPhJointRow::LOWER] = 0;
    row.w[CPhJointRow::SOFTNESS] = softness;
}

using CPhJointSliderF = CPhJointSlider<float>;

extern template class CPhJointSlider<float>;

} // namespace PHYSICS
