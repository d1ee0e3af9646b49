/*
 * Keeps a world-to-camera view matrix and derives position, direction, angles and frustum from it.
 * The matrix is row-major: rows 0 to 2 hold the right, up and forward axes, and their fourth
 * elements the translation. SetLookAt is the common path of the setters that work from points,
 * angles or roll, while SetViewMatrix stores a finished matrix. The inverse and the frustum planes
 * are computed on demand and kept behind validity flags, so code that writes m_view has to call
 * Invalidate afterwards.
 */
#include "game/camera/camera.h"

#include "foundation/math/look_at.h"
#include "foundation/math/matrix_utils.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;

Vec3 Row(const Matrix44& m, int r) { return Vec3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

void StorePlane(float plane[4], const Vec3& normal_in, const Vec3& point)
{
    // Unit length makes normal · x + plane[3] a signed distance, positive on the side the normal
    // points to. A near plane at 1 for an eye at the origin looking along z is (0, 0, 1, -1), and
    // a point at z = 3 yields 2.
    const Vec3 normal = Vec3GetNormalized(normal_in);
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = -Vec3Dot(normal, point);
}
}  // namespace

int BuildFrustumPlanes(const Matrix44& m, float tx, float ty, float z_near, float z_far, float planes[6][4])
{
    const Vec3 eye = m.GetTranslation();
    const Vec3 tl = m.TransformPoint(Vec3(-tx, ty, 1.0f)), bl = m.TransformPoint(Vec3(-tx, -ty, 1.0f));
    const Vec3 tr = m.TransformPoint(Vec3(tx, ty, 1.0f)), br = m.TransformPoint(Vec3(tx, -ty, 1.0f));
    // Corner order decides the sign of each cross product; these orders make the left, right, top
    // and bottom normals point into the frustum. With an identity matrix and tx = ty = 1 the left
    // normal is (0.707, 0, 0.707).
    StorePlane(planes[0], Vec3Cross(Vec3Sub(tl, eye), Vec3Sub(bl, tl)), eye);
    StorePlane(planes[1], Vec3Cross(Vec3Sub(br, eye), Vec3Sub(tr, br)), eye);
    StorePlane(planes[2], Vec3Cross(Vec3Sub(tr, eye), Vec3Sub(tl, tr)), eye);
    StorePlane(planes[3], Vec3Cross(Vec3Sub(bl, eye), Vec3Sub(br, bl)), eye);
    const Vec3 forward = Vec3GetNormalized(m.GetAxisZ());
    int count = 4;
    // A negative distance leaves its plane out, so the far plane sits at index 4 when there is no
    // near plane.
    if (z_near >= 0.0f)
        StorePlane(planes[count++], forward, Vec3Add(eye, Vec3Scale(forward, z_near)));
    if (z_far >= 0.0f)
        StorePlane(planes[count++], Vec3Negate(forward), Vec3Add(eye, Vec3Scale(forward, z_far)));
    return count;
}

CCamera::CCamera()
{
    m_view.SetIdentity();
    m_inverse.SetIdentity();
}

// The source has to be another camera, because this one is reset before the source is read. The
// view is rebuilt against up (0, 1, 0); the source's own up vector is not carried over.
void CCamera::CopyFrom(CCamera& source)
{
    *this = CCamera();
    const Vec3 up(0.0f, 1.0f, 0.0f);
    SetLookAt(source.GetPosition(), source.GetPointAhead(1.0f), source.GetRoll(), &up);
    m_fov_x = source.m_fov_x;
    m_fov_y = source.m_fov_y;
    m_roll = source.m_roll;
}

void CCamera::SetLookAt(const Vec3& eye, const Vec3& target, float roll, const Vec3* up)
{
    m_roll = roll;
    BuildLookAtMatrix(eye, target, up ? *up : m_up, roll, m_view);
    Invalidate();
}

