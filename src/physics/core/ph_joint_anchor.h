// Anchor points of the point-anchored joints (fixed, rope, pulley, point-on-line): the world point
// of a body-space anchor and back, the translation matrix GetBody and GetWorldFrame report, and
// the base of the joints with one anchor per body (fixed, rope).
#pragma once

#include "physics/core/ph_joint.h"
#include "physics/core/ph_object.h"

namespace PHYSICS {

// The world point of a body-space anchor (the anchor itself without the body).
template <typename T>
Vec3 AnchorToWorld(const CPhObject<T>* body, const Vec3& anchor)
{
    return body ? body->m_tm.TransformPoint(anchor) : anchor;
}

// The body-space anchor of a world point (the point itself without the body).
Vec3 AnchorFromWorld(const Matrix44* body_tm, const Vec3& point);

template <typename T>
Vec3 AnchorFromWorld(const CPhObject<T>* body, const Vec3& point)
{
    return AnchorFromWorld(body ? &body->m_tm : nullptr, point);
}

inline Matrix44 AnchorMatrix(const Vec3& point)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(point);
    return m;
}

// A joint with one anchor per body: anchor 0 in body 0's space, anchor 1 in body 1's space (a
// world point without body 1). The kinds react to new anchors in AnchorsChanged.
template <typename T>
class CPhJointTwoAnchors : public CPhJoint<T> {
public:
    // Index 0 or 1: the body and the frame's translation as its anchor, then AnchorsChanged.
    int SetBody(int index, CPhObject<T>* body, const Matrix44& frame) override;
    // The same with the translation a world point, turned into the body's space.
    int SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame) override;
    // The body and a pure translation matrix of its anchor (local resp. world).
    int GetBody(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame) override;

    Vec3 m_anchor0;
    Vec3 m_anchor1;

protected:
    explicit CPhJointTwoAnchors(CPhManager* manager) : CPhJoint<T>(manager) {}
    CPhJointTwoAnchors(const CPhJointTwoAnchors& source, CPhManager* manager)
        : CPhJoint<T>(source, manager), m_anchor0(source.m_anchor0), m_anchor1(source.m_anchor1)
    {
    }
    virtual void AnchorsChanged() {}
};

extern template class CPhJointTwoAnchors<float>;

} // namespace PHYSICS
