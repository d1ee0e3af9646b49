// The limit and motor records of the joint kinds: the direct setters, the indexed virtual
// operations over a kind's array of records, and a position's violation of a range.
#pragma once

#include "physics/core/ph_joint.h"

namespace PHYSICS {

// Enables a limit with the direct setters' defaults (softness 0, reserved words FLT_MAX), or
// clears its enable bit.
void SetJointLimit(CPhJointLimit& limit, int enable, float lower, float upper, float errred);
// Enables a motor (state 0) or clears its enable bit.
void SetJointMotor(CPhJointMotor& motor, int enable, float velocity, float max_force);
// Copies a record with its enable bit set, or clears the bit of the own one.
void CopyJointLimit(CPhJointLimit& own, int enable, const CPhJointLimit& limit);
void CopyJointMotor(CPhJointMotor& own, int enable, const CPhJointMotor& motor);
inline bool LimitOn(const CPhJointLimit& limit) { return (limit.flags & PH_LIMIT_ENABLED) != 0; }
inline bool MotorOn(const CPhJointMotor& motor) { return (motor.flags & PH_MOTOR_ENABLED) != 0; }

// The virtual SetLimit/GetLimit and SetMotor/GetMotor over count records: 0 for an index outside
// 0..count-1, else 1 (Get reports the enable bit and a copy).
int SetLimitRecord(CPhJointLimit* limits, int count, int index, int enable, const CPhJointLimit& limit);
int GetLimitRecord(const CPhJointLimit* limits, int count, int index, int* enabled, CPhJointLimit* limit);
int SetMotorRecord(CPhJointMotor* motors, int count, int index, int enable, const CPhJointMotor& motor);
int GetMotorRecord(const CPhJointMotor* motors, int count, int index, int* enabled, CPhJointMotor* motor);

// The violation of a position against a limit: upper - s above it, lower - s below it, else 0.
inline float RangeViolation(const CPhJointLimit& limit, float s)
{
    if (s > limit.upper)
        return limit.upper - s;
    if (s < limit.lower)
        return limit.lower - s;
    return 0;
}

} // namespace PHYSICS
