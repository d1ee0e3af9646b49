/*
 * Stores and reports the attachment points of joints that have one anchor per body. World points
 * are turned into body space on the way in and back into world space on request, and a missing
 * body means that the anchor is itself a world point. Both setters end in SetBody, so
 * AnchorsChanged runs once per accepted change.
 */
#include "physics/core/ph_joint_anchor.h"

#include "physics/core/ph_joint_framed.h"

namespace PHYSICS {

Vec3 AnchorFromWorld(const Matrix44* body_tm, const Vec3& point)
{
    return body_tm ? RigidInverse(*body_tm).TransformPoint(point) : point;
}

template <typename T>
int CPhJointTwoAnchors<T>::SetBody(int index, CPhObject<T>* body, const Matrix44& frame)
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
    // Called after both the body and its anchor are stored, so an override sees a matching pair. A
    // bad index returns earlier and changes nothing.
    AnchorsChanged();
    return 1;
}

template <typename T>
int CPhJointTwoAnchors<T>::SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame)
{
    return SetBody(index, body, AnchorMatrix(AnchorFromWorld(body, frame.GetTranslation())));
}

template <typename T>
int CPhJointTwoAnchors<T>::GetBody(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = AnchorMatrix(index ? m_anchor1 : m_anchor0);
    return 1;
}

template <typename T>
int CPhJointTwoAnchors<T>::GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame)
{
    if (index != 0 && index != 1)
        return 0;
    *body = index ? this->m_body1 : this->m_body0;
    *frame = AnchorMatrix(AnchorToWorld(*body, index ? m_anchor1 : m_anchor0));
    return 1;
}

template class CPhJointTwoAnchors<float>;

} // namespace PHYSICS
