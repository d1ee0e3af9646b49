/*
 * Evaluates Bezier curves as weighted sums of their control points, the weights being the
 * Bernstein polynomials or their derivatives. Curves of three or four points use closed forms;
 * longer ones are first blended down in scratch to four points. Speed is the length of the first
 * derivative, and arc length sums five samples of that speed, so both work in the same scratch
 * buffer.
 */
#include "cinematics/curves/bezier.h"

#include <cmath>
#include <cstring>

namespace {

// out[j] = Σ basis[i] · points[i·d + j] over count points.
void BezierCombine(const float* basis, int count, int d, const float* points, float* out)
{
    for (int j = 0; j < d; ++j) {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += basis[i] * points[i * d + j];
        out[j] = sum;
    }
}

}  // namespace

void BezierCubic(float u, int d, int order, const float* points, float* out)
{
    const float v = 1.0f - u;
    float basis[4];
    // The weights sum to 1 for order 0 and to 0 for the derivatives, so shifting all points
    // together moves the value only. At u = 0.5 order 0 gives 0.125, 0.375, 0.375 and 0.125.
    switch (order) {
    case 0:
        basis[0] = v * v * v;
        basis[1] = 3.0f * u * v * v;
        basis[2] = 3.0f * u * u * v;
        basis[3] = u * u * u;
        break;
    case 1:
        basis[0] = -3.0f * v * v;
        basis[1] = 3.0f * v * v - 6.0f * u * v;
        basis[2] = 6.0f * u - 9.0f * u * u;
        basis[3] = 3.0f * u * u;
        break;
    case 2:
        basis[0] = 6.0f - 6.0f * u;
        basis[1] = 18.0f * u - 12.0f;
        basis[2] = 6.0f - 18.0f * u;
        basis[3] = 6.0f * u;
        break;
    default:
        for (int j = 0; j < d; ++j)
            out[j] = 0.0f;
        return;
    }
    BezierCombine(basis, 4, d, points, out);
}

void BezierQuadratic(float u, int d, int order, const float* points, float* out)
{
    float basis[3];
    switch (order) {
    case 0:
        basis[0] = (1.0f - u) * (1.0f - u);
        basis[1] = 2.0f * u * (1.0f - u);
        basis[2] = u * u;
        break;
    case 1:
        basis[0] = 2.0f * u - 2.0f;
        basis[1] = 2.0f - 4.0f * u;
        basis[2] = 2.0f * u;
        break;
    default:
        for (int j = 0; j < d; ++j)
            out[j] = 0.0f;
        return;
    }
    BezierCombine(basis, 3, d, points, out);
}

void BezierEval(float u, int n, int d, int order, const float* points, float* scratch, float* out)
{
    if (n < 3)
        return;
    if (n == 3) {
        BezierQuadratic(u, d, order, points, out);
        return;
    }
    if (n == 4) {
        BezierCubic(u, d, order, points, out);
        return;
    }
    std::memcpy(scratch, points, sizeof(float) * size_t(n) * size_t(d));
    for (int count = n; count > 4; --count) {
        // Point i becomes the blend of points i and i + 1. Going upwards lets this run in place,
        // since point i + 1 still holds its old value when it is read.
        for (int i = 0; i + 1 < count; ++i) {
            for (int j = 0; j < d; ++j)
                scratch[i * d + j] = (1.0f - u) * scratch[i * d + j] + u * scratch[(i + 1) * d + j];
        }
    }
    BezierCubic(u, d, order, scratch, out);
    if (order == 1) {
        // The cubic formula carries the factor 3 of its own degree, while n points need n - 1:
        // five points give 4 / 3.
        const float scale = float(n - 1) / 3.0f;
        for (int j = 0; j < d; ++j)
            out[j] *= scale;
    }
}

float BezierSpeed(float u, int n, int d, const float* points, float* scratch)
{
    // The result sits behind the n * d floats that BezierEval may overwrite. It is zeroed first
    // because BezierEval leaves it untouched below three points, which makes the speed 0 there.
    float* derivative = scratch + n * d;
    for (int j = 0; j < d; ++j)
        derivative[j] = 0.0f;
    BezierEval(u, n, d, 1, points, scratch, derivative);
    float sum = 0.0f;
    for (int j = 0; j < d; ++j)
        sum += derivative[j] * derivative[j];
    return std::sqrt(sum);
}

float SplineArcLength(float x, int n, int d, const float* points, float* scratch)
{
    // Nodes and weights belong to the interval [0, 1]; scaling both the nodes and the final sum by
    // x maps them to [0, x].
    static const float kNodes[5] = {0.04691008f, 0.23076534f, 0.5f, 0.76923466f, 0.95308989f};
    static const float kWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};
    float sum = 0.0f;
    for (int i = 0; i < 5; ++i)
        sum += kWeights[i] * BezierSpeed(x * kNodes[i], n, d, points, scratch);
    return x * sum;
}

float HermiteEase(float u, float s0, float s1)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    // With slopes 1 and 0 at u = 0.5 the terms are 0.125 + 0.5 - 0 = 0.625.
    return (u3 - 2.0f * u2 + u) * s0 + (3.0f * u2 - 2.0f * u3) + (u3 - u2) * s1;
}
