/*
 * Turns a sliding joint into constraint rows and carries the solved forces from step to step.
 * PrepareRows measures the travel along frame 1's Z axis and sets the row count, BuildRows fills
 * the rows from that same violation, and StoreForces keeps the results as the starting forces of
 * the next BuildRows, so the three belong in that order within a step. Five rows hold the other
 * directions, while a sixth serves either the range or the motor.
 */
#include "physics/core/ph_joint_slider.h"

#include "foundation/math/quat.h"

#include <cfloat>

namespace PHYSICS {

namespace {

constexpr const char* kSliderSource = "physics/joints/ph_joint_slider";

} // namespace

template <typename T>
CPhJointSlider<T>::CPhJointSlider(CPhManager* manager) : CPhJointFramed<T>(manager, kSliderSource)
{
}

template <typename T>
CPhJointSlider<T>::CPhJointSlider(const CPhJointSlider& source, CPhManager* manager)
    : CPhJointFramed<T>(source, manager), m_limit(source.m_limit), m_motor(source.m_motor),
      m_violation(source.m_violation), m_forces(source.m_forces), m_sixth_row(source.m_sixth_row)
{
}

template <typename T>
void CPhJointSlider<T>::SetLimit(int enable, T lower, T upper, T errred)
{
    // Read before the call and written back after it, so a new range leaves this word as it was.
    const float kept = m_limit.reserved[0];
    SetJointLimit(m_limit, enable, lower, upper, errred);
    m_limit.reserved[0] = kept;
}

template <typename T>
int CPhJointSlider<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    return SetLimitRecord(&m_limit, 1, index, enable, limit);
}

template <typename T>
int CPhJointSlider<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    return GetLimitRecord(&m_limit, 1, index, enabled, limit);
}

template <typename T>
void CPhJointSlider<T>::PrepareRows()
{
    m_violation = 0;
    if (LimitOn(m_limit)) {
        const Matrix44 f0 = this->WorldFrame0();
        const Matrix44 f1 = this->WorldFrame1();
        m_violation = RangeViolation(m_limit, Vec3Dot(Vec3Sub(f0.GetTranslation(), f1.GetTranslation()), f1.GetAxisZ()));
    }
    // Must agree with the end of BuildRows, which fills a sixth row on exactly these two
    // conditions.
    this->SetNumRows(m_violation != 0 || MotorOn(m_motor) ? 6 : 5);
}

template <typename T>
void CPhJointSlider<T>::BuildRows(CPhJointRow* rows, T rate)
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
    const Vec3 d = Vec3Sub(f0.GetTranslation(), f1.GetTranslation());
    this->LinearRowBounded(rows[0], x1, -k * Vec3Dot(x1, d), kPhUnbounded, r0, r1);
    this->LinearRowBounded(rows[1], y1, -k * Vec3Dot(y1, d), kPhUnbounded, r0, r1);
    Quat q = QuatFromMatrix(RigidInverse(f1).Multiply(f0));
    // q and -q are the same rotation; a non-negative w picks the one of at most half a turn, so
    // the shorter way is measured.
    if (q.w < 0)
        q = Quat(-q.x, -q.y, -q.z, -q.w);
    // The vector part is the axis times the sine of half the angle, so twice it approximates the
    // angle: 0.1 rad gives 2 x 0.04998. A rotation leaves its own axis fixed, so f0 and f1 turn it
    // to the same world vector.
    const Vec3 u = Mat34RotateVector(f0, Vec3(q.x, q.y, q.z));
    for (int i = 0; i < 3; ++i) {
        Vec3 axis;
        Vec3At(axis, i) = 1;
        this->AngularRowBounded(rows[2 + i], axis, -2 * k * Vec3Get(u, i), kPhUnbounded);
    }
    for (size_t i = 0; i < 5; ++i) {
        rows[i].w[CPhJointRow::FORCE] = m_forces[i];
        rows[i].w[CPhJointRow::SOFTNESS] = softmix;
    }
    const uint32_t previous = m_sixth_row;
    CPhJointRow& sixth = rows[5];
    // A violated range takes the row from the motor until the travel is back inside.
    if (m_violation != 0) {
        LinearLimitRow<T>(*this, sixth, z1, m_violation, rate, m_limit.errred, softmix, kPhUnbounded, r0, r1);
        m_sixth_row = PH_SLIDER_LIMIT_ROW;
    } else if (MotorOn(m_motor)) {
        this->LinearRowBounded(sixth, z1, m_motor.target_velocity, m_motor.max_force, Vec3(), Vec3());
        m_sixth_row = PH_SLIDER_MOTOR_ROW;
    } else {
        // 0 matches neither kind, so whichever sixth row comes next starts from zero force.
        m_sixth_row = 0;
        return;
    }
    // The stored force is reused only while the row keeps its kind; a limit force is no starting
    // point for a motor.
    sixth.w[CPhJointRow::FORCE] = previous == m_sixth_row ? m_forces[5] : 0;
}

template <typename T>
void CPhJointSlider<T>::StoreForces(const CPhJointRow* rows)
{
    const int count = this->GetNumRows();
    for (int i = 0; i < count && i < 6; ++i)
        m_forces[size_t(i)] = rows[i].w[CPhJointRow::FORCE];
}

// The members are defined in this file and the header declares this instantiation extern, so users
// of the float joint link against this one.
template class CPhJointSlider<float>;

} // namespace PHYSICS
