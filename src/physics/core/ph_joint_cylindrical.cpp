/*
 * Turns a joint with one free axis into solver rows, step by step. PrepareRows measures the range
 * violations and sets the row count, BuildRows fills the rows from those same violations, and
 * StoreForces keeps the solved forces as starting values for the next step. They must run in that
 * order, with limits and motors unchanged between the first two, since both the number and the
 * order of the optional rows depend on them.
 */
#include "physics/core/ph_joint_cylindrical.h"


#include <cmath>

namespace PHYSICS {

namespace {

constexpr const char* kCylindricalSource = "physics/joints/ph_joint_cylindrical";

} // namespace

template <typename T>
CPhJointCylindrical<T>::CPhJointCylindrical(CPhManager* manager) : CPhJointFramed<T>(manager, kCylindricalSource)
{
}

// The row kinds are copied along with the forces because BuildRows reuses a stored force only when
// the kind matches.
template <typename T>
CPhJointCylindrical<T>::CPhJointCylindrical(const CPhJointCylindrical& source, CPhManager* manager)
    : CPhJointFramed<T>(source, manager), m_limits(source.m_limits), m_motors(source.m_motors),
      m_violations(source.m_violations), m_forces(source.m_forces), m_sliding_row(source.m_sliding_row),
      m_turning_row(source.m_turning_row)
{
}

template <typename T>
int CPhJointCylindrical<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    return SetLimitRecord(m_limits.data(), 2, index, enable, limit);
}

template <typename T>
int CPhJointCylindrical<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    return GetLimitRecord(m_limits.data(), 2, index, enabled, limit);
}

template <typename T>
int CPhJointCylindrical<T>::SetMotor(int index, int enable, const CPhJointMotor& motor)
{
    return SetMotorRecord(m_motors.data(), 2, index, enable, motor);
}

template <typename T>
int CPhJointCylindrical<T>::GetMotor(int index, int* enabled, CPhJointMotor* motor) const
{
    return GetMotorRecord(m_motors.data(), 2, index, enabled, motor);
}

template <typename T>
void CPhJointCylindrical<T>::PrepareRows()
{
    // Cleared first, so an axis whose limit is off counts as not violated; BuildRows looks only at
    // these values.
    m_violations = {};
    const Matrix44 f0 = this->WorldFrame0();
    const Matrix44 f1 = this->WorldFrame1();
    if (LimitOn(m_limits[0]))
        m_violations[0] =
            RangeViolation(m_limits[0], Vec3Dot(Vec3Sub(f0.GetTranslation(), f1.GetTranslation()), f1.GetAxisZ()));
    if (LimitOn(m_limits[1])) {
        // The turn is the angle of frame 0's X in frame 1's XY plane, from -pi to pi: 0 when the X
        // axes coincide, atan2(1, 0) or about 1.571 when it lies on frame 1's Y.
        const Vec3 x0 = f0.GetAxisX();
        m_violations[1] =
            RangeViolation(m_limits[1], std::atan2(Vec3Dot(f1.GetAxisY(), x0), Vec3Dot(f1.GetAxisX(), x0)));
    }
    int rows = 4;
    // An axis gets one row at most, even with a violated limit and an enabled motor, so the total
    // is 4 to 6. The test must agree with the choice in BuildRows.
    for (size_t i = 0; i < 2; ++i)
        rows += (m_violations[i] != 0 || MotorOn(m_motors[i])) ? 1 : 0;
    this->SetNumRows(rows);
}

template <typename T>
void CPhJointCylindrical<T>::BuildRows(CPhJointRow* rows, T rate)
{
    typename CPhJointFramed<T>::t_row_frames frames;
    if (!this->RowFrames(frames, rate))
        return;
    const Matrix44& f0 = frames.f0;
    const Matrix44& f1 = frames.f1;
    const Vec3& r0 = frames.r0;
    const Vec3& r1 = frames.r1;
    const T k = frames.k;
    const T softmix = frames.softmix;
    const Vec3 x1 = f1.GetAxisX(), y1 = f1.GetAxisY(), z1 = f1.GetAxisZ();
    // Offset of frame 0 from frame 1. The locks target the opposite velocity: with k = 12 and 0.01
    // along x1, row 0 gets -0.12. The part along z1 stays free.
    const Vec3 d = Vec3Sub(f0.GetTranslation(), f1.GetTranslation());
    // Zero when the Z axes are parallel and otherwise perpendicular to z1, so its parts along x1
    // and y1 hold all of it.
    const Vec3 tilt = Vec3Cross(f0.GetAxisZ(), z1);
    this->LinearRowBounded(rows[0], x1, -k * Vec3Dot(x1, d), kPhUnbounded, r0, r1);
    this->LinearRowBounded(rows[1], y1, -k * Vec3Dot(y1, d), kPhUnbounded, r0, r1);
    this->AngularRowBounded(rows[2], x1, -k * Vec3Dot(x1, tilt), kPhUnbounded);
    this->AngularRowBounded(rows[3], y1, -k * Vec3Dot(y1, tilt), kPhUnbounded);
    for (size_t i = 0; i < 4; ++i) {
        rows[i].w[CPhJointRow::FORCE] = m_forces[i];
        rows[i].w[CPhJointRow::SOFTNESS] = softmix;
    }
    int next = 4;
    // Sliding, then turning: the limit row while violated, else the motor row while enabled.
    for (size_t axis = 0; axis < 2; ++axis) {
        uint8_t& kind = axis == 0 ? m_sliding_row : m_turning_row;
        const uint8_t previous = kind;
        const T v = m_violations[axis];
        const CPhJointLimit& limit = m_limits[axis];
        const CPhJointMotor& motor = m_motors[axis];
        CPhJointRow& row = rows[next];
        if (v != 0) {
            if (axis == 0)
                LinearLimitRow<T>(*this, row, z1, v, rate, limit.errred, limit.softmix, kPhUnbounded, r0, r1);
            else
                this->AngularRowOneSided(row, v > 0 ? Vec3Negate(z1) : z1,
                                         rate * this->BeyondLimitSlop(std::fabs(v)) * limit.errred, limit.softmix);
            kind = PH_CYL_LIMIT_ROW;
        } else if (MotorOn(motor)) {
            if (axis == 0)
                this->LinearRowBounded(row, z1, motor.target_velocity, motor.max_force, r0, r1);
            else
                this->AngularRowBounded(row, z1, motor.target_velocity, motor.max_force);
            kind = PH_CYL_MOTOR_ROW;
        } else {
            kind = 0;
            // next stays put, so without a sliding row the turning row moves up to index 4.
            continue;
        }
        // A force carries over only between rows of the same kind: a motor row that follows a
        // limit row starts from 0.
        row.w[CPhJointRow::FORCE] = previous == kind ? m_forces[4 + axis] : 0;
        ++next;
    }
}

template <typename T>
void CPhJointCylindrical<T>::StoreForces(const CPhJointRow* rows)
{
    for (size_t i = 0; i < 4; ++i)
        m_forces[i] = rows[i].w[CPhJointRow::FORCE];
    // Rows are packed but force slots are fixed: with only turning active, row 4 goes to
    // m_forces[5].
    int next = 4;
    if (m_sliding_row)
        m_forces[4] = rows[next++].w[CPhJointRow::FORCE];
    if (m_turning_row)
        m_forces[5] = rows[next].w[CPhJointRow::FORCE];
}

template class CPhJointCylindrical<float>;

} // namespace PHYSICS
