// The pivoting LCP solver on hand-made and random problems: bounds, A x = b + w and
// complementarity (with the tied rows' bounds), and the clamped rows' values against Debian's
// ODE's double-precision LDL^T on the final active set.
#include "physics/core/lcp.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using PHYSICS::SolveLCP;

struct Problem {
    int n = 0;
    int nub = 0;
    std::vector<float> A, b, lo, hi;
    std::vector<int> findex;

    explicit Problem(int size) : n(size), A(size_t(Stride() * size)), b(size_t(size)), lo(size_t(size), -2e21f),
        hi(size_t(size), 2e21f), findex(size_t(size), -1)
    {
    }
    int Stride() const { return (n + 3) & ~3; }
    float& At(int i, int j) { return A[size_t(i * Stride() + j)]; }
    float Get(int i, int j) const { return A[size_t(i * Stride() + j)]; }
};

struct Solution {
    std::vector<float> x, w;
};

// Solves a copy (A, b, lo and hi are workspace).
Solution Solve(const Problem& p)
{
    Problem copy = p;
    Solution s{std::vector<float>(size_t(p.n)), std::vector<float>(size_t(p.n))};
    SolveLCP<float>(p.n, copy.A.data(), s.x.data(), copy.b.data(), s.w.data(), p.nub, copy.lo.data(),
                    copy.hi.data(), copy.findex.data());
    return s;
}

// The bounds a row ends with: infinite below nub, tied to the normal row's solution.
void Bounds(const Problem& p, const Solution& s, int i, double& lo, double& hi)
{
    lo = i < p.nub ? -HUGE_VAL : p.lo[size_t(i)];
    hi = i < p.nub ? HUGE_VAL : p.hi[size_t(i)];
    const int f = p.findex[size_t(i)];
    if (i >= p.nub && f >= 0) {
        hi = std::fabs(double(p.hi[size_t(i)]) * s.x[size_t(f)]);
        lo = -hi;
    }
    if (lo <= -1e21)
        lo = -HUGE_VAL;
    if (hi >= 1e21)
        hi = HUGE_VAL;
}

// The scale of the solution's tolerances: its largest magnitude, at least 1.
double Largest(const Solution& s)
{
    double largest = 1.0;
    for (float x : s.x)
        largest = std::max(largest, double(std::fabs(x)));
    return largest;
}

// Checks the conditions; at_bound[i] tells the rows resting at a bound.
void ExpectConditions(const Problem& p, const Solution& s, std::vector<bool>& at_bound, const char* what)
{
    at_bound.assign(size_t(p.n), false);
    const double xtol = 1e-4 * Largest(s);
    for (int i = 0; i < p.n; ++i) {
        double ax = 0, scale = std::fabs(p.b[size_t(i)]) + 1e-3;
        for (int j = 0; j < p.n; ++j) {
            ax += double(p.Get(i, j)) * s.x[size_t(j)];
            scale += std::fabs(double(p.Get(i, j)) * s.x[size_t(j)]);
        }
        const double x = s.x[size_t(i)], w = s.w[size_t(i)];
        const double tol = 1e-4 * scale;
        EXPECT_NEAR(ax, p.b[size_t(i)] + w, tol) << what << " row " << i << " of " << p.n;
        double lo, hi;
        Bounds(p, s, i, lo, hi);
        EXPECT_GE(x, lo - xtol) << what << " row " << i;
        EXPECT_LE(x, hi + xtol) << what << " row " << i;
        const bool at_lo = std::fabs(x - lo) <= xtol, at_hi = std::fabs(x - hi) <= xtol;
        at_bound[size_t(i)] = at_lo || at_hi;
        if (w > tol) {
            EXPECT_TRUE(at_lo) << what << " row " << i << ": w " << w << " > 0 away from the lower bound, x " << x;
        }
        if (w < -tol) {
            EXPECT_TRUE(at_hi) << what << " row " << i << ": w " << w << " < 0 away from the upper bound, x " << x;
        }
    }
}

