// Wire shapes of the debug drawing: circles, the arrow, the sphere, boxes, the
// cross and the cylinder. All but GuiDrawCircleXZ go through GuiDrawLine, so
// they join an open line batch.
#include "render/debugdraw/gui_draw_internal.h"

#include "render/device/rend_geometry.h"

#include <cmath>
#include <numbers>

namespace {

// Builds each round shape from a ring of points and each box from eight corners, then emits one
// line per edge. CirclePoints makes the rings for the tilted circle, the arrow and the cylinder,
// and its 0 answer makes them draw nothing. DrawBoxCorners serves every box form through the
// shared kBoxEdges table. Nothing is kept between calls, and the device pointer is passed down as
// given; GuiDrawCircleXZ alone resolves it here.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kCircleSegments = 20;

// The 21 points (the last equal to the first) of the circle of the radius around the axis at
// the centre → 0, with nothing written, when the axis or every perpendicular to it vanishes.
int CirclePoints(const Vec3& centre, Vec3 axis, float radius, Vec3 points[kCircleSegments + 1])
{
    if (Vec3Normalize(axis) == 0.0f)
        return 0;
    // The cross product with X gives a vector in the circle's plane, but it vanishes for an axis
    // along X, so Z is tried next. An axis (0, 1, 0) gives u = (0, 0, 1) at once; an axis (1, 0,
    // 0) fails here and gets u = (0, 1, 0) from Z.
    Vec3 u = Vec3Cross(Vec3(1, 0, 0), axis);
    if (Vec3Normalize(u) == 0.0f) {
        u = Vec3Cross(Vec3(0, 0, 1), axis);
        if (Vec3Normalize(u) == 0.0f) {
            u = Vec3Cross(Vec3(0, 1, 0), axis);
            if (Vec3Normalize(u) == 0.0f)
                return 0;
        }
    }
    // The axis and u are perpendicular unit vectors, so v has unit length without normalising.
    const Vec3 v = Vec3Cross(axis, u);
    for (int k = 0; k <= kCircleSegments; ++k) {
        // The 0.05 is 1 / kCircleSegments written out, so the two must change together: k = 5 is a
        // quarter turn, k = 20 the full one.
        const float a = kTwoPi * float(k) * 0.05f;
        points[k] = Vec3Add(centre, Vec3Add(Vec3Scale(u, radius * std::cos(a)), Vec3Scale(v, radius * std::sin(a))));
    }
    return 1;
}

// Reads segments + 1 points and does not close the line itself; a ring closes because its last
// point repeats the first.
void DrawPolyline(CRendDevice* device, const Vec3* points, int segments, uint32_t colour)
{
    for (int k = 0; k < segments; ++k)
        GuiDrawLine(device, points[k], points[k + 1], colour);
}

void DrawBoxCorners(CRendDevice* device, const Vec3 corners[8], uint32_t colour)
{
    for (const auto& edge : kBoxEdges)
        GuiDrawLine(device, corners[edge[0]], corners[edge[1]], colour);
}

} // namespace

void GuiDrawCircleXZ(CRendDevice* device, const Vec3& centre, float radius, uint32_t colour)
{
    CRendDevice* target = GuiDevice(device);
    if (!target)
        return;
    constexpr int kSegments = 30;
    Vec3 previous = Vec3(centre.x + radius, centre.y, centre.z);
    for (int k = 1; k <= kSegments; ++k) {
        const float a = kTwoPi * float(k) / float(kSegments);
        const Vec3 next(centre.x + radius * std::cos(a), centre.y, centre.z + radius * std::sin(a));
        GuiSendLine(target, previous, next, colour);
        previous = next;
    }
}

void GuiDrawCircle(CRendDevice* device, const Vec3& centre, const Vec3& axis_point, float radius, uint32_t colour)
{
    Vec3 points[kCircleSegments + 1];
    if (CirclePoints(centre, Vec3Sub(axis_point, centre), radius, points))
        DrawPolyline(device, points, kCircleSegments, colour);
}

