// CPhJoint6Dof: the configurable joint of physics scripts and cars. Each of the six axes of frame 1
// (translation along X, Y, Z, rotation about X, Y, Z) is free, locked, limited, powered, or limited
// and powered. The configuration is fixed at creation and sizes the per-axis storage, which lives
// in the same allocation right after the object: the locked forces, the limit records, then the
// motor records. Create it with Create; delete it as any joint.
#pragma once

#include "physics/core/ph_joint_framed.h"

#include <cstddef>

namespace PHYSICS {

// The mode word: six 3-bit axis modes, then the counts.
enum : uint32_t {
    PH_6DOF_FREE = 0,
    PH_6DOF_LOCKED = 1,
    PH_6DOF_LIMITED = 2,  // a bit: limited and powered is 6 (7 counts as 6)
    PH_6DOF_POWERED = 4,  // a bit
    PH_6DOF_LOCKED_SHIFT = 18,
    PH_6DOF_LIMITED_SHIFT = 23,
    PH_6DOF_POWERED_SHIFT = 26,
    PH_6DOF_COUNTS_MASK = 0x1ffc0000,  // bits 18-28
};

template <typename T>
class CPhJoint6Dof : public CPhJointFramed<T> {
public:
    // The limit row's record: the limit, its stored force, the last violation and correction axis.
    struct t_limit_record {
        CPhJointLimit limit;
        float force;
        float violation;
        Vec3 axis;  // world space
    };
    static_assert(sizeof(t_limit_record) == 48, "12 words");
    struct t_motor_record {
        CPhJointMotor motor;
        float force;
    };
    static_assert(sizeof(t_motor_record) == 20, "5 words");

    // A joint with its trailing arrays, reset; null (one Error logged) for an axis mode 3 or 5.
    static CPhJoint6Dof* Create(CPhManager* manager, uint32_t mode);
    // The storage was sized by Create (the arrays follow the object).
    static void operator delete(void* memory) { ::operator delete(memory); }

    // Clears the locked forces and the enable bits of all limits and motors.
    void Reset();
    // Mode of an axis 0-5 (0, 1, 2, 4 or 6; 7 reads as 6).
    int AxisMode(int axis) const;

    int GetType() const override { return PH_JOINT_6DOF; }
    int GetSize() const override { return int(StorageSize(m_mode)); }
    int GetNumLimits() const override { return 6; }
    // By axis number: 0 for an axis that is not limited (resp. powered).
    int SetLimit(int axis, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int axis, int* enabled, CPhJointLimit* limit) const override;
    int GetNumMotors() const override { return 6; }
    int SetMotor(int axis, int enable, const CPhJointMotor& motor) override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;

    // The violations and correction axes of the enabled limits.
    void EvaluateLimits();

    uint32_t m_mode = 0;
    float* m_locked_forces = nullptr;
    t_limit_record* m_limits = nullptr;
    t_motor_record* m_motors = nullptr;

protected:
    CPhJoint6Dof(CPhManager* manager, uint32_t mode);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override;

private:
    static size_t StorageSize(uint32_t mode);
    // The record index of a limited (powered) axis, -1 when it is not.
    int LimitIndex(int axis) const;
    int MotorIndex(int axis) const;
    void PlaceArrays();
};

using CPhJoint6DofF = CPhJoint6Dof<float>;

extern template class CPhJoint6Dof<float>;

} // namespace PHYSICS
