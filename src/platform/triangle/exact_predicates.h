// The two geometric tests of the triangulation, exact for any finite doubles:
// a floating-point evaluation with a bound on its rounding error answers when
// the bound proves its sign, and an evaluation in exact integers otherwise.
// Points are (x, y) pairs; counter-clockwise is with x to the right and y up.
#pragma once

// 1 when a, b, c turn counter-clockwise (c left of the line from a to b), -1 clockwise, 0 on one line.
int ExactOrient2d(const double* a, const double* b, const double* c);
// For a, b, c counter-clockwise: 1 when d lies strictly inside their circumcircle, -1 outside, 0 on it
// (the sign flips for a clockwise a, b, c).
int ExactInCircle(const double* a, const double* b, const double* c, const double* d);
// For a, b, c on one line: 1 when c lies strictly between a and b.
int CollinearStrictlyBetween(const double* a, const double* b, const double* c);
