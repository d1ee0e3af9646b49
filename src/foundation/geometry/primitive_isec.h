// Tests of an axis-aligned box against the other query shapes: another box,
// a sphere, an oriented box, a query primitive of any of these kinds, and a
// set of planes; and where a segment enters a sphere. Plain functions without state, shared by the scene's spatial
// queries, the draw meshes below the scene and the geometry objects above it.
// Touching counts as overlapping throughout.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/vec3.h"

#include <cstdint>

// 1 unless the boxes are separated on some axis (maxB < minA or minB > maxA).
int AABBOverlap(const Vec3& min_a, const Vec3& max_a, const Vec3& min_b, const Vec3& max_b);

// 1 when the squared distance from the centre to the box is at most radius².
int SphereOverlapsAABB(const Vec3& min, const Vec3& max, const Vec3& centre, float radius);

// Separating axes between the oriented box (row i axis i, as ObbRecord lays it out) and the
// box: the three axes of each and, unless an axis of the oriented box is parallel to a world axis
// (|cosine| above 0.99999), the nine cross products → 1 when none separates them.
int OBBIntersectsAABB(const Vec3& min, const Vec3& max, const ObbRecord& box);

// Dispatches on the primitive's kind: BOUNDING_SPHERE, BOUNDING_AABB, BOUNDING_OBB → the test's
// answer; any other kind is not a query primitive: 0 (said on the debugger output).
int AABBIntersectsPrimitive(const BoundingVolume& primitive, const Vec3& min, const Vec3& max);

// Tests the box against the planes (n, d; inside where n . p + d >= 0) whose bits are set in
// *mask (bit k for plane k) → 1 with *mask holding the planes the box straddles (a box inside
// them all leaves 0); 0 when the box lies outside a plane, with *mask holding the planes found
// straddled before it. A mask of 0 answers 1 at once.
int AABBPlanesTest(const Vec3& min, const Vec3& max, const float (*planes)[4], uint32_t* mask);

// Where the segment p0 .. p1 first meets the sphere → 1 with *entry that point (p0 itself when it
// starts inside or on the sphere); 0 when it misses, is not finite or the radius is not above 0.
int SegmentIntersectsSphere(const Vec3& centre, float radius, const Vec3& p0, const Vec3& p1, Vec3* entry);
