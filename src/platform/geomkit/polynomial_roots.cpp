#include "platform/geomkit/polynomial_roots.h"

#include <algorithm>
#include <cmath>

// The roots are isolated between the roots of the derivative (found the same
// way, one degree lower): the polynomial is monotonic between two critical
// points, so each interval with a sign change holds exactly one root, found
// by bisection; a critical point where the polynomial vanishes is a multiple
// root.

namespace {

double Evaluate(const double* c, int degree, double x)
{
    double value = c[degree];
    for (int i = degree - 1; i >= 0; --i)
        value = value * x + c[i];
    return value;
}

// Rounding scale of the evaluation at x: the sum of the terms' magnitudes.
double EvaluationScale(const double* c, int degree, double x)
{
    double scale = 0.0, power = 1.0;
    for (int i = 0; i <= degree; ++i, power *= std::fabs(x))
        scale += std::fabs(c[i]) * power;
    return scale;
}

double Bisect(const double* c, int degree, double lo, double hi)
{
    double f_lo = Evaluate(c, degree, lo);
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        const double f_mid = Evaluate(c, degree, mid);
        if (f_mid == 0.0)
            return mid;
        if ((f_mid < 0.0) == (f_lo < 0.0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// Roots of a monic polynomial (c[degree] == 1).
int MonicRoots(const double* c, int degree, double* roots)
{
    if (degree == 1) {
        roots[0] = -c[0];
        return 1;
    }
    // Every root lies within the Cauchy bound.
    double bound = 0.0;
    for (int i = 0; i < degree; ++i)
        bound = std::max(bound, std::fabs(c[i]));
    bound += 1.0;

    double derivative[c_max_polynomial_degree];
    for (int i = 1; i <= degree; ++i)
        derivative[i - 1] = i * c[i] / degree;
    double critical[c_max_polynomial_degree];
    const int critical_count = MonicRoots(derivative, degree - 1, critical);

    double points[c_max_polynomial_degree + 2];
    int point_count = 0;
    points[point_count++] = -bound;
    for (int i = 0; i < critical_count; ++i)
        if (critical[i] > -bound && critical[i] < bound)
            points[point_count++] = critical[i];
    points[point_count++] = bound;

    int count = 0;
    auto add = [&](double root) {
        if (count == 0 || root - roots[count - 1] > 1e-12 * std::max(1.0, std::fabs(root)))
            roots[count++] = root;
    };
    for (int i = 0; i + 1 < point_count; ++i) {
        const double a = points[i], b = points[i + 1];
        const double fa = Evaluate(c, degree, a), fb = Evaluate(c, degree, b);
        if (i > 0 && std::fabs(fa) <= 1e-12 * EvaluationScale(c, degree, a)) {
            add(a);  // a root at a critical point: a multiple root
            continue;
        }
        if ((fa < 0.0) != (fb < 0.0) && !(i + 2 < point_count &&
                                           std::fabs(fb) <= 1e-12 * EvaluationScale(c, degree, b)))
            add(Bisect(c, degree, a, b));
    }
    return count;
}

}  // namespace

int FindPolynomialRoots(const double* c, int degree, double* roots)
{
    if (degree < 0 || degree > c_max_polynomial_degree)
        return 0;
    double largest = 0.0;
    for (int i = 0; i <= degree; ++i)
        largest = std::max(largest, std::fabs(c[i]));
    while (degree > 0 && std::fabs(c[degree]) <= 1e-15 * largest)
        --degree;
    if (degree == 0)
        return 0;
    double monic[c_max_polynomial_degree + 1];
    for (int i = 0; i <= degree; ++i)
        monic[i] = c[i] / c[degree];
    return MonicRoots(monic, degree, roots);
}
