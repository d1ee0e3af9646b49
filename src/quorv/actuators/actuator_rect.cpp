// The rectangle's editable points.
#include "quorv/actuators/actuator_rect.h"

// Converts between a rectangle, held as a frame with half extents, and its points: 0 is the
// centre, 1 (+x, +y), 2 (-x, +y), 3 (+x, -y), and other indices (-x, -y). RectMoveCorner uses the
// same numbering to fit the rectangle to a dragged corner.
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
    // Dragging corner 1 to x = 4 with sx = 2 gives the range -2 to 4: the centre shifts by 1 and
    // sx becomes 3.
    xs[(index == 1 || index == 3) ? 1 : 0] = Vec3Dot(offset, axisX);
    ys[(index == 1 || index == 2) ? 1 : 0] = Vec3Dot(offset, axisY);
    // A corner dragged past the opposite side yields a zero extent instead of a negative one.
    if (xs[1] < xs[0])
        xs[0] = xs[1];
    if (ys[1] < ys[0])
        ys[0] = ys[1];
    frame->SetTranslation(Vec3Add(
        centre, Vec3Add(Vec3Scale(axisX, 0.5f * (xs[0] + xs[1])), Vec3Scale(axisY, 0.5f * (ys[0] + ys[1])))));
    *sx = 0.5f * (xs[1] - xs[0]);
    *sy = 0.5f * (ys[1] - ys[0]);
}