// The clamped rows solved again in double with ODE's LDL^T, the other rows held at their values.
void ExpectMatchesReference(const Problem& p, const Solution& s, const std::vector<bool>& at_bound, const char* what)
{
    std::vector<int> clamped;
    for (int i = 0; i < p.n; ++i)
        if (!at_bound[size_t(i)])
            clamped.push_back(i);
    const int m = int(clamped.size());
    if (m == 0)
        return;
    const int skip = dPAD(m);
    std::vector<dReal> a(size_t(skip) * size_t(m)), d(static_cast<size_t>(m)), rhs(static_cast<size_t>(m));
    for (int r = 0; r < m; ++r) {
        const int i = clamped[size_t(r)];
        for (int c = 0; c < m; ++c)
            a[size_t(r * skip + c)] = p.Get(i, clamped[size_t(c)]);
        double v = p.b[size_t(i)];
        for (int j = 0; j < p.n; ++j)
            if (at_bound[size_t(j)])
                v -= double(p.Get(i, j)) * s.x[size_t(j)];
        rhs[size_t(r)] = v;
    }
    dFactorLDLT(a.data(), d.data(), m, skip);
    dSolveLDLT(a.data(), d.data(), rhs.data(), m, skip);
    const double largest = Largest(s);
    for (int r = 0; r < m; ++r) {
        const double x = rhs[size_t(r)];
        EXPECT_NEAR(s.x[size_t(clamped[size_t(r)])], x, 1e-3 * largest)
            << what << " row " << clamped[size_t(r)];
    }
}

void ExpectSolved(const Problem& p, const char* what)
{
    const Solution s = Solve(p);
    std::vector<bool> at_bound;
    ExpectConditions(p, s, at_bound, what);
    ExpectMatchesReference(p, s, at_bound, what);
}

// A = J M^-1 J^T + softness for a unit box (mass 1) resting on contacts at the points (x, z) of
// its bottom face: per contact a normal row [0, inf) and two friction rows tied to it (mu 0.5);
// gravity 98 and a push along x.
Problem BoxOnContacts(const std::vector<std::array<float, 2>>& points, float softness, float push)
{
    const float inv_inertia = 6.0f;  // unit cube of mass 1
    const float dirs[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const int n = 3 * int(points.size());
    std::vector<std::array<float, 6>> J(static_cast<size_t>(n));
    for (int c = 0; c < int(points.size()); ++c)
        for (int d = 0; d < 3; ++d) {
            const float r[3] = {points[size_t(c)][0], -0.5f, points[size_t(c)][1]};
            const float* u = dirs[d];
            std::array<float, 6>& row = J[size_t(3 * c + d)];
            row[0] = u[0], row[1] = u[1], row[2] = u[2];
            row[3] = r[1] * u[2] - r[2] * u[1];
            row[4] = r[2] * u[0] - r[0] * u[2];
            row[5] = r[0] * u[1] - r[1] * u[0];
        }
    Problem p(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float v = 0;
            for (int k = 0; k < 6; ++k)
                v += J[size_t(i)][size_t(k)] * J[size_t(j)][size_t(k)] * (k < 3 ? 1.0f : inv_inertia);
            p.At(i, j) = v;
        }
        p.At(i, i) += softness;
        // b = -J a with a = (push, -98, 0) and no turning.
        p.b[size_t(i)] = -(J[size_t(i)][0] * push + J[size_t(i)][1] * -98.0f);
        if (i % 3 == 0) {
            p.lo[size_t(i)] = 0;
        } else {
            p.findex[size_t(i)] = i - i % 3;
            p.lo[size_t(i)] = -0.5f;
            p.hi[size_t(i)] = 0.5f;
        }
    }
    return p;
}

const std::vector<std::array<float, 2>> kBoxCorners = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};

// The box on its four corners, the contact softness 1e-5 of a step of 1/60 s.
Problem BoxOnFourContacts(float push)
{
    return BoxOnContacts(kBoxCorners, 1e-5f * 60.0f, push);
}

TEST(Lcp, BoxOnFourContactsWithTiedFriction)
{
    for (float push : {0.0f, 30.0f, 80.0f}) {
        SCOPED_TRACE(push);
        const Problem p = BoxOnFourContacts(push);
        ExpectSolved(p, "box");
        const Solution s = Solve(p);
        float normal = 0, friction = 0;
        for (int c = 0; c < 4; ++c) {
            normal += s.x[size_t(3 * c)];
            friction += s.x[size_t(3 * c + 1)];
        }
        EXPECT_NEAR(normal, 98.0f, 0.05f);  // less the softness's share
        // Held while the push stays below mu times the weight, else friction at its limit.
        EXPECT_NEAR(-friction, std::min(push, 49.0f), 0.05f);
    }
}

