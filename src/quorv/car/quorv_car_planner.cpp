// CQuorvCar: AI driving along a path built from a trajectory of the scene.
#include "quorv/car/quorv_car.h"

#include "cinematics/trajectory/trajectory.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kSearchRounds = 10;
constexpr int kMinKeys = 4;

enum : uint32_t { AI_FORWARD = 1, AI_REVERSE = 2 };

// The trajectory key's world position.
Vec3 KeyAt(CTrajectory* trajectory, int index)
{
    CTrajectory::t_key_record key;
    trajectory->GetKey(index, &key);
    return key.position;
}

} // namespace

// Gives a path from start, or from the car's centroid when start is null. The result is null when
// the name finds no CTrajectory, the trajectory has fewer than four keys or the path fails to
// build. It changes nothing in the car, so LoadState can try a saved path before it commits to the
// load.
std::unique_ptr<CQuorvCarPath> CQuorvCar::BuildAIPath(const char* trajectory, const Vec3* start) const
{
    CAnimModel* model = GetModel();
    CScene* scene = model ? model->GetScene() : nullptr;
    CSceneObject* found = scene && trajectory ? scene->ObjectForName(trajectory) : nullptr;
    if (!found || !IsKindOfClass(found->GetRTTI(), "CTrajectory"))
        return nullptr;
    auto* source = static_cast<CTrajectory*>(found);
    const int n = source->GetKeyCount();
    if (n < kMinKeys)
        return nullptr;
    auto path = std::make_unique<CQuorvCarPath>();
    // With n = 10 the count is 6: the start point, keys 3 to 6, then key 7 as the end. Key 2 only
    // gives the direction of the first tangent and key 8 that of the last. The floor of 2 keeps
    // both end points when n is 4 or 5.
    const int32_t count = std::max(n - 4, 2);
    if (!path->Allocate(count))
        return nullptr;
    const Vec3 from = start ? *start : m_tm.TransformPoint(m_centroid);
    const Vec3 first = Vec3Sub(KeyAt(source, 2), from);
    path->SetPoint(0, from, &first);
    for (int32_t i = 1; i < count - 1; ++i)
        path->SetPoint(i, KeyAt(source, i + 2), nullptr);
    const Vec3 end = KeyAt(source, n - 3);
    const Vec3 last = Vec3Sub(KeyAt(source, n - 2), end);
    path->SetPoint(count - 1, end, &last);
    if (!path->Build())
        return nullptr;
    return path;
}

int CQuorvCar::StartAIDriving(const char* trajectory, float speed, int forward, float deceleration, const Vec3* start)
{
    // The old drive ends before the new path is tried, so a return of 0 leaves the car with no AI
    // drive.
    EndAIDriving();
    std::unique_ptr<CQuorvCarPath> path = BuildAIPath(trajectory, start);
    if (!path)
        return 0;
    DriveAlong(std::move(path), trajectory, speed, forward, deceleration);
    return 1;
}

void CQuorvCar::DriveAlong(std::unique_ptr<CQuorvCarPath> path, const char* trajectory, float speed, int forward,
                           float deceleration)
{
    m_path = std::move(path);
    m_path_source = trajectory;
    m_path_position = 0.0f;
    m_desired_speed = speed;
    m_deceleration = deceleration;
    m_drive_flags = (m_drive_flags & ~uint32_t(DRIVE_AI_MASK)) | (forward ? AI_FORWARD : AI_REVERSE);
}

int CQuorvCar::EndAIDriving()
{
    m_path_source.clear();
    m_path.reset();
    m_drive_flags &= ~uint32_t(DRIVE_AI_MASK);
    return 1;
}

Vec3 CQuorvCar::GetPathStart() const
{
    return m_path ? m_path->GetPoint(0).position : Vec3(0.0f, 0.0f, 0.0f);
}

