// The triangulation layer: the cases the AI sector build relies on, its
// refusals, the properties of every result over seeded outlines with holes
// and point sets, and the exactness of its two geometric tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/triangle/exact_predicates.h"
#include "platform/triangle/tri_mesh.h"
#include "platform/triangle/triangle.h"
#include "support/platform/triangulation_cases.h"

namespace {

using triangle_test::CheckTriangulation;
using triangle_test::t_planar_input;
using triangle_test::Triangulate;

// Loops of segments over the points first .. first + count - 1, counted from base.
std::vector<int> TriLoop(int first, int count, int base = 0)
{
    std::vector<int> segments;
    for (int k = 0; k < count; ++k) {
        segments.push_back(base + first + k);
        segments.push_back(base + first + (k + 1) % count);
    }
    return segments;
}

std::vector<int> TriJoin(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool TriHasEdge(const std::vector<int>& triangles, int u, int v)
{
    for (size_t t = 0; t < triangles.size(); t += 3)
        for (int i = 0; i < 3; ++i)
            if ((triangles[t + i] == u && triangles[t + (i + 1) % 3] == v) ||
                (triangles[t + i] == v && triangles[t + (i + 1) % 3] == u))
                return true;
    return false;
}

// Whether a triangle's closure holds the point.
bool TriCovers(const t_planar_input& input, const std::vector<int>& triangles, double x, double y)
{
    const double p[2] = {x, y};
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const double* c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = &input.points[2 * size_t(triangles[t + i])];
        if (ExactOrient2d(c[0], c[1], p) >= 0 && ExactOrient2d(c[1], c[2], p) >= 0 && ExactOrient2d(c[2], c[0], p) >= 0)
            return true;
    }
    return false;
}

const std::vector<double> kTriSquare = {0, 0, 4, 0, 4, 4, 0, 4};
const std::vector<double> kTriRing = {0, 0, 6, 0, 6, 6, 0, 6, 2, 2, 4, 2, 4, 4, 2, 4};

// The sector cases through "QNzp" and "Qzp" (the same triangles): triangle counts, the places no
// triangle may cover, the edges that must be there, the corners that must not appear.
TEST(Triangulate, SectorCases)
{
    struct t_sector_case {
        const char* name;
        t_planar_input input;
        int triangles;
        std::vector<double> uncovered;
        std::vector<std::pair<int, int>> edges;
        int unused_corner;
    };
    const t_sector_case cases[] = {
        {"square", {kTriSquare, TriLoop(0, 4), {}}, 2, {5, 2}, {}, -1},
        {"ring with a hole point", {kTriRing, TriJoin(TriLoop(0, 4), TriLoop(4, 4)), {3, 3}}, 8, {3, 3, 2.5, 3.9}, {}, -1},
        {"ring without a hole point", {kTriRing, TriJoin(TriLoop(0, 4), TriLoop(4, 4)), {}}, 10, {}, {}, -1},
        {"L shape", {{0, 0, 4, 0, 4, 2, 2, 2, 2, 4, 0, 4}, TriLoop(0, 6), {}}, 4, {3, 3, 2.1, 2.1}, {}, -1},
        {"point on an outline segment", {{0, 0, 4, 0, 4, 4, 0, 4, 2, 0}, TriLoop(0, 4), {}}, 3, {}, {{0, 4}, {4, 1}}, -1},
        {"repeated point", {{0, 0, 4, 0, 4, 4, 0, 4, 4, 4}, {0, 1, 1, 4, 4, 3, 3, 0}, {}}, 2, {}, {}, 4},
        {"segment through two points", {{0, 0, 6, 0, 6, 6, 0, 6, 2, 0, 4, 0}, {0, 1, 1, 2, 2, 3, 3, 0}, {}}, 4, {},
         {{0, 4}, {4, 5}, {5, 1}}, -1},
        {"hole point outside the hull", {kTriSquare, TriLoop(0, 4), {9, 9}}, 2, {}, {}, -1},
        {"no segments", {kTriSquare, {}, {}}, 0, {}, {}, -1},
    };
    for (const t_sector_case& c : cases) {
        std::vector<int> triangles, quiet;
        ASSERT_EQ(Triangulate("QNzp", c.input, &triangles), 1) << c.name << ": " << triangulate_error();
        EXPECT_EQ(int(triangles.size() / 3), c.triangles) << c.name;
        EXPECT_EQ(CheckTriangulation(c.input, triangles, true, true), "") << c.name;
        for (size_t k = 0; k < c.uncovered.size(); k += 2)
            EXPECT_FALSE(TriCovers(c.input, triangles, c.uncovered[k], c.uncovered[k + 1])) << c.name;
        for (const auto& [u, v] : c.edges)
            EXPECT_TRUE(TriHasEdge(triangles, u, v)) << c.name << " " << u << "-" << v;
        for (int corner : triangles)
            EXPECT_NE(corner, c.unused_corner) << c.name;
        ASSERT_EQ(Triangulate("Qzp", c.input, &quiet), 1) << c.name;
        EXPECT_EQ(quiet, triangles) << c.name;
    }
}

// Without z the segment indices read and the corners written count from 1.
TEST(Triangulate, CountsFromOneWithoutZ)
{
    const t_planar_input zero{kTriRing, TriJoin(TriLoop(0, 4), TriLoop(4, 4)), {3, 3}};
    const t_planar_input one{kTriRing, TriJoin(TriLoop(0, 4, 1), TriLoop(4, 4, 1)), {3, 3}};
    std::vector<int> from_zero, from_one;
    ASSERT_EQ(Triangulate("QNzp", zero, &from_zero), 1);
    ASSERT_EQ(Triangulate("QNp", one, &from_one), 1);
    ASSERT_EQ(from_one.size(), from_zero.size());
    for (size_t k = 0; k < from_zero.size(); ++k)
        EXPECT_EQ(from_one[k], from_zero[k] + 1);
    // Index 0 is out of range when counting from 1.
    EXPECT_EQ(Triangulate("QNp", zero, &from_one), 0);
}

// Refused calls answer 0 with a reason and leave the output record as it was.
TEST(Triangulate, RefusalsWriteNothing)
{
    const double nan = std::nan(""), inf = INFINITY;
    struct t_refusal {
        const char* name;
        const char* switches;
        t_planar_input input;
        int points;  // the count given, or -1 for the points' own
        const char* reason;
    };
    const t_refusal cases[] = {
        {"bow-tie", "QNzp", {{0, 0, 2, 2, 2, 0, 0, 2}, TriLoop(0, 4), {}}, -1, "cross"},
        {"crossing inside a ring", "QNzp", {kTriRing, TriJoin(TriLoop(0, 4), {4, 6, 5, 7}), {}}, -1, "cross"},
        {"unknown switch", "QNzpq", {kTriSquare, TriLoop(0, 4), {}}, -1, "'q'"},
        {"negative point count", "QNzp", {kTriSquare, {}, {}}, -2, "negative"},
        {"segment index beyond the points", "QNzp", {kTriSquare, {0, 4}, {}}, -1, "index 4"},
        {"negative segment index", "QNzp", {kTriSquare, {-1, 0}, {}}, -1, "index -1"},
        {"NaN coordinate", "QNz", {{0, 0, 1, 0, nan, 1}, {}, {}}, -1, "finite"},
        {"infinite coordinate", "QNz", {{0, 0, 1, 0, 0, -inf}, {}, {}}, -1, "finite"},
        {"infinite hole point", "QNzp", {kTriSquare, TriLoop(0, 4), {inf, 0}}, -1, "finite"},
    };
    for (const t_refusal& c : cases) {
        t_planar_input copy = c.input;
        triangulateio in, out;
        in.pointlist = copy.points.data();
        in.numberofpoints = c.points == -1 ? int(copy.points.size() / 2) : c.points;
        in.segmentlist = copy.segments.data();
        in.numberofsegments = int(copy.segments.size() / 2);
        in.holelist = copy.holes.data();
        in.numberofholes = int(copy.holes.size() / 2);
        int sentinel[1] = {7};
        out.trianglelist = sentinel;
        out.numberoftriangles = 99;
        EXPECT_EQ(triangulate(c.switches, &in, &out, nullptr), 0) << c.name;
        EXPECT_EQ(out.trianglelist, sentinel) << c.name;
        EXPECT_EQ(out.numberoftriangles, 99) << c.name;
        EXPECT_NE(std::string(triangulate_error()).find(c.reason), std::string::npos) << c.name << ": " << triangulate_error();
    }
    EXPECT_EQ(triangulate(nullptr, nullptr, nullptr, nullptr), 0);
    // A success clears the reason.
    std::vector<int> triangles;
    ASSERT_EQ(Triangulate("QNzp", {kTriSquare, TriLoop(0, 4), {}}, &triangles), 1);
    EXPECT_STREQ(triangulate_error(), "");
}

// Too few distinct points, or all on one line, succeed with no triangles; a segment of one point is ignored.
TEST(Triangulate, DegenerateInputsGiveNoTriangles)
{
    const t_planar_input cases[] = {
        {{}, {}, {}},
        {{1, 1, 2, 2}, {0, 1}, {}},
        {{1, 1, 1, 1, 1, 1, 2, 2}, {0, 3}, {}},
        {{0, 0, 1, 1, 3, 3, -2, -2, 0.5, 0.5}, {0, 2, 2, 4}, {}},
        {{0, 0, 0, 1, 0, 5, 0, -0.0}, {}, {}},
    };
    for (const t_planar_input& input : cases)
        for (const char* switches : {"QNzp", "QNz"}) {
            std::vector<int> triangles{1};
            ASSERT_EQ(Triangulate(switches, input, &triangles), 1) << triangulate_error();
            EXPECT_TRUE(triangles.empty());
        }
    std::vector<int> triangles;
    ASSERT_EQ(Triangulate("QNzp", {kTriSquare, TriJoin(TriLoop(0, 4), {2, 2}), {}}, &triangles), 1);
    EXPECT_EQ(triangles.size(), 6u);
}

// Seeded outlines with square holes (some sides with a point in the middle, outer outlines
// star-shaped or rectangles with points along their sides, every outline either way round):
// all properties, the area of the outlines less the holes, and n + 2h - 2 triangles.
TEST(Triangulate, RandomOutlinesWithHolesHoldEveryProperty)
{
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 pick(seed);
        const bool rectangle = seed % 3 == 0;
        const int outline_points = 8 + int(pick() % 50), holes = int(pick() % 7);
        const triangle_test::t_outline_case input =
            triangle_test::MakeOutlineWithHoles(seed, outline_points, holes, true, rectangle);
        std::vector<int> triangles;
        ASSERT_EQ(Triangulate("QNzp", input, &triangles), 1) << seed << ": " << triangulate_error();
        EXPECT_EQ(CheckTriangulation(input, triangles, true, true), "") << "seed " << seed;
        const int n = int(input.points.size() / 2);
        EXPECT_EQ(int(triangles.size() / 3), n + 2 * input.hole_count - 2) << "seed " << seed;
        EXPECT_EQ(triangle_test::TwiceArea(input, triangles), 2.0 * input.area) << "seed " << seed;
    }
}