void CCamera::SetFromAngles(const Vec3& position, float yaw, float pitch, float roll)
{
    // The horizontal part has length 1, so tan(pitch) is the height that gives the wanted
    // elevation. Yaw 0 looks along x, yaw pi/2 along z; pitch has to stay short of pi/2 either
    // way.
    const Vec3 direction = Vec3GetNormalized(Vec3(std::cos(yaw), std::tan(pitch), std::sin(yaw)));
    SetLookAt(position, Vec3Add(position, direction), roll, nullptr);
}

void CCamera::SetViewMatrix(const Matrix44& view)
{
    // m_roll is not derived from the matrix; it keeps its last value, which GetRoll and
    // SetPosition go on using.
    m_view = view;
    Invalidate();
}

void CCamera::SetFovX(float degrees)
{
    m_fov_x = degrees;
    // Only the planes depend on the field of view; the inverse stays valid.
    m_planes_valid = 0;
}

void CCamera::SetFovY(float degrees)
{
    m_fov_y = degrees;
    m_planes_valid = 0;
}

const Matrix44& CCamera::GetViewMatrix() { return m_view; }

const Matrix44& CCamera::GetInvViewMatrix()
{
    if (!m_inverse_valid) {
        m_inverse.SetIdentity();
        if (Matrix33Inverse(m_view, m_inverse)) {
            const Vec3 t = m_view.GetTranslation();
            m_inverse.SetTranslation(Vec3Negate(Mat34RotateVector(m_inverse, t)));
        }
        m_inverse.m[12] = m_inverse.m[13] = m_inverse.m[14] = 0.0f;
        m_inverse.m[15] = 1.0f;
        m_inverse_valid = 1;
    }
    return m_inverse;
}

void CCamera::GetAxes(Vec3& right, Vec3& up, Vec3& forward)
{
    right = Row(m_view, 0);
    up = Row(m_view, 1);
    forward = Row(m_view, 2);
}

void CCamera::GetAngles(float& a, float& b, float& c)
{
    const float* m = m_view.m;
    // max guards the root against an m[6] that rounding has pushed past 1. An m[6] of 0.5 gives s
    // = 0.866 and b = 0.524, or 30 degrees. Near s = 0 the elements used for a and c vanish and
    // the two turns share one axis, so a is set to 0 and c takes the whole turn.
    const float s = std::sqrt(std::max(0.0f, 1.0f - m[6] * m[6]));
    b = -std::atan2(-m[6], s);
    if (s > 0.0001f) {
        a = -std::atan2(m[2], m[10]);
        c = -std::atan2(m[4], m[5]);
    } else {
        a = 0.0f;
        c = -std::atan2(-m[1], m[0]);
    }
}

Vec3 CCamera::GetPosition()
{
    // The transpose stands in for the inverse, which holds only while the rows are orthonormal;
    // GetInvViewMatrix inverts the 3x3 part in full.
    const Vec3 t = m_view.GetTranslation();
    // -(R^T t)
    return Vec3Negate(Vec3Add(Vec3Add(Vec3Scale(Row(m_view, 0), t.x), Vec3Scale(Row(m_view, 1), t.y)),
                              Vec3Scale(Row(m_view, 2), t.z)));
}

const Vec3& CCamera::GetPositionRef()
{
    // The returned reference points at a member that the next call overwrites, so a caller that
    // needs the value longer has to copy it.
    m_scratch_position = GetPosition();
    return m_scratch_position;
}

void CCamera::SetPosition(const Vec3& eye) { SetLookAt(eye, Vec3Add(eye, GetDirection()), m_roll, nullptr); }

Vec3 CCamera::GetDirection() { return Row(m_view, 2); }

const Vec3& CCamera::GetDirectionNormRef()
{
    m_scratch_direction = Vec3GetNormalized(GetDirection());
    return m_scratch_direction;
}

Vec3 CCamera::GetPointAhead(float distance) { return Vec3Add(GetPosition(), Vec3Scale(GetDirection(), distance)); }

