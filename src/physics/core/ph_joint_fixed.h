// CPhJointFixed: welds body 0 to body 1 (or to the world). An anchor of each body is held
// together and the bodies' relative orientation is held at the one captured when body 0 was set.
#pragma once

#include "foundation/math/quat.h"
#include "physics/core/ph_joint.h"

#include <array>

namespace PHYSICS {

template <typename T>
class CPhJointFixed : public CPhJoint<T> {
public:
    explicit CPhJointFixed(CPhManager* manager) : CPhJoint<T>(manager) {}

    int GetType() const override { return PH_JOINT_FIXED; }
    int GetSize() const override { return int(sizeof(*this)); }
    // Index 0 or 1: the body and the frame's translation as its anchor, then the orientation capture.
    int SetBody(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame) override;
    // The body and a pure translation matrix of its anchor (local resp. world).
    int GetBody(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame) override;
    void PrepareRows() override { this->SetNumRows(6); }
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;
    // The weld has no saved row state and no matrix form.
    void SaveRowState(void*) override {}
    void GetMatrixRowCounts(int& unbounded, int& bounded) override { unbounded = bounded = 0; }
    void BuildMatrixRows(CPhMatrixRows&) override {}

    std::array<T, 6> m_forces{};
    Vec3 m_anchor0;
    Vec3 m_anchor1;   // world point without body 1
    Quat m_relative;  // conj(q0) * q1 (conj(q0) without body 1) at the capture

protected:
    CPhJointFixed(const CPhJointFixed& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointFixed(*this, manager); }

private:
    void CaptureOrientation();
};

using CPhJointFixedF = CPhJointFixed<float>;

extern template class CPhJointFixed<float>;

} // namespace PHYSICS
