// Overlap tests of boxes against boxes, triangles and segments, by separating
// axes. Pure; 1 when the two overlap, 0 when a separating axis is found.
// Projections that only touch overlap. Box axes are used as given: they must be
// orthonormal for exact answers (the segment tests do not even need unit axes).
#pragma once

// Two oriented boxes (axes in the matrix columns). A pair of axes within about 0.26 degrees of
// parallel (|dot| > 0.99999) leaves the decision to the six face axes.
int OverlapObbObb(const float* box_a, const float* box_b);
// Two boxes whose axes are the rows of their matrices; otherwise as OverlapObbObb.
int OverlapBoxes3x4(const float* box_a, const float* box_b);
// An axis-aligned box (centre, half extents) against an oriented box, or an ellipsoid as its
// bounding oriented box.
int OverlapAabbObb(const float* centre, const float* half, const float* box);
// An axis-aligned box (centre, half extents) against a box whose axes are its matrix rows.
int OverlapAabbBox3x4(const float* centre, const float* half, const float* box);

// An axis-aligned box record against the triangle t0, t1, t2. A degenerate triangle that no
// axis separates overlaps.
int OverlapAabbTriangle(const float* box, const float* t0, const float* t1, const float* t2);
// The same with an oriented box, tested in the box's frame.
int OverlapObbTriangle(const float* box, const float* t0, const float* t1, const float* t2);

// The segment p-q against the closed axis-aligned box record; a segment of one point overlaps
// when the point lies in the box.
int OverlapAabbSegment(const float* box, const float* p, const float* q);
// As OverlapAabbSegment with each half extent increased by margin.
int OverlapAabbSegmentExpanded(const float* box, const float* p, const float* q, float margin);
// The segment p-q against the closed oriented box record.
int OverlapObbSegment(const float* box, const float* p, const float* q);
// As OverlapObbSegment with each half extent increased by margin.
int OverlapObbSegmentExpanded(const float* box, const float* p, const float* q, float margin);
