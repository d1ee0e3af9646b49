// Closed-form overlap tests of two collision primitives, each given as its
// float record (prim_types.h layouts). Every routine is pure and answers 1 when
// the primitives overlap, 0 when they do not; touching overlaps unless the
// line says otherwise. The box-box, box-triangle and box-segment tests are in
// box_overlap.h, the GJK family in gjk.h.
#pragma once

// Points.
int OverlapPointAabb(const float* point, const float* box);            // faces overlap
int OverlapPointSphere(const float* point, const float* sphere);
int OverlapPointCapsule(const float* point, const float* capsule);
int OverlapPointObb(const float* point, const float* box);
// Also a cone, as its bounding cylinder. The cap plane through p0 overlaps, the one through p1 not.
int OverlapPointCylinder(const float* point, const float* cylinder);

int OverlapAabbAabb(const float* box_a, const float* box_b);

// Spheres and capsules.
int OverlapSphereSphere(const float* sphere_a, const float* sphere_b);
int OverlapSphereCapsule(const float* sphere, const float* capsule);
int OverlapSphereSegment(const float* sphere, const float* p0, const float* p1);
int OverlapSphereLine(const float* sphere, const float* p0, const float* p1);        // the line is infinite
int OverlapSphereRay(const float* sphere, const float* origin, const float* direction);  // any direction length
// Strict: exact touching does not overlap; a triangle with |(t1 - t0) x (t2 - t0)|^2 < 1e-5 never does.
int OverlapSphereTriangle(const float* sphere, const float* triangle);
// Exact touching of an x or y face, an edge or a corner overlaps; of a z face not.
int OverlapSphereAabb(const float* sphere, const float* box);
// Exact touching of a face does not overlap; of an edge or a corner it does.
int OverlapSphereObb(const float* sphere, const float* box);
// Corners strict, everything else inclusive; exact for level walls; a wall shorter than about
// 0.0032 horizontally overlaps nothing.
int OverlapSphereWall(const float* sphere, const float* wall);
int OverlapCapsuleCapsule(const float* capsule_a, const float* capsule_b);

// Axis-aligned boxes against lines and walls.
int OverlapAabbLine(const float* box, const float* p0, const float* p1);
// The line test with q0, q1 already relative to the box centre; h the half extents.
int OverlapLineAabbLocal(const float* h, const float* q0, const float* q1);
// Exact for level walls, conservative (may overlap wrongly) for slanted ones.
int OverlapAabbWall(const float* box, const float* wall);
