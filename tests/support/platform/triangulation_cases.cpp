/*
 * Builds planar inputs (an outer outline with square holes), runs the triangulation on them and
 * checks the triangles with exact predicates. MakeOutlineWithHoles draws from one seeded generator
 * and also works out the area left once the holes are taken out, the figure that half of TwiceArea
 * should match on a carved result. CheckTriangulation maps repeated points to their first copy,
 * then goes over the triangles, the edges between them, the segments and, for an uncarved result,
 * the number of triangles. It answers the first failure as text and an empty string when it finds
 * none.
 */
#include "support/platform/triangulation_cases.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "platform/triangle/exact_predicates.h"
#include "platform/triangle/triangle.h"

namespace triangle_test {

namespace {

using t_point = std::pair<double, double>;

// Appends an outline as a closed loop of points and segments, either way round.
void AddOutline(t_planar_input* input, std::vector<t_point> loop, bool reverse)
{
    if (reverse)
        std::reverse(loop.begin(), loop.end());
    // Segments number the points of the whole input, so the start is taken before anything is
    // appended: with 4 points present, a loop of three adds 4-5, 5-6 and 6-4.
    const int first = int(input->points.size() / 2), count = int(loop.size());
    for (int k = 0; k < count; ++k) {
        input->points.push_back(loop[size_t(k)].first);
        input->points.push_back(loop[size_t(k)].second);
        input->segments.push_back(first + k);
        input->segments.push_back(first + (k + 1) % count);
    }
}

double LoopArea(const std::vector<t_point>& loop)
{
    // Shoelace sum: the cross products of consecutive corners add up to twice the signed area, and
    // dropping the sign makes both directions equal. The square (0,0), (2,0), (2,2), (0,2) gives 0
    // + 4 + 4 + 0 = 8, so 4.
    double twice = 0.0;
    for (size_t k = 0; k < loop.size(); ++k) {
        const t_point &a = loop[k], &b = loop[(k + 1) % loop.size()];
        twice += a.first * b.second - b.first * a.second;
    }
    return std::fabs(twice) / 2.0;
}

// The rectangle from (x0, y0) to (x1, y1) counter-clockwise, `extra` of its sides (from 0 to 4)
// with their middle point.
std::vector<t_point> Rectangle(double x0, double y0, double x1, double y1, int extra)
{
    const t_point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<t_point> loop;
    for (int k = 0; k < 4; ++k) {
        loop.push_back(corners[k]);
        // The middle point follows its corner at once, which keeps the loop in order; with extra 2
        // the bottom and right sides get one, 6 points in all.
        if (k < extra) {
            const t_point& next = corners[(k + 1) % 4];
            loop.emplace_back((corners[k].first + next.first) / 2, (corners[k].second + next.second) / 2);
        }
    }
    return loop;
}

std::vector<t_point> OuterOutline(std::mt19937& random, int count, bool whole, bool rectangle)
{
    std::vector<t_point> loop;
    // The four corners are there whatever the count, and the positions are whole by construction,
    // so `whole` plays no part in this branch.
    if (rectangle) {
        // The extra points go on the sides at distinct whole positions.
        const int beyond = std::max(0, count - 4);
        const double corners[4][2] = {{-1000, -800}, {1000, -800}, {1000, 800}, {-1000, 800}};
        for (int side = 0; side < 4; ++side) {
            // The remainder goes to the first sides: 6 points beyond the corners are shared out as
            // 2, 2, 1, 1.
            const int on_side = beyond / 4 + (side < beyond % 4 ? 1 : 0);
            const double *a = corners[side], *b = corners[(side + 1) % 4];
            const double length = std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]);
            // The set drops repeated draws and gives the positions back in rising order, as the
            // loop along the side needs. Drawing goes on until there are enough distinct ones, so
            // on_side must not exceed length - 1: 1999 on the long sides, 1599 on the short.
            std::set<int> steps;
            std::uniform_int_distribution<int> step(1, int(length) - 1);
            while (int(steps.size()) < on_side)
                steps.insert(step(random));
            loop.emplace_back(a[0], a[1]);
            // Each side runs along one axis: the direction is exact.
            const double along[2] = {(b[0] - a[0]) / length, (b[1] - a[1]) / length};
            for (int s : steps)
                loop.emplace_back(a[0] + s * along[0], a[1] + s * along[1]);
        }
        return loop;
    }
    // A point strays at most 0.3 of a step from its even angle, so neighbours stay at least 0.4 of
    // a step apart and the angles keep rising; before rounding, the loop cannot cross itself.
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(600.0, 1000.0);
    const double step = 2.0 * 3.14159265358979323846 / count;
    for (int k = 0; k < count; ++k) {
        const double angle = (k + jitter(random)) * step, r = radius(random);
        double x = r * std::cos(angle), y = r * std::sin(angle);
        if (whole)
            x = std::round(x), y = std::round(y);
        loop.emplace_back(x, y);
    }
    return loop;
}

