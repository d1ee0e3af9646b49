// Bezier curves of any degree and dimension over plain float arrays, their
// speed and arc length, and the Hermite ease of two end slopes. A curve is n
// control points of d floats each, stored one after the other; order 0 asks
// for the value, 1 for the first and 2 for the second derivative with respect
// to the curve parameter u in [0, 1]. The transform track's curves and the
// vehicle planner use them. Single precision throughout.
#pragma once

// The cubic (4 points) at u into out (d floats); an order other than 0, 1 or 2 gives zeros.
void BezierCubic(float u, int d, int order, const float* points, float* out);
// The quadratic (3 points) at u into out (d floats); an order other than 0 or 1 gives zeros.
void BezierQuadratic(float u, int d, int order, const float* points, float* out);
// Any degree, order 0 or 1: nothing for fewer than 3 points, 3 and 4 points directly, more by de
// Casteljau steps down to four points (the first derivative then scaled by (n - 1) / 3). scratch
// holds n * d floats; it is used for more than 4 points only.
void BezierEval(float u, int n, int d, int order, const float* points, float* scratch, float* out);
// The length of the first derivative at u. scratch holds (n + 1) * d floats.
float BezierSpeed(float u, int n, int d, const float* points, float* scratch);
// The arc length from u = 0 to u = x by 5-point Gauss-Legendre quadrature. scratch as BezierSpeed.
float SplineArcLength(float x, int n, int d, const float* points, float* scratch);
// The cubic Hermite curve from 0 to 1 with end slopes s0 and s1 at u: u for slopes 1 and 1, the
// smooth step 3u² - 2u³ for 0 and 0.
float HermiteEase(float u, float s0, float s1);
