// What the corvane checks read of two screenshots of the same size to tell how
// the view changed between them: how far the pixels of a box differ, and the
// horizontal shift that best lays one frame's band of rows over the other's
// (a turn of the view moves the distant scene sideways across the frame).
// Shared by the check of the view behind the demo level's player and the play
// test.
#pragma once

#include "screenshot.h"

namespace corvane_test {

// The mean of |a - b| over every channel of the box (x0, y0 inclusive, x1, y1 exclusive; clipped
// to the frames), with b read `shift` pixels to the right of a; -1 when the frames' sizes differ
// or nothing of the box is left.
double MeanDifference(const CScreenshot& a, const CScreenshot& b, int x0, int y0, int x1, int y1, int shift = 0);

// The shift (within ±max_shift) at which the rows y0..y1 of b, read shifted, are nearest those of a
// (MeanDifference over the columns both frames share at every tried shift); *error gets the
// difference there and *unshifted the difference at shift 0.
struct t_shift {
    int shift = 0;
    double error = -1.0;
    double unshifted = -1.0;
};
t_shift BestHorizontalShift(const CScreenshot& a, const CScreenshot& b, int y0, int y1, int max_shift);

}  // namespace corvane_test
