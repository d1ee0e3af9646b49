// Squared distances between the simple shapes the collision routines share:
// a point and a triangle, two segments, a segment and a box, two infinite lines. Single precision,
// no square roots; pure functions.
#pragma once

#include "foundation/math/vec3.h"

// Returned by PointTriangleDistSq for a culled or degenerate triangle; no radius reaches it.
constexpr float kTriangleRejected = 2e21f;

// Region codes of PointTriangleDistSq: where on the triangle the closest point lies.
enum ETriangleRegion : int {
    TRI_REGION_FACE = 0,
    TRI_REGION_A = 1,
    TRI_REGION_B = 2,
    TRI_REGION_C = 3,
    TRI_REGION_AB = 4,
    TRI_REGION_BC = 5,
    TRI_REGION_AC = 6,
};

// The squared distance from p to the triangle a, b, c. With `cull` set, a point behind the
// triangle (on the side opposite (b - a) x (c - a); the plane itself passes) is rejected. A
// triangle whose |(b - a) x (c - a)|^2 is below 1e-5 is degenerate and rejected. A rejection
// returns kTriangleRejected and writes nothing; otherwise the outputs that are not null receive
// the region code (ETriangleRegion), the closest point and the unnormalised normal.
float PointTriangleDistSq(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, int cull, int* region,
                          Vec3* closest, Vec3* normal);

// The squared distance between the segments a0-a1 and b0-b1; s and t (either may be null)
// receive the parameters in [0, 1] of the closest points a0 + s (a1 - a0) and b0 + t (b1 - b0).
// Nearly parallel segments (|D0|^2 |D1|^2 - (D0 . D1)^2 below 1e-5, or below 1e-5 |D0|^2 |D1|^2
// when that product exceeds 1), and a first segment of zero length (s = 1, t = 0), take one
// closest pair chosen by the directions' orientation.
float SegmentSegmentDistSq(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s, float* t);

// The squared distance between the segment p-q and the solid oriented box `box` (the oriented-box
// record: 3x4 rows of its axes as columns and centre, then three half extents); 0 when they meet.
float SegmentObbDistSq(const float* box, const Vec3& p, const Vec3& q);

// The squared distance between the infinite lines through a0, a1 and through b0, b1; s and t
// (either may be null) receive the unclamped parameters of the closest points. Lines within
// about 13.7 degrees of parallel give t = 0 and s of the first line's point nearest b0. The
// first two points must differ.
float LineLineClosest(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, float* s, float* t);

// The squared distance between the line o + tau u (u of unit length) and the triangle t0, t1, t2.
// With `cull` set a line meeting the back of the triangle returns kTriangleRejected and writes
// nothing. Outputs that are not null receive the nearest triangle point, the line parameter tau
// and the region code (ETriangleRegion; 0: the line passes through the face). A line parallel to the plane (|det| <= 1e-5) returns the
// squared plane distance, writes no region and gives the first crossing of its projection with the
// triangle's edges (tau stays kTriangleRejected when none crosses).
float LineTriangleDistSq(const Vec3& t0, const Vec3& t1, const Vec3& t2, const Vec3& o, const Vec3& u, int cull,
                         Vec3* point, float* tau, int* region);