std::vector<int> FirstCopies(const t_planar_input& input)
{
    std::map<t_point, int> seen;
    std::vector<int> first(input.points.size() / 2);
    for (size_t i = 0; i < first.size(); ++i) {
        // The map's order takes -0 and 0 for one place, as the layer does.
        const auto found = seen.emplace(t_point(input.points[2 * i], input.points[2 * i + 1]), int(i));
        // emplace leaves an existing entry alone, so a repeat gets the lowest index of its place:
        // points P, Q, P give 0, 1, 0.
        first[i] = found.first->second;
    }
    return first;
}

// Whether c lies on the closed segment from a to b.
bool OnClosedSegment(const double* a, const double* b, const double* c)
{
    // The ends are compared directly, so they count as on the segment whatever the
    // strictly-between test says of them.
    if ((c[0] == a[0] && c[1] == a[1]) || (c[0] == b[0] && c[1] == b[1]))
        return true;
    return ExactOrient2d(a, b, c) == 0 && CollinearStrictlyBetween(a, b, c);
}

// Whether the closed segment from a to b meets the open interior of the counter-clockwise
// triangle: no edge line of the triangle, nor the segment's line, separates them.
bool SegmentEntersTriangle(const double* a, const double* b, const double* const corner[3])
{
    // The interior lies to the left of the edges, so a segment with both ends on or to the right
    // of one edge line stays out of it.
    for (int i = 0; i < 3; ++i) {
        const double *p = corner[i], *q = corner[(i + 1) % 3];
        if (ExactOrient2d(p, q, a) <= 0 && ExactOrient2d(p, q, b) <= 0)
            return false;
    }
    // Corners strictly on both sides of the segment's line are needed as well. A line that only
    // touches a corner or runs along an edge leaves one count at 0 and does not enter.
    int above = 0, below = 0;
    for (int i = 0; i < 3; ++i) {
        const int side = ExactOrient2d(a, b, corner[i]);
        above += side > 0, below += side < 0;
    }
    return above > 0 && below > 0;
}

std::string Describe(const char* what, int triangle)
{
    return std::string(what) + " (triangle " + std::to_string(triangle) + ")";
}

}  // namespace

t_outline_case MakeOutlineWithHoles(uint32_t seed, int outline_points, int holes, bool whole, bool rectangle)
{
    // The order of the draws is part of the case: the outline, its direction, then hole by hole.
    // Moving or adding a draw gives the same seed another input.
    std::mt19937 random(seed);
    t_outline_case made;
    const std::vector<t_point> outer = OuterOutline(random, outline_points, whole, rectangle);
    made.area = LoopArea(outer);
    AddOutline(&made, outer, random() % 2);
    // Square holes in the cells of a grid over [-300, 300], corners on even numbers so that the
    // middles of the sides are whole too.
    const int grid = int(std::ceil(std::sqrt(double(holes))));
    // The grid is the smallest square one with room for all holes: 5 holes make it 3 by 3 with
    // cells 200 wide. Without holes it is 0, and max avoids dividing by it.
    const double cell = 600.0 / std::max(grid, 1);
    auto even = [](double v) { return 2.0 * std::floor(v / 2.0); };
    for (int h = 0; h < holes; ++h) {
        const double left = -300.0 + (h % grid) * cell, bottom = -300.0 + (h / grid) * cell;
        // A hole ends by 0.9 of its cell: in a cell of 200 it starts 20 to 60 in and is 80 to 120
        // wide. Rounding down moves it by less than 2 and never widens it, so holes stay apart
        // while cells are wider than 10.
        std::uniform_real_distribution<double> start(0.1 * cell, 0.3 * cell), side(0.4 * cell, 0.6 * cell);
        const double x0 = even(left + start(random)), y0 = even(bottom + start(random)), width = even(side(random));
        const double x1 = x0 + width, y1 = y0 + width;
        const std::vector<t_point> loop = Rectangle(x0, y0, x1, y1, int(random() % 5));
        made.area -= LoopArea(loop);
        AddOutline(&made, loop, random() % 2);
        // The library eats a hole away from a point that must lie inside it; the centre of the
        // square does, and the even corners make it whole.
        made.holes.push_back((x0 + x1) / 2);
        made.holes.push_back((y0 + y1) / 2);
    }
    made.hole_count = holes;
    return made;
}

