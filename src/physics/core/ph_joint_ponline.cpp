/*
 * Holds the anchor on the line with two rows across it, along the line frame's X and Y, and adds a
 * third along Z while the limit is violated. A step needs PrepareRows, BuildRows and StoreForces
 * in that order: the first measures the violation and sets the row count, the second fills the
 * rows from that stored violation, and the third keeps the forces that seed the next step's rows.
 * The anchor is stored in body 0's space, the line frame in body 1's, or in the world without body
 * 1.
 */
#include "physics/core/ph_joint_ponline.h"

#include "foundation/kernel/assert.h"
#include "physics/core/ph_joint_anchor.h"
#include "physics/core/ph_joint_framed.h"
#include "physics/core/ph_joint_slider.h"

#include <cfloat>

namespace PHYSICS {

namespace {

constexpr const char* kPointOnLineSource = "physics/joints/ph_joint_ponline";

template <typename T>
Matrix44 LineFrame(const CPhObject<T>* body1, const Matrix44& frame1)
{
    return body1 ? body1->m_tm.Multiply(frame1) : frame1;
}

} // namespace

template <typename T>
CPhJointPointOnLine<T>::CPhJointPointOnLine(CPhManager* manager) : CPhJoint<T>(manager)
{
    m_frame1.SetIdentity();
}

template <typename T>
CPhJointPointOnLine<T>::CPhJointPointOnLine(const CPhJointPointOnLine& source, CPhManager* manager)
    : CPhJoint<T>(source, manager), m_anchor(source.m_anchor), m_frame1(source.m_frame1), m_limit(source.m_limit),
      m_violation(source.m_violation), m_forces(source.m_forces), m_limit_row(source.m_limit_row)
{
}

template <typename T>
int CPhJointPointOnLine<T>::SetBody(int index, CPhObject<T>* body, const Matrix44& frame)
{
    // Only the translation of body 0's frame is kept, so GetBody cannot hand back a rotation that
    // was passed in here.
    if (index == 0) {
        this->SetBody0(body);
        m_anchor = frame.GetTranslation();
    } else if (index == 1) {
        this->SetBody1(body);
        m_frame1 = frame;
    } else {
        return 0;
    }
    return 1;
}

template <typename T>
int CPhJointPointOnLine<T>::SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame)
{
    if (index == 0)
        return SetBody(0, body, AnchorMatrix(AnchorFromWorld(body, frame.GetTranslation())));
    // Inverse(body) * frame is what LineFrame later undoes with body * frame1, so the line stays
    // where the caller put it. Without a body the frame is already in world space.
    return SetBody(index, body, body ? RigidInverse(body->m_tm).Multiply(frame) : frame);
}

template <typename T>
int CPhJointPointOnLine<T>::GetBody(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = index ? m_frame1 : AnchorMatrix(m_anchor);
    return 1;
}

template <typename T>
int CPhJointPointOnLine<T>::GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = index ? LineFrame(this->m_body1, m_frame1) : AnchorMatrix(AnchorToWorld(this->m_body0, m_anchor));
    return 1;
}

template <typename T>
int CPhJointPointOnLine<T>::SetLimit(int index, int enable, const CPhJointLimit& limit)
{
    return SetLimitRecord(&m_limit, 1, index, enable, limit);
}

template <typename T>
int CPhJointPointOnLine<T>::GetLimit(int index, int* enabled, CPhJointLimit* limit) const
{
    return GetLimitRecord(&m_limit, 1, index, enabled, limit);
}

template <typename T>
void CPhJointPointOnLine<T>::PrepareRows()
{
    // Cleared first, so a disabled limit leaves no old violation behind for BuildRows to act on.
    m_violation = 0;
    if (LimitOn(m_limit)) {
        const Matrix44 line = LineFrame(this->m_body1, m_frame1);
        const Vec3 a0 = AnchorToWorld(this->m_body0, m_anchor);
        // The anchor's signed distance along Z from the line's origin is tested: with a range of
        // -1 to 1, a position of 1.5 gives -0.5 and one of -1.25 gives 0.25. A position exactly on
        // a bound gives 0 and no third row.
        m_violation = RangeViolation(m_limit, Vec3Dot(Vec3Sub(a0, line.GetTranslation()), line.GetAxisZ()));
    }
    this->SetNumRows(m_violation != 0 ? 3 : 2);
}

template <typename T>
void CPhJointPointOnLine<T>::BuildRows(CPhJointRow* rows, T rate)
{
    CPhObject<T>* body0 = this->m_body0;
    CPhObject<T>* body1 = this->m_body1;
    if (!body0) {
        AssertFailed(kPointOnLineSource, __LINE__);
        return;
    }
    const T k = this->RowErrRed() * rate;
    const T softmix = this->RowSoftMix();
    const Vec3 r0 = Mat34RotateVector(body0->m_tm, m_anchor);
    const Vec3 a0 = Vec3Add(body0->m_tm.GetTranslation(), r0);
    const Matrix44 line = LineFrame(body1, m_frame1);
    const Vec3 p1 = line.GetTranslation();
    const Vec3 r1 = body1 ? Vec3Sub(p1, body1->m_tm.GetTranslation()) : Vec3();
    const Vec3 e = Vec3Sub(a0, p1);
    for (int i = 0; i < 2; ++i) {
        const Vec3 axis = line.GetColumn(i);
        // The target opposes the offset: with an error reduction of 0.2 and a rate of 60, k is 12,
        // and an offset of 0.05 along the axis gives -0.6.
        this->LinearRowBounded(rows[i], axis, -k * Vec3Dot(axis, e), kPhUnbounded, r0, r1);
        rows[i].w[CPhJointRow::SOFTNESS] = softmix;
        rows[i].w[CPhJointRow::FORCE] = m_forces[size_t(i)];
    }
    // Remembers whether the last build had a limit row, then clears the mark before the early
    // return, so a limit reached again after a free step starts from force 0 and not from an
    // outdated m_forces[2].
    const uint8_t previous = m_limit_row;
    m_limit_row = 0;
    if (m_violation == 0)
        return;
    LinearLimitRow<T>(*this, rows[2], line.GetAxisZ(), m_violation, rate, m_limit.errred, m_limit.softmix, FLT_MAX,
                      r0, r1);
    rows[2].w[CPhJointRow::FORCE] = previous == 1 ? m_forces[2] : 0;
    m_limit_row = 1;
}

template <typename T>
void CPhJointPointOnLine<T>::StoreForces(const CPhJointRow* rows)
{
    // Without a limit row the count is 2 and m_forces[2] keeps its old value, which m_limit_row
    // stops BuildRows from reusing.
    const int count = this->GetNumRows();
    for (int i = 0; i < count && i < 3; ++i)
        m_forces[size_t(i)] = rows[i].w[CPhJointRow::FORCE];
}

template class CPhJointPointOnLine<float>;

} // namespace PHYSICS
