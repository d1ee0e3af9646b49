/*
 * Turns a joint whose six axes are set by one mode word into solver rows. Create checks the word,
 * fills in its counts, allocates the object together with its arrays and places them; the counts
 * then drive the storage size, the array loops and the final layout. In a step PrepareRows
 * measures the limits and sets the row count, BuildRows writes rows from the violations left in
 * the records, and StoreForces takes back the locked forces. The calls need that order, and
 * whatever decides a row must not change between PrepareRows and BuildRows. Locked rows come
 * first, followed by at most one limit or motor row per axis.
 */
#include "physics/core/ph_joint_6dof.h"

#include "foundation/math/quat.h"
#include "physics/core/ph_joint_angles.h"
#include "physics/core/ph_joint_slider.h"
#include "physics/core/ph_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace PHYSICS {

namespace {

constexpr const char* k6DofSource = "physics/joints/ph_joint_6dof";

uint32_t RawMode(uint32_t mode, int axis) { return (mode >> (3 * axis)) & 7; }

// A mode of 3 or 5 on any axis: the locked bit together with another one.
bool ValidModes(uint32_t mode)
{
    for (int axis = 0; axis < 6; ++axis)
        if (RawMode(mode, axis) == 3 || RawMode(mode, axis) == 5)
            return false;
    return true;
}

// The word with its counts filled from the six modes.
uint32_t CountedMode(uint32_t mode)
{
    uint32_t locked = 0, limited = 0, powered = 0;
    for (int axis = 0; axis < 6; ++axis) {
        const uint32_t m = RawMode(mode, axis);
        // Locked is compared as a whole value, while limited and powered are tested as bits, so 6
        // and 7 count once in each of those two and not as locked.
        locked += m == PH_6DOF_LOCKED ? 1 : 0;
        limited += (m & PH_6DOF_LIMITED) ? 1 : 0;
        powered += (m & PH_6DOF_POWERED) ? 1 : 0;
    }
    // Counts already in the word are masked off first, so a counted word can be passed again. With
    // axis 0 locked and axis 5 at 6, the word 0x00030001 gets one of each count and becomes
    // 0x04870001.
    return (mode & ~PH_6DOF_COUNTS_MASK) | (locked << PH_6DOF_LOCKED_SHIFT) | (limited << PH_6DOF_LIMITED_SHIFT) |
           (powered << PH_6DOF_POWERED_SHIFT);
}

uint32_t Locked(uint32_t mode) { return (mode >> PH_6DOF_LOCKED_SHIFT) & 0x1f; }
uint32_t Limited(uint32_t mode) { return (mode >> PH_6DOF_LIMITED_SHIFT) & 7; }
uint32_t Powered(uint32_t mode) { return (mode >> PH_6DOF_POWERED_SHIFT) & 7; }

} // namespace

template <typename T>
size_t CPhJoint6Dof<T>::StorageSize(uint32_t mode)
{
    // Reads the counts, not the axis modes, so the word must have been through CountedMode. One
    // locked, one limited and one powered axis add 4 + 48 + 20 = 72 bytes to the object.
    return sizeof(CPhJoint6Dof) + Locked(mode) * sizeof(float) + Limited(mode) * sizeof(t_limit_record) +
           Powered(mode) * sizeof(t_motor_record);
}

template <typename T>
CPhJoint6Dof<T>* CPhJoint6Dof<T>::Create(CPhManager* manager, uint32_t mode)
{
    if (!ValidModes(mode)) {
        if (manager)
            manager->Message(1, "CPhJoint6Dof::Create - axis mode 3 or 5 refused in mode word 0x%08x", mode);
        return nullptr;
    }
    // The size comes from the same recount the constructor stores in m_mode, so the block and the
    // arrays placed in it agree whatever counts the caller passed.
    void* memory = ::operator new(StorageSize(CountedMode(mode)), std::nothrow);
    if (!memory)
        return nullptr;
    auto* joint = new (memory) CPhJoint6Dof(manager, mode);
    // The arrays must be in place before Reset, which walks them.
    joint->PlaceArrays();
    joint->Reset();
    return joint;
}

template <typename T>
CPhJoint6Dof<T>::CPhJoint6Dof(CPhManager* manager, uint32_t mode)
    : CPhJointFramed<T>(manager, k6DofSource), m_mode(CountedMode(mode))
{
}

