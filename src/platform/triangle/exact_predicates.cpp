#include "platform/triangle/exact_predicates.h"

#include <algorithm>
#include <cmath>

#include "platform/triangle/exact_integer.h"

namespace {

// The unit roundoff of doubles.
constexpr double kPredicateEpsilon = 0x1p-53;
// Bounds on the rounding error of the floating-point evaluations below, relative to the sum of
// the absolute values of their terms (the orientation's error is under 4 units, the in-circle
// test's under 12, both with margin). They hold when no intermediate result overflows or
// leaves the normal range: every coordinate difference is 0 or between 2^-240 and 2^240.
constexpr double kOrientBound = 8.0 * kPredicateEpsilon;
constexpr double kInCircleBound = 16.0 * kPredicateEpsilon;

bool FilterSafeDifference(double d)
{
    const double m = std::fabs(d);
    return m == 0.0 || (m >= 0x1p-240 && m <= 0x1p240);
}

// The smallest power of two (its exponent) of which every value is a multiple.
int CommonExponent(const double* const* points, int count)
{
    int base = ExactLowestExponent(points[0][0]);
    for (int i = 0; i < count; ++i)
        base = std::min({base, ExactLowestExponent(points[i][0]), ExactLowestExponent(points[i][1])});
    return base;
}

int ExactOrientSlow(const double* a, const double* b, const double* c)
{
    const double* points[3] = {a, b, c};
    const int base = CommonExponent(points, 3);
    CExactInteger ax, ay, bx, by, cx, cy;
    ax.SetScaled(a[0], base), ay.SetScaled(a[1], base);
    bx.SetScaled(b[0], base), by.SetScaled(b[1], base);
    cx.SetScaled(c[0], base), cy.SetScaled(c[1], base);
    CExactInteger acx, acy, bcx, bcy, left, right, det;
    acx.SetDifference(ax, cx), acy.SetDifference(ay, cy);
    bcx.SetDifference(bx, cx), bcy.SetDifference(by, cy);
    left.SetProduct(acx, bcy);
    right.SetProduct(acy, bcx);
    det.SetDifference(left, right);
    return det.Sign();
}

int ExactInCircleSlow(const double* a, const double* b, const double* c, const double* d)
{
    const double* points[4] = {a, b, c, d};
    const int base = CommonExponent(points, 4);
    // Rows of the determinant: the differences to d and their squared lengths.
    CExactInteger dx, dy, x[3], y[3], lift[3];
    dx.SetScaled(d[0], base);
    dy.SetScaled(d[1], base);
    for (int i = 0; i < 3; ++i) {
        CExactInteger px, py, xx, yy;
        px.SetScaled(points[i][0], base);
        py.SetScaled(points[i][1], base);
        x[i].SetDifference(px, dx);
        y[i].SetDifference(py, dy);
        xx.SetProduct(x[i], x[i]);
        yy.SetProduct(y[i], y[i]);
        lift[i].SetSum(xx, yy);
    }
    CExactInteger sum, next;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        CExactInteger p, q, cross, term;
        p.SetProduct(x[j], y[k]);
        q.SetProduct(x[k], y[j]);
        cross.SetDifference(p, q);
        term.SetProduct(lift[i], cross);
        next.SetSum(sum, term);
        sum = next;
    }
    return sum.Sign();
}

}  // namespace

int ExactOrient2d(const double* a, const double* b, const double* c)
{
    const double acx = a[0] - c[0], acy = a[1] - c[1], bcx = b[0] - c[0], bcy = b[1] - c[1];
    if (FilterSafeDifference(acx) && FilterSafeDifference(acy) && FilterSafeDifference(bcx) &&
        FilterSafeDifference(bcy)) {
        const double left = acx * bcy, right = acy * bcx, det = left - right;
        const double bound = kOrientBound * (std::fabs(left) + std::fabs(right));
        if (det > bound)
            return 1;
        if (-det > bound)
            return -1;
        if (bound == 0.0)
            return 0;  // both products are exact zeros
    }
    return ExactOrientSlow(a, b, c);
}

int ExactInCircle(const double* a, const double* b, const double* c, const double* d)
{
    const double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    if (FilterSafeDifference(adx) && FilterSafeDifference(ady) && FilterSafeDifference(bdx) &&
        FilterSafeDifference(bdy) && FilterSafeDifference(cdx) && FilterSafeDifference(cdy)) {
        const double bc1 = bdx * cdy, bc2 = cdx * bdy, ca1 = cdx * ady, ca2 = adx * cdy;
        const double ab1 = adx * bdy, ab2 = bdx * ady;
        const double alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
        const double det = alift * (bc1 - bc2) + blift * (ca1 - ca2) + clift * (ab1 - ab2);
        const double magnitude = alift * (std::fabs(bc1) + std::fabs(bc2)) + blift * (std::fabs(ca1) + std::fabs(ca2)) +
                                 clift * (std::fabs(ab1) + std::fabs(ab2));
        const double bound = kInCircleBound * magnitude;
        if (det > bound)
            return 1;
        if (-det > bound)
            return -1;
        if (bound == 0.0)
            return 0;  // every term is an exact zero
    }
    return ExactInCircleSlow(a, b, c, d);
}

int CollinearStrictlyBetween(const double* a, const double* b, const double* c)
{
    const int axis = a[0] != b[0] ? 0 : 1;
    return (a[axis] < c[axis] && c[axis] < b[axis]) || (b[axis] < c[axis] && c[axis] < a[axis]);
}
