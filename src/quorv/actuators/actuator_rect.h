// The editable points of the actuators laid out as a rectangle in the first two axes of a frame
// (the glass pane, the cloth): point 0 is the centre, 1-4 the corners (+x +y, -x +y, +x -y,
// -x -y) at the half sizes.
#pragma once

#include "foundation/math/matrix44.h"

// The frame with its translation moved to the point (0: the frame itself); index within 0-4.
Matrix44 RectPointTM(const Matrix44& frame, float sx, float sy, int index);
// Corner index (1-4) moved to the point's coordinates along the frame's first two axes while the
// opposite corner stays; an upper coordinate below the lower one drags the lower along (zero
// extent, never a negative one). The frame's translation becomes the new centre and the half
// sizes half the extents.
void RectMoveCorner(Matrix44* frame, float* sx, float* sy, int index, const Vec3& point);
