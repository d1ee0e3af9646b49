/*
 * Clips a segment against an oriented box one axis at a time, narrowing a shared parameter
 * interval [enter, leave]; what survives all three axes gives the end points.
 */
#include "platform/geomkit/segment_box.h"

#include <algorithm>

int SegmentBoxPoints(const float origin[3], const float direction[3], const t_kit_box& box,
                     float points[2][3])
{
    // Clip the parameter range [0, 1] against the three slabs in box coordinates.
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 3; ++i) {
        const float* axis = box.axes[i];
        double offset = 0.0, speed = 0.0;
        for (int k = 0; k < 3; ++k) {
            offset += double(axis[k]) * (double(origin[k]) - double(box.centre[k]));
            speed += double(axis[k]) * double(direction[k]);
        }
        const double e = box.extents[i];
        // Parallel to this slab: dividing by speed is impossible, so the start offset alone
        // decides.
        if (speed == 0.0) {
            if (offset < -e || offset > e)
                return 0;
            continue;
        }
        // Extent 1, offset -3 and speed 4 give t0 = 0.5 and t1 = 1.
        double t0 = (-e - offset) / speed, t1 = (e - offset) / speed;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return 0;
    }
    const double ts[2] = {enter, leave};
    const int count = enter < leave ? 2 : 1;
    for (int p = 0; p < count; ++p)
        for (int k = 0; k < 3; ++k)
            points[p][k] = static_cast<float>(double(origin[k]) + ts[p] * double(direction[k]));
    return count;
}