// Delaunay triangulations ("QNz") of random points, of points on a small grid with repeats
// (collinear and cocircular everywhere) and of points on a few lines: every property.
TEST(Triangulate, RandomPointSetsAreDelaunay)
{
    for (uint32_t seed = 1; seed <= 45; ++seed) {
        std::mt19937 random(seed);
        const int count = 3 + int(random() % 200);
        t_planar_input input;
        std::uniform_real_distribution<double> anywhere(-1e3, 1e3);
        std::uniform_int_distribution<int> grid(0, 9), line(0, 3), along(-20, 20);
        for (int i = 0; i < count; ++i) {
            double x = 0, y = 0;
            if (seed % 3 == 0) {
                x = anywhere(random), y = anywhere(random);
            } else if (seed % 3 == 1) {
                x = grid(random), y = grid(random);
            } else {
                const int l = line(random), t = along(random);
                x = t, y = l * t + 7 * l;  // four lines through a few shared points
            }
            input.points.push_back(x);
            input.points.push_back(y);
        }
        std::vector<int> triangles;
        ASSERT_EQ(Triangulate("QNz", input, &triangles), 1) << seed << ": " << triangulate_error();
        EXPECT_EQ(CheckTriangulation(input, triangles, false, false), "") << "seed " << seed;
    }
}

