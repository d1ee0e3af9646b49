// The fast exponential: e^x from the bit pattern of a double, without a call
// into the maths library (sound priorities and other per-frame scores that
// need only a few per cent of accuracy).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// e^x by writing round(x * 2^20 / ln 2 + 1072632447) into the upper 32 bits of a double whose
// lower 32 bits are 0 (relative error within about 6%). x is clamped to [-700, 700], where that
// integer always fits, so a large argument answers a large value and never wraps to a negative one.
inline double FastExp(double x)
{
    constexpr double kScale = 1512775.3951951857;  // 2^20 / ln 2
    constexpr double kBias = 1072632447.0;          // the exponent bias 1023 * 2^20 less the error balance
    const double clamped = x < -700.0 ? -700.0 : (x > 700.0 ? 700.0 : x);
    const auto upper = uint64_t(int64_t(std::lround(clamped * kScale + kBias)));
    const uint64_t bits = upper << 32;
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
