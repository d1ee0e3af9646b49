// CPhysRigidBody: what every rigid body of the simulation plug-in shares above its body: the
// checked velocity write, the speed limits and shoot efficiency, and the impulse rule (a shot
// scaled by 1 - shoot efficiency, the velocities clamped to the speed limits afterwards). The
// plug-in's body supplies the impulse routine, the velocity store and GetVelocity.
#pragma once

#include "physics/iface/phys_obj.h"

class CPhysRigidBody : public CPhysObjRigid {
public:
    using CPhysObjRigid::CPhysObjRigid;

    // 42, 43: kept for ApplyImpulse.
    void SetMaxVelocity(float linear, float angular) override;
    void SetShootEfficiency(float efficiency) override { m_shoot_efficiency = efficiency; }
    // What 42 and 43 stored (a copy of the body takes them over).
    float GetMaxLinearVelocity() const { return m_max_linear; }
    float GetMaxAngularVelocity() const { return m_max_angular; }
    float GetShootEfficiency() const { return m_shoot_efficiency; }
    // 49: magnitude x direction at the point through the body's routine, then the velocities
    // clamped to the limits above 0 and written with SetVelocity.
    void ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float extra, int shot) override;
    // 53: a null pointer leaves that velocity. A vector with a component beyond +-99999 or NaN is
    // a broken expectation in debug builds; release builds report it once per object and leave
    // that velocity unchanged.
    void SetVelocity(const Vec3* linear, const Vec3* angular) override;

protected:
    // The body's impulse routine: the impulse at the world point; extra as the caller gave it.
    virtual void ApplyBodyImpulse(const Vec3& point, const Vec3& impulse, float extra) = 0;
    // Stores the checked velocities (either pointer may be null: that velocity stays).
    virtual void StoreVelocity(const Vec3* linear, const Vec3* angular) = 0;
    // The one report of a refused velocity (the message names the class and the vector): an
    // Error line here; a body may report through its own channel.
    virtual void ReportBadVelocity(const char* message) { Error("%s", message); }

private:
    // The vector when it is in range; null (after the report) when not.
    const Vec3* CheckedVelocity(const Vec3* velocity);

    float m_max_linear = 0.0f;   // 0 or less: no limit
    float m_max_angular = 0.0f;
    float m_shoot_efficiency = 0.0f;
    int m_reported_velocity = 0;
};
