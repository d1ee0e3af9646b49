// The hinged door's geometry: the closed leaf's frame taken from the door's
// world placement, the yaw of a horizontal direction, the signed angle of a
// point about the hinge, and the leaf's local matrix at a yaw. A yaw is the
// leaf's turn about (0, -1, 0) through the hinge; the yaw of a horizontal
// unit vector v is acos(v.x), negated when v.z > 0.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

// The closed leaf: the hinge, the leaf's horizontal direction, the direction to its right and the
// closed yaw.
struct t_door_frame {
    Vec3 pivot;
    Vec3 closed;
    Vec3 right;
    float yaw_closed = 0.0f;
};

// The yaw of a horizontal unit vector (its x is clamped to [-1, 1]).
float DoorYawOf(const Vec3& direction);
// The frame of a door whose world matrix (translation in the fourth column) is given: the hinge at
// the translation, the leaf along the flattened x column, the right along the flattened, negated z
// column.
t_door_frame DoorFrameOf(const Matrix44& world);
// The signed angle (radians) of the point about the hinge, measured from the closed leaf, negative
// on the side away from the right vector; a point over the hinge lies on the leaf's line (0).
float DoorYawToPoint(const t_door_frame& frame, const Vec3& point);
// The leaf's local matrix: the turn by the yaw about (0, -1, 0), then the move to the hinge.
Matrix44 DoorLeafMatrix(const Vec3& pivot, float yaw);
