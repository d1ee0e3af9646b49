// BezierParamAtLength: where along a cubic Bezier piece a given arc length is reached. The agents'
// path following walks its curve pieces with it, and the cars' path following does the same.
#pragma once

// The parameter past the end of a piece: the length reaches or exceeds the piece's arc length.
constexpr float kBezierPastEnd = 1.1f;

// The parameter t of the cubic Bezier of four 3-float control points (12 floats) at which the arc
// length from t = 0 equals length: kBezierPastEnd when length reaches the whole arc length; else
// Newton steps from t = length / arc length, at most 32, stopping once the arc length misses the
// length by less than 0.01 (or where the curve stands still). Allocates nothing.
float BezierParamAtLength(float length, const float* control);
// The whole arc length of the piece (the same quadrature).
float BezierPieceLength(const float* control);
