// The thin segment test of one primitive record against a segment already taken into the body's
// frame (start s, direction d: the point at fraction t is s + t d), as the world trace casts it:
// two-sided, so a start inside a closed solid reports where the segment leaves it. The shape's
// own tests (TracePrimitive) answer capsules, cylinders, spheres, oriented boxes, triangles and
// walls; the records about the body's origin are cast as those primitives (codes 32 and 33 from
// the origin up the z axis; 34, 35 and axis-aligned boxes as boxes; 37 as a sphere; 16 and 46 as
// the unit sphere in the ellipsoid's scaled frame); cones have their own test.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

// The fraction of the first meeting with the record's primitive; a miss is negative (-1 or
// -2e21) and a kind without a thin test 2e21. The caller accepts 0 <= t < its best fraction.
float CastThinRecord(const int32_t* record, const Vec3& s, const Vec3& d);
// The thick test (the segment swept by a sphere of radius r) of a box (kinds 5, 6, 15, 34, 35),
// triangle or wall record: the separating edge closest to the segment decides by the segments'
// closest points; with none, a box gives the thin test of the box itself and a triangle or wall
// where the segment's line crosses its plane (a fraction outside [0, 1] when it does not). Other
// kinds give 2e21 (never hit).
float CastThickRecord(const int32_t* record, const Vec3& s, const Vec3& d, float r);
// The cone of height h and base radius r whose base disc lies at z = 0 and apex at (0, 0, h).
float CastCone(float h, float r, const Vec3& s, const Vec3& d);
