// CPhJointFixed: welds body 0 to body 1 (or to the world). An anchor of each body is held
// together and the bodies' relative orientation is held at the one captured when body 0 was set.
#pragma once

#include "foundation/math/quat.h"
#include "physics/core/ph_joint_anchor.h"

#include <array>

namespace PHYSICS {

template <typename T>
class CPhJointFixed : public CPhJointTwoAnchors<T> {
public:
    explicit CPhJointFixed(CPhManager* manager) : CPhJointTwoAnchors<T>(manager) {}

    int GetType() const override { return PH_JOINT_FIXED; }
    int GetSize() const override { return int(sizeof(*this)); }
    void PrepareRows() override { this->SetNumRows(6); }
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;
    // The weld has no saved row state and no matrix form.
    void SaveRowState(void*) override {}
    void GetMatrixRowCounts(int& unbounded, int& bounded) override { unbounded = bounded = 0; }
    void BuildMatrixRows(CPhMatrixRows&) override {}

    std::array<T, 6> m_forces{};
    Quat m_relative;  // conj(q0) * q1 (conj(q0) without body 1) at the capture

protected:
    CPhJointFixed(const CPhJointFixed& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointFixed(*this, manager); }

    // With body 0: captures the relative orientation.
    void AnchorsChanged() override;
};

using CPhJointFixedF = CPhJointFixed<float>;

extern template class CPhJointFixed<float>;

} // namespace PHYSICS
