#include "platform/geomkit/box_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The fit starts from the principal axes (eigenvectors of the covariance).
// It then keeps one axis of the frame at a time and turns the other two to
// the smallest rectangle around the points projected onto their plane (the
// rectangles of the rotating calipers, one per edge of the projected convex
// hull), as long as that makes the box smaller. The box is tight on every
// axis but only a local minimum of the volume.

namespace {

typedef double t_axes[3][3];

// Most rounds of turning the frame about its axes.
constexpr int c_refine_rounds = 16;

double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Eigenvectors of a symmetric 3x3 matrix by cyclic Jacobi rotations, as rows.
void SymmetricEigenvectors(double a[3][3], t_axes vectors)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {  // a = J^T a J
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {  // rows of vectors are the eigenvectors
                    const double vp = vectors[p][k], vq = vectors[q][k];
                    vectors[p][k] = c * vp - s * vq;
                    vectors[q][k] = s * vp + c * vq;
                }
            }
    }
    Cross(vectors[0], vectors[1], vectors[2]);  // right-handed
}

// Extent of the points along the frame; returns the volume.
double BoxInFrame(const std::vector<double>& points, const t_axes axes, double lo[3], double hi[3])
{
    for (int i = 0; i < 3; ++i) {
        lo[i] = INFINITY;
        hi[i] = -INFINITY;
    }
    for (size_t p = 0; p < points.size(); p += 3)
        for (int i = 0; i < 3; ++i) {
            const double d = Dot(axes[i], &points[p]);
            lo[i] = std::min(lo[i], d);
            hi[i] = std::max(hi[i], d);
        }
    return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

double Cross2(const double* o, const double* a, const double* b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Convex hull of 2-D points (monotone chain), counter-clockwise.
std::vector<std::pair<double, double>> Hull2D(std::vector<std::pair<double, double>> pts)
{
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<std::pair<double, double>> hull(2 * pts.size());
    size_t k = 0;
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        const double oo[2] = {o.first, o.second}, aa[2] = {a.first, a.second},
                     bb[2] = {b.first, b.second};
        return Cross2(oo, aa, bb);
    };
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Keeps axis `up` of the frame and turns the other two to the smallest
// rectangle around the projected points; false when they project to one point.
bool CalipersFrame(const std::vector<double>& points, const t_axes frame, int up, t_axes out)
{
    const double* a = frame[(up + 1) % 3];
    const double* b = frame[(up + 2) % 3];
    std::vector<std::pair<double, double>> projected;
    projected.reserve(points.size() / 3);
    for (size_t p = 0; p < points.size(); p += 3)
        projected.push_back({Dot(a, &points[p]), Dot(b, &points[p])});
    const auto hull = Hull2D(std::move(projected));
    if (hull.size() < 2)
        return false;

    double best_area = INFINITY, best[2] = {1.0, 0.0};
    for (size_t i = 0; i < hull.size(); ++i) {
        const auto& p = hull[i];
        const auto& q = hull[(i + 1) % hull.size()];
        double e[2] = {q.first - p.first, q.second - p.second};
        const double length = std::hypot(e[0], e[1]);
        if (length == 0.0)
            continue;
        e[0] /= length;
        e[1] /= length;
        double lo_e = INFINITY, hi_e = -INFINITY, lo_n = INFINITY, hi_n = -INFINITY;
        for (const auto& h : hull) {
            const double de = h.first * e[0] + h.second * e[1];
            const double dn = -h.first * e[1] + h.second * e[0];
            lo_e = std::min(lo_e, de);
            hi_e = std::max(hi_e, de);
            lo_n = std::min(lo_n, dn);
            hi_n = std::max(hi_n, dn);
        }
        const double area = (hi_e - lo_e) * (hi_n - lo_n);
        if (area < best_area) {
            best_area = area;
            best[0] = e[0];
            best[1] = e[1];
        }
    }
    for (int k = 0; k < 3; ++k) {
        out[0][k] = best[0] * a[k] + best[1] * b[k];
        out[1][k] = -best[1] * a[k] + best[0] * b[k];
        out[2][k] = frame[up][k];
    }
    return true;
}

}  // namespace

int FitBoxToPoints(const float* points, int count, t_kit_box* box)
{
    if (!points || count < 1 || !box)
        return 0;
    std::vector<double> pts(points, points + 3 * static_cast<size_t>(count));

    double mean[3] = {0, 0, 0};
    for (int p = 0; p < count; ++p)
        for (int k = 0; k < 3; ++k)
            mean[k] += pts[3 * p + k] / count;
    double covariance[3][3] = {};
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                covariance[i][j] += (pts[3 * p + i] - mean[i]) * (pts[3 * p + j] - mean[j]);

    t_axes principal, best;
    SymmetricEigenvectors(covariance, principal);
    double lo[3], hi[3], best_lo[3], best_hi[3];
    double best_volume = BoxInFrame(pts, principal, best_lo, best_hi);
    std::copy(&principal[0][0], &principal[0][0] + 9, &best[0][0]);
    // Turn the best frame about each of its axes in turn while that shrinks the box.
    for (int round = 0; round < c_refine_rounds; ++round) {
        bool improved = false;
        for (int up = 0; up < 3; ++up) {
            t_axes frame;
            if (!CalipersFrame(pts, best, up, frame))
                continue;
            const double volume = BoxInFrame(pts, frame, lo, hi);
            if (volume < best_volume * (1.0 - 1e-9)) {
                improved = true;
                best_volume = volume;
                std::copy(&frame[0][0], &frame[0][0] + 9, &best[0][0]);
                std::copy(lo, lo + 3, best_lo);
                std::copy(hi, hi + 3, best_hi);
            }
        }
        if (!improved)
            break;
    }

    double centre[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const double mid = 0.5 * (best_lo[i] + best_hi[i]);
        box->extents[i] = static_cast<float>(0.5 * (best_hi[i] - best_lo[i]));
        for (int k = 0; k < 3; ++k) {
            box->axes[i][k] = static_cast<float>(best[i][k]);
            centre[k] += mid * best[i][k];
        }
    }
    for (int k = 0; k < 3; ++k)
        box->centre[k] = static_cast<float>(centre[k]);
    return 1;
}
