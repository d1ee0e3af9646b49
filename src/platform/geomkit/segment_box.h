// Intersection of a segment with a solid oriented box.
#pragma once

#include "foundation/geometry_kit.h"

// The ends of the part of origin + t direction (0 <= t <= 1) inside the box:
// 0 points when the segment misses, 1 when it only touches, else 2 in order of t.
int SegmentBoxPoints(const float origin[3], const float direction[3], const t_kit_box& box,
                     float points[2][3]);
