// The player mover's input and drive: the wish velocity from the input, turning, the jump,
// steering in the air, the move velocity's bounded approach, and the character body's contact
// callback, which picks the contacts the player takes part in and turns the ground probe's support
// contact into a friction contact whose surface speed is the move velocity.
#include "quorv/playermover/quorv_player_mover.h"

#include "collide/prim_types.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

namespace {

constexpr float kDiagonal = 0.707f;
constexpr float kPi = 3.14159265f;
constexpr float kJumpGuard = 0.3f;
// Degenerate directions and planes; a normal shorter than this has no direction.
constexpr float kDriveTiny = 0.0001f;
constexpr float kDegenerateNormal = 1e-5f;
// Absolute force limits of the drive along the first and second direction.
constexpr float kDriveLimit1 = 0.15f;
constexpr float kDriveLimit2 = 0.05f;
// The height band around the feet (shares of the height) where a support contact drives.
constexpr float kDriveBelow = -0.1f;
constexpr float kDriveAbove = 0.25f;

// The vector made unit length → its length before (0 and the vector unchanged for a zero one).
float DriveNormalize(Vec3& v)
{
    const float length = std::sqrt(Vec3LengthSq(v));
    if (length > 0.0f)
        v = Vec3Scale(v, 1.0f / length);
    return length;
}

// A horizontal-most unit perpendicular of the unit normal n.
Vec3 DrivePerpendicular(const Vec3& n)
{
    if (std::fabs(n.y) <= std::fabs(n.x))
        return Vec3Scale(Vec3(n.z, 0.0f, -n.x), 1.0f / std::sqrt(n.x * n.x + n.z * n.z));
    return Vec3Scale(Vec3(0.0f, n.z, -n.y), 1.0f / std::sqrt(n.y * n.y + n.z * n.z));
}

} // namespace

int RayPlaneDistance(const Vec3& point, const Vec3& normal, const Vec3& origin, const Vec3& dir, float* t)
{
    const float rate = Vec3Dot(dir, normal);
    if (std::fabs(rate) < kDriveTiny)
        return 0;
    *t = Vec3Dot(Vec3Sub(origin, point), normal) / rate;
    return 1;
}

void CQuorvPlayerMover::ApplyInput(const t_input* input, float dt)
{
    const float s = m_walkSpeed;
    float wx = 0.0f, wz = 0.0f;
    if (input) {
        const float fx = m_transform.m[2], fz = m_transform.m[10];
        const float sx = m_transform.m[0], sz = m_transform.m[8];
        const bool along = input->forward || input->backward;
        if (input->forward)
            wx = fx * s, wz = fz * s;
        else if (input->backward)
            wx = -fx * s, wz = -fz * s;
        if (input->left) {
            wx = along ? (wx - sx * s) * kDiagonal : -sx * s;
            wz = along ? (wz - sz * s) * kDiagonal : -sz * s;
        } else if (input->right) {
            wx = along ? (wx + sx * s) * kDiagonal : sx * s;
            wz = along ? (wz + sz * s) * kDiagonal : sz * s;
        }
        const float turn = dt * m_turnRate * kPi;
        if (input->turn_left || input->turn_right)
            Matrix44Multiply(m_transform, MatrixRotationY(input->turn_left ? turn : -turn), m_transform);
        if (input->jump && OnGround())
            Jump(m_jumpSpeed);
    } else {
        wx = m_analogInput[0] * s;
        wz = m_analogInput[1] * s;
    }
    if (!OnGround()) {
        Vec3 steer(wx - m_velocity.x, 0.0f, wz - m_velocity.z);
        Vec3ClampLength(steer, s * dt * m_airControl);
        m_velocity.x += steer.x;
        m_velocity.z += steer.z;
    }
    Vec3 change(wx - m_moveVelocity.x, 0.0f, wz - m_moveVelocity.z);
    Vec3ClampLength(change, m_acceleration * dt);
    m_moveVelocity = Vec3Add(m_moveVelocity, change);
}

int CQuorvPlayerMover::Jump(float speed)
{
    if (OnGround()) {
        m_velocity.y = speed;
        SetGroundState(kAirborne);
        m_jumpGuardTime = m_ctx->GetTime() + kJumpGuard;
    }
    if (m_moveState == kMoveGround) {
        ChangeMoveState(kMoveAir, kLeftGround);
    } else if (m_moveState == kMoveThird) {
        OnMoveStateChange(kLeftThird, 0);
        OnMoveStateChange(kLeftGround, 0);
    }
    return 1;
}

