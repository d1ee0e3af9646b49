#include "physics/core/ph_joint_fixed.h"

#include "physics/core/ph_joint_anchor.h"
#include "physics/core/ph_joint_framed.h"

namespace PHYSICS {

namespace {

constexpr float kFixedBound = 3.4e38f;

Quat Conjugate(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

} // namespace

Vec3 AnchorFromWorld(const Matrix44* body_tm, const Vec3& point)
{
    return body_tm ? RigidInverse(*body_tm).TransformPoint(point) : point;
}

template <typename T>
CPhJointFixed<T>::CPhJointFixed(const CPhJointFixed& source, CPhManager* manager)
    : CPhJoint<T>(source, manager), m_forces(source.m_forces), m_anchor0(source.m_anchor0),
      m_anchor1(source.m_anchor1), m_relative(source.m_relative)
{
}

template <typename T>
void CPhJointFixed<T>::CaptureOrientation()
{
    if (!this->m_body0)
        return;
    const Quat inverse0 = Conjugate(this->m_body0->m_quat);
    m_relative = this->m_body1 ? QuatMultiply(inverse0, this->m_body1->m_quat) : inverse0;
}

template <typename T>
int CPhJointFixed<T>::SetBody(int index, CPhObject<T>* body, const Matrix44& frame)
{
    if (index == 0) {
        this->SetBody0(body);
        m_anchor0 = frame.GetTranslation();
    } else if (index == 1) {
        this->SetBody1(body);
        m_anchor1 = frame.GetTranslation();
    } else {
        return 0;
    }
    CaptureOrientation();
    return 1;
}

template <typename T>
int CPhJointFixed<T>::SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame)
{
    return SetBody(index, body, AnchorMatrix(AnchorFromWorld(body, frame.GetTranslation())));
}

template <typename T>
int CPhJointFixed<T>::GetBody(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = AnchorMatrix(index ? m_anchor1 : m_anchor0);
    return 1;
}

template <typename T>
int CPhJointFixed<T>::GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = AnchorMatrix(AnchorToWorld(*body, index ? m_anchor1 : m_anchor0));
    return 1;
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
    const Vec3 r0 = Mat34RotateVector(body0->m_tm, m_anchor0);
    const Vec3 a0 = Vec3Add(body0->m_tm.GetTranslation(), r0);
    const Vec3 r1 = body1 ? Mat34RotateVector(body1->m_tm, m_anchor1) : Vec3();
    const Vec3 a1 = body1 ? Vec3Add(body1->m_tm.GetTranslation(), r1) : m_anchor1;
    const Vec3 gap = Vec3Sub(a1, a0);
    Quat error = QuatMultiply(Conjugate(m_relative), Conjugate(body0->m_quat));
    if (body1)
        error = QuatMultiply(error, body1->m_quat);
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
