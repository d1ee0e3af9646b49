/*
 * Stores a joint's two attachment frames and converts them between body and world space. The
 * setters and attach calls fill the bodies and frames; WorldFrame0 and WorldFrame1 recompute the
 * world poses from the current body transforms on each call, and RowFrames bundles them with
 * levers and gains for the derived joints' row building. A null body stands for the world in these
 * conversions, but RowFrames insists on body 0.
 */
#include "physics/core/ph_joint_framed.h"

#include "foundation/kernel/assert.h"

namespace PHYSICS {

// Transposes the rotation and turns the negated translation by it, which inverts the matrix only
// if the rotation part is orthonormal, without scale or shear. A pure shift by (1, 2, 3) gives
// (-1, -2, -3).
Matrix44 RigidInverse(const Matrix44& m)
{
    Matrix44 out;
    out.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[4 * r + c] = m.m[4 * c + r];
    const Vec3 t = Mat34RotateVector(out, m.GetTranslation());
    out.SetTranslation(Vec3Negate(t));
    return out;
}

namespace {

template <typename T>
Matrix44 ToWorld(const CPhObject<T>* body, const Matrix44& frame)
{
    return body ? body->m_tm.Multiply(frame) : frame;
}

} // namespace

template <typename T>
CPhJointFramed<T>::CPhJointFramed(CPhManager* manager, const char* source) : CPhJoint<T>(manager), m_source(source)
{
    m_frame0.SetIdentity();
    m_frame1.SetIdentity();
}

template <typename T>
CPhJointFramed<T>::CPhJointFramed(const CPhJointFramed& source, CPhManager* manager)
    : CPhJoint<T>(source, manager), m_frame0(source.m_frame0), m_frame1(source.m_frame1), m_source(source.m_source)
{
}

// The line comes from the caller, so the report points at the check that failed and not at this
// helper.
template <typename T>
bool CPhJointFramed<T>::Require(const CPhObject<T>* body, int line) const
{
    if (!body)
        AssertFailed(m_source, line);
    return body != nullptr;
}

template <typename T>
void CPhJointFramed<T>::Attach(CPhObject<T>* body0, const Matrix44& frame0, CPhObject<T>* body1,
                               const Matrix44& frame1)
{
    this->SetBody0(body0);
    this->SetBody1(body1);
    // The bodies are already set here, so with a null one the frames keep their former values. The
    // test stops at the first missing body, and only that one is reported.
    if (!Require(body0, __LINE__) || !Require(body1, __LINE__))
        return;
    m_frame0 = frame0;
    m_frame1 = frame1;
}

template <typename T>
void CPhJointFramed<T>::AttachToWorld(CPhObject<T>* body0, const Matrix44& frame0, const Matrix44& frame1)
{
    this->SetBody0(body0);
    this->SetBody1(nullptr);
    if (!Require(body0, __LINE__))
        return;
    m_frame0 = frame0;
    m_frame1 = frame1;
}

template <typename T>
void CPhJointFramed<T>::SetBody0Frame(CPhObject<T>* body, const Matrix44& frame)
{
    this->SetBody0(body);
    m_frame0 = frame;
}

template <typename T>
void CPhJointFramed<T>::SetBody1Frame(CPhObject<T>* body, const Matrix44& frame)
{
    this->SetBody1(body);
    m_frame1 = frame;
}

template <typename T>
int CPhJointFramed<T>::SetBody(int index, CPhObject<T>* body, const Matrix44& frame)
{
    if (index == 0)
        SetBody0Frame(body, frame);
    else if (index == 1)
        SetBody1Frame(body, frame);
    else
        return 0;
    return 1;
}

template <typename T>
int CPhJointFramed<T>::SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame)
{
    // Uses the body's pose at the time of the call, so that WorldFrame0 or WorldFrame1 gives the
    // same frame back until the body moves. An unrotated body at (5, 0, 0) and a frame at (7, 0,
    // 0) store (2, 0, 0).
    return SetBody(index, body, body ? RigidInverse(body->m_tm).Multiply(frame) : frame);
}

template <typename T>
int CPhJointFramed<T>::GetBody(int index, CPhObject<T>** body, Matrix44* frame)
{
    // For another index the outputs stay untouched; otherwise both pointers are written and must
    // be valid.
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = index ? m_frame1 : m_frame0;
    return 1;
}

template <typename T>
int CPhJointFramed<T>::GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = index ? WorldFrame1() : WorldFrame0();
    return 1;
}

template <typename T>
Matrix44 CPhJointFramed<T>::WorldFrame0() const
{
    return ToWorld(this->m_body0, m_frame0);
}

template <typename T>
Matrix44 CPhJointFramed<T>::WorldFrame1() const
{
    return ToWorld(this->m_body1, m_frame1);
}

template <typename T>
bool CPhJointFramed<T>::RowFrames(t_row_frames& out, T rate, bool lever1_at_f0) const
{
    const CPhObject<T>* body0 = this->m_body0;
    const CPhObject<T>* body1 = this->m_body1;
    if (!Require(body0, __LINE__))
        return false;
    out.f0 = WorldFrame0();
    out.f1 = WorldFrame1();
    out.r0 = Vec3Sub(out.f0.GetTranslation(), body0->m_tm.GetTranslation());
    // With the flag set both levers reach to the same world point, F0's origin, even while the two
    // origins have drifted apart.
    const Vec3 lever1 = lever1_at_f0 ? out.f0.GetTranslation() : out.f1.GetTranslation();
    out.r1 = body1 ? Vec3Sub(lever1, body1->m_tm.GetTranslation()) : Vec3();
    out.errred = this->RowErrRed();
    out.softmix = this->RowSoftMix();
    // Error reduction per step times steps a second gives the correcting speed per unit of error:
    // 0.2 at 60 steps is 12.
    out.k = out.errred * rate;
    return true;
}

template class CPhJointFramed<float>;

} // namespace PHYSICS
