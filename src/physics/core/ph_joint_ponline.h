// CPhJointPointOnLine: keeps an anchor of body 0 on a line fixed in body 1 (or in the world), the
// line through frame 1's origin along frame 1's Z axis. Body 0 turns freely and slides along the
// line, optionally within a range.
#pragma once

#include "physics/core/ph_joint.h"

#include <array>

namespace PHYSICS {

template <typename T>
class CPhJointPointOnLine : public CPhJoint<T> {
public:
    explicit CPhJointPointOnLine(CPhManager* manager);

    int GetType() const override { return PH_JOINT_POINT_ON_LINE; }
    int GetSize() const override { return int(sizeof(*this)); }
    // Index 0: body 0 and the frame's translation as the anchor; index 1: body 1 and frame 1.
    int SetBody(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int GetBody(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetNumLimits() const override { return 1; }
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;

    Vec3 m_anchor;
    Matrix44 m_frame1;
    CPhJointLimit m_limit{};
    T m_violation = 0;  // positive below the range, negative above it
    std::array<T, 3> m_forces{};
    uint8_t m_limit_row = 0;

protected:
    CPhJointPointOnLine(const CPhJointPointOnLine& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointPointOnLine(*this, manager); }
};

using CPhJointPointOnLineF = CPhJointPointOnLine<float>;

extern template class CPhJointPointOnLine<float>;

} // namespace PHYSICS