// The box on per_corner contacts at each corner jittered by up to 1e-4: a nearly singular system
// (with four a corner, 48 rows on 6 degrees of freedom) held apart only by the softness.
Problem BoxOnJitteredContacts(float softness, float push, unsigned seed, int per_corner = 4)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-1e-4f, 1e-4f);
    std::vector<std::array<float, 2>> points;
    for (int c = 0; c < 4 * per_corner; ++c) {
        const float x = kBoxCorners[size_t(c % 4)][0] + jitter(random);
        points.push_back({x, kBoxCorners[size_t(c % 4)][1] + jitter(random)});
    }
    return BoxOnContacts(points, softness, push);
}

// Pivots floored at a share of their row's diagonal: the weight is carried, friction holds the
// push up to mu times the weight and never exceeds mu times its own contact's normal force; a
// solve that answers 1 also leaves no row well inside its bounds with a residual (one that
// answers 0 is reported by the dense solver).
TEST(Lcp, RedundantContactsWithATinySoftness)
{
    {
        // A well-posed problem settles.
        Problem p = BoxOnFourContacts(30.0f);
        Solution s{std::vector<float>(size_t(p.n)), std::vector<float>(size_t(p.n))};
        EXPECT_EQ(SolveLCP<float>(p.n, p.A.data(), s.x.data(), p.b.data(), s.w.data(), 0, p.lo.data(), p.hi.data(),
                                  p.findex.data()),
                  1);
    }
    for (float softness : {1e-5f, 1e-6f, 1e-7f, 1e-8f}) {
        for (float push : {0.0f, 30.0f, 80.0f}) {
            for (unsigned seed = 1; seed <= 5; ++seed) {
                SCOPED_TRACE(testing::Message() << "softness " << softness << " push " << push << " seed " << seed);
                const Problem p = BoxOnJitteredContacts(softness, push, seed);
                Problem copy = p;
                Solution s{std::vector<float>(size_t(p.n)), std::vector<float>(size_t(p.n))};
                const int settled = SolveLCP<float>(p.n, copy.A.data(), s.x.data(), copy.b.data(), s.w.data(), 0,
                                                    copy.lo.data(), copy.hi.data(), copy.findex.data());
                double normal = 0, friction = 0;
                for (int i = 0; i < p.n; i += 3) {
                    normal += s.x[size_t(i)];
                    friction += s.x[size_t(i + 1)];
                    for (int k = 1; k < 3; ++k)
                        EXPECT_LE(std::fabs(s.x[size_t(i + k)]), 0.5 * s.x[size_t(i)] + 1e-3) << "row " << i + k;
                }
                EXPECT_NEAR(normal, 98.0, 0.05);
                // A solve that did not settle may leave some of the friction unused.
                const double held = std::min(push, 49.0f);
                EXPECT_NEAR(-friction, held, settled ? 0.05 : 0.05 + 0.05 * held);
                if (!settled)
                    continue;
                for (int i = 0; i < p.n; ++i) {
                    double lo, hi;
                    Bounds(p, s, i, lo, hi);
                    const double x = s.x[size_t(i)];
                    const bool inside = p.findex[size_t(i)] >= 0 ? hi > 0.01 && std::min(x - lo, hi - x) > 0.05 * hi
                                                                 : x > 0.01;
                    double residual = -p.b[size_t(i)];
                    for (int j = 0; j < p.n; ++j)
                        residual += double(p.Get(i, j)) * s.x[size_t(j)];
                    if (inside) {
                        EXPECT_LT(std::fabs(residual), 0.05) << "row " << i << " x " << x;
                    }
                }
            }
        }
    }
}

