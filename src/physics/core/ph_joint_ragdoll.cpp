/*
 * Builds three linear rows that pull the two anchors together along the world axes, followed by up
 * to three angular rows, one per axis, for a violated limit or for friction. PrepareRows must run
 * first, because it evaluates the limits and sets the row count that BuildRows then has to match.
 * BuildRows records in m_built_rows which axes got a row, and StoreForces uses that mask to assign
 * the packed angular rows back to their axes. The linear forces seed the next step, while the
 * angular rows start from zero each time.
 */
#include "physics/core/ph_joint_ragdoll.h"

#include "foundation/kernel/assert.h"
#include "physics/core/ph_joint_angles.h"
#include "physics/core/ph_joint_records.h"

#include <cfloat>

namespace PHYSICS {

namespace {

constexpr const char* kRagdollSource = "physics/joints/ph_joint_ragdoll";
constexpr float kMinLastError = 0.1f;
constexpr float kErrorGrowth = 1.1f;

} // namespace

template <typename T>
CPhJointRagdoll<T>::CPhJointRagdoll(CPhManager* manager) : CPhJointFramed<T>(manager, kRagdollSource)
{
}

template <typename T>
CPhJointRagdoll<T>::CPhJointRagdoll(const CPhJointRagdoll& source, CPhManager* manager)
    : CPhJointFramed<T>(source, manager), m_limits(source.m_limits), m_built_rows(source.m_built_rows),
      m_limit_axes(source.m_limit_axes), m_violations(source.m_violations), m_friction(source.m_friction),
      m_friction_extra(source.m_friction_extra), m_linear_forces(source.m_linear_forces),
      m_angular_forces(source.m_angular_forces), m_last_error(source.m_last_error)
{
}

template <typename T>
void CPhJointRagdoll<T>::SetLimits(int mask, const T ranges[6], T errred, T softmix)
{
    for (int i = 0; i < 3; ++i) {
        CPhJointLimit& limit = m_limits[size_t(i)];
        limit.flags &= ~PH_LIMIT_ENABLED;
        // A mask of 5 enables limits 0 and 2 from ranges[0], [1], [4] and [5]. Limit 1 is switched
        // off but keeps its former bounds, and ranges[2] and [3] are not read.
        if (!(mask & (1 << i)))
            continue;
        limit.lower = ranges[2 * i];
        limit.upper = ranges[2 * i + 1];
        limit.reserved[0] = limit.reserved[1] = FLT_MAX;
        limit.errred = errred;
        limit.softmix = softmix;
        limit.flags |= PH_LIMIT_ENABLED;
    }
}

template <typename T>
void CPhJointRagdoll<T>::EvaluateLimits()
{
    // Zeroing comes before the early return, so a limit that was just disabled cannot keep its
    // row. Old entries of m_limit_axes may stay, since BuildRows reads an axis only where the
    // violation is non-zero.
    m_violations = {};
    bool any = false;
    for (const CPhJointLimit& limit : m_limits)
        any = any || (limit.flags & PH_LIMIT_ENABLED);
    if (!any)
        return;
    // Expresses frame 0 in frame 1's coordinates, so the angles depend only on how the bodies
    // stand to each other and not on their place in the world.
    const Matrix44 r = RigidInverse(this->WorldFrame1()).Multiply(this->WorldFrame0());
    for (int i = 0; i < 3; ++i) {
        const CPhJointLimit& limit = m_limits[size_t(i)];
        if (!(limit.flags & PH_LIMIT_ENABLED))
            continue;
        T& violation = m_violations[size_t(i)];
        if (!AngularLimitViolation(i, 0, r, limit.lower, limit.upper, &violation, &m_limit_axes[size_t(i)]))
            violation = 0;
    }
}

template <typename T>
void CPhJointRagdoll<T>::GetBody1FrameRef(CPhObject<T>** body, Matrix44** frame)
{
    *body = this->m_body1;
    *frame = &this->m_frame1;
}

template <typename T>
int CPhJointRagdoll<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    return SetLimitRecord(m_limits.data(), 3, index, enable, limit);
}

template <typename T>
int CPhJointRagdoll<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    return GetLimitRecord(m_limits.data(), 3, index, enabled, limit);
}

template <typename T>
int CPhJointRagdoll<T>::SetFriction(int enable, float torque, float extra)
{
    // The torque doubles as the enable state: enabling with a torque of 0 is the same as
    // disabling, and GetFriction then reports 0 for enabled.
    m_friction = enable ? torque : 0;
    m_friction_extra = extra;
    return 1;
}

template <typename T>
int CPhJointRagdoll<T>::GetFriction(int* enabled, float* torque, float* extra) const
{
    *enabled = m_friction != 0 ? 1 : 0;
    *torque = m_friction;
    *extra = m_friction_extra;
    return 1;
}

