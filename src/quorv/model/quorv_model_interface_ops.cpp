// CQuorvModelInterface: operations on the whole model (enable, wake, rest, mass, friction,
// owner, velocity) and its pushes (explosions, ray impulses, actuators bound after loading).
#include "quorv/model/quorv_model_interface.h"

#include "quorv/actuators/actuator2.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

namespace {

// The squared distance from p to the segment a-b.
float PointSegmentDistanceSq(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = Vec3Sub(b, a);
    const float length_sq = Vec3LengthSq(ab);
    // A segment of zero length would divide by zero, so t stays 0 and the distance is measured to
    // a.
    float t = length_sq > 0.0f ? Vec3Dot(Vec3Sub(p, a), ab) / length_sq : 0.0f;
    // Clamping keeps the closest point on the segment. For a at x = 0, b at x = 4 and p at x = 6,
    // t goes from 1.5 to 1 and the squared distance is 4.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Vec3LengthSq(Vec3Sub(p, Vec3Add(a, Vec3Scale(ab, t))));
}

}  // namespace

bool CQuorvModelInterface::IsJointBroken(const CPhJointF* joint)
{
    PHYSICS::CPhJointParams params;
    joint->GetParamBlock(params);
    return (params.flags & PHYSICS::PH_JF_BROKEN) != 0;
}

// Falls with the square of the distance: strength 100 and radius 10 give 75 at distance 5, 0 at
// distance 10 and negative values beyond. The radius must not be zero.
float ExplosionFalloff(float strength, float distance_sq, float radius)
{
    return strength * (1.0f - distance_sq * (1.0f / (radius * radius)));
}

int ExplosionPush(const Vec3& point, const Vec3& centre, float radius, float strength, Vec3* direction, float* push)
{
    const Vec3 d = Vec3Sub(point, centre);
    const float distance = Vec3Length(d);
    // A point at the centre has no direction to be pushed in, and dividing by its distance would
    // blow up. Written as a negated test, it also rejects a distance that is not a number. The
    // outputs are untouched in this case.
    if (!(distance > 0.0001f))
        return 0;
    *push = ExplosionFalloff(strength, distance * distance, radius);
    *direction = Vec3Scale(d, 1.0f / distance);
    // Points beyond the radius have a negative push and return 0, although both outputs have been
    // written by then, so callers must test the result. Exactly at the radius the result is 1 with
    // a push of 0.
    return *push >= 0.0f ? 1 : 0;
}

int CQuorvModelInterface::SetEnabled(int on)
{
    // Bodies are enabled before the joints are attached to them, and joints are detached before
    // the bodies are disabled, so no unbroken joint links disabled bodies in between.
    if (on) {
        for (t_body& record : m_bodies)
            record.body->SetEnabled(1);
        for (int i = 0; i < GetJointCount(); ++i)
            EnableJoint(i, 1);
    } else {
        for (int i = 0; i < GetJointCount(); ++i)
            EnableJoint(i, 0);
        for (t_body& record : m_bodies)
            record.body->SetEnabled(0);
    }
    return 1;
}

// The index is not checked here, so callers must stay within 0 and GetJointCount() - 1.
void CQuorvModelInterface::EnableJoint(int joint, int on)
{
    const t_joint& record = m_joints[size_t(joint)];
    if (IsJointBroken(record.joint))
        return;
    if (!on) {
        // The record keeps its body indices, which is how a later call with on set finds the
        // bodies again.
        record.joint->UnlinkBodies();
        return;
    }
    if (const CQuorvRBody* body = GetBody(record.body0))
        record.joint->SetBody0(body->physBody);
    if (const CQuorvRBody* body = GetBody(record.body1))
        record.joint->SetBody1(body->physBody);
}

int CQuorvModelInterface::WakeAll()
{
    for (t_body& record : m_bodies)
        record.body->SetMoving();
    return GetBodyCount();
}

void CQuorvModelInterface::WakeAllAndClearRest()
{
    // Waking comes first, so the rest flags end up cleared whatever SetMoving does to them.
    WakeAll();
    for (t_body& record : m_bodies) {
        if (PHYSICS::CPhBody* phys = record.body->physBody)
            phys->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_SLEEPING | PHYSICS::PH_OBJ_WOKEN | PHYSICS::PH_OBJ_QUIET_MASK);
    }
}

int CQuorvModelInterface::AreAllBodiesInactive() const
{
    for (const t_body& record : m_bodies)
        if (record.body->IsMoving())
            return 0;
    return 1;
}

// A body passes when at least one quiet bit is set and the sleeping bit is not. Bodies without a
// physics body are ignored, so a model with no bodies counts as at rest.
int CQuorvModelInterface::IsAtRest() const
{
    for (const t_body& record : m_bodies) {
        const PHYSICS::CPhBody* phys = record.body->physBody;
        if (phys && ((phys->m_flags & PHYSICS::PH_OBJ_QUIET_MASK) == 0 || (phys->m_flags & PHYSICS::PH_OBJ_SLEEPING)))
            return 0;
    }
    return 1;
}

