// Signed integers of a fixed capacity for the exact fallback of the geometric
// tests: every double is an integer times a power of two, so the coordinates
// of one test, scaled by the smallest such power among them, are integers, and
// the sign of a determinant over them is exact. The capacity holds a sum of
// three products of four coordinate differences for any finite doubles.
#pragma once

#include <cstdint>

class CExactInteger {
public:
    // 32-bit limbs: a coordinate spans at most 2098 bits once scaled, a difference one more, and
    // the in-circle determinant is a sum of three products of four differences.
    static constexpr int kLimbs = 272;

    // v / 2^base, where v is finite and a multiple of 2^base (base at most ExactLowestExponent(v)).
    void SetScaled(double v, int base);
    void SetSum(const CExactInteger& a, const CExactInteger& b);
    void SetDifference(const CExactInteger& a, const CExactInteger& b);
    void SetProduct(const CExactInteger& a, const CExactInteger& b);
    int Sign() const { return m_sign; }

private:
    // this = a + sign_b * |b| * (sign of b), for a and b other than this.
    void Combine(const CExactInteger& a, const CExactInteger& b, int b_sign);
    void CopyFrom(const CExactInteger& a, int sign);
    static int CompareMagnitudes(const CExactInteger& a, const CExactInteger& b);
    void Trim();

    uint32_t m_limbs[kLimbs];  // least significant first; only the first m_size are valid
    int m_size = 0;
    int m_sign = 0;            // -1, 0 or 1; 0 exactly when m_size is 0
};

// The exponent e of the lowest set bit of v's significand (v is a multiple of 2^e); a large value for 0.
int ExactLowestExponent(double v);