const Vec3& CCamera::GetPointAheadRef()
{
    m_scratch_ahead = GetPointAhead(1.0f);
    return m_scratch_ahead;
}

float CCamera::GetFovX() { return m_fov_x; }
float CCamera::GetFovY() { return m_fov_y; }
float CCamera::GetRoll() { return m_roll; }

void CCamera::SetRoll(float roll) { SetLookAt(GetPosition(), GetPointAhead(1.0f), roll, nullptr); }

int CCamera::GetFrustumPlanes(float z_near, float z_far, float planes[6][4])
{
    // The cache holds one near and far pair; callers that alternate between pairs rebuild the
    // planes on each call.
    if (!m_planes_valid || m_cached_near != z_near || m_cached_far != z_far) {
        const float tx = std::tan(m_fov_x * kPi / 180.0f * 0.5f);
        const float ty = std::tan(m_fov_y * kPi / 180.0f * 0.5f);
        m_plane_count = BuildFrustumPlanes(GetInvViewMatrix(), tx, ty, z_near, z_far, m_planes);
        m_cached_near = z_near;
        m_cached_far = z_far;
        m_planes_valid = 1;
    }
    for (int i = 0; i < m_plane_count; ++i)
        for (int k = 0; k < 4; ++k)
            planes[i][k] = m_planes[i][k];
    return m_plane_count;
}

void CCamera::GetFrustumBox(Vec3& min, Vec3& max, float distance)
{
    const Matrix44& m = GetInvViewMatrix();
    const float tx = std::tan(m_fov_x * kPi / 360.0f) * distance;
    const float ty = std::tan(m_fov_y * kPi / 360.0f) * distance;
    // Starting from the eye makes the box include the apex. With both fields of view at 90, a
    // distance of 10 and an identity view, it spans (-10, -10, 0) to (10, 10, 10).
    min = max = m.GetTranslation();
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = m.TransformPoint(Vec3(i & 1 ? tx : -tx, i & 2 ? ty : -ty, distance));
        min = Vec3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Vec3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
}

void CCamera::GetFrustumCorners(Vec3 corners[8], float z_near, float z_far)
{
    Vec3 r, u, f;
    GetAxes(r, u, f);
    const Vec3 e = GetPosition();
    const float tx = std::tan(m_fov_x * kPi / 360.0f), ty = std::tan(m_fov_y * kPi / 360.0f);
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int d = 0; d < 2; ++d) {
        const float s = d ? z_far : z_near;
        for (int i = 0; i < 4; ++i) {
            // Sideways reach grows with depth, hence the second scaling by s. Corners 0 to 3 are
            // near and 4 to 7 far, each running bottom left, bottom right, top right, top left.
            const Vec3 side = Vec3Add(Vec3Scale(r, kSigns[i][0] * tx), Vec3Scale(u, kSigns[i][1] * ty));
            corners[4 * d + i] = Vec3Add(Vec3Add(e, Vec3Scale(f, s)), Vec3Scale(side, s));
        }
    }
}

void CCamera::SetUp(const Vec3& up) { m_up = up; }
Vec3 CCamera::GetUp() { return m_up; }

int CCamera::IsValid()
{
    const Vec3 p = GetPosition();
    const float position[3] = {p.x, p.y, p.z};
    const float rows[9] = {m_view.m[0], m_view.m[1], m_view.m[2], m_view.m[4], m_view.m[5],
                           m_view.m[6], m_view.m[8], m_view.m[9], m_view.m[10]};
    // Elements of a rotation stay within -1 to 1; the limit of 1.01 leaves room for rounding,
    // while an identity scaled by 2 fails.
    return FloatsInRange(position, 3, -99999.0f, 99999.0f) && FloatsInRange(rows, 9, -1.01f, 1.01f) &&
           MatrixIsValid(m_view, -99999.0f, 99999.0f);
}
