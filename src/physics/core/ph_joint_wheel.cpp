/*
 * Builds the constraints of a steered, sprung wheel straight into a matrix system instead of joint
 * rows. GetMatrixRowCounts measures how far steering and travel stand outside their ranges and
 * reports the row counts; BuildMatrixRows then writes four fixed rows and up to two more chosen
 * from those stored violations. The counts must therefore be taken first, with flags, ranges and
 * motor values left unchanged in between. A small row state is exchanged separately with a buffer
 * the caller supplies.
 */
#include "physics/core/ph_joint_wheel.h"

#include "physics/core/ph_joint_angles.h"

#include <algorithm>

namespace PHYSICS {

namespace {

constexpr const char* kWheelSource = "physics/joints/ph_joint_wheel";
constexpr int kRowStateSize = 6;

} // namespace

template <typename T>
CPhJointWheel<T>::CPhJointWheel(CPhManager* manager) : CPhJointFramed<T>(manager, kWheelSource)
{
}

// The row state, its index and its count are not copied: a clone starts with count 0, so its
// SaveRowState writes nothing until BindRowState is called.
template <typename T>
CPhJointWheel<T>::CPhJointWheel(const CPhJointWheel& source, CPhManager* manager)
    : CPhJointFramed<T>(source, manager), m_steer_violation(source.m_steer_violation),
      m_travel_violation(source.m_travel_violation), m_limit_errred(source.m_limit_errred),
      m_steer_velocity(source.m_steer_velocity), m_steer_torque(source.m_steer_torque),
      m_travel_force(source.m_travel_force), m_travel_velocity(source.m_travel_velocity)
{
    // Arrays cannot be copied whole in the initializer list, hence the copies here.
    std::copy_n(source.m_steer_range, 2, m_steer_range);
    std::copy_n(source.m_travel_range, 2, m_travel_range);
}

template <typename T>
void CPhJointWheel<T>::GetMatrixRowCounts(int& unbounded, int& bounded)
{
    // Cleared first, so a range that is switched off, or a joint without body 0, reports no
    // violation left from an earlier step.
    m_steer_violation = m_travel_violation = 0;
    const uint32_t flags = this->m_params.flags;
    if ((flags & (PH_WHEEL_STEER_RANGE | PH_WHEEL_TRAVEL_RANGE)) && this->m_body0) {
        const Matrix44 f0 = this->WorldFrame0();
        const Matrix44 f1 = this->WorldFrame1();
        if (flags & PH_WHEEL_STEER_RANGE)
            HingeAngleViolation(RigidInverse(f0).Multiply(f1), m_steer_range, &m_steer_violation);
        if (flags & PH_WHEEL_TRAVEL_RANGE) {
            // The result is signed from the exceeded bound: with a range of -0.1 to 0.2, a travel
            // of 0.25 gives 0.05 and one of -0.15 gives -0.05. The steering violation has the
            // opposite sign sense.
            const T t = Vec3Dot(Vec3Sub(f0.GetTranslation(), f1.GetTranslation()), f1.GetAxisZ());
            if (t < m_travel_range[0])
                m_travel_violation = t - m_travel_range[0];
            else if (t > m_travel_range[1])
                m_travel_violation = t - m_travel_range[1];
        }
    }
    unbounded = 4;
    // Each term repeats the condition under which BuildMatrixRows writes that row. A steering
    // motor inside its range with no travel force gives one bounded row, five in all.
    bounded = int(m_steer_violation != 0 || (flags & PH_WHEEL_STEER_MOTOR)) +
              int(m_travel_violation != 0 || m_travel_force != 0);
}

template <typename T>
void CPhJointWheel<T>::BuildMatrixRows(CPhMatrixRows& system)
{
    typename CPhJointFramed<T>::t_row_frames frames;
    if (!this->RowFrames(frames, system.rate))
        return;
    const T k = frames.k;
    const Vec3 x1 = frames.f1.GetAxisX(), y1 = frames.f1.GetAxisY(), z1 = frames.f1.GetAxisZ();
    const Vec3 y0 = frames.f0.GetAxisY();
    const Vec3 d = Vec3Sub(frames.f0.GetTranslation(), frames.f1.GetTranslation());
    // Perpendicular to y1, so its parts along x1 and z1 are the whole of it and two rows suffice;
    // turning about y1 gets no fixed row. Its length is the sine of the angle between the two Y
    // axes.
    const Vec3 twist = Vec3Cross(y0, y1);
    const Vec3 zero;

    this->MatrixColumns(system, 0, x1, Vec3Cross(x1, frames.r0), Vec3Negate(x1),
                        Vec3Negate(Vec3Cross(x1, frames.r1)));
    system.target[0] = -k * Vec3Dot(x1, d);
    this->MatrixColumns(system, 1, y1, Vec3Cross(y1, frames.r0), Vec3Negate(y1),
                        Vec3Negate(Vec3Cross(y1, frames.r1)));
    system.target[1] = -k * Vec3Dot(y1, d);
    this->MatrixColumns(system, 2, zero, x1, zero, Vec3Negate(x1));
    system.target[2] = -k * Vec3Dot(x1, twist);
    this->MatrixColumns(system, 3, zero, z1, zero, Vec3Negate(z1));
    system.target[3] = -k * Vec3Dot(z1, twist);
    for (int i = 0; i < 4; ++i)
        system.softness[i] = frames.softmix;

    // The bounded rows are packed: without a steering row the travel row takes number 4, otherwise
    // 5.
    int row = 4;
    // One row at most: a violation displaces the motor. The one-sided rows get a positive size,
    // and the sign goes into the direction.
    const T v = m_steer_violation;
    if (v < 0)
        this->MatrixAngularOneSided(row++, system, Vec3Negate(y1), -v, m_limit_errred);
    else if (v > 0)
        this->MatrixAngularOneSided(row++, system, y1, v, m_limit_errred);
    else if (this->m_params.flags & PH_WHEEL_STEER_MOTOR)
        this->MatrixAngularBounded(row++, system, y1, m_steer_velocity, m_steer_torque);

    const T w = m_travel_violation;
    // Below the range the row points along z1, above it against z1, so either way it acts toward
    // the range.
    if (w < 0)
        this->MatrixLinearOneSided(row, system, z1, -w, m_limit_errred, frames.r0, frames.r1);
    else if (w > 0)
        this->MatrixLinearOneSided(row, system, Vec3Negate(z1), w, m_limit_errred, frames.r0, frames.r1);
    else if (m_travel_force != 0)
        this->MatrixLinearBounded(row, system, z1, m_travel_velocity, m_travel_force, frames.r0, frames.r1);
}

template <typename T>
void CPhJointWheel<T>::SaveRowState(void* buffer)
{
    // The index counts values of T, not bytes; the buffer must reach at least index plus count
    // values.
    std::copy_n(m_row_state.begin(), m_row_state_count, static_cast<T*>(buffer) + m_row_state_index);
}

template <typename T>
void CPhJointWheel<T>::BindRowState(void* buffer, int index, int count)
{
    // The state holds six values; a larger count would run past it.
    count = std::clamp(count, 0, kRowStateSize);
    m_row_state_index = index;
    std::copy_n(m_row_state.begin(), count, static_cast<T*>(buffer) + index);
    // Growing from 2 to 5 clears values 2, 3 and 4; an equal or smaller count clears nothing.
    for (int i = m_row_state_count; i < count; ++i)
        m_row_state[size_t(i)] = 0;
    m_row_state_count = count;
}

template class CPhJointWheel<float>;

} // namespace PHYSICS