// The insertion itself, in any order of distinct points on small grids (points land on hull
// edges, extend the hull along its lines and fall on circles), first in an order that puts a
// point on each side of the first triangle: every order gives a Delaunay triangulation.
TEST(Triangulate, AnyInsertionOrderIsDelaunay)
{
    std::vector<std::vector<double>> sets = {{0, 0, 4, 0, 0, 4, 2, 0, 0, 2, 2, 2, 6, 0, 1, 1}};
    std::vector<std::vector<int32_t>> orders = {{0, 1, 2, 3, 4, 5, 6, 7}};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const int side = 3 + int(seed % 5);
        std::vector<double> points;
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y)
                if (random() % 3 != 0)
                    points.insert(points.end(), {double(x), double(y)});
        std::vector<int32_t> order(points.size() / 2);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        std::shuffle(order.begin(), order.end(), random);
        sets.push_back(points);
        orders.push_back(order);
    }
    for (size_t k = 0; k < sets.size(); ++k) {
        const t_planar_input input{sets[k], {}, {}};
        CTriMesh mesh(input.points.data(), int32_t(input.points.size() / 2));
        mesh.Build(orders[k]);
        std::vector<int> triangles;
        mesh.CollectTriangles(0, &triangles);
        EXPECT_EQ(CheckTriangulation(input, triangles, false, false), "") << "set " << k;
    }
}

