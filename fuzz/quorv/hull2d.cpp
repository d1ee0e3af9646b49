// The 2-D convex hull of the body footprint driven by arbitrary points: duplicates, collinear
// runs, NaN, infinities and huge values among them. The build must end; a success must give one
// closed loop of edges with every usable point (finite, within the builder's range) on its inner
// side or on an edge, and a failure no edges.
//
// Input: one byte per coordinate, x then y. Below 0xF0 a small grid value (byte % 16 - 8, which
// makes duplicates and collinear runs likely); 0xF0-0xF7 a special value; 0xF8-0xFF the raw bits
// of the four bytes that follow.
#include "quorv/hull/quorv_hull2d.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "hull2d: %s\n", what);
    std::abort();
}

float Coordinate(const uint8_t* data, size_t size, size_t* at)
{
    static const float kSpecial[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e18f, 1e-30f, 0.5f, 1e5f};
    const uint8_t selector = data[(*at)++];
    if (selector < 0xF0)
        return float(selector % 16) - 8.0f;
    if (selector < 0xF8)
        return kSpecial[selector - 0xF0];
    uint32_t bits = 0;
    for (int i = 0; i < 4 && *at < size; ++i)
        bits |= uint32_t(data[(*at)++]) << (8 * i);
    return std::bit_cast<float>(bits);
}

bool Usable(float x, float y)
{
    return std::fabs(x) <= HullBuilder2D::kMaxCoordinate && std::fabs(y) <= HullBuilder2D::kMaxCoordinate;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<float> points;
    for (size_t at = 0; at < size;) {
        points.push_back(Coordinate(data, size, &at));
        if (at < size)
            points.push_back(Coordinate(data, size, &at));
        else
            points.push_back(0.0f);
    }
    const int count = int(points.size() / 2);
    static HullBuilder2D hull;  // reused: the pools keep their storage from one build to the next
    const int result = hull.Build(points.empty() ? nullptr : points.data(), count, 8);
    std::vector<int> from, to;
    int a = 0, b = 0;
    for (int more = hull.FirstEdge(&a, &b); more; more = hull.NextEdge(&a, &b)) {
        from.push_back(a);
        to.push_back(b);
        if (int(from.size()) > count + 2)
            Fail("more edges than points");
    }
    if (int(from.size()) != hull.GetEdgeCount())
        Fail("the walk and the count differ");
    if (result != 0) {
        if (!from.empty())
            Fail("a failed build left edges");
        return 0;
    }
    if (from.size() < 2)
        Fail("a hull of fewer than two edges");
    // One closed loop through every edge.
    size_t edge = 0;
    for (size_t step = 0; step < from.size(); ++step) {
        size_t next = from.size();
        for (size_t i = 0; i < from.size(); ++i) {
            if (from[i] == to[edge]) {
                if (next != from.size())
                    Fail("two edges leave one vertex");
                next = i;
            }
        }
        if (next == from.size())
            Fail("the loop is open");
        edge = next;
    }
    if (edge != 0)
        Fail("the loop does not return to its first edge");
    // Every usable point inside (the outside lies on the left of every edge), within rounding.
    for (size_t e = 0; e < from.size(); ++e) {
        const double ax = points[2 * size_t(from[e])], ay = points[2 * size_t(from[e]) + 1];
        const double bx = points[2 * size_t(to[e])], by = points[2 * size_t(to[e]) + 1];
        if (!Usable(float(ax), float(ay)) || !Usable(float(bx), float(by)))
            Fail("an unusable point is a vertex");
        const double length = std::hypot(bx - ax, by - ay);
        for (int p = 0; p < count; ++p) {
            const float px = points[2 * size_t(p)], py = points[2 * size_t(p) + 1];
            if (!Usable(px, py))
                continue;
            const double side = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            if (side > 1e-4 + 1e-4 * length * std::hypot(px - ax, py - ay))
                Fail("a point lies outside the hull");
        }
    }
    return 0;
}