// Boxes on nearly coincident contacts where a row of the pivoting cycles (the first three) or the
// friction bounds never settle (the last): the answer is still complementary and settled.
TEST(Lcp, NearlyParallelSlidingContactsStayComplementary)
{
    struct Case {
        float softness, push;
        unsigned seed;
        int per_corner;
    };
    const Case cases[] = {{1e-6f, 80.0f, 15, 2}, {1e-7f, 200.0f, 14, 2}, {1e-5f, 0.0f, 10, 8}, {1e-6f, 200.0f, 13, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "softness " << c.softness << " push " << c.push << " seed " << c.seed
                                        << " contacts " << 4 * c.per_corner);
        const Problem p = BoxOnJitteredContacts(c.softness, c.push, c.seed, c.per_corner);
        Problem copy = p;
        Solution s{std::vector<float>(size_t(p.n)), std::vector<float>(size_t(p.n))};
        EXPECT_EQ(SolveLCP<float>(p.n, copy.A.data(), s.x.data(), copy.b.data(), s.w.data(), 0, copy.lo.data(),
                                  copy.hi.data(), copy.findex.data()),
                  1);
        std::vector<bool> at_bound;
        ExpectConditions(p, s, at_bound, "sliding");
        double friction = 0;
        for (int i = 1; i < p.n; i += 3)
            friction += s.x[size_t(i)];
        EXPECT_NEAR(-friction, std::min(c.push, 49.0f), 0.05);
    }
}

TEST(Lcp, UnboundedAndHugeBoundRowsAreNeverClamped)
{
    struct Case {
        const char* what;
        int nub;
        float lo1, hi1;
    };
    // Row 1's solution is -1000 without bounds; row 0 is unbounded by nub or by its huge bounds.
    const Case cases[] = {{"nub", 1, -2e21f, 2e21f},        {"2e21", 0, -2e21f, 2e21f},
                          {"FLT_MAX", 0, -FLT_MAX, FLT_MAX}, {"one-sided FLT_MAX", 1, 0, FLT_MAX},
                          {"upper 1e21", 0, -FLT_MAX, 1e21f}};
    for (const Case& c : cases) {
        Problem p(3);
        const float a[3][3] = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.At(i, j) = a[i][j];
        p.b = {1, -3000, 2};
        p.nub = c.nub;
        p.lo[0] = c.nub ? 0 : c.lo1;  // nub overrides whatever bounds row 0 has
        p.hi[0] = c.nub ? 0 : c.hi1;
        p.lo[1] = c.lo1;
        p.hi[1] = c.hi1;
        p.lo[2] = 0;
        ExpectSolved(p, c.what);
        const Solution s = Solve(p);
        if (c.lo1 < 0)
            EXPECT_LT(s.x[1], -900) << c.what;
        else
            EXPECT_EQ(s.x[1], 0.0f) << c.what;
        EXPECT_EQ(s.w[0], 0.0f) << c.what;
    }
}

TEST(Lcp, RandomWellConditionedProblems)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), positive(0.1f, 1.0f);
    for (int trial = 0; trial < 1000; ++trial) {
        const int n = 1 + int(random() % 24);
        Problem p(n);
        std::vector<float> g(size_t(n * n));
        for (float& v : g)
            v = unit(random);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                float v = 0;
                for (int k = 0; k < n; ++k)
                    v += g[size_t(i * n + k)] * g[size_t(j * n + k)];
                p.At(i, j) = v / float(n) + (i == j ? 0.2f : 0.0f);
            }
        p.nub = int(random() % unsigned(n / 4 + 1));
        std::vector<int> normals;
        for (int i = 0; i < n; ++i) {
            p.b[size_t(i)] = 2.0f * unit(random);
            if (i < p.nub)
                continue;
            switch (random() % 4) {
            case 0:
                p.lo[size_t(i)] = 0;
                normals.push_back(i);
                break;
            case 1:
                p.hi[size_t(i)] = positive(random);
                p.lo[size_t(i)] = -positive(random);
                break;
            case 2:
                p.lo[size_t(i)] = (random() % 2) ? -FLT_MAX : -2e21f;
                p.hi[size_t(i)] = (random() % 2) ? FLT_MAX : 2e21f;
                break;
            default:
                if (normals.empty()) {
                    p.lo[size_t(i)] = 0;
                    normals.push_back(i);
                } else {
                    p.findex[size_t(i)] = normals[random() % normals.size()];
                    p.hi[size_t(i)] = positive(random);
                    p.lo[size_t(i)] = -p.hi[size_t(i)];
                }
            }
        }
        ExpectSolved(p, ("random " + std::to_string(trial)).c_str());
        if (HasFailure())
            break;
    }
}

} // namespace