int CQuorvPlayerMover::ContactCallback(CQuorvRBody*, uintptr_t user, void* record)
{
    return reinterpret_cast<CQuorvPlayerMover*>(user)->OnBodyContact(record);
}

int CQuorvPlayerMover::OnBodyContact(void* argument)
{
    auto* record = static_cast<CQuorvSimCtx::t_contact_callback_record*>(argument);
    const bool character_first = record->body_a == m_characterBody;
    CQuorvRBody* other = character_first ? record->body_b : record->body_a;
    const uint32_t flags = m_ctx->GetBodyFlags(other);
    const uint32_t surface = other->categoryFlags;
    if ((flags & QBF_GROUP2) && !(surface & (QBC_COLLIDE | QBC_AGENT | QBC_PLAYER_CONSTRAINT)))
        return 0;
    if ((flags & QBF_GROUP1) && (surface & QBC_NAVIGATION_CONSTRAINT))
        return 0;
    CollisionContact& point = *record->point;
    if (OnGround() && point.depth >= kSupportOffset)
        return ShapeSupport(record, character_first);

    // Any other contact is frictionless; a support contact met in the air is an ordinary one.
    if (point.depth >= kSupportOffset)
        point.depth -= kSupportOffset;
    Vec3 n = point.normal;
    if (DriveNormalize(n) >= kDegenerateNormal) {
        record->dir2 = DrivePerpendicular(n);
        record->dir1 = Vec3Cross(record->dir2, n);
    }
    record->dir1_value1 = record->dir1_value2 = 0.0f;
    record->dir2_value1 = record->dir2_value2 = 0.0f;
    record->surface_motion = 0;
    return 1;
}

int CQuorvPlayerMover::ShapeSupport(void* argument, bool character_first)
{
    auto* record = static_cast<CQuorvSimCtx::t_contact_callback_record*>(argument);
    CollisionContact& point = *record->point;
    point.depth -= kSupportOffset;
    const Vec3& n = point.normal;

    // The move velocity carried vertically onto the contact plane, and across it.
    const Vec3 target = Vec3Add(point.position, m_moveVelocity);
    float t = 0.0f;
    float length1 = 0.0f, length2 = 0.0f;
    if (RayPlaneDistance(point.position, n, target, Vec3(0.0f, 1.0f, 0.0f), &t)) {
        record->dir1 = Vec3Sub(Vec3(target.x, target.y - t, target.z), point.position);
        record->dir2 = Vec3Cross(n, record->dir1);
        length1 = DriveNormalize(record->dir1);
        length2 = DriveNormalize(record->dir2);
    }
    if (length1 < kDriveTiny || length2 < kDriveTiny) {
        // No move: the tangential part of the velocity, else any pair across the normal.
        record->dir2 = Vec3Cross(m_velocity, n);
        record->dir1 = Vec3Cross(n, record->dir2);
        length2 = DriveNormalize(record->dir2);
        length1 = DriveNormalize(record->dir1);
        if (length1 < kDriveTiny || length2 < kDriveTiny) {
            Vec3 unit = n;
            DriveNormalize(unit);
            record->dir1 = DrivePerpendicular(unit);
            record->dir2 = Vec3Cross(unit, record->dir1);
        }
    }

    const float above = point.position.y - m_transform.m[7];
    const bool in_band = above >= kDriveBelow * m_height && above <= kDriveAbove * m_height;
    const bool upward = character_first ? n.y >= m_minGroundNormalY : n.y <= -m_minGroundNormalY;
    record->surface_motion = 0;
    if (!in_band || !upward) {
        record->dir1_value1 = record->dir1_value2 = 0.0f;
        record->dir2_value1 = record->dir2_value2 = 0.0f;
        return 1;
    }
    const bool agent_near = m_flags & kAgentContact;
    record->dir1_value2 = agent_near ? 0.0f : kDriveLimit1;
    record->dir2_value2 = agent_near ? 0.0f : kDriveLimit2;
    const Vec3 m = character_first ? Vec3Negate(m_moveVelocity) : m_moveVelocity;
    float speed1 = Vec3Dot(m, record->dir1), speed2 = Vec3Dot(m, record->dir2);
    const float speed_sq = speed1 * speed1 + speed2 * speed2;
    if (speed_sq > kDriveTiny) {
        const float scale = std::sqrt(Vec3LengthSq(m_moveVelocity)) / std::sqrt(speed_sq);
        speed1 *= scale;
        speed2 *= scale;
    }
    record->dir1_value1 = speed1;
    record->dir2_value1 = speed2;
    return 1;
}
