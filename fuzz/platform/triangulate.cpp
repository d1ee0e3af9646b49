// Feeds arbitrary bytes to the triangulation layer as points (whole numbers and eighths that
// line up and share circles, repeats, NaN, infinities, huge and subnormal values), segments
// with any indices and hole points, called with "QNzp", "Qzp" and "QNz" (and counting from 1
// with "Qp"): no crash and no endless loop; the switch sets that differ only in Q and N, or
// in where counting starts, agree; a call with a bad index or a coordinate that is not finite
// fails; every success holds every property of a triangulation
// (tests/support/platform/triangulation_cases.h).
//
// Input: a flags byte (bit 0: also count from 1), the number of points (byte % 40) and their
// coordinates, the number of segments (byte % 48) and their indices (byte % (points + 3) - 1),
// the number of hole points (byte % 4) and their coordinates. A coordinate byte below 160 is a
// whole number from -8 to 7, below 200 an eighth from 0 to 4.875, else one of a few special
// values or (at 255) the next eight bytes as a double.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/triangle/triangle.h"
#include "support/platform/triangulation_cases.h"

namespace {

class CFuzzTriBytes {
public:
    CFuzzTriBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double Coordinate()
    {
        const uint8_t b = Byte();
        if (b < 160)
            return double(int(b % 16) - 8);
        if (b < 200)
            return (b - 160) / 8.0;
        if (b == 255) {
            uint8_t raw[8] = {};
            for (uint8_t& r : raw)
                r = Byte();
            double value = 0.0;
            std::memcpy(&value, raw, sizeof(value));
            return value;
        }
        const double special[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e300, -1e300,
                                  1e-300, std::ldexp(1.0, -1074), std::numeric_limits<double>::max(), -0.0,
                                  0.1, 1.0 / 3.0, std::ldexp(1.0, 52) + 1.0, std::ldexp(3.0, -1040)};
        return special[(b - 200) % (sizeof(special) / sizeof(special[0]))];
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

[[noreturn]] void FuzzTriFinding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "triangulate: %s %s\n", what, detail.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzTriBytes bytes(data, size);
    const uint8_t flags = bytes.Byte();
    triangle_test::t_planar_input input;
    const int points = bytes.Byte() % 40;
    bool finite = true;
    for (int i = 0; i < 2 * points; ++i) {
        input.points.push_back(bytes.Coordinate());
        finite = finite && std::isfinite(input.points.back());
    }
    const int segments = bytes.Byte() % 48;
    bool in_range = true;
    for (int i = 0; i < 2 * segments; ++i) {
        input.segments.push_back(int(bytes.Byte() % (points + 3)) - 1);
        in_range = in_range && input.segments.back() >= 0 && input.segments.back() < points;
    }
    const int holes = bytes.Byte() % 4;
    bool holes_finite = true;
    for (int i = 0; i < 2 * holes; ++i) {
        input.holes.push_back(bytes.Coordinate());
        holes_finite = holes_finite && std::isfinite(input.holes.back());
    }

    std::vector<int> carved, quiet;
    const int result = triangle_test::Triangulate("QNzp", input, &carved);
    if (triangle_test::Triangulate("Qzp", input, &quiet) != result || quiet != carved)
        FuzzTriFinding("\"Qzp\" differs from \"QNzp\"", "");
    if (result && !(finite && in_range && holes_finite))
        FuzzTriFinding("accepted a bad index or coordinate", "");
    if (result) {
        const std::string broken = triangle_test::CheckTriangulation(input, carved, true, false);
        if (!broken.empty())
            FuzzTriFinding("\"QNzp\":", broken);
    }
    if (flags & 1) {
        triangle_test::t_planar_input from_one = input;
        for (int& index : from_one.segments)
            ++index;
        std::vector<int> counted;
        if (triangle_test::Triangulate("Qp", from_one, &counted) != result || counted.size() != carved.size())
            FuzzTriFinding("counting from 1 differs", "");
        for (size_t k = 0; k < counted.size(); ++k)
            if (counted[k] != carved[k] + 1)
                FuzzTriFinding("counting from 1 differs", "");
    }
    // Without p the segments and hole points are not read: the result is checked against the points alone.
    std::vector<int> delaunay;
    if (triangle_test::Triangulate("QNz", input, &delaunay) != (finite ? 1 : 0))
        FuzzTriFinding("\"QNz\" answered wrongly on finite:", std::to_string(finite));
    if (finite) {
        const triangle_test::t_planar_input points{input.points, {}, {}};
        const std::string broken = triangle_test::CheckTriangulation(points, delaunay, false, false);
        if (!broken.empty())
            FuzzTriFinding("\"QNz\":", broken);
    }
    return 0;
}