template <typename T>
void CPhJoint6Dof<T>::PlaceArrays()
{
    // Each array starts where the one before it ends, in the order locked forces, limits, motors.
    // A new array or a changed element type must be matched in StorageSize, or the last array runs
    // past the allocation.
    auto* tail = reinterpret_cast<unsigned char*>(this) + sizeof(CPhJoint6Dof);
    m_locked_forces = new (tail) float[Locked(m_mode)]();
    tail += Locked(m_mode) * sizeof(float);
    m_limits = new (tail) t_limit_record[Limited(m_mode)]();
    tail += Limited(m_mode) * sizeof(t_limit_record);
    m_motors = new (tail) t_motor_record[Powered(m_mode)]();
}

template <typename T>
CPhJoint<T>* CPhJoint6Dof<T>::CloneInto(CPhManager* manager) const
{
    // Create returns a reset joint with the same layout, so the element counts used for copying
    // fit both sides. Copying after that reset carries over the enable bits and the stored forces
    // too.
    CPhJoint6Dof* copy = Create(manager, m_mode);
    if (!copy)
        return nullptr;
    std::copy_n(m_locked_forces, Locked(m_mode), copy->m_locked_forces);
    std::copy_n(m_limits, Limited(m_mode), copy->m_limits);
    std::copy_n(m_motors, Powered(m_mode), copy->m_motors);
    copy->m_params = this->m_params;
    copy->m_frame0 = this->m_frame0;
    copy->m_frame1 = this->m_frame1;
    return copy;
}

template <typename T>
void CPhJoint6Dof<T>::Reset()
{
    // Ranges, motor settings and the forces in the limit and motor records stay as they are;
    // SetLimit and SetMotor zero a record's force when they enable it.
    for (uint32_t i = 0; i < Locked(m_mode); ++i)
        m_locked_forces[i] = 0;
    for (uint32_t i = 0; i < Limited(m_mode); ++i)
        m_limits[i].limit.flags &= ~PH_LIMIT_ENABLED;
    for (uint32_t i = 0; i < Powered(m_mode); ++i)
        m_motors[i].motor.flags &= ~PH_MOTOR_ENABLED;
}

template <typename T>
int CPhJoint6Dof<T>::AxisMode(int axis) const
{
    const uint32_t m = RawMode(m_mode, axis);
    return int(m == 7 ? 6 : m);
}

template <typename T>
int CPhJoint6Dof<T>::LimitIndex(int axis) const
{
    // The range test comes first because AxisMode shifts by three times the axis and does not
    // check it.
    if (axis < 0 || axis > 5 || !(AxisMode(axis) & PH_6DOF_LIMITED))
        return -1;
    // Records are packed in axis order, so the index is the number of limited axes before this
    // one. With axes 0, 4 and 5 limited, axis 4 has record 1 and axis 5 record 2.
    int index = 0;
    for (int a = 0; a < axis; ++a)
        index += (AxisMode(a) & PH_6DOF_LIMITED) ? 1 : 0;
    return index;
}

template <typename T>
int CPhJoint6Dof<T>::MotorIndex(int axis) const
{
    if (axis < 0 || axis > 5 || !(AxisMode(axis) & PH_6DOF_POWERED))
        return -1;
    int index = 0;
    for (int a = 0; a < axis; ++a)
        index += (AxisMode(a) & PH_6DOF_POWERED) ? 1 : 0;
    return index;
}

template <typename T>
int CPhJoint6Dof<T>::SetLimit(int axis, int enable, const CPhJointLimit& limit)
{
    const int index = LimitIndex(axis);
    if (index < 0)
        return 0;
    t_limit_record& record = m_limits[index];
    CopyJointLimit(record.limit, enable, limit);
    // A limit being enabled starts from zero force rather than from what an earlier use left;
    // disabling keeps the stored value.
    if (enable)
        record.force = 0;
    return 1;
}

template <typename T>
int CPhJoint6Dof<T>::GetLimit(int axis, int* enabled, CPhJointLimit* limit) const
{
    const int index = LimitIndex(axis);
    if (index < 0)
        return 0;
    *limit = m_limits[index].limit;
    *enabled = LimitOn(*limit) ? 1 : 0;
    return 1;
}

