// Intersection of a triangle with a solid one-sided cone (apex, unit axis,
// half angle up to 180 degrees given by its cosine): the spot-light triangle
// collection asks it for a yes or no.
#pragma once

// 1 when the triangle and the cone share a point: a corner inside the cone, an
// edge crossing its surface on the open side, or the axis ray through the
// triangle; else 0. A cone of half angle 90 degrees is the half-space in front
// of the apex; a wider one (cosine < 0) is all space but the narrow cone of the
// supplementary angle around the axis behind the apex.
int TriangleIntersectsCone(const float v0[3], const float v1[3], const float v2[3], const float apex[3],
                           const float axis[3], float cos_half_angle);