CQuorvModelInterface::CPhJointF* CQuorvModelInterface::GetJoint(int joint) const
{
    // Any index outside the list gives null, which playback relies on to skip items that name a
    // joint the model does not have.
    return joint >= 0 && joint < GetJointCount() ? m_joints[size_t(joint)].joint : nullptr;
}

float CQuorvModelInterface::GetTotalMass() const
{
    float total = 0.0f;
    for (const t_body& record : m_bodies)
        total += record.body->GetMass();
    return total;
}

void CQuorvModelInterface::SetBodyFriction(int body, float value)
{
    CQuorvRBody* target = GetBody(body);
    if (!target)
        return;
    float density = 0.0f, friction = 0.0f, elasticity = 0.0f;
    // The setter takes friction and elasticity together, so the current elasticity is read first
    // and passed back unchanged.
    target->GetMaterial(&density, &friction, &elasticity);
    target->SetFrictionElasticity(value, elasticity);
}

int CQuorvModelInterface::SetBodiesOwner(CPhysObjBase* owner)
{
    for (t_body& record : m_bodies)
        record.body->composite = owner;
    return 1;
}

// Adds the spin's share, angular cross offset from the body's origin, to the linear velocity. An
// angular velocity of (0,0,2) at offset (1,0,0) adds (0,2,0). A null point gives the linear
// velocity alone, and an unknown body gives zero.
void CQuorvModelInterface::GetPointVelocity(int body, const Vec3* point, Vec3* out) const
{
    CQuorvRBody* target = GetBody(body);
    *out = Vec3(0.0f, 0.0f, 0.0f);
    if (!target)
        return;
    Vec3 linear, angular;
    target->GetVelocity(&linear, &angular);
    *out = linear;
    if (point)
        *out = Vec3Add(linear, Vec3Cross(angular, Vec3Sub(*point, target->worldTM.GetTranslation())));
}

CQuorvRBody* CQuorvModelInterface::FindNearestBody(const Vec3& point) const
{
    CQuorvRBody* nearest = nullptr;
    float best = 0.0f;
    for (const t_body& record : m_bodies) {
        const float distance_sq = record.body->DistanceSqToPoint(point);
        // The first body is taken without comparing, so the starting value of best does not
        // matter. Ties keep the earlier body.
        if (!nearest || distance_sq < best) {
            nearest = record.body;
            best = distance_sq;
        }
    }
    return nearest;
}

int CQuorvModelInterface::ApplyExplosion(const Vec3& centre, float radius, float strength, float)
{
    if (m_bodies.empty())
        return 0;
    // The first body's category decides the factor for the whole model.
    const float factor = (m_bodies[0].body->categoryFlags & QBC_SOFT) ? kExplosionSoftFactor : 1.0f;
    for (t_body& record : m_bodies) {
        const Vec3 p = record.body->worldTM.GetTranslation();
        Vec3 direction;
        float push = 0.0f;
        if (ExplosionPush(p, centre, radius, strength, &direction, &push))
            record.body->ApplyImpulse(&p, &direction, push * factor, -1.0f, 0);
    }
    // This is the number of bodies in the model, not of those pushed: bodies outside the radius or
    // at the centre are counted too.
    return GetBodyCount();
}

void CQuorvModelInterface::ApplyRayImpulse(const Vec3& origin, const Vec3& direction, float magnitude, float limit,
                                           int efficiency)
{
    // The nearest body the ray hits; ties keep the earlier body.
    CQuorvRBody* chosen = nullptr;
    float nearest = 2e21f;
    for (t_body& record : m_bodies) {
        const float hit = record.body->RayCast(origin, direction);
        // A negative result is treated as a miss.
        if (hit >= 0.0f && hit < nearest) {
            nearest = hit;
            chosen = record.body;
        }
    }
    if (!chosen) {
        // If the ray hits nothing, the body whose origin is closest to the segment from origin to
        // origin + direction is used instead. The length of direction therefore matters here, and
        // a model with any bodies normally still receives the push.
        const Vec3 end = Vec3Add(origin, direction);
        float best = 2e21f;
        for (t_body& record : m_bodies) {
            const float distance_sq = PointSegmentDistanceSq(record.body->worldTM.GetTranslation(), origin, end);
            if (distance_sq < best) {
                best = distance_sq;
                chosen = record.body;
            }
        }
    }
    if (!chosen)
        return;
    // The whole model is woken, not just the chosen body, before the impulse is applied.
    WakeAll();
    chosen->ApplyImpulse(&origin, &direction, magnitude, limit, efficiency);
}

int CQuorvModelInterface::ClearActuatorFlag()
{
    // The flag is cleared before the loop, so each Rebuild already runs with it off.
    m_flags &= ~uint32_t(FLAG_ACTUATORS);
    for (CActuator2* actuator : m_actuators)
        actuator->Rebuild(0);
    return 1;
}
