// Inputs for the triangulation layer and the properties every result must
// hold, shared by its tests, its fuzz target and its benchmark: seeded
// outlines with square holes (whose area and triangle count are known)
// and a checker of a result against its input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace triangle_test {

// One call's input: (x, z) pairs, segments as index pairs counted from 0, hole points.
struct t_planar_input {
    std::vector<double> points;
    std::vector<int> segments;
    std::vector<double> holes;
};

struct t_outline_case : t_planar_input {
    double area = 0.0;  // the outer outline's area minus the holes'
    int hole_count = 0;
};

// An outer outline of `outline_points` points around the origin (a star-shaped one with radii
// from 600 to 1000, or with `rectangle` a 2000 x 1600 rectangle with the points beyond its
// corners on its sides) with `holes` squares inside a 600-wide square around the origin,
// some with a point in the middle of a side, each with a hole point at its centre. Every point
// lies on an outline; each outline runs either way round. With `whole` every coordinate is a
// whole number (the star needs at least 8 points when it has holes).
t_outline_case MakeOutlineWithHoles(uint32_t seed, int outline_points, int holes, bool whole, bool rectangle);

// Calls triangulate and copies its triangles (corners from 0 when the switches hold z);
// answers its result.
int Triangulate(const char* switches, const t_planar_input& input, std::vector<int>* triangles);

// Twice the area of the triangles.
double TwiceArea(const t_planar_input& input, const std::vector<int>& triangles);

// Empty when the triangles (corners from 0) hold every property, else the first one broken:
// corners are first copies of input points, each triangle is counter-clockwise, no directed
// edge is used twice, no other input point lies in a triangle or on its edges, no segment
// crosses a triangle, the circumcircle across an edge that is not on a segment holds no corner
// of the neighbour strictly inside; with `carved` every boundary edge lies on a segment,
// without it the triangles cover the convex hull of the points; with `outlines` every segment
// is a chain of edges of the result.
std::string CheckTriangulation(const t_planar_input& input, const std::vector<int>& triangles, bool carved,
                               bool outlines);

}  // namespace triangle_test
