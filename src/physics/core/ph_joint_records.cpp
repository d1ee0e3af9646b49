/*
 * Keeps the enable bit of limit and motor records in step with their contents. The direct setters
 * fill single fields, the copy functions take over a whole record, and the indexed functions check
 * the index before they copy one in or out.
 */
#include "physics/core/ph_joint_records.h"

#include <cfloat>

namespace PHYSICS {

void SetJointLimit(CPhJointLimit& limit, int enable, float lower, float upper, float errred)
{
    if (!enable) {
        // Only the bit is cleared; bounds and error reduction stay readable through
        // GetLimitRecord.
        limit.flags &= ~PH_LIMIT_ENABLED;
        return;
    }
    limit.lower = lower;
    limit.upper = upper;
    limit.errred = errred;
    limit.softmix = 0;
    limit.reserved[0] = limit.reserved[1] = FLT_MAX;
    limit.flags |= PH_LIMIT_ENABLED;
}

void SetJointMotor(CPhJointMotor& motor, int enable, float velocity, float max_force)
{
    if (!enable) {
        motor.flags &= ~PH_MOTOR_ENABLED;
        return;
    }
    motor.target_velocity = velocity;
    motor.max_force = max_force;
    motor.state = 0;
    motor.flags |= PH_MOTOR_ENABLED;
}

void CopyJointLimit(CPhJointLimit& own, int enable, const CPhJointLimit& limit)
{
    if (enable) {
        own = limit;
        // The enable argument decides, not the caller's record: its flags are copied along, then
        // the bit is forced on. Unlike SetJointLimit, this keeps the caller's softness.
        own.flags |= PH_LIMIT_ENABLED;
    } else {
        own.flags &= ~PH_LIMIT_ENABLED;
    }
}

void CopyJointMotor(CPhJointMotor& own, int enable, const CPhJointMotor& motor)
{
    if (enable) {
        own = motor;
        own.flags |= PH_MOTOR_ENABLED;
    } else {
        own.flags &= ~PH_MOTOR_ENABLED;
    }
}

int SetLimitRecord(CPhJointLimit* limits, int count, int index, int enable, const CPhJointLimit& limit)
{
    if (index < 0 || index >= count)
        return 0;
    CopyJointLimit(limits[index], enable, limit);
    return 1;
}

int GetLimitRecord(const CPhJointLimit* limits, int count, int index, int* enabled, CPhJointLimit* limit)
{
    // A bad index returns before either output is written, so callers must check the result first.
    if (index < 0 || index >= count)
        return 0;
    *limit = limits[index];
    *enabled = LimitOn(*limit) ? 1 : 0;
    return 1;
}

int SetMotorRecord(CPhJointMotor* motors, int count, int index, int enable, const CPhJointMotor& motor)
{
    if (index < 0 || index >= count)
        return 0;
    CopyJointMotor(motors[index], enable, motor);
    return 1;
}

int GetMotorRecord(const CPhJointMotor* motors, int count, int index, int* enabled, CPhJointMotor* motor)
{
    if (index < 0 || index >= count)
        return 0;
    *motor = motors[index];
    *enabled = MotorOn(*motor) ? 1 : 0;
    return 1;
}

} // namespace PHYSICS