int Triangulate(const char* switches, const t_planar_input& input, std::vector<int>* triangles)
{
    triangulateio in, out;
    t_planar_input copy = input;  // the record's lists are not const
    // The record points into copy, which therefore has to outlive the call to triangulate.
    in.pointlist = copy.points.data();
    in.numberofpoints = int(copy.points.size() / 2);
    in.segmentlist = copy.segments.data();
    in.numberofsegments = int(copy.segments.size() / 2);
    in.holelist = copy.holes.data();
    in.numberofholes = int(copy.holes.size() / 2);
    const int result = triangulate(switches, &in, &out, nullptr);
    // The corners, three to a triangle, are copied out before the library's list is given back
    // through trifree.
    triangles->assign(out.trianglelist, out.trianglelist + 3 * size_t(out.numberoftriangles));
    trifree(out.trianglelist);
    return result;
}

double TwiceArea(const t_planar_input& input, const std::vector<int>& triangles)
{
    // The sum is signed, so a clockwise triangle would subtract. (0,0), (4,0), (0,2) adds 4 * 2 -
    // 0 * 0 = 8, twice its area of 4. The corner indices are not checked here and must name input
    // points.
    double twice = 0.0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const double* a = &input.points[2 * size_t(triangles[t])];
        const double* b = &input.points[2 * size_t(triangles[t + 1])];
        const double* c = &input.points[2 * size_t(triangles[t + 2])];
        twice += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    return twice;
}

