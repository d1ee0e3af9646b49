/*
 * Carries a rigid body through a step and converts between its owner's transform and the stored
 * one. PrepareStep brings the local mass data into world space and applies acceleration and
 * damping; after the solvers have run, Integrate moves the body, updates its sleep counter and
 * clears the forces. The stored transform is placed at the centre of mass, not at the owner's
 * origin. Force and torque add up between steps, so a lasting force has to be applied again for
 * each one.
 */
#include "physics/core/ph_object.h"

#include "foundation/kernel/assert.h"
#include "physics/core/ph_manager.h"

#include <cmath>

namespace PHYSICS {

namespace {

void LogVec(CBaseObject& object, const char* name, const Vec3& v)
{
    object.Log("%s: [%f,%f,%f]", name, double(v.x), double(v.y), double(v.z));
}

} // namespace

void QuatNormalize(Quat& q)
{
    float length_sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (length_sq > 0.0f) {
        float inv = 1.0f / std::sqrt(length_sq);
        q.x *= inv;
        q.y *= inv;
        q.z *= inv;
        q.w *= inv;
    }
}

// Computes R I R^T in place, with R the rotation part of m. rt must be complete before the second
// loop overwrites tensor. The same product serves the inverse tensor, because the inverse of R I
// R^T is R I^-1 R^T.
void RotateInertiaTensor(float* tensor, const Matrix44& m)
{
    float rt[9];  // I R^T
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rt[3 * r + c] = tensor[3 * r] * m.m[4 * c] + tensor[3 * r + 1] * m.m[4 * c + 1] +
                            tensor[3 * r + 2] * m.m[4 * c + 2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            tensor[3 * r + c] = m.m[4 * r] * rt[c] + m.m[4 * r + 1] * rt[3 + c] + m.m[4 * r + 2] * rt[6 + c];
}

void ReportPhysObjError(const CPhBody* body, const char* message)
{
    if (!body || !body->m_owner)
        return;
    const char* name = body->m_owner->GetSceneObjectName();
    body->m_owner->Log("SPECIAL ASSERT: OBJECT:\"%s\" : %s\n", name ? name : "", message);
}

template <typename T>
CPhObject<T>::CPhObject()
{
    m_tm.SetIdentity();
}

// The manager's lists hold raw body pointers, so a body still registered has to leave them before
// it dies.
template <typename T>
CPhObject<T>::~CPhObject()
{
    if (m_manager && m_list_entry != -1)
        m_manager->RemoveObject(this);
}

// Divides the adjugate by the determinant; dst must not overlap s, which is read until det is
// known. For diag(2, 4, 5), dst[0] is 20 and det 40, giving 0.5. A zero, negative or NaN
// determinant returns 0 and leaves the undivided adjugate in dst.
template <typename T>
int CPhObject<T>::Invert3x3(T* dst, const T* s)
{
    dst[0] = s[4] * s[8] - s[5] * s[7];
    dst[1] = s[2] * s[7] - s[1] * s[8];
    dst[2] = s[1] * s[5] - s[2] * s[4];
    dst[3] = s[5] * s[6] - s[3] * s[8];
    dst[4] = s[0] * s[8] - s[2] * s[6];
    dst[5] = s[2] * s[3] - s[0] * s[5];
    dst[6] = s[3] * s[7] - s[4] * s[6];
    dst[7] = s[1] * s[6] - s[0] * s[7];
    dst[8] = s[0] * s[4] - s[1] * s[3];
    T det = s[0] * dst[0] + s[1] * dst[3] + s[2] * dst[6];
    if (!(det > 0))
        return 0;
    T inv = T(1) / det;
    for (int i = 0; i < 9; ++i)
        dst[i] *= inv;
    return 1;
}

// m_quat is set too because Integrate rebuilds the rotation from it. Without rotation, position
// (5, 0, 0) and com_offset (0, 1, 0) are stored as (5, 1, 0); GetTM takes the offset off again.
template <typename T>
void CPhObject<T>::SetTM(const Matrix44& tm)
{
    m_tm = tm;
    m_quat = QuatFromMatrix(tm);
    Vec3 offset = Mat34RotateVector(m_tm, m_local.com_offset);
    m_tm.SetTranslation(Vec3Add(m_tm.GetTranslation(), offset));
}

template <typename T>
void CPhObject<T>::GetTM(Matrix44& out) const
{
    out = m_tm;
    out.SetTranslation(Vec3Sub(m_tm.GetTranslation(), Mat34RotateVector(m_tm, m_local.com_offset)));
}

template <typename T>
Vec3 CPhObject<T>::GetPointVelocity(const Vec3& point) const
{
    return Vec3Add(m_vel, Vec3Cross(Vec3Sub(point, m_tm.GetTranslation()), m_avel));
}

template <typename T>
void CPhObject<T>::AddForceAtPoint(const Vec3& point, const Vec3& force, T limit)
{
    Vec3 r = Vec3Sub(point, m_tm.GetTranslation());
    Vec3 torque = Vec3Cross(force, r);
    T h = 1;
    // A limit of 0 or less leaves h at 1. Otherwise one factor scales force and torque alike:
    // limit 2 with a u of length 8 gives 4 < 64 and h = 0.25.
    if (limit > 0) {
        Vec3 w = Mat33MulVec(m_world.inv_inertia, torque);
        Vec3 u = Vec3Add(Vec3Scale(force, m_world.inv_mass), Vec3Cross(w, r));
        T u_sq = Vec3LengthSq(u);
        if (limit * limit < u_sq)
            h = limit / std::sqrt(u_sq);
    }
    Vec3AddTo(m_force, Vec3Scale(force, h));
    Vec3AddTo(m_torque, Vec3Scale(torque, h));
    // Going out of range drops the whole sum, including what earlier calls added.
    if (!PhVecInRange(m_force, 1e8f) || !PhVecInRange(m_torque, 1e8f)) {
        ReportPhysObjError(this, "force | torque | vel | avel -> above limits");
        m_force = m_torque = Vec3();
    }
}

template <typename T>
void CPhObject<T>::PrepareStep(T dt, const Vec3& lin_acc, const Vec3& force, const Vec3& ang_acc,
                               const Vec3& torque)
{
    // Starts from m_local each time; rotating the previous world tensors again would pile up
    // rotations.
    m_world = m_local;
    RotateInertiaTensor(m_world.inertia, m_tm);
    RotateInertiaTensor(m_world.inv_inertia, m_tm);
    if (std::isnan(m_world.inv_mass)) {
        ReportPhysObjError(this, "NAN mass object");
#ifndef NDEBUG
        AssertFailed("physics/object/ph_object_sup", 90);
#endif
        // Sits the step out at rest: no motion from this body's own velocities or forces.
        m_vel = m_avel = m_force = m_torque = Vec3();
        m_world.inv_mass = 0;
        for (T& e : m_world.inv_inertia)
            e = 0;
        return;
    }
    if (!(m_flags & PH_OBJ_WOKEN)) {
        Vec3AddTo(m_vel, Vec3Scale(lin_acc, dt));
        Vec3AddTo(m_force, force);
        Vec3AddTo(m_torque, torque);
        Vec3AddTo(m_torque, Mat33MulVec(m_world.inertia, ang_acc));
    } else {
        // A trial step after a wake is force-free: an owner's force that balances gravity at rest
        // (a spring) would otherwise fling the body without the gravity it was balancing.
        m_force = m_torque = Vec3();
    }
    Vec3ScaleInPlace(m_vel, 1 - dt * m_lin_damping);
    Vec3ScaleInPlace(m_avel, 1 - dt * m_ang_damping);
    const T limit = 99999;
    if (!PhVecInRange(m_force, limit) || !PhVecInRange(m_torque, limit) || !PhVecInRange(m_vel, limit) ||
        !PhVecInRange(m_avel, limit))
        m_force = m_torque = m_vel = m_avel = Vec3();
}

template <typename T>
void CPhObject<T>::LogTM(const char* name, const Matrix44& tm)
{
    const float* m = tm.m;
    Log("%s: x:[%f,%f,%f], y:[%f,%f,%f], z:[%f,%f,%f], pos:[%f,%f,%f] ", name, double(m[0]), double(m[4]),
        double(m[8]), double(m[1]), double(m[5]), double(m[9]), double(m[2]), double(m[6]), double(m[10]),
        double(m[3]), double(m[7]), double(m[11]));
}

template <typename T>
void CPhObject<T>::Integrate(T dt)
{
    const T limit = 9999999;
    if (!PhVecInRange(m_vel, limit) || !PhVecInRange(m_avel, limit)) {
        // The old values are kept only for the log. With both velocities zeroed, the body holds
        // its place for this step.
        Vec3 vel = m_vel, avel = m_avel;
        m_vel = m_avel = Vec3();
        Log("Error updating physic object");
        LogTM("TM", m_tm);
        LogVec(*this, "Vel", vel);
        LogVec(*this, "Avel", avel);
        LogVec(*this, "Force", m_force);
        LogVec(*this, "Torque", m_torque);
    }
    if (m_max_vel > 0 && Vec3LengthSq(m_vel) > m_max_vel * m_max_vel)
        Vec3ClampLength(m_vel, m_max_vel);
    if (m_max_avel > 0 && Vec3LengthSq(m_avel) > m_max_avel * m_max_avel)
        Vec3ClampLength(m_avel, m_max_avel);

    // Moves with the velocity already updated in this step. The orientation takes a first-order
    // step, q += dt/2 * q * (avel, 0), which changes the quaternion's length, so it is normalized
    // before the matrix is rebuilt.
    Vec3 position = Vec3Add(m_tm.GetTranslation(), Vec3Scale(m_vel, dt));
    Quat spin = QuatMultiply(m_quat, Quat(m_avel.x, m_avel.y, m_avel.z, 0.0f));
    T half = T(0.5) * dt;
    m_quat.x += half * spin.x;
    m_quat.y += half * spin.y;
    m_quat.z += half * spin.z;
    m_quat.w += half * spin.w;
    QuatNormalize(m_quat);
    QuatToMatrix(m_quat, m_tm);
    m_tm.SetTranslation(position);

    // A sum of squares, so m_sleep_threshold is in squared units: speed 0.1 and spin 0.2 give
    // 0.05.
    m_motion = Vec3LengthSq(m_avel) + Vec3LengthSq(m_vel);
    if (m_flags & PH_OBJ_AUTOSLEEP) {
        bool quiet = m_motion < m_sleep_threshold;
        uint32_t counter = m_flags & PH_OBJ_QUIET_MASK;
        // In the trial step after a wake, one quiet step is enough to set the sleeping flag,
        // though SleepTestGroup clears it again if a tied body must stay awake. In other steps the
        // counter grows by one per quiet step, and a step with too much motion resets it.
        if (m_flags & PH_OBJ_WOKEN) {
            counter = quiet ? 1 : 0;
            if (quiet)
                m_flags |= PH_OBJ_SLEEPING;
        } else {
            counter = quiet ? ((counter + 1) & PH_OBJ_QUIET_MASK) : 0;
        }
        m_flags = (m_flags & ~PH_OBJ_QUIET_MASK) | counter;
    }
    m_flags &= ~PH_OBJ_WOKEN;
    m_force = m_torque = Vec3();
}

// The member templates are defined in this source file, so another T would need its own
// instantiation here to link.
template class CPhObject<float>;

} // namespace PHYSICS
