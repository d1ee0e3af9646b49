// CBaseModel's own movement: the straight move-to toward a matrix and the
// following of a scene trajectory, one step per call.
#include "gameobjects/model/base_model.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

// Moves a model along a straight line or a trajectory in steps timed by GetCurrentTime. A Setup
// method fills m_move or m_traj, and each later MoveTo or FollowTrajectory call works out the time
// since the previous one, advances the stored state and places the scene object through PlaceAt.
// Both return 0 on the step that arrives and 1 on calls after that. Setup must come first, since
// the steps read what it stored.
CPerfMonitor g_Monitor_MoveTo("g_Monitor_MoveTo");
CPerfMonitor g_Monitor_FollowTrajectory("g_Monitor_FollowTrajectory");

// The rotation as a matrix with the translation.
Matrix44 RotationAt(const Quat& rotation, const Vec3& position)
{
    Matrix44 out;
    QuatToMatrix(rotation, out);
    out.SetTranslation(position);
    return out;
}

}  // namespace

// Does nothing for a model without a scene object, so the step methods needn't check for one.
void CBaseModel::PlaceAt(const Matrix44& matrix)
{
    if (CSceneObject* object = GetSceneObj())
        object->SetLocalTransformUpdateLinks(matrix, 1);
}

int CBaseModel::SetupMoveToPosition(const Vec3& position, float speed, float max_speed, float acceleration)
{
    // The target keeps the current rotation and rotate is 0, so the model holds its starting
    // orientation all the way.
    Matrix44 target = GetWorldMatrix();
    target.SetTranslation(position);
    return SetupMove(GetWorldMatrix(), target, speed, max_speed, acceleration, 0);
}

int CBaseModel::SetupMoveToTarget(const char* id, float speed, float max_speed, float acceleration, int rotate)
{
    // An unknown or null ID returns 0 before SetupMove runs, which leaves a move already under way
    // untouched.
    CSceneObject* target = id ? FindSceneObject(id) : nullptr;
    if (!target)
        return 0;
    const Matrix44 to = target->GetWorldTM();
    SetupMove(GetWorldMatrix(), to, speed, max_speed, acceleration, rotate);
    return 1;
}

int CBaseModel::SetupMoveToRelative(const Vec3& offset, float speed, float, float max_speed)
{
    Matrix44 target = GetWorldMatrix();
    target.SetTranslation(Vec3Add(target.GetTranslation(), offset));
    // Acceleration is 0, so the speed stays as given, apart from the cap at max_speed after the
    // first step. Start and target rotation are equal, so turning is on but changes nothing.
    return SetupMove(GetWorldMatrix(), target, speed, max_speed, 0.0f, 1);
}

int CBaseModel::SetupMove(const Matrix44& from, const Matrix44& to, float speed, float max_speed, float acceleration,
                          int rotate)
{
    m_move.start = from.GetTranslation();
    m_move.start_rot = QuatFromMatrix(from);
    m_move.target = to.GetTranslation();
    m_move.target_rot = QuatFromMatrix(to);
    Vec3 direction = Vec3Sub(m_move.target, m_move.start);
    m_move.distance = Vec3Length(direction);
    // A zero distance gets a zero direction instead of a division by zero; MoveTo then finds
    // progress 0 not below distance 0 and arrives on its first call.
    m_move.direction = m_move.distance > 0.0f ? Vec3Scale(direction, 1.0f / m_move.distance) : Vec3();
    m_move.speed = speed;
    m_move.max_speed = max_speed;
    m_move.acceleration = acceleration;
    m_move.rotate = rotate;
    // Starts the clock here, so the first step covers only the time since setup.
    m_move.last_time = GetCurrentTime();
    m_move.finished = 0;
    return 1;
}

int CBaseModel::MoveTo()
{
    CPerfSample sample(g_Monitor_MoveTo);
    if (m_move.finished)
        return 1;
    const float now = GetCurrentTime();
    const float elapsed = now - m_move.last_time;
    Vec3 position = GetWorldMatrix().GetTranslation();
    // Distance covered, measured along the line from where the model really is. With start
    // (0,0,0), direction (1,0,0) and position (4,1,0) it is 4.
    const float progress = Vec3Dot(Vec3Sub(position, m_move.start), m_move.direction);
    // Written as a negation so that a NaN progress also ends the move. Arrival places the model
    // exactly on the target, which takes back any overshoot of the step before.
    if (!(progress < m_move.distance)) {
        PlaceAt(RotationAt(m_move.rotate ? m_move.target_rot : m_move.start_rot, m_move.target));
        m_move.finished = 1;
        return 0;
    }
    // The step uses the old speed and the speed rises afterwards. With speed 2, acceleration 4,
    // max_speed 3 and 0.5 elapsed, the model moves 1 and the next speed is min(4, 3) = 3.
    position = Vec3Add(position, Vec3Scale(m_move.direction, m_move.speed * elapsed));
    m_move.speed = std::min(m_move.speed + m_move.acceleration * elapsed, m_move.max_speed);
    Quat rotation = m_move.start_rot;
    // The turn follows the distance covered, not time: progress 4 of 10 gives a blend of 0.4. The
    // clamp holds it at 0 if the model was pushed back behind the start.
    if (m_move.rotate)
        QuatSlerp(m_move.start_rot, m_move.target_rot, rotation,
                  std::clamp(m_move.distance > 0.0f ? progress / m_move.distance : 1.0f, 0.0f, 1.0f));
    PlaceAt(RotationAt(rotation, position));
    m_move.last_time = now;
    return 0;
}

