// CQuorvCar: the per-step suspension, roll correction, steering geometry and spin motors.
#include "quorv/car/quorv_car.h"

#include "physics/core/ph_joint_6dof.h"
#include "quorv/body/quorv_rbody.h"

#include <cfloat>
#include <cmath>

namespace {

using CPhJoint6DofF = PHYSICS::CPhJoint6Dof<float>;

constexpr float kLookAhead = 0.01666f;  // the spring acts one 1/60 s step ahead

// The frame re-orthonormalised with d as its X axis (its Y axis kept as near as it goes).
Matrix44 TurnedFrame(Matrix44 frame, const Vec3& d)
{
    // The vector d must have unit length and not be parallel to the frame's Y axis, or the cross
    // product has no direction to normalise. The translation is kept.
    Vec3 z = Vec3Cross(d, frame.GetAxisY());
    Vec3NormalizeUnchecked(z);
    Vec3 y = Vec3Cross(z, d);
    Vec3NormalizeUnchecked(y);
    frame.SetColumn(0, d);
    frame.SetColumn(1, y);
    frame.SetColumn(2, z);
    return frame;
}

} // namespace

void CQuorvCar::Step(float dt)
{
    CQuorvInterface_Scripted::Step(dt);
    // A car being driven is stepped even when its bodies sleep, since otherwise no command could
    // set it moving again.
    const bool driving = (m_drive_flags & (DRIVE_AI_MASK | DRIVE_MANUAL)) != 0;
    if (GetBodyCount() == 0 || (AreAllBodiesInactive() && !driving))
        return;
    Vec3 v, w;
    GetBody(0)->GetVelocity(&v, &w);
    const Vec3 x_axis = m_tm.GetAxisX(), z_axis = m_tm.GetAxisZ();
    const bool forward = Vec3Dot(v, z_axis) >= 0.0f;
    // The limit is on the squared speed, so slow means below 0.1.
    const bool slow = Vec3Dot(v, v) < 0.01f;
    float ratios[kMaxWheels] = {};
    for (int i = 0; i < m_wheel_count; ++i)
        ratios[i] = UpdateSuspension(m_wheels[i]);
    ApplySwayCorrection(ratios);

    const bool ai = (m_drive_flags & DRIVE_AI_MASK) != 0;
    float radius = kStraight;
    const uint32_t command = DriveCommand(Vec3Dot(v, z_axis), dt, &radius);
    // Righting the car drops its rotation, keeps its position and ends the step before any
    // steering or motor change.
    if (command & CMD_UPRIGHT) {
        Matrix44 upright;
        upright.SetIdentity();
        upright.SetTranslation(m_tm.GetTranslation());
        SetTransform(upright);
        return;
    }
    if (!ai) {
        UpdateSteering(command, Vec3Length(v), dt);
        radius = std::fabs(m_steering) > 0.001f ? m_wheelbase / std::tan(m_steering) : kStraight;
    }
    // The turn centre lies on the car's X axis line through the centroid, on the side given by the
    // radius's sign.
    const Vec3 centre = Vec3Add(m_tm.TransformPoint(m_centroid), Vec3Scale(x_axis, radius < kStraight ? radius : 0));
    for (int i = 0; i < m_wheel_count; ++i) {
        if (!(m_wheels[i].flags & WHEEL_STEERED))
            continue;
        Vec3 d = x_axis;
        if (radius < kStraight) {
            const Vec3 at = GetBody(m_wheels[i].body)->GetWorldTM().GetTranslation();
            // Each steered wheel's axle is lined up with the turn centre, so the inner wheel turns
            // further. With radius 10, a wheel 1 across and 2 ahead of the centroid gets d along
            // (9, -2), about 12.5 degrees; its partner at -1 gets (11, -2), about 10.3. Swapping
            // the operands for a negative radius keeps d on the car's positive X side.
            const Vec3 r = radius > 0.0f ? Vec3Sub(at, centre) : Vec3Sub(centre, at);
            d = Vec3Scale(Vec3Add(Vec3Scale(x_axis, Vec3Dot(x_axis, r)), Vec3Scale(z_axis, Vec3Dot(z_axis, r))), -1.0f);
            Vec3NormalizeUnchecked(d);
        }
        SteerWheel(m_wheels[i], d);
    }
    for (int i = 0; i < m_wheel_count; ++i)
        SetSpinMotor(m_wheels[i], command, forward, slow);
    if (!IsAtRest())
        WakeAll();
}

