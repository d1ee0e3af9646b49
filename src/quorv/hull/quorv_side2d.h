// Side tests for 2-D float points by the 2-D cross product (b - a) x (d - c), exact in sign.
// With c = a it is positive when d lies on the left of the line from a to b; with c and d two
// points it compares their distances from that line. Float coordinates of very different sizes
// (1e18 next to 8) make a plain float or double cross product lose its sign; this keeps it.
#pragma once

// The sign of (b - a) x (d - c) - offset: +1, 0 or -1.
int CrossSign(const float* a, const float* b, const float* c, const float* d, double offset);
