// 2-D convex hull (QuickHull on an index array) and the silhouette hull of
// eight points seen along a direction, with the planes through its edges.
#pragma once

#include "foundation/math/vec3.h"

// Reorders indices (into points, x and y each) so that the first k entries are
// the convex hull, counter-clockwise with y up from a point of smallest x,
// without points on its edges; returns k. Fewer than three points stay as given.
int ConvexHull2D(const float (*points)[2], int* indices, int count);

// The convex hull of the eight points projected along the direction: 1 with the
// hull's indices and count, 0 (count 0) for a direction of length below 1e-5 or
// a hull of three points or less (reported).
int PointsSilhouetteHull(const Vec3 points[8], const Vec3& direction, int indices[8], int* count);

// Planes (n, d) through the edges of that hull, each containing the direction;
// 1 with the count, 0 when the hull fails.
int CalcPolygonEdgePlanes(const Vec3 points[8], const Vec3& direction, float planes[8][4], int* count);