float CQuorvCar::UpdateSuspension(const t_wheel& wheel)
{
    CPhJointF* base = GetJoint(wheel.joint);
    if (!base || base->GetType() != PHYSICS::PH_JOINT_6DOF) {
        CPhysObjBase::Error("car: wheel joint %d is no six-axis joint", wheel.joint);
        return 0.0f;
    }
    auto* joint = static_cast<CPhJoint6DofF*>(base);
    PHYSICS::CPhBody *wheel_phys = nullptr, *carrier_phys = nullptr;
    Matrix44 f0, f1;
    joint->GetWorldFrame(0, &wheel_phys, &f0);
    joint->GetWorldFrame(1, &carrier_phys, &f1);
    const Vec3 p = f1.GetTranslation(), y1 = f1.GetAxisY();
    Vec3 chassis_v, wheel_v;
    GetPointVelocity(0, &p, &chassis_v);
    GetPointVelocity(wheel.body, &p, &wheel_v);
    // Positive when chassis and wheel move apart, which selects rebound damping below; negative
    // while the spring is compressed.
    const float vrel = Vec3Dot(y1, Vec3Sub(chassis_v, wheel_v));
    int enabled = 0;
    PHYSICS::CPhJointLimit limit{};
    joint->GetLimit(kSuspensionAxis, &enabled, &limit);
    const float travel = std::fmax(std::fabs(limit.lower), std::fabs(limit.upper));
    const float disp = Vec3Dot(y1, Vec3Sub(f0.GetTranslation(), p));
    // Compression damping grows with the square root of the speed: a vrel of -0.25 gives half of
    // compression_damping.
    const float damping = vrel > 0.0f ? wheel.rebound_damping : std::sqrt(std::fabs(vrel)) * wheel.compression_damping;
    joint->SetMotor(kSuspensionAxis, 1, {damping, 0.0f, 0.0f, PHYSICS::PH_MOTOR_ENABLED});
    const float ahead = disp - vrel * kLookAhead;
    // The force equals wheel.spring at zero displacement, doubles at the upper limit and falls to
    // zero at the lower one. With limits -0.1 and 0.2, ahead = 0.1 gives 1.5 times the spring
    // value and ahead = -0.05 gives half.
    const float f = ahead > 0.0f ? wheel.spring * (1.0f + ahead / limit.upper)
                                 : wheel.spring * std::fabs(1.0f - ahead / limit.lower);
    const Vec3 force = Vec3Scale(y1, f);
    if (carrier_phys)
        carrier_phys->AddForceAtPoint(p, force, -1.0f);
    // The wheel takes the opposite force at the same point, so the pair adds no net push to the
    // car.
    if (wheel_phys)
        wheel_phys->AddForceAtPoint(p, Vec3Scale(force, -1.0f), -1.0f);
    // The displacement as a share of twice the larger limit, so it stays within -0.5 and 0.5 while
    // the joint is inside its limits.
    return travel > 0.0f ? disp / (2.0f * travel) : 0.0f;
}

void CQuorvCar::ApplySwayCorrection(const float* ratios)
{
    float sum[2] = {}, count[2] = {};
    for (int i = 0; i < m_wheel_count; ++i) {
        PHYSICS::CPhBody* carrier = nullptr;
        Matrix44 local;
        GetJoint(m_wheels[i].joint)->GetBody(1, &carrier, &local);
        const int side = local.GetTranslation().x > 0.0f ? 0 : 1;
        sum[side] += ratios[i];
        count[side] += 1.0f;
    }
    // Averages, not sums, keep a side with more wheels from outweighing the other; a side with
    // none counts as 0. Equal averages leave the spin alone, while 0.3 against 0.1 with m_sway = 2
    // takes 0.4 off along the Z axis.
    const float a = count[0] > 0.0f ? sum[0] / count[0] : 0.0f;
    const float b = count[1] > 0.0f ? sum[1] / count[1] : 0.0f;
    PHYSICS::CPhBody* chassis = GetBody(0)->physBody;
    if (chassis)
        chassis->m_avel = Vec3Sub(chassis->m_avel, Vec3Scale(m_tm.GetAxisZ(), m_sway * (a - b)));
}

void CQuorvCar::SteerWheel(const t_wheel& wheel, const Vec3& d)
{
    CQuorvRBody* body = GetBody(wheel.body);
    const Matrix44 turned = TurnedFrame(body->GetWorldTM(), d);
    body->SetTM(&turned);
    PHYSICS::CPhBody* carrier = nullptr;
    Matrix44 frame;
    CPhJointF* joint = GetJoint(wheel.joint);
    joint->GetWorldFrame(1, &carrier, &frame);
    // The carrier's joint frame gets the same turn as the wheel body; turning the body alone would
    // leave the two sides of the joint apart by the steering angle.
    joint->SetBodyWorld(1, carrier, TurnedFrame(frame, d));
}

void CQuorvCar::SetSpinMotor(const t_wheel& wheel, uint32_t command, bool forward, bool slow)
{
    PHYSICS::CPhJointMotor motor{0.0f, 0.0f, 0.0f, PHYSICS::PH_MOTOR_ENABLED};
    int on = 1;
    if (command & CMD_BRAKE) {
        motor.max_force = wheel.hold_brake_force;
    } else if (command & (CMD_FORWARD | CMD_BACKWARD)) {
        const bool ahead = (command & CMD_FORWARD) != 0;
        // A command against the motion first brakes towards zero spin with counter_brake_force.
        // Once the car is slow, the same command drives it the other way.
        const bool drive = slow || (ahead ? forward : !forward);  // never counter-brake when slow
        motor.max_force = drive ? wheel.drive_force : wheel.counter_brake_force;
        motor.target_velocity = drive ? (ahead ? -100.0f : 100.0f) : 0.0f;
    } else {
        // With no command the motor is off and the wheel rolls freely.
        on = 0;
        motor.flags = 0;
    }
    GetJoint(wheel.joint)->SetMotor(kSpinAxis, on, motor);
}
