// CPhJointWheel: a car wheel (body 0) on the car body (body 1). The wheel keeps its place across
// and along the car, may move along frame 1's Z axis (the suspension travel) and turn only about
// frame 1's Y axis (the steering axis), each with an optional range and motor. The car code sets
// the ranges, motors and kind flags directly between steps. Its constraints exist only in the
// matrix form, so only computing methods 0 and 1 enforce it.
#pragma once

#include "physics/core/ph_joint_framed.h"

#include <array>

namespace PHYSICS {

// Kind flags of the wheel.
enum : uint32_t {
    PH_WHEEL_STEER_RANGE = 0x10,
    PH_WHEEL_STEER_MOTOR = 0x20,
    PH_WHEEL_TRAVEL_RANGE = 0x40,
};

template <typename T>
class CPhJointWheel : public CPhJointFramed<T> {
public:
    explicit CPhJointWheel(CPhManager* manager);

    void SetWheelFlags(uint32_t kind) { this->SetKindFlags(kind); }

    int GetType() const override { return PH_JOINT_WHEEL; }
    int GetSize() const override { return int(sizeof(*this)); }
    // No rows in the row form.
    void PrepareRows() override { this->SetNumRows(0); }
    void BuildRows(CPhJointRow*, T) override {}
    void StoreForces(const CPhJointRow*) override {}
    // Evaluates both violations: 4 unbounded rows, plus one bounded row for the steering (out of
    // range or motor on) and one for the travel (out of range or travel force set).
    void GetMatrixRowCounts(int& unbounded, int& bounded) override;
    void BuildMatrixRows(CPhMatrixRows& system) override;
    // Copies the bound count of row-state values into the buffer from the remembered index on.
    void SaveRowState(void* buffer) override;
    // Remembers index and count (at most 6), copies count values into the buffer from index on
    // and clears the values from the previous count up to a larger count.
    void BindRowState(void* buffer, int index, int count) override;
    T GetApproachVelocity() override { return 0; }

    T m_steer_violation = 0;   // positive below the steering range, negative above, 0 inside
    T m_travel_violation = 0;  // travel minus the exceeded bound, 0 inside
    T m_steer_range[2] = {0, 0};
    T m_travel_range[2] = {0, 0};
    T m_limit_errred = 0;
    T m_steer_velocity = 0;
    T m_steer_torque = 0;
    T m_travel_force = 0;      // 0: travel motor off
    T m_travel_velocity = 0;
    std::array<T, 6> m_row_state{};
    int32_t m_row_state_index = 0;
    int32_t m_row_state_count = 0;

protected:
    CPhJointWheel(const CPhJointWheel& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointWheel(*this, manager); }
};

using CPhJointWheelF = CPhJointWheel<float>;

extern template class CPhJointWheel<float>;

} // namespace PHYSICS
