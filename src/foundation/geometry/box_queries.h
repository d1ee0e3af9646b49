// Tests and transforms on oriented and axis-aligned boxes, and the nearest
// hit of a segment with a list of indexed triangles.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"

#include <cstdint>

// 1 when the segment s .. s + d and the box overlap (separating axes; touching counts), else 0.
int SegmentIntersectsObb(const Vec3& s, const Vec3& d, const ObbRecord& box);

// Squared distance from the point to the box; closest receives the point's box
// coordinates clamped to the half extents.
float PointObbDistanceSq(const Vec3& point, const ObbRecord& box, Vec3* closest);

// The axis-aligned box around the box (min, max) transformed by m.
void TransformAabb(const Vec3& min, const Vec3& max, Vec3& out_min, Vec3& out_max, const Matrix44& m);

// 1 when the segment p0 .. p1 overlaps the axis-aligned box grown by 0.05 on every side, else 0:
// no separating axis among the box axes and the cross products of the segment direction with them.
// The cheap node-box test of line traces and bounding-volume walks.
int SegmentOverlapsAABB(const Vec3& min, const Vec3& max, const Vec3& p0, const Vec3& p1);

// What the slab clip of a segment against an axis-aligned box found.
enum ESegmentBoxHit {
    SEGMENT_MISSES_BOX = 0,
    SEGMENT_ENTERS_BOX = 1,   // from outside, at *entry
    SEGMENT_STARTS_INSIDE = 2,  // *entry is p0
};
// The slab clip of the segment p0 .. p1 against the box (touching counts) → an ESegmentBoxHit;
// every answer but a miss writes the entry point. Non-zero means the segment meets the box.
int SegmentIntersectsAABB(const Vec3& min, const Vec3& max, const Vec3& p0, const Vec3& p1, Vec3* entry);

// 1 and the point where the segment start .. end first meets the box (the start
// itself when it lies inside), 0 when it misses or no geometry kit is installed.
int IntersectSegmentBox(const Vec3& start, const Vec3& end, const ObbRecord& box, Vec3* out);

// 1 and the hit nearest along the line start + t (end - start), t unbounded, of
// the triangles (three 16-bit vertex indices each) over strided vertices; 0 and
// out untouched when nothing is hit. One-sided tests skip triangles seen from the back.
int IntersectSegmentTriangleList(const void* first_vertex, int stride, const uint16_t* indices,
                                 int triangle_count, const Vec3& start, const Vec3& end, Vec3* out,
                                 int one_sided);

// Transforms the volume by its kind (sphere radius unscaled); other kinds leave out untouched. Returns 1.
int TransformBoundingVolume(const BoundingVolume& in, BoundingVolume& out, const Matrix44& m);

inline float Max3(float a, float b, float c)
{
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}