template <typename T>
int CPhJoint6Dof<T>::SetMotor(int axis, int enable, const CPhJointMotor& motor)
{
    const int index = MotorIndex(axis);
    if (index < 0)
        return 0;
    t_motor_record& record = m_motors[index];
    CopyJointMotor(record.motor, enable, motor);
    if (enable)
        record.force = 0;
    return 1;
}

template <typename T>
void CPhJoint6Dof<T>::EvaluateLimits()
{
    // Disabled limits are cleared as well, and an angular test that finds no excess writes
    // nothing, so zero reliably means that no limit row is wanted.
    for (uint32_t i = 0; i < Limited(m_mode); ++i)
        m_limits[i].violation = 0;
    if (Limited(m_mode) == 0)
        return;
    const Matrix44 f0 = this->WorldFrame0();
    const Matrix44 f1 = this->WorldFrame1();
    // The offset of frame 0's origin from frame 1's; its dot product with a column of frame 1 is
    // the position along that axis, which is held against the limit's range.
    const Vec3 d = Vec3Sub(f0.GetTranslation(), f1.GetTranslation());
    auto enabled = [this](int axis) -> t_limit_record* {
        const int index = LimitIndex(axis);
        return index >= 0 && LimitOn(m_limits[index].limit) ? &m_limits[index] : nullptr;
    };
    for (int axis = 0; axis < 3; ++axis)
        if (t_limit_record* record = enabled(axis))
            record->violation = RangeViolation(record->limit, Vec3Dot(d, f1.GetColumn(axis)));

    // Frame 0 seen from frame 1, the form AngularLimitViolation expects. Its correction axis comes
    // back in frame 1's coordinates, hence the rotation to world space before it is stored.
    const Matrix44 r = RigidInverse(f1).Multiply(f0);
    auto angular = [&](t_limit_record* record, int kind, int test) {
        float violation = 0;
        Vec3 axis;
        if (AngularLimitViolation(kind, test, r, record->limit.lower, record->limit.upper, &violation, &axis)) {
            record->violation = violation;
            record->axis = Mat34RotateVector(f1, axis);
        }
    };
    t_limit_record* swing_y = enabled(3);
    t_limit_record* swing_x = enabled(4);
    if (swing_y && swing_x) {
        // The narrower range takes the angle test (axis 3 on a tie).
        const bool first_narrower = std::fabs(swing_y->limit.upper - swing_y->limit.lower) <=
                                    std::fabs(swing_x->limit.upper - swing_x->limit.lower);
        // With two swing limits one gets the angle test and the other the plane test. Ranges of
        // 0.4 on axis 3 and 1.0 on axis 4 give axis 3 test 1 and axis 4 test 0. A swing limit on
        // its own takes the plane test.
        angular(swing_y, 0, first_narrower ? 1 : 0);
        angular(swing_x, 1, first_narrower ? 0 : 1);
    } else if (swing_y) {
        angular(swing_y, 0, 0);
    } else if (swing_x) {
        angular(swing_x, 1, 0);
    }
    if (t_limit_record* twist = enabled(5))
        angular(twist, 2, 0);
}

template <typename T>
void CPhJoint6Dof<T>::PrepareRows()
{
    EvaluateLimits();
    int rows = int(Locked(m_mode));
    for (int axis = 0; axis < 6; ++axis) {
        const int limit = LimitIndex(axis);
        const int motor = MotorIndex(axis);
        // These conditions must stay the same as those in BuildRows, or the number of rows written
        // differs from the number announced.
        const bool limit_row = limit >= 0 && LimitOn(m_limits[limit].limit) && m_limits[limit].violation != 0;
        const bool motor_row = motor >= 0 && MotorOn(m_motors[motor].motor);
        // A violated limit and a running motor on one axis share a single row; BuildRows then
        // gives it to the limit, and the motor is out until the violation is gone.
        rows += (limit_row || motor_row) ? 1 : 0;
    }
    this->SetNumRows(rows);
}

