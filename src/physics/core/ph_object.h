// CPhObject: the rigid body of the physics core. It holds mass properties in the body and the
// world frame, the pose (rotation and world centre of mass), velocities and force accumulators,
// and runs the per-step work the manager asks of every body of an island: PrepareStep before the
// solver (world tensors, gravity, damping, range check) and Integrate after it (clamps, pose,
// sleep counting).
//
// Velocity convention of the whole core: a world point p of the body moves with v + r x w,
// r = p - c (c the world centre of mass); a force F at p adds the torque F x r.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"
#include "physics/core/ph_base.h"

#include <cstdint>

namespace PHYSICS {

enum : uint32_t {
    PH_OBJ_QUIET_MASK = 0xffff,  // count of consecutive quiet steps
    PH_OBJ_SLEEPING = 0x10000,
    PH_OBJ_AUTOSLEEP = 0x20000,
    PH_OBJ_WOKEN = 0x40000,      // set by the owner on waking; lasts one step
    PH_OBJ_FLAGGED = 0x80000,    // the owner's mark (set by the plug-in's FlagPhysBody); the core keeps it
};

template <typename T>
class CPhObject : public CPhBase {
public:
    // Mass properties (23 floats). A mass of 0 marks an immovable body. The owner fills the
    // body-frame copy whole; the core never derives one field from another.
    struct t_mass_props {
        T mass;
        T inv_mass;
        T inertia[9];      // row by row
        T inv_inertia[9];  // row by row
        Vec3 com_offset;   // centre of mass in the body frame
    };
    static_assert(sizeof(t_mass_props) == 23 * sizeof(float), "23 floats");

    CPhObject();
    // A body still registered removes itself from its manager (no dangling list entry).
    ~CPhObject() override;
    CPhObject(const CPhObject&) = delete;
    CPhObject& operator=(const CPhObject&) = delete;

    // m_tm = transform (body frame), m_quat from it, translation moved to the world centre of mass.
    void SetTM(const Matrix44& tm);
    // The body-frame transform: m_tm with R * com_offset taken off its translation.
    void GetTM(Matrix44& out) const;
    // Adds F at a world point; with limit > 0 force and torque are scaled together so that the
    // velocity change rate they cause stays within limit. Out-of-range sums are reported and zeroed.
    void AddForceAtPoint(const Vec3& point, const Vec3& force, T limit);
    // World tensors, external accelerations (not for a woken body), damping, silent range check.
    // A NaN inverse mass is reported and the body sits this step out at rest.
    void PrepareStep(T dt, const Vec3& lin_acc, const Vec3& force, const Vec3& ang_acc, const Vec3& torque);
    // Range check with a log, clamps, position, orientation, motion measure and sleep counting.
    void Integrate(T dt);
    // One log line with the rotation columns and the translation of tm.
    void LogTM(const char* name, const Matrix44& tm);
    // v + (point - c) x w.
    Vec3 GetPointVelocity(const Vec3& point) const;

    // dst = adjugate(src) / det and 1; for det <= 0 dst keeps the undivided adjugate and 0.
    static int Invert3x3(T* dst, const T* src);

    CPhManager* m_manager = nullptr;
    int32_t m_list_entry = -1;
    int32_t m_group = -1;
    int32_t m_joint_links = -1;
    int32_t m_solver_index = 0;
    CBaseObject* m_owner = nullptr;  // the plug-in's object; names the body in error reports
    t_mass_props m_local{};
    t_mass_props m_world{};
    Vec3 m_vel, m_avel, m_force, m_torque;
    Matrix44 m_tm;
    Quat m_quat{0.0f, 0.0f, 0.0f, 0.0f};  // (x, y, z, w), kept in step with m_tm
    T m_motion = 0;
    uint32_t m_flags = PH_OBJ_AUTOSLEEP;
    T m_sleep_threshold = 1;
    int32_t m_sleep_steps = 5;
    T m_max_vel = 0;   // 0 or less: no clamp
    T m_max_avel = 0;
    T m_lin_damping = 0;
    T m_ang_damping = 0;
};

using CPhBody = CPhObject<float>;

// The body, or null when it is null or immovable (mass 0).
template <typename T>
CPhObject<T>* MovableOrNull(CPhObject<T>* body)
{
    return body && body->m_local.mass != 0 ? body : nullptr;
}

// M v for a 3x3 matrix stored row by row.
inline Vec3 Mat33MulVec(const float* m, const Vec3& v)
{
    return Vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// q / |q| when |q|^2 > 0; otherwise q stays.
void QuatNormalize(Quat& q);
// I = R I R^T, R the rotation part of m.
void RotateInertiaTensor(float* tensor, const Matrix44& m);
// One error line through the body's owner naming the owner's scene object; nothing without a
// body or an owner.
void ReportPhysObjError(const CPhBody* body, const char* message);

extern template class CPhObject<float>;

} // namespace PHYSICS