int CBaseModel::SetupFollowTrajectory(const char* name, int start_key, int end_key, float speed, float unused,
                                      int orient)
{
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CSceneObject* found = scene && name ? scene->ObjectForName(name) : nullptr;
    auto* trajectory = found && IsKindOfClass(found->GetRTTI(), "CTrajectory") ? static_cast<CTrajectory*>(found)
                                                                                : nullptr;
    // Keys come from scripts and command lists: both must lie inside the trajectory's keys.
    CTrajectory::t_key_record start, end;
    // Key numbers are one below the index GetKey takes, so -1 names key 0. All checks come before
    // m_traj is written, and a refused setup keeps the old trajectory.
    if (!trajectory || start_key < -1 || end_key < -1 || !trajectory->GetKey(start_key + 1, &start) ||
        !trajectory->GetKey(end_key + 1, &end))
        return 0;
    m_traj.trajectory = CObjRef(*found->GetSceneObjectRef());
    m_traj.start = start.time;
    m_traj.end = end.time;
    m_traj.travelled = 0.0f;
    m_traj.speed = speed;
    m_traj.unused = unused;
    m_traj.orient = orient;
    RestartFollowTrajectory();
    return 1;
}

// Renews the clock and the finished flag but leaves travelled alone; SetupFollowTrajectory zeroes
// that itself.
void CBaseModel::RestartFollowTrajectory()
{
    m_traj.last_time = GetCurrentTime();
    m_traj.finished = 0;
}

int CBaseModel::FollowTrajectory()
{
    CPerfSample sample(g_Monitor_FollowTrajectory);
    if (m_traj.finished)
        return 1;
    auto* trajectory = dynamic_cast<CTrajectory*>(static_cast<CBaseObject*>(m_traj.trajectory.Get()));
    if (!trajectory)
        return 0;
    const float now = GetCurrentTime();
    m_traj.travelled += m_traj.speed * (now - m_traj.last_time);
    float parameter = 0.0f;
    // Runs forward when start is below end and backward otherwise. From 2 to 5, travelled 4 is cut
    // to 3 and gives 5; from 5 to 2, travelled 1 gives 4. Equal ends finish at once at a speed of
    // zero or more.
    if (m_traj.start < m_traj.end) {
        if (m_traj.travelled >= m_traj.end - m_traj.start) {
            m_traj.travelled = m_traj.end - m_traj.start;
            m_traj.finished = 1;
        }
        parameter = m_traj.start + m_traj.travelled;
    } else if (m_traj.travelled >= m_traj.start - m_traj.end) {
        m_traj.finished = 1;
        parameter = m_traj.end;
    } else {
        parameter = m_traj.start - m_traj.travelled;
    }
    Vec3 position, tangent;
    trajectory->PointAtParam(parameter, &position, CTrajectory::POINT_POSITION);
    trajectory->PointAtParam(parameter, &tangent, CTrajectory::POINT_DIRECTION);
    const float length = Vec3Length(tangent);
    // A zero tangent stays as it is, since scaling it would divide by zero.
    if (length > 0.0f)
        tangent = Vec3Scale(tangent, 1.0f / length);
    Matrix44 matrix = GetWorldMatrix();
    // The model's Z axis takes the path's direction, Y keeps its current up and X is their cross
    // product: up (0,1,0) and tangent (0,0,1) give (1,0,0). Up is copied before the columns
    // change.
    if (m_traj.orient) {
        const Vec3 up = matrix.GetAxisY();
        matrix.SetColumn(2, tangent);
        matrix.SetColumn(1, up);
        matrix.SetColumn(0, Vec3Cross(up, tangent));
    }
    matrix.SetTranslation(position);
    PlaceAt(matrix);
    m_traj.last_time = now;
    return 0;
}
