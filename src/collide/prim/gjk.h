// The GJK overlap family: one routine per ordered pair of convex kinds, named
// Gjk<A><B>, each running the same distance iteration on A - B with both support
// mappings inline. Records are the prim_types.h layouts, except that
// GjkCylinderCylinder takes both cylinders in axis form (CylinderAxisForm).
//
// Every member takes (a, b, start, witness, simplex) and answers 1 when the shapes are taken to
// overlap (the origin enclosed, the distance estimate at most about 0.00316, or the cap of 1000
// passes reached) and 0 when a separating direction is found or the estimate stops shrinking.
// - start: null, or the first estimate of the point of A - B nearest the origin (3 floats);
//   by default the offset of the reference points.
// - witness: null, or 6 floats written on every answer 1: a point of A, then a point of B, in or
//   near the overlap; the two reference points when no simplex point was gathered (reference
//   points within about 0.00316, or a start of squared length at most 1e-5) or at the cap.
// - simplex: null, or 12 floats that receive the four simplex slots on an answer 1 before the cap
//   (zeros where no point was ever stored).
// A cylinder or cone whose axis is shorter than 1e-5 answers 0 and writes nothing. Pure
// functions: nothing is written on an answer 0.
#pragma once

int GjkSphereCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkSphereCylinder(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkSphereCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkSphereEllipsoid(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkAabbCylinder(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkAabbCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkAabbCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkObbCylinder(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkObbCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkObbCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
// Both cylinders in axis form.
int GjkCylinderCylinder(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkCylinderCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkCylinderCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkCylinderTriangle(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkCapsuleCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkCapsuleTriangle(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkConeCone(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkConeTriangle(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkEllipsoidAabb(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkEllipsoidCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex);
int GjkEllipsoidCone(const float* a, const float* b, const float* start, float* witness, float* simplex);

// Writes the axis form of an end-point cylinder record (p0, p1, radius): centre (midpoint), unit
// axis p1 - p0, half length, radius (8 floats). Answers 0 and writes nothing when the axis is
// shorter than 1e-5.
int CylinderAxisForm(const float* cylinder, float* axis_form);
