// Anchor points of the point-anchored joints (fixed, rope, pulley, point-on-line): the world point
// of a body-space anchor and back, and the translation matrix GetBody and GetWorldFrame report.
#pragma once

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

} // namespace PHYSICS
