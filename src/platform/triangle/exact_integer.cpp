/*
 * Does sign-and-magnitude arithmetic on fixed arrays of 32-bit limbs, so results carry no
 * rounding. A caller takes the smallest ExactLowestExponent of its coordinates as the base, loads
 * each with SetScaled, then builds sums, differences and products and reads the sign. Results keep
 * no zero limb at the top, which the comparison of magnitudes relies on.
 */
#include "platform/triangle/exact_integer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/kernel/assert.h"

namespace {

// The significand of a finite non-zero v as an odd integer m and the exponent e with v = ±m * 2^e.
void ExactIntegerParts(double v, uint64_t* m, int* e)
{
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(v), &exponent);  // in [0.5, 1)
    // A double has at most 53 significant bits, so this product is whole. For 6.0 it is 0.75 *
    // 2^53; dropping 51 zero bits leaves m = 3 and e = 1. A zero v would never leave the loop
    // below.
    uint64_t significand = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while ((significand & 1u) == 0) {
        significand >>= 1;
        ++exponent;
    }
    *m = significand;
    *e = exponent;
}

}  // namespace

int ExactLowestExponent(double v)
{
    // INT_MAX never lowers a minimum, so a zero coordinate does not affect the common base.
    if (v == 0.0)
        return INT_MAX;
    uint64_t m = 0;
    int e = 0;
    ExactIntegerParts(v, &m, &e);
    return e;
}

void CExactInteger::SetScaled(double v, int base)
{
    m_size = 0;
    m_sign = 0;
    // Zero returns before the shift is computed, so base may be INT_MAX here, as it is when all
    // coordinates are zero.
    if (v == 0.0)
        return;
    uint64_t m = 0;
    int e = 0;
    ExactIntegerParts(v, &m, &e);
    // For v = 6 and base = -40, e is 1 and shift 41: the 3 goes into limb 1, moved up 9 bits.
    const int shift = e - base;
    CV_ASSERT(shift >= 0);
    const int first = shift / 32, bit = shift % 32;
    CV_ASSERT(first + 3 <= kLimbs);
    for (int i = 0; i < first; ++i)
        m_limbs[i] = 0;
    // m has at most 53 bits; shifted by up to 31 it spans three limbs.
    const unsigned __int128 shifted = static_cast<unsigned __int128>(m) << bit;
    m_limbs[first] = static_cast<uint32_t>(shifted);
    m_limbs[first + 1] = static_cast<uint32_t>(shifted >> 32);
    m_limbs[first + 2] = static_cast<uint32_t>(shifted >> 64);
    m_size = first + 3;
    m_sign = v < 0.0 ? -1 : 1;
    Trim();
}

void CExactInteger::Trim()
{
    while (m_size > 0 && m_limbs[m_size - 1] == 0)
        --m_size;
    if (m_size == 0)
        m_sign = 0;
}

void CExactInteger::CopyFrom(const CExactInteger& a, int sign)
{
    std::memcpy(m_limbs, a.m_limbs, sizeof(uint32_t) * size_t(a.m_size));
    m_size = a.m_size;
    m_sign = a.m_size ? sign : 0;
}

int CExactInteger::CompareMagnitudes(const CExactInteger& a, const CExactInteger& b)
{
    if (a.m_size != b.m_size)
        return a.m_size < b.m_size ? -1 : 1;
    for (int i = a.m_size - 1; i >= 0; --i)
        if (a.m_limbs[i] != b.m_limbs[i])
            return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
    return 0;
}

void CExactInteger::Combine(const CExactInteger& a, const CExactInteger& b, int b_sign)
{
    if (b_sign == 0) {
        CopyFrom(a, a.m_sign);
        return;
    }
    if (a.m_sign == 0) {
        CopyFrom(b, b_sign);
        return;
    }
    if (a.m_sign == b_sign) {
        const CExactInteger& longer = a.m_size >= b.m_size ? a : b;
        const CExactInteger& shorter = a.m_size >= b.m_size ? b : a;
        // A carry out of the top limb needs one more: 0xFFFFFFFF + 1 gives limbs 0 and 1.
        CV_ASSERT(longer.m_size < kLimbs);
        uint64_t carry = 0;
        for (int i = 0; i < longer.m_size; ++i) {
            carry += uint64_t(longer.m_limbs[i]) + (i < shorter.m_size ? shorter.m_limbs[i] : 0u);
            m_limbs[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        m_size = longer.m_size;
        m_limbs[m_size] = static_cast<uint32_t>(carry);
        m_size += carry ? 1 : 0;
        m_sign = a.m_sign;
        return;
    }
    const int order = CompareMagnitudes(a, b);
    if (order == 0) {
        m_size = 0;
        m_sign = 0;
        return;
    }
    const CExactInteger& larger = order > 0 ? a : b;
    const CExactInteger& smaller = order > 0 ? b : a;
    int64_t borrow = 0;
    for (int i = 0; i < larger.m_size; ++i) {
        // Taking 1 from 2^32 (limbs 0, 1): the low digit is -1, stored as 0xFFFFFFFF with a
        // borrow, and the top limb becomes 0 for Trim to drop.
        int64_t digit = int64_t(larger.m_limbs[i]) - (i < smaller.m_size ? int64_t(smaller.m_limbs[i]) : 0) - borrow;
        borrow = digit < 0 ? 1 : 0;
        m_limbs[i] = static_cast<uint32_t>(digit + (borrow << 32));
    }
    m_size = larger.m_size;
    m_sign = order > 0 ? a.m_sign : b_sign;
    Trim();
}

void CExactInteger::SetSum(const CExactInteger& a, const CExactInteger& b) { Combine(a, b, b.m_sign); }

void CExactInteger::SetDifference(const CExactInteger& a, const CExactInteger& b) { Combine(a, b, -b.m_sign); }

void CExactInteger::SetProduct(const CExactInteger& a, const CExactInteger& b)
{
    if (a.m_sign == 0 || b.m_sign == 0) {
        m_size = 0;
        m_sign = 0;
        return;
    }
    const int size = a.m_size + b.m_size;
    CV_ASSERT(size <= kLimbs);
    // The limbs are cleared before a and b are read, so neither may be this object.
    std::memset(m_limbs, 0, sizeof(uint32_t) * size_t(size));
    for (int i = 0; i < a.m_size; ++i) {
        uint64_t carry = 0;
        const uint64_t digit = a.m_limbs[i];
        for (int j = 0; j < b.m_size; ++j) {
            // The sum fits 64 bits: (2^32 - 1)^2 plus a limb and a carry of at most 2^32 - 1 each
            // is 2^64 - 1.
            carry += digit * b.m_limbs[j] + m_limbs[i + j];
            m_limbs[i + j] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        // Earlier rows have not reached this limb, so storing the carry overwrites only a zero.
        m_limbs[i + b.m_size] = static_cast<uint32_t>(carry);
    }
    m_size = size;
    m_sign = a.m_sign * b.m_sign;
    Trim();
}