// A square outline around points on a grid and between it (eighths, with repeats), crossed by
// long horizontal segments that run through the grid points of their row: the segments
// cut through many triangles and pass through input points, every property holds and the
// triangles cover the square.
TEST(Triangulate, SegmentsAcrossScatteredPoints)
{
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> grid(0, 40), eighths(0, 320);
        t_planar_input input{{-1, -1, 41, -1, 41, 41, -1, 41}, TriLoop(0, 4), {}};
        const int count = 20 + int(random() % 150);
        for (int i = 0; i < count; ++i) {
            const bool on_grid = random() % 2;
            input.points.push_back(on_grid ? grid(random) : eighths(random) / 8.0);
            input.points.push_back(on_grid ? grid(random) : eighths(random) / 8.0);
        }
        for (int row = 1; row < 40; row += 1 + int(random() % 6)) {
            const int from = grid(random), to = grid(random);
            if (from == to)
                continue;
            const int first = int(input.points.size() / 2);
            input.points.insert(input.points.end(), {double(from), double(row), double(to), double(row)});
            input.segments.insert(input.segments.end(), {first, first + 1});
        }
        std::vector<int> triangles;
        ASSERT_EQ(Triangulate("QNzp", input, &triangles), 1) << seed << ": " << triangulate_error();
        EXPECT_EQ(CheckTriangulation(input, triangles, true, true), "") << "seed " << seed;
        EXPECT_EQ(triangle_test::TwiceArea(input, triangles), 2.0 * 42 * 42) << "seed " << seed;
    }
}

