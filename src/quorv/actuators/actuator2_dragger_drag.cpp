// The dragger's drag: the trapezoidal speed profile along the trajectory and the frames it
// holds the body to.
#include "cinematics/trajectory/trajectory.h"
#include "foundation/math/look_at.h"
#include "physics/core/ph_object.h"
#include "quorv/actuators/actuator2_dragger.h"
#include "quorv/body/quorv_rbody.h"

#include <algorithm>
#include <cmath>

namespace {

// How close to each end of the trajectory a drag stops.
constexpr float kDragEndMargin = 0.001f;
constexpr float kShortTangent = 0.00001f;
// The squared length of the turn axis below which the frame is not turned.
constexpr float kNoTurn = 0.001f;

// A rotation whose third column is the unit direction: the first a perpendicular without y
// (without x when |y| > |x|), the second their cross product.
void FrameAroundDirection(const Vec3& unit, Matrix44* frame)
{
    Vec3 side = std::fabs(unit.y) <= std::fabs(unit.x) ? Vec3(unit.z, 0.0f, -unit.x) : Vec3(0.0f, unit.z, -unit.y);
    Vec3Normalize(side);
    frame->SetColumn(0, side);
    frame->SetColumn(1, Vec3Cross(unit, side));
    frame->SetColumn(2, unit);
}

}  // namespace

int CActuator2_Dragger::AdvanceAlong(float length, float dt)
{
    float& x = m_position;
    float& v = m_speed;
    const float s = m_target_speed, a = m_acceleration;
    if (s > 0.0f) {
        const float braking = v * v / (2.0f * a);
        if (length > x + 2.0f * braking && s > v)
            v += a * dt;
        else if (length <= x + braking)
            v -= a * dt;
        v = std::max(std::min(v, s), kDragEndMargin);
        x += v * dt;
        if (x >= length) {
            x = length - kDragEndMargin;
            return 1;
        }
        return 0;
    }
    const float braking = v * v / (2.0f * a);
    if (x - 2.0f * braking > 0.0f && s < v)
        v -= a * dt;
    else if (x - braking < 0.0f)
        v += a * dt;
    v = std::min(std::max(v, s), -kDragEndMargin);
    x += v * dt;
    if (x <= 0.0f) {
        x = kDragEndMargin;
        return 1;
    }
    return 0;
}

void CActuator2_Dragger::DragStep(float dt)
{
    CTrajectory* trajectory = GetTrajectory();
    if (!trajectory || !m_joint)
        return;
    CQuorvRBody* body = GetDragBody();
    if (!body || !body->physBody) {
        // The body went (with its scene object) or left the physics core: the drag stops.
        DestroyPreStepCallback(m_drag_callback);
        m_drag_callback = nullptr;
        m_speed = 0.0f;
        return;
    }
    const int ended = AdvanceAlong(trajectory->GetTotalLength(), dt);
    FrameAlong(m_position);
    m_joint->SetBodyWorld(1, nullptr, m_drag_frame);
    body->WakeUp();
    body->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_SLEEPING | PHYSICS::PH_OBJ_WOKEN);
    if (ended) {
        DestroyPreStepCallback(m_drag_callback);
        m_drag_callback = nullptr;
        m_speed = 0.0f;
    }
    PlaceNode(m_drag_frame);
}

void CActuator2_Dragger::FrameAt(float param) { MoveFrame(param, 0); }

void CActuator2_Dragger::FrameAlong(float distance) { MoveFrame(distance, 1); }

void CActuator2_Dragger::MoveFrame(float at, int along)
{
    CTrajectory* trajectory = GetTrajectory();
    if (!trajectory || m_prop_dragger_type < 0)
        return;
    const auto sample = [&](int mode, Vec3* out) {
        if (along)
            trajectory->PointAtLength(at, out, mode);
        else
            trajectory->PointAtParam(at, out, mode);
    };
    Vec3 point;
    sample(CTrajectory::POINT_POSITION, &point);
    if (m_prop_dragger_type != 3) {
        m_drag_frame.SetIdentity();
        m_drag_frame.SetTranslation(point);
        return;
    }
    Vec3 tangent;
    sample(CTrajectory::POINT_DIRECTION, &tangent);
    const float tangent_length = Vec3Normalize(tangent);
    if (along) {
        TurnFrameOnto(tangent);
    } else if (tangent_length >= kShortTangent) {
        m_drag_frame.SetIdentity();
        FrameAroundDirection(tangent, &m_drag_frame);
    }
    m_drag_frame.SetTranslation(point);
}

void CActuator2_Dragger::TurnFrameOnto(const Vec3& tangent)
{
    const Vec3 third = m_drag_frame.GetAxisZ();
    Vec3 axis = Vec3Cross(third, tangent);
    if (Vec3LengthSq(axis) <= kNoTurn)
        return;
    Vec3Normalize(axis);
    const float angle = std::acos(std::clamp(Vec3Dot(third, tangent), -1.0f, 1.0f));
    // The rotation helper turns by -angle about its axis: the negated axis turns third onto the
    // tangent.
    Matrix44 turn;
    AxisAngleMatrix(Vec3Negate(axis), angle, 0.0f, turn);
    Matrix44 rotation = m_drag_frame;
    rotation.SetTranslation(Vec3());
    m_drag_frame = turn.Multiply(rotation);
}

void CActuator2_Dragger::GetFramePosDir(Vec3* position, Vec3* direction)
{
    if (CTrajectory* trajectory = GetTrajectory()) {
        trajectory->PointAtLength(m_position, position, CTrajectory::POINT_POSITION);
        trajectory->PointAtLength(m_position, direction, CTrajectory::POINT_DIRECTION);
        Vec3Normalize(*direction);
        return;
    }
    *position = m_drag_frame.GetTranslation();
    *direction = m_drag_frame.GetAxisZ();
}
