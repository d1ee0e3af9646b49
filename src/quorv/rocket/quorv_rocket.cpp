// CQuorvRocket: enabling, placement, targets, the homing step and the end checks.
#include "quorv/rocket/quorv_rocket.h"

#include "foundation/math/look_at.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

// Flies a box body toward a goal by rewriting its pose and velocity before each physics step and
// checking after it whether the flight is over. SetEnabled creates and destroys the body and both
// updaters together, so a non-null m_body means the rocket is in flight. Step steers and can end
// the flight on arrival; CheckImpact ends it on age or contact and otherwise passes the pose on.
// Both finish through End, which deletes the very updater that is calling, so they must return
// straight after it.
CQuorvRocket::CQuorvRocket(CQuorvSimCtx* ctx, int32_t create_flags) : CPhysObjBase(create_flags), m_ctx(ctx)
{
    m_tm.SetIdentity();
}

// Unregisters through the context, which must therefore outlive the rocket.
CQuorvRocket::~CQuorvRocket() { SetEnabled(0); }

Matrix44 CQuorvRocket::BodyTM(const Matrix44& tm) const
{
    Matrix44 body = tm;
    // With a half length of 6 and the nose along world z, a rocket at the origin gets its body
    // centred at (0, 0, 6).
    body.SetTranslation(Vec3Add(tm.GetTranslation(), Vec3Scale(tm.GetAxisZ(), m_half_length)));
    return body;
}

int CQuorvRocket::Init(CSceneObject* object)
{
    m_object = object;
    if (object) {
        m_tm = object->GetLocalTM();
        ObbRecord box;
        object->GetWorldOBB(&box);
        m_half_length = box.Extent(2);
        // The body has a square cross-section, so the smaller side is used: extents of 2 and 3
        // give 2.
        m_half_width = std::min(box.Extent(0), box.Extent(1));
    } else {
        m_tm.SetIdentity();
    }
    SetEnabled(1);
    return 1;
}

int CQuorvRocket::SetEnabled(int on)
{
    if (!on) {
        if (m_body)
            m_ctx->DestroyPhysObj(m_body);
        m_body = nullptr;
        if (m_pre_updater)
            m_ctx->RemovePreStepUpdater(m_pre_updater.get());
        m_pre_updater.reset();
        if (m_post_updater)
            m_ctx->RemovePostStepUpdater(m_post_updater.get());
        m_post_updater.reset();
        return 1;
    }
    // Enabling twice therefore replaces the body and updaters instead of registering a second set.
    // The target, the launcher and the impact flag are carried over.
    SetEnabled(0);
    m_body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    if (!m_body)
        return 0;
    m_body->composite = this;
    m_body->SetPrimitiveBox(Vec3(m_half_width, m_half_width, m_half_length));
    m_body->SetDensity(0.1f);
    m_body->SetFrictionElasticity(0.002f, 0.0f);
    m_body->SetSleepThreshold(0.0001f);
    m_body->SetWorldTM(BodyTM(m_tm));
    m_body->SyncPhysObject();
    m_pre_updater = std::make_unique<CQuorvScriptedPreStepUpdater>(this);
    m_ctx->AddPreStepUpdater(m_pre_updater.get());
    m_post_updater = std::make_unique<CQuorvRocketPostStepUpdater>(this);
    m_ctx->AddPostStepUpdater(m_post_updater.get());
    // Each enable restarts the flight clock, so SetFlightTime has an effect only when called
    // afterwards.
    m_launch_time = m_ctx->GetGameClock();
    return 1;
}

float CQuorvRocket::GetFlightTime() const { return m_ctx->GetGameClock() - m_launch_time; }

// At clock 100 an age of 4.5 puts the launch at 95.5, which leaves half a second of the default 5
// second lifetime.
void CQuorvRocket::SetFlightTime(float age) { m_launch_time = m_ctx->GetGameClock() - age; }

int CQuorvRocket::SetTM(const Matrix44* tm)
{
    m_tm = *tm;
    if (m_body)
        m_body->SetWorldTM(BodyTM(m_tm));
    return 1;
}

void CQuorvRocket::GetWorldBounds(Vec3* minimum, Vec3* maximum)
{
    if (m_body)
        m_body->GetWorldBounds(minimum, maximum);
}

void CQuorvRocket::SetVelocity(const Vec3* linear, const Vec3* angular)
{
    if (m_body)
        m_body->SetVelocity(linear, angular);
}

void CQuorvRocket::GetVelocity(Vec3* linear, Vec3* angular)
{
    if (m_body)
        m_body->GetVelocity(linear, angular);
    else
        CPhysObjBase::GetVelocity(linear, angular);
}

int CQuorvRocket::SetTarget(CSceneObject* target, const Vec3& point)
{
    const CObjReferenceable* part = target ? target->GetSceneObjectRef() : nullptr;
    // Held as an object reference rather than a pointer, so a target destroyed in flight resolves
    // to null in GetTarget instead of dangling.
    m_target = part ? CObjRef(*part) : CObjRef();
    m_target_point = point;
    return 1;
}

int CQuorvRocket::GetTarget(CSceneObject** target, Vec3* point) const
{
    *target = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_target.Get()));
    *point = m_target_point;
    return 1;
}

Vec3 CQuorvRocket::GoalPoint() const
{
    CSceneObject* target = nullptr;
    Vec3 point;
    GetTarget(&target, &point);
    return target ? target->GetLocalTM().TransformPoint(point) : point;
}

void CQuorvRocket::End()
{
    OnImpact();
    SetEnabled(0);
}

