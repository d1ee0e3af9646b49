// Constrained Delaunay triangulation of planar outlines with holes, in the
// record and call shape of the classic triangulation library interface that
// the AI sector build uses. Our own layer: it never adds a point, never
// prints and never ends the process.
//
// Switches: the letters Q, N, z and p in any order; any other character
// refuses the call.
// - p reads the segments and hole points: every segment becomes an edge of
//   the result (a segment that passes through input points becomes the chain
//   of edges between them), and the triangles reached without crossing a
//   segment from outside the convex hull, or from a hole point, are removed.
//   Nesting does not decide: an outline inside another stays filled unless a
//   hole point lies in it; a hole point on an edge or a corner starts from one
//   triangle that holds it, one outside the hull is ignored. Without p: the
//   Delaunay triangulation of the points.
// - z: segment indices read and corners written count from 0, else from 1.
// - Q (quiet) and N (no point list in the output) change nothing: the layer
//   never prints and never writes a point list.
//
// Input rules: duplicate points are kept out of the triangles, which (like
// the segments) use the first copy; a segment joining a point to itself is
// ignored. Segments whose interiors cross at a point that is not an input
// point, a segment index out of range, a non-finite coordinate, a negative
// count or a missing array fail the call. Fewer than three distinct points,
// or all on one line: success with no triangles.
//
// Output: every triangle is counter-clockwise with the first coordinate to the
// right and the second up, and not degenerate; the triangulation is
// constrained Delaunay (no corner of a neighbour lies strictly inside a
// triangle's circumcircle across an edge that is not on a segment). The
// orientation and in-circle tests are exact for any double input, so
// collinear and cocircular points get one answer on every run and machine.
#pragma once

struct triangulateio {
    double* pointlist = nullptr;   // in: numberofpoints (x, z) pairs
    int numberofpoints = 0;
    int* segmentlist = nullptr;    // in (p): numberofsegments index pairs
    int numberofsegments = 0;
    double* holelist = nullptr;    // in (p): numberofholes (x, z) pairs inside holes
    int numberofholes = 0;
    int* trianglelist = nullptr;   // out: three corner indices per triangle, from malloc (free with trifree)
    int numberoftriangles = 0;     // out
};

// Triangulates `in` as the switches say and fills out->trianglelist (a new array whatever the member held;
// null when there are no triangles) and out->numberoftriangles; the other members of `out` and `vorout`
// (which may be null) are not touched. Answers 1, or 0 with the reason in triangulate_error() and `out`
// left as it was.
int triangulate(const char* switches, triangulateio* in, triangulateio* out, triangulateio* vorout);
// Frees an array that triangulate handed out; null is allowed.
void trifree(void* memptr);
// Why the last call of triangulate on this thread failed; empty after a success.
const char* triangulate_error();
