/*
 * Builds the solver rows of a hinge about frame 1's Y axis: five rows lock the rest, and a limit
 * row, a motor row or both may follow. PrepareRows measures the limit violation and sets the row
 * count, BuildRows must then make the same choices from that violation, and StoreForces saves the
 * forces by row position. Because a position can change its meaning between steps, m_built_rows
 * records what the last build put there.
 */
#include "physics/core/ph_joint_hinge2.h"

#include "physics/core/ph_joint_angles.h"

#include <cfloat>

namespace PHYSICS {

namespace {

constexpr const char* kHingeSource = "physics/joints/ph_joint_hinge2";
constexpr float kHingeBound = 3.4e38f;

} // namespace

template <typename T>
CPhJointHinge2<T>::CPhJointHinge2(CPhManager* manager) : CPhJointFramed<T>(manager, kHingeSource)
{
}

template <typename T>
CPhJointHinge2<T>::CPhJointHinge2(const CPhJointHinge2& source, CPhManager* manager)
    : CPhJointFramed<T>(source, manager), m_limit(source.m_limit), m_motor(source.m_motor),
      m_violation(source.m_violation), m_forces(source.m_forces), m_built_rows(source.m_built_rows)
{
}

template <typename T>
int CPhJointHinge2<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    return SetLimitRecord(&m_limit, 1, index, enable, limit);
}

template <typename T>
int CPhJointHinge2<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    return GetLimitRecord(&m_limit, 1, index, enabled, limit);
}

template <typename T>
int CPhJointHinge2<T>::SetMotor(int index, int enable, const CPhJointMotor& motor)
{
    return SetMotorRecord(&m_motor, 1, index, enable, motor);
}

template <typename T>
void CPhJointHinge2<T>::PrepareRows()
{
    m_violation = 0;
    if (LimitOn(m_limit)) {
        // Pose of frame 1 as seen from frame 0, from which the hinge angle is judged.
        const Matrix44 r = RigidInverse(this->WorldFrame0()).Multiply(this->WorldFrame1());
        const float range[2] = {m_limit.lower, m_limit.upper};
        HingeAngleViolation(r, range, &m_violation);
    }
    int rows = 5;
    // Past a limit the motor keeps its row only if it drives back into the range. With a violation
    // of -0.1, a target of -2 gives a product of 0.2 and 7 rows; a target of 2 gives -0.2 and
    // leaves the limit row alone, 6 rows.
    if (MotorOn(m_motor))
        rows = (m_violation != 0 && m_violation * m_motor.target_velocity > 0) ? 7 : 6;
    else if (m_violation != 0)
        rows = 6;
    this->SetNumRows(rows);
}

template <typename T>
void CPhJointHinge2<T>::BuildRows(CPhJointRow* rows, T rate)
{
    typename CPhJointFramed<T>::t_row_frames frames;
    // The flag puts both levers at F0's origin, so the linear rows act on both bodies at one
    // point.
    if (!this->RowFrames(frames, rate, true))
        return;
    const Matrix44& f0 = frames.f0;
    const Matrix44& f1 = frames.f1;
    const Vec3& r0 = frames.r0;
    const Vec3& r1 = frames.r1;
    const T k = frames.k;
    const T softmix = frames.softmix;
    const Vec3 gap = Vec3Sub(f1.GetTranslation(), f0.GetTranslation());
    for (int i = 0; i < 3; ++i) {
        Vec3 axis;
        Vec3At(axis, i) = 1;
        this->LinearRowBounded(rows[i], axis, k * Vec3Get(gap, i), kHingeBound, r0, r1);
    }
    const Vec3 x1 = f1.GetAxisX(), y1 = f1.GetAxisY(), z1 = f1.GetAxisZ();
    // The hinge axes' misalignment; being perpendicular to y1, it is fully covered by the rows
    // about x1 and z1.
    const Vec3 bend = Vec3Cross(f0.GetAxisY(), y1);
    this->AngularRowBounded(rows[3], x1, -k * Vec3Dot(x1, bend), kHingeBound);
    this->AngularRowBounded(rows[4], z1, -k * Vec3Dot(z1, bend), kHingeBound);
    for (size_t i = 0; i < 5; ++i) {
        rows[i].w[CPhJointRow::FORCE] = m_forces[i];
        rows[i].w[CPhJointRow::SOFTNESS] = softmix;
    }

    const uint32_t previous = m_built_rows;
    uint32_t built = 0;
    int next = 5;
    const T v = m_violation;
    if (v != 0) {
        const uint32_t kind = v < 0 ? PH_HINGE_LIMIT_ABOVE : PH_HINGE_LIMIT_BELOW;
        // A one-sided row acts in one direction only, so the axis is turned to the side that leads
        // back into the range.
        const Vec3 axis = v < 0 ? Vec3Negate(y1) : y1;
        const T amount = v < 0 ? -v : v;
        this->AngularRowOneSided(rows[next], axis, rate * this->BeyondLimitSlop(amount) * m_limit.errred, 0);
        // The low two bits tell which side was violated last step; a change of side starts from 0,
        // as the old force pushed the other way.
        rows[next].w[CPhJointRow::FORCE] = (previous & 3) == kind ? m_forces[5] : 0;
        built = kind;
        ++next;
    }
    if (MotorOn(m_motor) && (v == 0 || v * m_motor.target_velocity > 0)) {
        const uint32_t kind = v == 0 ? PH_HINGE_MOTOR_ALONE : PH_HINGE_MOTOR_AFTER_LIMIT;
        this->AngularRowBounded(rows[next], y1, m_motor.target_velocity, m_motor.max_force);
        // The motor's force sits in slot 5 when alone and in slot 6 after a limit row. The kind
        // must match the last build, or the slot may hold another row's force.
        rows[next].w[CPhJointRow::FORCE] = (previous & kind) ? m_forces[size_t(next)] : 0;
        built |= kind;
    }
    m_built_rows = built;
}

template <typename T>
void CPhJointHinge2<T>::StoreForces(const CPhJointRow* rows)
{
    const int count = this->GetNumRows();
    // Slots past the current count keep old values, which the kind checks in BuildRows keep from
    // being reused.
    for (int i = 0; i < count && i < 7; ++i)
        m_forces[size_t(i)] = rows[i].w[CPhJointRow::FORCE];
}

template class CPhJointHinge2<float>;

} // namespace PHYSICS
