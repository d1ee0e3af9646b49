// The in-circle test of the edge construction, exact on coordinates
// quantised to units of 0.00001: the choice of neighbours does not depend on
// rounding, so two builds on the same data give the same edges.
//
// A coordinate c becomes trunc(c x 100000) as a 64-bit integer (clamped to
// +-2^61, a NaN to 0). While the differences to v stay below 2^30 (a
// difference of 10,737 units) the determinant is formed with 64-bit products
// and 128-bit terms, which cannot overflow there; beyond, the three terms
// (each below 2^251) are multiplied out and summed in 256 bits. Both give the
// exact sign.
#include "navigation/waypoint_data.h"

#include <cmath>

namespace {

using int128 = __int128;
using uint128 = unsigned __int128;

constexpr float kCoordinateScale = 100000.0f;
constexpr int64_t kCoordinateLimit = int64_t(1) << 61;

int64_t QuantiseCoordinate(float c)
{
    const float scaled = std::trunc(c * kCoordinateScale);
    if (!(scaled == scaled))
        return 0;
    if (scaled >= float(kCoordinateLimit))
        return kCoordinateLimit;
    if (scaled <= -float(kCoordinateLimit))
        return -kCoordinateLimit;
    return int64_t(scaled);
}

// A signed 256-bit integer in two's complement, least significant word first.
struct t_int256 {
    uint64_t words[4] = {};

    void Add(const t_int256& other)
    {
        uint128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const uint128 sum = uint128(words[i]) + other.words[i] + carry;
            words[i] = uint64_t(sum);
            carry = sum >> 64;
        }
    }
    void Negate()
    {
        uint128 carry = 1;
        for (uint64_t& word : words) {
            const uint128 sum = uint128(~word) + carry;
            word = uint64_t(sum);
            carry = sum >> 64;
        }
    }
    int Sign() const
    {
        if (int64_t(words[3]) < 0)
            return -1;
        return (words[0] | words[1] | words[2] | words[3]) ? 1 : 0;
    }
};

// a x b exactly, for |a|, |b| below 2^126.
t_int256 WideProduct(int128 a, int128 b)
{
    const bool negative = (a < 0) != (b < 0);
    const uint128 ma = a < 0 ? uint128(-a) : uint128(a);
    const uint128 mb = b < 0 ? uint128(-b) : uint128(b);
    const uint64_t a0 = uint64_t(ma), a1 = uint64_t(ma >> 64);
    const uint64_t b0 = uint64_t(mb), b1 = uint64_t(mb >> 64);
    const uint128 low = uint128(a0) * b0;
    const uint128 cross_a = uint128(a0) * b1;
    const uint128 cross_b = uint128(a1) * b0;
    const uint128 high = uint128(a1) * b1;
    t_int256 product;
    product.words[0] = uint64_t(low);
    const uint128 middle = (low >> 64) + uint64_t(cross_a) + uint64_t(cross_b);
    product.words[1] = uint64_t(middle);
    const uint128 upper = (middle >> 64) + (cross_a >> 64) + (cross_b >> 64) + uint64_t(high);
    product.words[2] = uint64_t(upper);
    product.words[3] = uint64_t(upper >> 64) + uint64_t(high >> 64);
    if (negative)
        product.Negate();
    return product;
}

constexpr int64_t kNarrowLimit = int64_t(1) << 30;

bool IsNarrow(int64_t v) { return v > -kNarrowLimit && v < kNarrowLimit; }

}  // namespace

int CWaypointData::InCircleXZ(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& v)
{
    const int64_t vx = QuantiseCoordinate(v.x), vz = QuantiseCoordinate(v.z);
    const int64_t px = QuantiseCoordinate(a.x) - vx, pz = QuantiseCoordinate(a.z) - vz;
    const int64_t ax = QuantiseCoordinate(b.x) - vx, az = QuantiseCoordinate(b.z) - vz;
    const int64_t bx = QuantiseCoordinate(c.x) - vx, bz = QuantiseCoordinate(c.z) - vz;
    // Below 2^125 each: the squared lengths and the cross products of the differences.
    const int128 p2 = int128(px) * px + int128(pz) * pz;
    const int128 a2 = int128(ax) * ax + int128(az) * az;
    const int128 b2 = int128(bx) * bx + int128(bz) * bz;
    const int128 cross_ab = int128(ax) * bz - int128(az) * bx;
    const int128 cross_bp = int128(pz) * bx - int128(px) * bz;
    const int128 cross_pa = int128(px) * az - int128(pz) * ax;
    if (IsNarrow(px) && IsNarrow(pz) && IsNarrow(ax) && IsNarrow(az) && IsNarrow(bx) && IsNarrow(bz)) {
        const int128 det = p2 * cross_ab + a2 * cross_bp + b2 * cross_pa;
        return det > 0 ? 1 : det < 0 ? -1 : 0;
    }
    t_int256 det = WideProduct(p2, cross_ab);
    det.Add(WideProduct(a2, cross_bp));
    det.Add(WideProduct(b2, cross_pa));
    return det.Sign();
}
