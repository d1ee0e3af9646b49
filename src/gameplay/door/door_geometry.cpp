// The door's frame, yaws and leaf matrix.
#include "gameplay/door/door_geometry.h"

#include "foundation/math/look_at.h"

#include <algorithm>
#include <cmath>

namespace {

// The horizontal part of the vector, of unit length; zero when it has none.
Vec3 DoorFlatUnit(const Vec3& v)
{
    const Vec3 flat(v.x, 0.0f, v.z);
    const float length = Vec3Length(flat);
    return length > 0.0f ? Vec3Scale(flat, 1.0f / length) : Vec3();
}

}  // namespace

float DoorYawOf(const Vec3& direction)
{
    const float yaw = std::acos(std::clamp(direction.x, -1.0f, 1.0f));
    // acos covers just 0 to pi, so the sign of z tells the two halves apart: (0, 0, 1) gives -pi/2
    // and (0, 0, -1) gives pi/2.
    return direction.z > 0.0f ? -yaw : yaw;
}

t_door_frame DoorFrameOf(const Matrix44& world)
{
    t_door_frame frame;
    frame.pivot = world.GetTranslation();
    frame.closed = DoorFlatUnit(world.GetAxisX());
    frame.right = Vec3Scale(DoorFlatUnit(world.GetAxisZ()), -1.0f);
    frame.yaw_closed = DoorYawOf(frame.closed);
    return frame;
}

float DoorYawToPoint(const t_door_frame& frame, const Vec3& point)
{
    const Vec3 v = DoorFlatUnit(Vec3Sub(point, frame.pivot));
    // Straight above or below the hinge the flattened direction is zero; acos of the zero dot
    // product would report a quarter turn, so such a point is given 0 first.
    if (Vec3LengthSq(v) == 0.0f)
        return 0.0f;
    const float angle = std::acos(std::clamp(Vec3Dot(frame.closed, v), -1.0f, 1.0f));
    return Vec3Dot(frame.right, v) < 0.0f ? -angle : angle;
}

Matrix44 DoorLeafMatrix(const Vec3& pivot, float yaw)
{
    Matrix44 turn;
    AxisAngleMatrix(Vec3(0.0f, -1.0f, 0.0f), yaw, 0.0f, turn);
    Matrix44 move;
    move.SetTranslationMatrix(pivot);
    // The turn acts about the local origin before the move; in the other order the hinge itself
    // would swing round the origin.
    return move.Multiply(turn);
}
