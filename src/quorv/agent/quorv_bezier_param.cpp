// The parameter of a cubic Bezier piece at an arc length.
#include "quorv/agent/quorv_bezier_param.h"

#include "cinematics/curves/bezier.h"

#include <cmath>

namespace {

// Inverts arc length on a cubic piece: the share of the whole length gives a first guess, which
// Newton steps refine with the measured length and the curve's speed.
constexpr int kPieceFloats = 3;
constexpr int kPiecePoints = 4;
constexpr int kScratchFloats = (kPiecePoints + 1) * kPieceFloats;
constexpr int kMaxNewtonSteps = 32;
constexpr float kLengthTolerance = 0.01f;

} // namespace

float BezierPieceLength(const float* control)
{
    float scratch[kScratchFloats];
    return SplineArcLength(1.0f, kPiecePoints, kPieceFloats, control, scratch);
}

float BezierParamAtLength(float length, const float* control)
{
    float scratch[kScratchFloats];
    const float whole = BezierPieceLength(control);
    // A length of 0 on a zero-length piece also leaves here, ahead of the division below.
    if (whole <= length)
        return kBezierPastEnd;
    float t = length / whole;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        const float miss = SplineArcLength(t, kPiecePoints, kPieceFloats, control, scratch) - length;
        if (std::fabs(miss) < kLengthTolerance)
            break;
        const float speed = BezierSpeed(t, kPiecePoints, kPieceFloats, control, scratch);
        // Written negated so that a NaN speed ends the steps too, keeping the last t.
        if (!(speed > 0.0f))
            break;
        t -= miss / speed;
    }
    return t;
}