void GuiDrawCircleArrow(CRendDevice* device, const Vec3& centre, const Vec3& direction, float circle_radius,
                        float cone_radius, uint32_t colour)
{
    Vec3 points[kCircleSegments + 1];
    if (!CirclePoints(centre, direction, circle_radius, points))
        return;
    DrawPolyline(device, points, kCircleSegments, colour);
    // The result needs no check: the same direction has just passed in the call above. For a
    // direction (0, 10, 0) the cone's base lies 9 above the centre and its tip 10 above.
    CirclePoints(Vec3Add(centre, Vec3Scale(direction, 0.9f)), direction, cone_radius, points);
    const Vec3 tip = Vec3Add(centre, direction);
    for (int k = 0; k < kCircleSegments; ++k) {
        GuiDrawLine(device, points[k], points[k + 1], colour);
        GuiDrawLine(device, points[k], tip, colour);
    }
}

void GuiDrawSphere(CRendDevice* device, const Vec3& centre, float radius, uint32_t colour)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    // The parallels stand 18 degrees apart. At k = 5 the circle is the equator with the full
    // radius; k = 0 and k = 10 would be the poles, circles of no size, and are left out.
    for (int k = 1; k <= 9; ++k) {
        const float a = float(k) * kPi / 10.0f;
        GuiDrawCircleXZ(device, Vec3(centre.x, centre.y + radius * std::cos(a), centre.z), radius * std::sin(a),
                        colour);
    }
    // Five horizontal axes 36 degrees apart cover half a turn, which is enough because each
    // upright circle shows on both sides of the sphere.
    for (int k = 0; k < 5; ++k) {
        const float azimuth = kPi / 2.0f + float(k) * kPi / 5.0f;
        GuiDrawCircle(device, centre, Vec3Add(centre, Vec3(std::cos(azimuth), 0.0f, std::sin(azimuth))), radius,
                      colour);
    }
}

void GuiDrawBox(CRendDevice* device, uint32_t colour, const Vec3& minimum, const Vec3& maximum)
{
    Vec3 corners[8];
    AxisBoxCorners(minimum, maximum, corners);
    DrawBoxCorners(device, corners, colour);
}

void GuiDrawBoxCentred(CRendDevice* device, uint32_t colour, const Vec3& centre, const Vec3& half_extents)
{
    GuiDrawBox(device, colour, Vec3Sub(centre, half_extents), Vec3Add(centre, half_extents));
}

void GuiDrawOrientedBox(CRendDevice* device, const t_gui_obb& box, uint32_t colour)
{
    const Matrix44 frame = MatrixFromRows(box.frame);
    // The box axes are the columns of the frame, each stretched by its half extent.
    Vec3 axes[3];
    for (int a = 0; a < 3; ++a)
        axes[a] = Vec3Scale(frame.GetColumn(a), box.half_extents[a]);
    Vec3 corners[8];
    FrameBoxCorners(frame.GetTranslation(), axes, corners);
    DrawBoxCorners(device, corners, colour);
}

void GuiDrawCross(CRendDevice* device, uint32_t colour, const Vec3& point, float half_length)
{
    const Vec3 axes[3] = {Vec3(half_length, 0, 0), Vec3(0, half_length, 0), Vec3(0, 0, half_length)};
    for (const Vec3& axis : axes)
        GuiDrawLine(device, Vec3Sub(point, axis), Vec3Add(point, axis), colour);
}

void GuiDrawCylinder(CRendDevice* device, const Vec3& p0, const Vec3& p1, float radius, uint32_t colour)
{
    const Vec3 axis = Vec3Sub(p1, p0);
    Vec3 bottom[kCircleSegments + 1], top[kCircleSegments + 1];
    // Both rings are built from the same axis, so bottom[k] and top[k] lie at the same angle and
    // the side lines run parallel to it. Equal end points leave no axis, and nothing is drawn.
    if (!CirclePoints(p0, axis, radius, bottom) || !CirclePoints(p1, axis, radius, top))
        return;
    DrawPolyline(device, bottom, kCircleSegments, colour);
    DrawPolyline(device, top, kCircleSegments, colour);
    for (int k = 0; k < kCircleSegments; k += 5)
        GuiDrawLine(device, bottom[k], top[k], colour);
}