// Points on one circle: any choice of diagonals, 2n - 2 - n triangles with every property;
// the same as an outline; and the same triangles for copies scaled by powers of two from the
// subnormal range to near the largest doubles, where only exact arithmetic decides.
TEST(Triangulate, PointsOnOneCircle)
{
    // Eight of the twelve whole-number points at distance 5 from the origin.
    const std::vector<double> circle = {5, 0, 4, 3, 0, 5, -3, 4, -5, 0, -4, -3, 0, -5, 3, -4};
    std::vector<int> delaunay, outline;
    const t_planar_input points{circle, {}, {}}, loop{circle, TriLoop(0, 8), {}};
    ASSERT_EQ(Triangulate("QNz", points, &delaunay), 1);
    EXPECT_EQ(delaunay.size(), 18u);
    EXPECT_EQ(CheckTriangulation(points, delaunay, false, false), "");
    ASSERT_EQ(Triangulate("QNzp", loop, &outline), 1);
    EXPECT_EQ(outline.size(), 18u);
    EXPECT_EQ(CheckTriangulation(loop, outline, true, true), "");
    for (int exponent : {-1071, -600, 600, 1020}) {
        t_planar_input scaled = loop;
        for (double& v : scaled.points)
            v = std::ldexp(v, exponent);
        std::vector<int> triangles;
        ASSERT_EQ(Triangulate("QNzp", scaled, &triangles), 1) << exponent;
        EXPECT_EQ(triangles, outline) << exponent;
    }
}

// The orientation test beside the exact answer (whole numbers in 128 bits) near the line
// through (12, 12) and (24, 24), at steps of one unit in the last place around (0.5, 0.5),
// where a plain double evaluation gets many signs wrong.
TEST(TriangulatePredicates, OrientationIsExactNearALine)
{
    const double b[2] = {12, 12}, c[2] = {24, 24};
    int plain_wrong = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double a[2] = {0.5 + std::ldexp(i, -53), 0.5 + std::ldexp(j, -53)};
            // In units of 2^-53: a = 2^52 + (i, j), b = 12 * 2^53, c = 24 * 2^53.
            const __int128 ax = (__int128(1) << 52) + i, ay = (__int128(1) << 52) + j;
            const __int128 bx = __int128(12) << 53, cx = __int128(24) << 53;
            const __int128 det = (ax - cx) * (bx - cx) - (ay - cx) * (bx - cx);
            const int truth = (det > 0) - (det < 0);
            EXPECT_EQ(ExactOrient2d(a, b, c), truth) << i << "," << j;
            const double plain = (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
            plain_wrong += ((plain > 0) - (plain < 0)) != truth;
        }
    EXPECT_GT(plain_wrong, 0);  // the case is hard enough to need the exact path
}

// The in-circle test for points of a circle of radius 5 around (2^20, 2^20), the fourth moved by
// a few units in the last place: inward is inside, outward or sideways (by the square of the
// step) is outside, not at all is on the circle.
TEST(TriangulatePredicates, InCircleIsExactNearACircle)
{
    const double centre = 1 << 20, ulp = std::ldexp(1.0, -32);
    const double a[2] = {centre + 5, centre}, b[2] = {centre, centre + 5}, c[2] = {centre - 5, centre};
    int plain_wrong = 0;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            const double d[2] = {centre + i * ulp, centre - 5 + j * ulp};
            const int truth = j > 0 ? 1 : j < 0 || i != 0 ? -1 : 0;
            EXPECT_EQ(ExactInCircle(a, b, c, d), truth) << i << "," << j;
            const double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
            const double cdx = c[0] - d[0], cdy = c[1] - d[1];
            const double plain = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                                 (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
            plain_wrong += ((plain > 0) - (plain < 0)) != truth;
        }
    EXPECT_GT(plain_wrong, 0);
}