std::string CheckTriangulation(const t_planar_input& input, const std::vector<int>& triangles, bool carved,
                               bool outlines)
{
    const int n = int(input.points.size() / 2);
    const std::vector<int> first = FirstCopies(input);
    auto at = [&](int v) { return &input.points[2 * size_t(v)]; };
    std::vector<int> distinct;
    for (int i = 0; i < n; ++i)
        if (first[size_t(i)] == i)
            distinct.push_back(i);
    // Segments on first copies, without those of one point.
    std::vector<std::pair<int, int>> segments;
    for (size_t s = 0; s + 1 < input.segments.size(); s += 2) {
        const int a = first[size_t(input.segments[s])], b = first[size_t(input.segments[s + 1])];
        if (a != b)
            segments.emplace_back(a, b);
    }
    // One segment has to hold both points: an edge joining points of two different segments may
    // follow neither.
    auto on_segment = [&](int u, int v) {
        for (const auto& [a, b] : segments)
            if (OnClosedSegment(at(a), at(b), at(u)) && OnClosedSegment(at(a), at(b), at(v)))
                return true;
        return false;
    };

    const int count = int(triangles.size() / 3);
    std::map<std::pair<int, int>, int> edges;  // directed edge -> triangle
    for (int t = 0; t < count; ++t) {
        const int* c = &triangles[3 * size_t(t)];
        // This comes first because the tests below read points through these indices. Insisting on
        // first copies also lets neighbours be matched by index alone.
        for (int i = 0; i < 3; ++i)
            if (c[i] < 0 || c[i] >= n || first[size_t(c[i])] != c[i])
                return Describe("a corner is no input point or a later copy", t);
        if (ExactOrient2d(at(c[0]), at(c[1]), at(c[2])) <= 0)
            return Describe("a triangle is not counter-clockwise or is degenerate", t);
        // Two counter-clockwise neighbours run along their shared edge in opposite directions, so
        // the same direction met twice means overlapping triangles.
        for (int i = 0; i < 3; ++i)
            if (!edges.emplace(std::make_pair(c[i], c[(i + 1) % 3]), t).second)
                return Describe("a directed edge is used twice", t);
        const double* corner[3] = {at(c[0]), at(c[1]), at(c[2])};
        // The triangle's own corners would pass all three side tests and are left out by index;
        // later copies of them are not in distinct.
        for (int v : distinct)
            if (v != c[0] && v != c[1] && v != c[2] && ExactOrient2d(corner[0], corner[1], at(v)) >= 0 &&
                ExactOrient2d(corner[1], corner[2], at(v)) >= 0 && ExactOrient2d(corner[2], corner[0], at(v)) >= 0)
                return Describe("an input point lies in a triangle or on its edge", t);
        for (const auto& [a, b] : segments)
            if (SegmentEntersTriangle(at(a), at(b), corner))
                return Describe("a segment crosses a triangle", t);
    }
    std::set<int> on_boundary;
    for (const auto& [edge, t] : edges) {
        const auto [u, v] = edge;
        const auto back = edges.find({v, u});
        if (back == edges.end()) {
            // The start point is enough: on the closed boundary of a hull the end of one edge is
            // the start of the next.
            on_boundary.insert(u);
            // Carving may only stop at a segment, so an open edge elsewhere means too much or too
            // little was removed.
            if (carved && !on_segment(u, v))
                return Describe("a boundary edge lies on no segment", t);
            // Uncarved, the triangles must fill the convex hull, so no point may lie to the right
            // of an open edge.
            if (!carved)
                for (int w : distinct)
                    if (ExactOrient2d(at(u), at(v), at(w)) < 0)
                        return Describe("a boundary edge is not on the convex hull", t);
            continue;
        }
        // Both directions are in the map, so u < v tests a pair once. Edges on segments are
        // exempt: a constrained triangulation has to keep them even where the circle test would
        // fail.
        if (u > v || on_segment(u, v))
            continue;
        const int* c = &triangles[3 * size_t(t)];
        const int* d = &triangles[3 * size_t(back->second)];
        // The neighbour's corner off the shared edge: for edge 3-7 and neighbour 7, 3, 9 it is 9.
        const int far = d[0] != u && d[0] != v ? d[0] : d[1] != u && d[1] != v ? d[1] : d[2];
        // Testing neighbours is enough, as edges that are all locally Delaunay make the whole
        // triangulation so. Four points on one circle give 0 and pass with either diagonal.
        if (ExactInCircle(at(c[0]), at(c[1]), at(c[2]), at(far)) > 0)
            return Describe("a neighbour's corner lies inside the circumcircle", t);
    }
    if (outlines)
        for (const auto& [a, b] : segments) {
            std::vector<std::pair<double, int>> chain;
            // Points on one line can be ordered by their distance along a single axis, provided
            // the ends differ on it; otherwise all distances would be 0.
            const int axis = at(a)[0] != at(b)[0] ? 0 : 1;
            for (int v : distinct)
                if (OnClosedSegment(at(a), at(b), at(v)))
                    chain.emplace_back(std::fabs(at(v)[axis] - at(a)[axis]), v);
            std::sort(chain.begin(), chain.end());
            // Points lying on the segment split it: from (0,0) to (4,0) with a point at (1,0), two
            // edges are expected. Either direction will do, since an outline may have a triangle
            // on one side only.
            for (size_t k = 0; k + 1 < chain.size(); ++k) {
                const int u = chain[k].second, v = chain[k + 1].second;
                if (!edges.count({u, v}) && !edges.count({v, u}))
                    return "a segment is no chain of edges (" + std::to_string(a) + " to " + std::to_string(b) + ")";
            }
        }
    if (!carved) {
        // The triangles of the hull of d points, k of them on its boundary: 2d - 2 - k.
        const int d = int(distinct.size());
        // Points all on one line span no triangle; the first two distinct points fix that line.
        bool flat = true;
        for (size_t k = 2; k < distinct.size() && flat; ++k)
            flat = ExactOrient2d(at(distinct[0]), at(distinct[1]), at(distinct[k])) == 0;
        // A square with its centre has d = 5 and k = 4, so 10 - 2 - 4 = 4 triangles.
        const int expected = d < 3 || flat ? 0 : 2 * d - 2 - int(on_boundary.size());
        if (count != expected)
            return std::to_string(count) + " triangles where the hull of the points takes " + std::to_string(expected);
    }
    return {};
}

}  // namespace triangle_test
