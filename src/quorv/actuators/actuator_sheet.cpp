// The rectangular actuators' editable points and ray test.
#include "quorv/actuators/actuator_sheet.h"

#include "quorv/actuators/actuator_mesh.h"
#include "quorv/actuators/actuator_pick.h"
#include "scene/subdivision/scene_queries.h"

namespace {

// Ray-test flags of a query and the sheet material flags they pass through.
constexpr uint32_t kPassSeeThrough = 0x20000;
constexpr uint32_t kPassShootThrough = 0x40000;

}  // namespace

Matrix44 RectPointTM(const Matrix44& frame, float sx, float sy, int index)
{
    Matrix44 out = frame;
    if (index == 0)
        return out;
    const float x = (index == 1 || index == 3) ? sx : -sx;
    const float y = (index == 1 || index == 2) ? sy : -sy;
    out.SetTranslation(
        Vec3Add(frame.GetTranslation(), Vec3Add(Vec3Scale(frame.GetAxisX(), x), Vec3Scale(frame.GetAxisY(), y))));
    return out;
}

void RectMoveCorner(Matrix44* frame, float* sx, float* sy, int index, const Vec3& point)
{
    const Vec3 centre = frame->GetTranslation(), axisX = frame->GetAxisX(), axisY = frame->GetAxisY();
    const Vec3 offset = Vec3Sub(point, centre);
    // Low and high coordinate of each axis; the dragged corner takes the new ones.
    float xs[2] = {-*sx, *sx};
    float ys[2] = {-*sy, *sy};
    xs[(index == 1 || index == 3) ? 1 : 0] = Vec3Dot(offset, axisX);
    ys[(index == 1 || index == 2) ? 1 : 0] = Vec3Dot(offset, axisY);
    if (xs[1] < xs[0])
        xs[0] = xs[1];
    if (ys[1] < ys[0])
        ys[0] = ys[1];
    frame->SetTranslation(Vec3Add(
        centre, Vec3Add(Vec3Scale(axisX, 0.5f * (xs[0] + xs[1])), Vec3Scale(axisY, 0.5f * (ys[0] + ys[1])))));
    *sx = 0.5f * (xs[1] - xs[0]);
    *sy = 0.5f * (ys[1] - ys[0]);
}

int SheetRayPick(CActuatorMesh& mesh, const Matrix44& frame, CSceneObject* node, t_trace_query& query)
{
    if ((query.flags & kPassSeeThrough) && mesh.IsSeeThrough()) {
        ++query.pass_count[1];
        return 0;
    }
    if ((query.flags & kPassShootThrough) && mesh.IsShootThrough()) {
        ++query.pass_count[0];
        return 0;
    }
    if (!query.start || !query.end || !mesh.Lock())
        return 0;
    Matrix44 world = frame, inverse;
    Mat44InverseAffine(world, inverse);
    const Vec3 from = inverse.TransformPoint(*query.start);
    const Vec3 to = inverse.TransformPoint(*query.end);
    int32_t position = -1;
    float t = 0.0f;
    const int hit = mesh.RayTest(from, Vec3Sub(to, from), &position, &t);
    mesh.Unlock();
    // The triangle test runs along the whole ray; the query is the segment.
    if (!hit || t > 1.0f)
        return 0;
    return WriteActuatorHit(node, query, t);
}
