// Silhouettes of boxes: the projected screen area of a box and the planes
// through a box's silhouette edges seen along a direction (shadow volumes).
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"

// One row of the silhouette table: up to six box corners in order, then the count (0, 4 or 6).
struct t_silhouette_row {
    int32_t corners[6];
    int32_t count;
    int32_t unused;
};

// The silhouette of a box seen from a viewpoint of the position code (bit 0: x
// below min, 1: x above max, 2/3: y, 4/5: z); count 0 for the 38 codes without one.
const t_silhouette_row& GetSilhouetteRow(int code);

// Corner i of the box (min, max) by the box corner numbering (0 = min, 6 = max).
Vec3 BoxCorner(int i, const Vec3& min, const Vec3& max);

// Signed area of the box's projection in the unit screen square (y down) and its
// rectangle; 1e9 when the viewpoint is inside the box or a corner lies behind the eye.
float ProjectedBoxArea(const Vec3& viewpoint, const Matrix44& view_projection, const Vec3& min,
                       const Vec3& max, float rect_min[2], float rect_max[2]);

// Planes (n, d with n . p + d = 0) through the silhouette edges of the box seen
// along the direction; 1 with the count (4 or 6) when a silhouette exists, else 0.
int ObbSilhouettePlanes(const ObbRecord& box, const Vec3& direction, float planes[6][4], int* count);

// The same for an axis-aligned box; the viewpoint is measured from the world origin.
int AabbSilhouettePlanes(const Vec3& min, const Vec3& max, const Vec3& direction,
                         float planes[6][4], int* count);
