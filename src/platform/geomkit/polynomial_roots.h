// Real roots of polynomials of degree 4 or less, for solvers such as the
// ballistic launch (a quartic in the flight time).
#pragma once

inline constexpr int c_max_polynomial_degree = 4;

// Real roots of c[0] + c[1] x + ... + c[degree] x^degree in ascending order,
// each multiple root once. Leading zero coefficients lower the degree; a
// polynomial that is zero everywhere, a constant or a degree outside 0-4 has
// no roots here. Returns the count (at most the degree).
int FindPolynomialRoots(const double* c, int degree, double* roots);