template <typename T>
void CPhJoint6Dof<T>::BuildRows(CPhJointRow* rows, T rate)
{
    typename CPhJointFramed<T>::t_row_frames frames;
    if (!this->RowFrames(frames, rate))
        return;
    const Matrix44& f0 = frames.f0;
    const Matrix44& f1 = frames.f1;
    const Vec3& r0 = frames.r0;
    const Vec3& r1 = frames.r1;
    const T k = frames.k;
    const T errred = frames.errred;
    const T softmix = frames.softmix;
    const Vec3 gap = Vec3Sub(f1.GetTranslation(), f0.GetTranslation());
    int next = 0;
    // Called after the row has been filled, since it replaces the bounds and softness and then
    // advances next. While locked rows are written, next is both the row number and the index into
    // m_locked_forces.
    auto locked_row = [&](CPhJointRow& row) {
        row.w[CPhJointRow::LOWER] = -FLT_MAX;
        row.w[CPhJointRow::UPPER] = FLT_MAX;
        row.w[CPhJointRow::SOFTNESS] = softmix;
        row.w[CPhJointRow::FORCE] = m_locked_forces[next];
        ++next;
    };
    for (int axis = 0; axis < 3; ++axis) {
        if (AxisMode(axis) != PH_6DOF_LOCKED)
            continue;
        const Vec3 dir = f1.GetColumn(axis);
        this->LinearRowBounded(rows[next], dir, k * Vec3Dot(dir, gap), FLT_MAX, r0, r1);
        locked_row(rows[next]);
    }
    // The world rotation that takes frame 0 onto frame 1. Its vector part is the turn axis times
    // the sine of half the angle, and its share along a row's direction is the error that row
    // corrects.
    Quat q = QuatFromMatrix(f1.Multiply(RigidInverse(f0)));
    // q and -q are the same rotation; a non-negative w selects the turn of at most 180 degrees, so
    // the joint is not driven the long way round.
    if (q.w < 0)
        q = Quat(-q.x, -q.y, -q.z, -q.w);
    const bool swing_locked = AxisMode(3) == PH_6DOF_LOCKED || AxisMode(4) == PH_6DOF_LOCKED;
    for (int j = 0; j < 3; ++j) {
        if (AxisMode(3 + j) != PH_6DOF_LOCKED)
            continue;
        // With both swings unlocked the Z axes of the two frames can part, and the locked twist is
        // then held about frame 0's Z. If either swing is locked, frame 1's Z is used.
        const Vec3 dir = (j == 2 && !swing_locked) ? f0.GetAxisZ() : f1.GetColumn(j);
        this->AngularRowBounded(rows[next], dir, k * Vec3Dot(dir, Vec3(q.x, q.y, q.z)), FLT_MAX);
        locked_row(rows[next]);
    }
    for (int axis = 0; axis < 6; ++axis) {
        const int limit = LimitIndex(axis);
        const int motor = MotorIndex(axis);
        // Uses the violation and axis measured by PrepareRows; nothing is measured again here.
        if (limit >= 0 && LimitOn(m_limits[limit].limit) && m_limits[limit].violation != 0) {
            t_limit_record& record = m_limits[limit];
            const T v = record.violation;
            if (axis < 3)
                LinearLimitRow<T>(*this, rows[next], f1.GetColumn(axis), v, rate, record.limit.errred, softmix,
                                  FLT_MAX, r0, r1);
            else
                this->AngularRowOneSided(rows[next], record.axis, rate * this->BeyondLimitSlop(v) * errred,
                                         record.limit.softmix);
            rows[next].w[CPhJointRow::FORCE] = record.force;
            ++next;
        } else if (motor >= 0 && MotorOn(m_motors[motor].motor)) {
            const t_motor_record& record = m_motors[motor];
            if (axis < 3)
                this->LinearRowBounded(rows[next], f1.GetColumn(axis), record.motor.target_velocity,
                                       record.motor.max_force, r0, r1);
            else
                this->AngularRowBounded(rows[next], f1.GetColumn(axis - 3), record.motor.target_velocity,
                                        record.motor.max_force);
            rows[next].w[CPhJointRow::FORCE] = record.force;
            ++next;
        }
    }
}

template <typename T>
void CPhJoint6Dof<T>::StoreForces(const CPhJointRow* rows)
{
    // Row i belongs to m_locked_forces[i] because BuildRows writes the locked rows first and in
    // axis order.
    for (uint32_t i = 0; i < Locked(m_mode); ++i)
        m_locked_forces[i] = rows[i].w[CPhJointRow::FORCE];
}

template class CPhJoint6Dof<float>;

} // namespace PHYSICS
