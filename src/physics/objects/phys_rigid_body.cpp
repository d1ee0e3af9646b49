/*
 * Keeps a rigid body's velocities finite and within its speed limits. An impulse is first applied
 * by the derived body, then the resulting velocities are read back, clamped and written through
 * the same checked setter that outside callers use. The setter hands the derived body a null
 * pointer for a velocity that is to stay as it is. The limits take effect in the impulse path
 * only; a direct velocity write is checked for range but not clamped.
 */
#include "physics/objects/phys_rigid_body.h"

#include "foundation/kernel/assert.h"

#include <cstdio>

namespace {

// Scales the vector down to the limit when the limit is above 0 and the vector is longer.
void ClampLength(Vec3& v, float limit)
{
    const float length = Vec3Length(v);
    if (limit > 0.0f && length > limit)
        Vec3ScaleInPlace(v, limit / length);
}

}  // namespace

void CPhysRigidBody::SetMaxVelocity(float linear, float angular)
{
    m_max_linear = linear;
    m_max_angular = angular;
}

void CPhysRigidBody::ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float extra, int shot)
{
    // With an efficiency of 0.25, a shot of magnitude 100 arrives as 75.
    if (shot)
        magnitude *= 1.0f - m_shoot_efficiency;
    ApplyBodyImpulse(*point, Vec3Scale(*direction, magnitude), extra);
    Vec3 linear, angular;
    // Read after the impulse, so the clamp covers the body's total velocity and not just the part
    // this impulse added.
    GetVelocity(&linear, &angular);
    ClampLength(linear, m_max_linear);
    ClampLength(angular, m_max_angular);
    SetVelocity(&linear, &angular);
}

void CPhysRigidBody::SetVelocity(const Vec3* linear, const Vec3* angular)
{
    StoreVelocity(CheckedVelocity(linear), CheckedVelocity(angular));
}

const Vec3* CPhysRigidBody::CheckedVelocity(const Vec3* velocity)
{
    if (!velocity || IsSaneVector(*velocity))
        return velocity;
    // The flag is set on the first refusal and is shared by linear and angular velocities, so
    // later ones are dropped without a message.
    if (!m_reported_velocity) {
        m_reported_velocity = 1;
        char message[160];
        std::snprintf(message, sizeof(message), "%s: velocity (%f,%f,%f) out of range", GetRTTI()->GetName(),
                      double(velocity->x), double(velocity->y), double(velocity->z));
        ReportBadVelocity(message);
    }
#ifndef NDEBUG
    AssertFailed("physics/objects/phys_rigid_body", __LINE__);
#endif
    return nullptr;
}
