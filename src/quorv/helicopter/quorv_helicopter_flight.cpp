// CQuorvHelicopter: the per-sub-step flight: dampening, the path search, the anchor's move and the
// yaw law.
#include "quorv/helicopter/quorv_helicopter.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/trace/quorv_ray_primitive.h"

#include <algorithm>
#include <cmath>

// Damps the spin, picks a target by mode and lets FlightStep do the move. Hovering goes through it
// too, with the anchor's own position as the target: the anchor stays in place while the yaw law
// still turns the body.
void CQuorvHelicopter::Update(float dt)
{
    if (!m_body)
        return;
    m_body->SetMoving();
    Vec3 linear, w;
    m_body->GetVelocity(&linear, &w);
    const Matrix44& tm = m_body->GetWorldTM();
    const Vec3 x = tm.GetAxisX(), y = tm.GetAxisY(), z = tm.GetAxisZ();
    // The spin about x and z shrinks by this factor per sub-step, whatever dt is: with 0.1 about
    // 35 % is left after ten. The part about y is kept whole, since FlightStep controls the yaw.
    const float keep = 1.0f - m_dampening;
    const Vec3 damped = Vec3Add(Vec3Add(Vec3Scale(x, keep * Vec3Dot(w, x)), Vec3Scale(y, Vec3Dot(w, y))),
                                Vec3Scale(z, keep * Vec3Dot(w, z)));
    m_body->SetVelocity(nullptr, &damped);

    uint32_t mode = GetMoveMode();
    if (m_path.empty() && (mode == MOVE_PATH || mode == MOVE_THROUGH || mode == MOVE_FOLLOW))
        mode = MOVE_HOVER;  // a path mode left without points hovers
    Vec3 target = GetPosition();
    float remaining = 0.0f;
    int arrived = 0;
    if (mode == MOVE_PATH || mode == MOVE_THROUGH || mode == MOVE_FOLLOW) {
        GetPathTarget(&target, &remaining, &arrived);
        if (mode == MOVE_THROUGH)
            remaining = kNoBraking;
    }
    if (FlightStep(dt, target, remaining, arrived))
        return;
    // Mode 1 ends at rest. Mode 2 hovers but keeps the anchor velocity, so a path installed next
    // starts with it. Mode 4 keeps both mode and velocity.
    if (mode == MOVE_PATH) {
        m_anchor_velocity = Vec3(0.0f, 0.0f, 0.0f);
        Hover();
    } else if (mode == MOVE_THROUGH) {
        Hover();
    }
}

void CQuorvHelicopter::GetPathTarget(Vec3* target, float* remaining, int* arrived)
{
    FindPathTarget(GetPosition(), Vec3Length(m_anchor_velocity) + m_look_ahead, target, remaining, arrived);
}

void CQuorvHelicopter::FindPathTarget(const Vec3& centre, float radius, Vec3* target, float* remaining, int* arrived)
{
    *remaining = 0.0f;
    *arrived = 0;
    const int32_t n = int32_t(m_path.size());
    if (n == 0) {
        *target = centre;
        return;
    }
    // The search runs from the path's end toward its start: p is the later end of the segment at
    // hand and q the path length from p to the end.
    Vec3 p = m_path[size_t(n - 1)];
    float q = 0.0f;
    const float r_sq = radius * radius;
    for (int32_t i = n - 2; i >= m_segment; --i) {
        const Vec3 t = p;
        const Vec3 to_end = Vec3Sub(centre, t);
        if (Vec3LengthSq(to_end) <= r_sq) {
            *target = t;
            *remaining = Vec3Length(to_end);
            *arrived = 1;
            return;
        }
        const Vec3 s = Vec3Sub(m_path[size_t(i)], t);
        const float s_sq = Vec3LengthSq(s);
        const float s_len = std::sqrt(s_sq);
        if (s_sq > 1e-5f) {
            const Vec3 w = Vec3Sub(t, centre);
            const float b = Vec3Dot(w, s);
            // Solves |w + along * s| = radius, with along counted from the later end. Centre 0,
            // radius 100, segment from x = 0 to x = 300: b = -90000, disc = 9e8, along = 60000 /
            // 90000, so the target is x = 100 and the remaining distance 200 + 100 = 300.
            const float disc = b * b - s_sq * (Vec3LengthSq(w) - r_sq);
            if (disc >= -1e-5f) {
                float along;
                if (disc < 1e-5f) {
                    along = -b / s_sq;
                } else {
                    const float root = std::sqrt(disc);
                    const float t1 = -b - root;
                    // The smaller root is nearer to the later end and so farther along the path.
                    along = t1 >= 0.0f ? t1 / s_sq : (root - b) / s_sq;
                }
                if (along >= 0.0f && along <= 1.0f) {
                    // Later searches stop at this segment, so where a path crosses itself the
                    // target cannot fall back to a segment before it.
                    m_segment = i;
                    *target = Vec3Add(t, Vec3Scale(s, along));
                    *remaining = q + along * s_len + radius;
                    return;
                }
            }
        }
        q += s_len;
        p = m_path[size_t(i)];
    }
    *target = p;
    *remaining = q;
}