// Both tests on small whole-number points (often collinear and cocircular) against 128-bit
// answers, with the coordinates scaled by powers of two across the whole range of doubles
// (the orientation also with a different power per axis and shifted): the signs never change.
TEST(TriangulatePredicates, SignsHoldAtEveryScale)
{
    std::mt19937 random(137);
    std::uniform_int_distribution<int> small(-8, 8);
    const int exponents[] = {-1074, -1000, -500, -241, 0, 100, 241, 700, 1019};
    // Shifted by 2^40 the values need 41 bits: the largest power stays lower.
    const int shifted_exponents[] = {-1074, -700, -241, 0, 241, 900};
    for (int round = 0; round < 400; ++round) {
        __int128 p[4][2];
        for (auto& point : p)
            point[0] = small(random), point[1] = small(random);
        auto det2 = [](const __int128* a, const __int128* b, const __int128* c) {
            return (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
        };
        const __int128 orient = det2(p[0], p[1], p[2]);
        __int128 in_circle = 0;
        for (int i = 0; i < 3; ++i) {
            const __int128* u = p[(i + 1) % 3];
            const __int128* v = p[(i + 2) % 3];
            const __int128 dx = p[i][0] - p[3][0], dy = p[i][1] - p[3][1];
            const __int128 cross = (u[0] - p[3][0]) * (v[1] - p[3][1]) - (v[0] - p[3][0]) * (u[1] - p[3][1]);
            in_circle += (dx * dx + dy * dy) * cross;
        }
        const int orient_truth = (orient > 0) - (orient < 0), circle_truth = (in_circle > 0) - (in_circle < 0);
        for (int ex : exponents) {
            const int ey = shifted_exponents[size_t(round + ex + 2000) % 6];
            double q[4][2], r[4][2];
            for (int k = 0; k < 4; ++k) {
                q[k][0] = std::ldexp(double(p[k][0]), ex), q[k][1] = std::ldexp(double(p[k][1]), ex);
                r[k][0] = std::ldexp(double(p[k][0]), ex), r[k][1] = std::ldexp(double(p[k][1]) + 0x1p40, ey);
            }
            EXPECT_EQ(ExactOrient2d(q[0], q[1], q[2]), orient_truth) << round << " at 2^" << ex;
            EXPECT_EQ(ExactInCircle(q[0], q[1], q[2], q[3]), circle_truth) << round << " at 2^" << ex;
            EXPECT_EQ(ExactOrient2d(r[0], r[1], r[2]), orient_truth) << round << " at 2^" << ex << ", 2^" << ey;
        }
    }
}

// Points far apart in magnitude within one test.
TEST(TriangulatePredicates, HugeAndTinyTogether)
{
    const double tiny = std::ldexp(1.0, -1074), huge = 1e300;
    const double a[2] = {tiny, 0}, b[2] = {0, std::ldexp(1.0, 1000)}, o[2] = {0, 0};
    EXPECT_EQ(ExactOrient2d(a, b, o), 1);
    const double p[2] = {huge, huge}, q[2] = {-huge, -huge}, on[2] = {1e-300, 1e-300};
    const double above[2] = {1e-300, std::nextafter(1e-300, 1.0)};
    EXPECT_EQ(ExactOrient2d(p, q, on), 0);
    EXPECT_EQ(ExactOrient2d(p, q, above), -1);
    // The circle through (±huge, 0) and (0, huge) holds the origin and a point just inside
    // (0, -huge), not one just outside it.
    const double e[2] = {huge, 0}, f[2] = {0, huge}, g[2] = {-huge, 0};
    const double inside[2] = {tiny, -std::nextafter(huge, 0.0)}, outside[2] = {tiny, -huge};
    EXPECT_EQ(ExactInCircle(e, f, g, o), 1);
    EXPECT_EQ(ExactInCircle(e, f, g, inside), 1);
    EXPECT_EQ(ExactInCircle(e, f, g, outside), -1);
}

}  // namespace
