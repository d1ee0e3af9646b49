/*
 * Holds two bodies, or a body and the world, rigidly together with three linear and three angular
 * rows along the world axes. AnchorsChanged captures the orientation to hold, BuildRows turns the
 * drift from it into target velocities, and StoreForces saves the solved forces that the next
 * BuildRows starts from.
 */
#include "physics/core/ph_joint_fixed.h"


namespace PHYSICS {

namespace {

constexpr float kFixedBound = 3.4e38f;

// Equals the inverse only for a unit quaternion.
Quat Conjugate(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

} // namespace

template <typename T>
CPhJointFixed<T>::CPhJointFixed(const CPhJointFixed& source, CPhManager* manager)
    : CPhJointTwoAnchors<T>(source, manager), m_forces(source.m_forces), m_relative(source.m_relative)
{
}

template <typename T>
void CPhJointFixed<T>::AnchorsChanged()
{
    if (!this->m_body0)
        return;
    const Quat inverse0 = Conjugate(this->m_body0->m_quat);
    m_relative = this->m_body1 ? QuatMultiply(inverse0, this->m_body1->m_quat) : inverse0;
}

template <typename T>
void CPhJointFixed<T>::BuildRows(CPhJointRow* rows, T rate)
{
    CPhObject<T>* body0 = this->m_body0;
    CPhObject<T>* body1 = this->m_body1;
    if (!body0)
        return;
    const T k = this->RowErrRed() * rate;
    const T softmix = this->RowSoftMix();
    const Vec3 r0 = Mat34RotateVector(body0->m_tm, this->m_anchor0);
    const Vec3 a0 = Vec3Add(body0->m_tm.GetTranslation(), r0);
    const Vec3 r1 = body1 ? Mat34RotateVector(body1->m_tm, this->m_anchor1) : Vec3();
    // Without body 1 its anchor is already a world point.
    const Vec3 a1 = body1 ? Vec3Add(body1->m_tm.GetTranslation(), r1) : this->m_anchor1;
    const Vec3 gap = Vec3Sub(a1, a0);
    // Comes out as the identity while the orientation still matches the capture.
    Quat error = QuatMultiply(Conjugate(m_relative), Conjugate(body0->m_quat));
    if (body1)
        error = QuatMultiply(error, body1->m_quat);
    // The vector part is the axis times the sine of half the angle, hence the 2: 0.1 rad gives
    // about 0.05. A negative w means more than half a turn, so the sign flips to correct the
    // shorter way.
    const T sign = error.w >= 0 ? T(2) : T(-2);
    const Vec3 turn(error.x, error.y, error.z);
    for (int i = 0; i < 3; ++i) {
        Vec3 axis;
        Vec3At(axis, i) = 1;
        this->LinearRowBounded(rows[i], axis, k * Vec3Get(gap, i), kFixedBound, r0, r1);
        this->AngularRowBounded(rows[3 + i], axis, sign * k * Vec3Get(turn, i), kFixedBound);
    }
    for (size_t i = 0; i < 6; ++i) {
        rows[i].w[CPhJointRow::FORCE] = m_forces[i];
        rows[i].w[CPhJointRow::SOFTNESS] = softmix;
    }
}

template <typename T>
void CPhJointFixed<T>::StoreForces(const CPhJointRow* rows)
{
    for (size_t i = 0; i < 6; ++i)
        m_forces[i] = rows[i].w[CPhJointRow::FORCE];
}

template class CPhJointFixed<float>;

} // namespace PHYSICS
