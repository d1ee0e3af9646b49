/*
 * Compares two screenshots pixel by pixel and searches for the sideways shift that matches them
 * best. BestHorizontalShift() calls MeanDifference() once per candidate shift and keeps the
 * smallest result, treating a negative one as no measurement.
 */
#include "view_checks.h"

#include <algorithm>
#include <cstdlib>

namespace corvane_test {

double MeanDifference(const CScreenshot& a, const CScreenshot& b, int x0, int y0, int x1, int y1, int shift)
{
    if (!a.Valid() || !b.Valid() || a.Width() != b.Width() || a.Height() != b.Height())
        return -1.0;
    // Both x and x + shift must be columns of the frame: at width 100 a shift of 5 ends x at 95,
    // and a shift of -3 starts it at 3.
    x0 = std::max({x0, 0, -shift});
    x1 = std::min({x1, a.Width(), a.Width() - shift});
    y0 = std::max(y0, 0);
    y1 = std::min(y1, a.Height());
    if (x0 >= x1 || y0 >= y1)
        return -1.0;
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = a.Pixel(x, y), q = b.Pixel(x + shift, y);
            for (int channel = 0; channel < 24; channel += 8)
                sum += std::abs(int((p >> channel) & 0xFF) - int((q >> channel) & 0xFF));
        }
    return sum / (3.0 * double(x1 - x0) * double(y1 - y0));
}

t_shift BestHorizontalShift(const CScreenshot& a, const CScreenshot& b, int y0, int y1, int max_shift)
{
    t_shift best;
    // The columns every tried shift keeps inside both frames.
    const int x0 = max_shift, x1 = a.Width() - max_shift;
    best.unshifted = MeanDifference(a, b, x0, y0, x1, y1, 0);
    for (int shift = -max_shift; shift <= max_shift; ++shift) {
        const double error = MeanDifference(a, b, x0, y0, x1, y1, shift);
        // The strict comparison keeps the lowest shift on a tie. When nothing can be measured,
        // shift stays 0 and error -1.
        if (error >= 0.0 && (best.error < 0.0 || error < best.error)) {
            best.error = error;
            best.shift = shift;
        }
    }
    return best;
}

}  // namespace corvane_test