template <typename T>
void CPhJointRagdoll<T>::PrepareRows()
{
    EvaluateLimits();
    int rows = 3;
    for (T violation : m_violations)
        rows += violation != 0 ? 1 : 0;
    // With friction each axis gets a row of one kind or the other, hence always 6. Without it only
    // violated limits count, so two of them make 5. The choice must agree with the branches in
    // BuildRows.
    this->SetNumRows(m_friction != 0 ? 6 : rows);
}

template <typename T>
void CPhJointRagdoll<T>::BuildRows(CPhJointRow* rows, T rate)
{
    CPhObject<T>* body0 = this->m_body0;
    CPhObject<T>* body1 = this->m_body1;
    if (!body0) {
        AssertFailed(kRagdollSource, __LINE__);
        return;
    }
    const T errred = this->RowErrRed();
    const T softmix = this->RowSoftMix();
    const Vec3 r0 = Mat34RotateVector(body0->m_tm, this->m_frame0.GetTranslation());
    const Vec3 a0 = Vec3Add(body0->m_tm.GetTranslation(), r0);
    Vec3 r1;
    Vec3 error;
    if (body1) {
        const Vec3 a1 = body1->m_tm.TransformPoint(this->m_frame1.GetTranslation());
        r1 = Vec3Sub(a0, body1->m_tm.GetTranslation());
        error = Vec3Sub(a1, a0);
        // The relative velocity at the anchor, looked half a correction ahead (none without a rate).
        if (errred * rate > 0) {
            // Multiplied by errred * rate below, this takes half the relative velocity off the row
            // targets. With a product of 12, an error of 0.1 and an approach of 0.4, the target
            // becomes 1.2 - 0.2 = 1.0. The condition above also keeps the division from having a
            // zero divisor.
            const Vec3 approach = Vec3Sub(body0->GetPointVelocity(a0), body1->GetPointVelocity(a0));
            error = Vec3Sub(error, Vec3Scale(approach, T(0.5) / (errred * rate)));
        }
    } else {
        error = Vec3Sub(this->m_frame1.GetTranslation(), a0);
    }
    // The correction may grow by a tenth a step, from at least 0.1.
    if (Vec3Length(error) > kErrorGrowth * m_last_error) {
        if (m_last_error < kMinLastError)
            m_last_error = kMinLastError;
        Vec3ClampLength(error, kErrorGrowth * m_last_error);
    }
    // The length is stored after clamping, so a large error is let in gradually: a steady 0.5
    // starting from 0 gives 0.11, then 0.121, then 0.1331. A smaller error lowers the stored value
    // at once.
    m_last_error = Vec3Length(error);

    for (int i = 0; i < 3; ++i) {
        Vec3 axis;
        Vec3At(axis, i) = 1;
        CPhJointRow& row = rows[i];
        this->LinearRowBounded(row, axis, errred * rate * Vec3Get(error, i), kPhUnbounded, r0, r1);
        row.w[CPhJointRow::FORCE] = m_linear_forces[size_t(i)];
        row.w[CPhJointRow::SOFTNESS] = softmix;
    }
    const Matrix44 f0 = this->WorldFrame0();
    const Matrix44 f1 = this->WorldFrame1();
    int next = 3;
    uint8_t built = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t at = size_t(i);
        if (m_violations[at] != 0) {
            const CPhJointLimit& limit = m_limits[at];
            // The axis was found in frame 1's coordinates and has to be turned into world space,
            // whereas the friction axes below are already world columns of frame 0.
            this->AngularRowOneSided(rows[next], Mat34RotateVector(f1, m_limit_axes[at]),
                                     limit.errred * rate * this->BeyondLimitSlop(m_violations[at]), limit.softmix);
            built |= uint8_t(1 << i);
        } else if (m_friction != 0) {
            this->AngularRowBounded(rows[next], f0.GetColumn(i), 0, m_friction);
            built |= uint8_t(0x10 << i);
        } else {
            continue;
        }
        rows[next].w[CPhJointRow::FORCE] = 0;
        ++next;
    }
    // With friction on and only limit 1 violated, the mask is 0x10 | 0x02 | 0x40 = 0x52.
    m_built_rows = built;
}

template <typename T>
void CPhJointRagdoll<T>::StoreForces(const CPhJointRow* rows)
{
    for (size_t i = 0; i < 3; ++i)
        m_linear_forces[i] = rows[i].w[CPhJointRow::FORCE];
    // Walks the axes in the same ascending order as BuildRows, and 0x11 << i matches either kind
    // of row. If only limit 1 had a row, rows[3] goes to m_angular_forces[1] and the other two
    // entries stay as they were.
    int next = 3;
    for (int i = 0; i < 3; ++i)
        if (m_built_rows & (0x11 << i))
            m_angular_forces[size_t(i)] = rows[next++].w[CPhJointRow::FORCE];
}

template class CPhJointRagdoll<float>;

} // namespace PHYSICS