uint32_t CQuorvCar::UpdateAIDriving(float v, float dt, float* radius)
{
    *radius = kStraight;
    if (!m_path)
        return 0;
    const Vec3 centre = m_tm.TransformPoint(m_centroid);
    // The search covers twice the distance the car can move in this step, on both sides of the
    // last position. At v = 10 and dt = 0.02 that is 0.4 each way, and ten halvings narrow the 0.8
    // range to under 0.001.
    const float window = 2.0f * std::fabs(v) * dt;
    float lo = std::max(0.0f, m_path_position - window);
    float hi = m_path_position + window;
    const float length = m_path->GetLength();
    if (length < hi) {
        // EndAIDriving clears only the AI bits, so the hold brake chosen here outlasts the drive.
        m_drive_flags = m_deceleration != 0.0f ? (m_drive_flags | DRIVE_HOLD_BRAKE) : (m_drive_flags & ~uint32_t(DRIVE_HOLD_BRAKE));
        EndAIDriving();
        return 0;
    }
    // The path point nearest the car: where the tangent stops pointing towards it.
    Vec3 p, t, a;
    for (int round = 0; round < kSearchRounds; ++round) {
        const float m = 0.5f * (lo + hi);
        m_path->Evaluate(m, &p, &t, &a);
        if (Vec3Dot(t, Vec3Sub(centre, p)) > 0.0f)
            lo = m;
        else
            hi = m;
        m_path_position = m;
    }
    // The path's own turn radius in the car's ground plane.
    const Vec3 x_axis = m_tm.GetAxisX(), z_axis = m_tm.GetAxisZ();
    const float tx = Vec3Dot(t, x_axis), tz = Vec3Dot(t, z_axis);
    const float ax = Vec3Dot(a, x_axis), az = Vec3Dot(a, z_axis);
    // The sign tells the side: a positive radius bends towards the car's X axis, as Step expects.
    // With tx = 0, tz = 2, ax = 0.4 and az = 0, c is -0.8 and the radius 8 / 0.8 = 10.
    const float c = tx * az - ax * tz;
    const float path_radius = std::fabs(c) > 0.001f ? -std::pow(tx * tx + tz * tz, 1.5f) / c : kStraight;
    // Steer at a point ahead on the path, plus the path's own curvature.
    const float tangent_length = Vec3Length(t);
    const Vec3 dir = tangent_length > 0.0f ? Vec3Scale(t, 1.0f / tangent_length) : Vec3(0.0f, 0.0f, 0.0f);
    const Vec3 goal = Vec3Add(p, Vec3Scale(dir, std::max(m_wheelbase, std::fabs(v))));
    const bool forward = (m_drive_flags & DRIVE_AI_MASK) == AI_FORWARD;
    // A negative radius gives an angle near pi, not a small negative one. The tangent taken below
    // repeats every pi, so the sign still comes out right: wheelbase 2.5 and radius -10 give about
    // 2.897, and 2.5 / tan(2.897) is about -10 again.
    float curve = std::atan2(m_wheelbase, path_radius);
    if (!forward)
        curve = -curve;
    const float angle = std::atan2(Vec3Dot(x_axis, Vec3Sub(goal, centre)), m_wheelbase) + curve;
    *radius = std::fabs(angle) > 0.001f ? m_wheelbase / std::tan(angle) : kStraight;
    // Speed: brake before the end, else keep within a tenth of the desired speed.
    if (m_deceleration != 0.0f && length - m_path_position < 1.1f * v * v / m_deceleration)
        return forward ? CMD_BACKWARD : CMD_FORWARD;
    // Speed counted along the driving direction, so reversing also gives a positive value. At a
    // desired speed of 20 the car speeds up below 18, slows above 22 and coasts between.
    const float s = forward ? v : -v;
    const uint32_t faster = forward ? CMD_FORWARD : CMD_BACKWARD, slower = forward ? CMD_BACKWARD : CMD_FORWARD;
    if (s < 0.9f * m_desired_speed)
        return faster;
    if (s > 1.1f * m_desired_speed)
        return slower;
    return 0;
}
