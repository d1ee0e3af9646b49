// CPhJointRagdoll: the ball-and-socket joint of ragdoll bones and ball-socket actuators. It pins
// frame 0's origin on body 0 to frame 1's origin on body 1 (or a world point) and may limit the
// swing of frame 0's Z axis toward Y (limit 0) and toward X (limit 1) and its twist about Z
// (limit 2), or resist free rotation with an angular friction.
#pragma once

#include "physics/core/ph_joint_framed.h"

#include <array>

namespace PHYSICS {

template <typename T>
class CPhJointRagdoll : public CPhJointFramed<T> {
public:
    explicit CPhJointRagdoll(CPhManager* manager);

    // Disables all three limits, then enables limit i for each set bit i of mask with
    // (ranges[2i], ranges[2i+1]), the given error reduction and softness.
    void SetLimits(int mask, const T ranges[6], T errred, T softmix);
    // The violations and correction axes (frame 1's coordinates) of the enabled limits.
    void EvaluateLimits();
    // Body 1 and a reference to the stored frame 1.
    void GetBody1FrameRef(CPhObject<T>** body, Matrix44** frame);

    int GetType() const override { return PH_JOINT_RAGDOLL; }
    int GetSize() const override { return int(sizeof(*this)); }
    int GetNumLimits() const override { return 3; }
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    // Friction torque = torque when enable is non-zero, else 0; extra is only kept.
    int SetFriction(int enable, float torque, float extra) override;
    int GetFriction(int* enabled, float* torque, float* extra) const override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override;

    std::array<CPhJointLimit, 3> m_limits{};
    uint8_t m_built_rows = 0;  // bits 0-2 limit rows, bits 4-6 friction rows of axes 0-2
    std::array<Vec3, 3> m_limit_axes{};
    std::array<T, 3> m_violations{};
    T m_friction = 0;
    T m_friction_extra = 0;
    std::array<T, 3> m_linear_forces{};
    std::array<T, 3> m_angular_forces{};
    T m_last_error = 0;  // length of the positional error of the previous step

protected:
    CPhJointRagdoll(const CPhJointRagdoll& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointRagdoll(*this, manager); }
};

using CPhJointRagdollF = CPhJointRagdoll<float>;

extern template class CPhJointRagdoll<float>;

} // namespace PHYSICS