int CQuorvHelicopter::FlightStep(float dt, const Vec3& target, float remaining, int arrived)
{
    Vec3 position = GetPosition();
    Vec3& v = m_anchor_velocity;
    int result = 1;
    // The move ends once the target is within two step lengths of this step's line, 2.8 at speed
    // 70 and dt 0.02. With a narrower test a fast anchor could step past the end.
    if (arrived && 4.0f * dt * dt * Vec3LengthSq(v) >
                       PointSegmentDistSq(target, position, Vec3Add(position, Vec3Scale(v, dt)), nullptr))
        result = 0;
    Vec3 dir = Vec3Sub(target, position);
    const float length = Vec3Length(dir);
    if (length > 0.0f)
        dir = Vec3Scale(dir, 1.0f / length);
    if (length > 0.001f && result) {
        const float speed_sq = Vec3LengthSq(v), speed = std::sqrt(speed_sq);
        const float stop = speed_sq / (2.0f * m_acceleration);
        const float max_sq = m_max_speed * m_max_speed;
        float u = speed;
        // Between one and two braking distances the speed is held, so it does not flicker between
        // speeding up and braking. At speed 60 and acceleration 10 the braking distance is 180: it
        // brakes with less than that remaining and speeds up with more than 360.
        if (stop > remaining || speed_sq > max_sq)
            u = speed - m_acceleration * dt;
        else if (2.0f * stop < remaining && speed_sq < max_sq)
            u = speed + m_acceleration * dt;
        Vec3 change = Vec3Sub(Vec3Scale(dir, u), v);
        // This bounds turns as well as speed changes: with acceleration 10 and dt 0.02 the
        // velocity changes by at most 1 per sub-step.
        Vec3ClampLength(change, 5.0f * m_acceleration * dt);
        v = Vec3Add(v, change);
        position = Vec3Add(position, Vec3Scale(v, dt));
    } else {
        result = 0;
    }

    const Matrix44& tm = m_body ? m_body->GetWorldTM() : m_model_tm;
    const Vec3 x = tm.GetAxisX(), y = tm.GetAxisY(), z = tm.GetAxisZ();
    Vec3 look(0.0f, 0.0f, 1.0f);
    switch (GetLookMode()) {
    case LOOK_WORLD_Z:
        break;
    case LOOK_TARGET:
        // This close to the target dir is no useful direction; the body's own nose makes the turn
        // zero.
        look = length >= 0.0001f ? dir : z;
        break;
    case LOOK_HEADING:
        if (Vec3Length(m_look_offset) >= 0.0001f)
            look = Vec3GetNormalized(m_look_offset);
        break;
    default:
        look = dir;
        break;
    }
    // The clamp keeps a sine rounded above 1 from giving NaN. As asin ends at 90 degrees, the dot
    // product's sign supplies the rest: at 120 degrees the sine 0.866 gives 60, and 180 - 60 =
    // 120.
    const float sigma = std::clamp(Vec3Length(Vec3Cross(z, look)), 0.0f, 1.0f);
    const float theta = Vec3Dot(z, look) >= 0.0f ? std::asin(sigma) : 3.14159265f - std::asin(sigma);
    const Vec3 turn = Vec3Scale(Vec3Cross(look, z), theta);

    Vec3 linear, w;
    if (m_body)
        m_body->GetVelocity(&linear, &w);
    const float wx = Vec3Dot(w, x), wz = Vec3Dot(w, z);
    // The rate starts from the one set in the last step, not from the measured one, and by default
    // moves at most pi * dt, about 0.063 at dt 0.02.
    const float f = m_body_rates.y, limit = m_yaw_acceleration * dt;
    const float wy = f + std::clamp(Vec3Dot(turn, y) - f, -limit, limit);
    const Vec3 spin = Vec3Add(Vec3Add(Vec3Scale(x, wx), Vec3Scale(y, wy)), Vec3Scale(z, wz));
    if (m_body)
        m_body->SetVelocity(nullptr, &spin);

    // The anchor turns with the body's heading; a vertical nose keeps the last heading.
    const float flat_sq = z.x * z.x + z.z * z.z;
    if (flat_sq >= 1e-12f)
        m_heading = Vec3Scale(Vec3(z.x, 0.0f, z.z), 1.0f / std::sqrt(flat_sq));
    // SetAnchorFrame reorders side, up, heading to side, heading, up, which is right-handed:
    // heading +z gives side -x, and -x cross z is +y.
    const Vec3 side(-m_heading.z, 0.0f, m_heading.x);
    Matrix44 anchor;
    anchor.SetIdentity();
    anchor.SetColumn(0, side);
    anchor.SetColumn(1, Vec3(0.0f, 1.0f, 0.0f));
    anchor.SetColumn(2, m_heading);
    anchor.SetTranslation(position);
    m_body_rates = Vec3(wx, wy, wz);
    // Also done when the anchor has not moved, so that its heading follows the body while
    // hovering.
    SetAnchorFrame(anchor);
    return result;
}