void CQuorvRocket::Step(float dt)
{
    if (!m_body) {
        CV_ASSERT(m_body);
        return;
    }
    const Vec3 goal = GoalPoint();
    Vec3 velocity, spin;
    m_body->GetVelocity(&velocity, &spin);
    const Vec3 position = m_body->GetWorldTM().GetTranslation();
    Vec3 to_goal = Vec3Sub(goal, position);
    const float distance = Vec3Length(to_goal);
    // Tested before the division by distance below, which would otherwise divide by zero at the
    // goal.
    if (distance < kArrivalDistance) {
        End();  // the updaters go too: nothing of this call is touched after it
        return;
    }
    to_goal = Vec3Scale(to_goal, 1.0f / distance);
    float speed = Vec3Length(velocity);
    Vec3 heading;
    Matrix44 tm = m_body->GetWorldTM();
    // A nearly still rocket has no usable direction of travel, so its nose stands in for it and
    // the division by speed is avoided.
    if (speed < kRestSpeed) {
        heading = tm.GetAxisZ();
        speed = kRestSpeed;
    } else {
        heading = Vec3Scale(velocity, 1.0f / speed);
    }
    const float step_gain = m_acceleration * dt;
    Vec3 axis = Vec3Cross(to_goal, heading);
    const float axis_length = Vec3Length(axis);
    // The cross product's length is the sine of the angle between travel and goal. Near zero there
    // is no stable axis to turn about, so the rocket keeps its heading and only accelerates.
    if (axis_length > 0.001f) {
        axis = Vec3Scale(axis, 1.0f / axis_length);
        float c = Vec3Dot(tm.GetAxisZ(), to_goal);
        // The larger cosine is the smaller angle, so this turns by the angle still needed or by
        // the step limit, whichever is less. At the default rate and dt 1/60 the limit is 6
        // degrees, cosine 0.9945: a goal 90 degrees off gives a 6 degree turn, one 3 degrees off
        // (0.9986) is met exactly. The clamp keeps rounding from pushing acos out of its domain.
        c = std::clamp(std::max(c, std::cos(m_turn_rate * dt)), -1.0f, 1.0f);
        // The rotation routine turns by -angle about its axis: about D x V that is the turn toward
        // the goal.
        Matrix44 turn;
        AxisAngleMatrix(axis, std::acos(c), 0.0001f, turn);
        tm = turn.Multiply(tm);
        // The position is not moved back first: each turning step adds half a length ahead.
        tm.SetTranslation(Vec3Add(position, Vec3Scale(tm.GetAxisZ(), m_half_length)));
        m_body->SetWorldTM(tm);
        if (c < 0.0f)
            speed = std::max(speed - step_gain, 0.0f);
        else if (speed < m_max_speed)
            speed += step_gain;
    } else if (speed < m_max_speed) {
        // The maximum is tested before the gain is added, so the speed can end up to one gain
        // above it: about 8.3 at the default acceleration and dt 1/60.
        speed += step_gain;
    }
    Vec3 linear = Vec3Scale(tm.GetAxisZ(), speed);
    if (!IsSaneVector(linear))
        linear = Vec3(0.0f, 0.0f, 0.0f);
    const Vec3 none(0.0f, 0.0f, 0.0f);
    // Spin is zeroed in every step because turning is done only through the transform above.
    m_body->SetVelocity(&linear, &none);
    // Stretching the box by the distance of one step keeps a fast rocket from skipping over thin
    // obstacles. At speed 600 and dt 1/60 it adds 10 to the half length of 6. The size is worked
    // out from m_half_length each time, so it does not build up.
    m_body->SetPrimitiveBox(Vec3(m_half_width, m_half_width, Vec3Length(linear) * dt + m_half_length));
    m_body->SetMoving();
}

int CQuorvRocket::IsHit(const CQuorvRBody* other, float age) const
{
    if (!other)
        return 0;  // the other body has gone
    if (m_ctx->GetBodyFlags(other) & kPassThroughBodyFlag)
        return 0;
    // A body marked 0x20 is ignored at age 0.1 and can be hit from 0.2 on, unless it also carries
    // one of the never-hit marks.
    if (age < kLaunchGuard && (other->categoryFlags & kLaunchGuardFlag))
        return 0;
    return (other->categoryFlags & kNeverHitMarks) ? 0 : 1;
}

void CQuorvRocket::CheckImpact(float, int last)
{
    if (!m_body) {
        CV_ASSERT(m_body);
        return;
    }
    const float age = m_ctx->GetGameClock() - m_launch_time;
    if (age > m_lifetime) {
        End();
        return;
    }
    CQuorvColCache* cache = m_ctx->GetColCache();
    bool in_launcher = false;
    for (int32_t pair = cache->FirstPair(m_body); pair >= 0; pair = cache->NextPair(m_body, pair)) {
        const CQuorvRBody* other = cache->GetPairOther(pair);
        // The launcher is skipped only while some pair still holds it. The first check that finds
        // none clears m_launcher, so touching that body later is a hit; SetLauncher must therefore
        // come before the first check.
        if (m_launcher && other == m_launcher) {
            in_launcher = true;
            continue;
        }
        if (IsHit(other, age)) {
            // End destroys the body whose pairs are being walked, so the loop cannot go on.
            End();
            return;
        }
    }
    if (!in_launcher)
        m_launcher = nullptr;
    // The pose is published once a frame; until then GetTM answers with the previous one.
    if (last) {
        m_tm = m_body->GetWorldTM();
        ChangeTM(&m_tm);
    }
}
