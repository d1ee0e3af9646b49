// The pivoting LCP solver. Rows are taken one at a time (unbounded rows, then the bounded rows,
// then the tied rows, whose bounds follow from their normal rows' solution so far). The taken
// row's x moves from 0 in the direction that brings its w to 0 while the clamped rows (w = 0,
// x strictly inside) follow so that their w stays 0; the move stops at the first event: the row's
// w reaches 0 (it joins the clamped set), its x reaches a bound, a clamped row's x reaches a bound
// (it leaves the set) or a row resting at a bound sees its w turn to the wrong sign (it joins the
// set). Tied rows whose normal rows changed afterwards are solved again with the bounds fixed. When
// a row cycles (nearly parallel rows, such as a stack of sliding contacts with nearly the same
// normals) or the tied rows do not settle within kMaxPasses passes, projected Gauss-Seidel sweeps
// take over from the last pass's x until the answer is complementary within a tolerance.
#include "physics/core/lcp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace PHYSICS {

namespace {

enum : int32_t {
    kOpen = 0,     // not taken yet
    kClamped = 1,  // w = 0, lo < x < hi
    kAtLower = 2,  // x = lo, w >= 0 (either sign when lo = hi)
    kAtUpper = 3,  // x = hi, w <= 0
};

constexpr int kMaxPasses = 16;
// A pivot of the factor is at least this share of its row's diagonal: below it the single-precision
// elimination leaves rounding, not information (redundant contacts with a softness of 1e-6 gave
// pivots of either sign near FLT_MIN and solutions far off).
constexpr float kPivotFloor = 1e-5f;
// The sweeps of the fallback after a cycle, and the largest move of a settled sweep as a share of
// the solution's largest magnitude.
constexpr int kMaxFallbackSweeps = 2000;
constexpr float kFallbackTolerance = 1e-5f;

// y[c] -= x[c] a for c in [from, to), four at a time (each element as the plain loop computes it).
void SubScaled(float* __restrict y, const float* __restrict x, float a, int from, int to)
{
    typedef float v4 __attribute__((vector_size(16)));
    const v4 av = {a, a, a, a};
    int c = from;
    for (; c + 4 <= to; c += 4) {
        v4 xv, yv;
        std::memcpy(&xv, x + c, sizeof(xv));
        std::memcpy(&yv, y + c, sizeof(yv));
        yv -= xv * av;
        std::memcpy(y + c, &yv, sizeof(yv));
    }
    for (; c < to; ++c)
        y[c] -= x[c] * a;
}

size_t Stride(int n)
{
    return size_t((n + 3) & ~3);
}

template <typename T>
class CLcp {
public:
    CLcp(int n, const T* A, T* x, const T* b, T* w, T* lo, T* hi, void* work) : m_n(n), m_stride(Stride(n)),
        m_A(A), m_x(x), m_b(b), m_w(w), m_lo(lo), m_hi(hi)
    {
        T* f = static_cast<T*>(work);
        m_L = f;
        f += size_t(n) * size_t(n);
        m_LT = f;
        f += size_t(n) * size_t(n);
        m_d = f;
        m_dx = f + n;
        m_dw = f + 2 * n;
        m_z = f + 3 * n;
        m_mu = f + 4 * n;
        int32_t* i = reinterpret_cast<int32_t*>(f + 5 * n);
        m_set = i;
        m_state = i + n;
        m_order = i + 2 * n;
    }

    // 1 when every row of the last pass found its place and the tied rows' bounds settled, else 0.
    int Solve(int nub, const int* findex)
    {
        for (int i = 0; i < nub; ++i) {
            m_lo[i] = -std::numeric_limits<T>::max();
            m_hi[i] = std::numeric_limits<T>::max();
        }
        int count = 0;
        for (int i = 0; i < m_n; ++i)
            if (i < nub || !findex || findex[i] < 0)
                m_order[count++] = i;
        for (int i = nub; i < m_n && findex; ++i)
            if (findex[i] >= 0) {
                m_order[count++] = i;
                m_mu[i] = m_hi[i];
            }
        bool fixed_ties = false;
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            Reset();
            for (int k = 0; k < m_n; ++k) {
                const int i = m_order[k];
                if (!fixed_ties && i >= nub && findex && findex[i] >= 0)
                    TieBounds(i, findex[i]);
                Take(i);
            }
            if (m_cycled)
                return Sweep(nub, findex);
            if (!findex)
                return 1;
            if (!RetieBounds(nub, findex)) {
                ClampTiedRows(nub, findex);
                return 1;
            }
            fixed_ties = true;
        }
        return Sweep(nub, findex);
    }

private:
    const T* Row(int i) const { return m_A + size_t(i) * m_stride; }
    static bool FiniteLower(T v) { return v > -T(kLcpInfinity); }
    static bool FiniteUpper(T v) { return v < T(kLcpInfinity); }

    void Reset()
    {
        m_count = 0;
        m_cycled = false;
        for (int i = 0; i < m_n; ++i) {
            m_x[i] = 0;
            m_w[i] = -m_b[i];
            m_state[i] = kOpen;
        }
    }

    void TieBounds(int i, int f)
    {
        const T bound = std::fabs(m_mu[i] * m_x[f]);
        m_lo[i] = -bound;
        m_hi[i] = bound;
    }

    // After a pass: the tied rows whose bounds no longer match their normal rows get the new
    // bounds; true when any changed enough to solve again.
    bool RetieBounds(int nub, const int* findex)
    {
        bool again = false;
        for (int i = nub; i < m_n; ++i) {
            if (findex[i] < 0)
                continue;
            const T old = m_hi[i];
            TieBounds(i, findex[i]);
            const T tolerance = T(1e-5) * std::max(T(1), std::fabs(m_hi[i]));
            const bool at_bound = m_state[i] != kClamped;
            if ((at_bound && std::fabs(m_hi[i] - old) > tolerance) || std::fabs(m_x[i]) > m_hi[i] + tolerance)
                again = true;
        }
        return again;
    }

    // The tied rows held within the bounds RetieBounds gave them last, so that friction never
    // exceeds its coefficient times its normal row's solution (also when the bounds did not
    // settle); w follows x.
    void ClampTiedRows(int nub, const int* findex)
    {
        bool moved = false;
        for (int i = nub; i < m_n; ++i) {
            if (findex[i] < 0)
                continue;
            const T held = std::clamp(m_x[i], m_lo[i], m_hi[i]);
            moved = moved || held != m_x[i];
            m_x[i] = held;
        }
        for (int i = 0; i < m_n && moved; ++i)
            FreshResidual(i);
    }

    // The fallback when a row cycled: projected Gauss-Seidel sweeps over the dense rows from the
    // pivoting's last x (tied rows bounded by their normal rows' current x) until a sweep moves no
    // row by more than kFallbackTolerance of the solution's scale. 1 when it got there, else 0 (x is
    // the last sweep's, within its bounds either way); w follows x.
    int Sweep(int nub, const int* findex)
    {
        ClampToBounds(nub, findex);
        int settled = 0;
        for (int sweep = 0; sweep < kMaxFallbackSweeps && !settled; ++sweep) {
            T scale = 1, change = 0;
            for (int i = 0; i < m_n; ++i) {
                if (i >= nub && findex && findex[i] >= 0)
                    TieBounds(i, findex[i]);
                FreshResidual(i);
                const T diagonal = Row(i)[i];
                if (!(diagonal > 0))
                    continue;
                const T x = std::clamp(m_x[i] - m_w[i] / diagonal, m_lo[i], m_hi[i]);
                change = std::max(change, std::fabs(x - m_x[i]));
                scale = std::max(scale, std::fabs(x));
                m_x[i] = x;
            }
            settled = change <= T(kFallbackTolerance) * scale ? 1 : 0;
        }
        for (int i = 0; i < m_n; ++i)
            FreshResidual(i);
        return settled;
    }

    // Every row's x within its bounds (the tied rows' from their normal rows' x).
    void ClampToBounds(int nub, const int* findex)
    {
        for (int i = 0; i < m_n; ++i) {
            if (i >= nub && findex && findex[i] >= 0)
                TieBounds(i, findex[i]);
            m_x[i] = std::clamp(m_x[i], m_lo[i], m_hi[i]);
        }
    }

    // z = L^-1 z over the clamped set, column by column of L (the rows of L^T, contiguous).
    void ForwardSolve(T* z) const
    {
        for (int r = 0; r + 1 < m_count; ++r)
            SubScaled(z, m_LT + size_t(r) * size_t(m_n), z[r], r + 1, m_count);
    }

    // Appends row j to the clamped set and its LDL^T factor (L is kept with its transpose).
    void Append(int j)
    {
        const int k = m_count;
        const T* row = Row(j);
        for (int r = 0; r < k; ++r)
            m_z[r] = row[m_set[r]];
        ForwardSolve(m_z);
        T* Lk = m_L + size_t(k) * size_t(m_n);
        T sum = row[j];
        for (int r = 0; r < k; ++r) {
            Lk[r] = m_z[r] / m_d[r];
            m_LT[size_t(r) * size_t(m_n) + size_t(k)] = Lk[r];
            sum -= m_z[r] * Lk[r];
        }
        const T floor = std::max(T(kPivotFloor) * std::fabs(row[j]), std::numeric_limits<T>::min());
        m_d[k] = sum > floor ? sum : floor;
        m_set[k] = j;
        m_state[j] = kClamped;
        m_w[j] = 0;
        ++m_count;
    }

    void Remove(int position)
    {
        for (int r = position + 1; r < m_count; ++r)
            m_set[r - 1] = m_set[r];
        const int rest = m_count - 1;
        m_count = 0;
        for (int r = 0; r < rest; ++r)
            Append(m_set[r]);
    }

    // m_dx over the clamped set (by position) = -s A_CC^-1 A_Ci.
    void Direction(int i, T s)
    {
        const T* row = Row(i);
        T* dx = m_dx;
        for (int r = 0; r < m_count; ++r)
            dx[r] = -s * row[m_set[r]];
        ForwardSolve(dx);
        // L^T dx = dx / d, walking the rows of L (contiguous) from the last.
        for (int r = 0; r < m_count; ++r)
            dx[r] /= m_d[r];
        for (int r = m_count - 1; r > 0; --r)
            SubScaled(dx, m_L + size_t(r) * size_t(m_n), dx[r], 0, r);
        // Only the taken row and the rows at a bound need their w: the clamped rows keep w = 0
        // and the rows not taken yet get theirs afresh when taken.
        for (int j = 0; j < m_n; ++j) {
            if (j != i && !AtBound(j))
                continue;
            const T* Aj = Row(j);
            T v = Aj[i] * s;
            for (int r = 0; r < m_count; ++r)
                v += Aj[m_set[r]] * m_dx[r];
            m_dw[j] = v;
        }
    }

    bool AtBound(int j) const { return m_state[j] == kAtLower || m_state[j] == kAtUpper; }

    // w of row i from the current x.
    void FreshResidual(int i)
    {
        const T* row = Row(i);
        T v = -m_b[i];
        for (int k = 0; k < m_n; ++k)
            v += row[k] * m_x[k];
        m_w[i] = v;
    }

    // Brings row i into the solution with the others kept complementary.
    void Take(int i)
    {
        FreshResidual(i);
        for (int guard = 0; guard < 4 * m_n + 8; ++guard) {
            const T lo = m_lo[i], hi = m_hi[i];
            const T xi = m_x[i], wi = m_w[i];
            if (lo >= hi) {
                m_state[i] = kAtLower;
                return;
            }
            if (wi == 0 || (wi > 0 && xi <= lo) || (wi < 0 && xi >= hi)) {
                if (xi <= lo)
                    m_state[i] = kAtLower;
                else if (xi >= hi)
                    m_state[i] = kAtUpper;
                else
                    Append(i);
                return;
            }
            const T s = wi > 0 ? T(-1) : T(1);
            Direction(i, s);
            // The first event along the move.
            T best = std::numeric_limits<T>::infinity();
            int event = 0, which = -1;
            auto consider = [&](T t, int kind, int j) {
                t = std::max(t, T(0));
                if (t < best) {
                    best = t;
                    event = kind;
                    which = j;
                }
            };
            if (s * m_dw[i] > 0)
                consider(-wi / m_dw[i], 1, i);
            if (s > 0 && FiniteUpper(hi))
                consider(hi - xi, 2, i);
            if (s < 0 && FiniteLower(lo))
                consider(xi - lo, 2, i);
            for (int r = 0; r < m_count; ++r) {
                const int j = m_set[r];
                if (m_dx[r] > 0 && FiniteUpper(m_hi[j]))
                    consider((m_hi[j] - m_x[j]) / m_dx[r], 3, r);
                else if (m_dx[r] < 0 && FiniteLower(m_lo[j]))
                    consider((m_lo[j] - m_x[j]) / m_dx[r], 3, r);
            }
            for (int j = 0; j < m_n; ++j) {
                if (j == i || m_lo[j] >= m_hi[j])
                    continue;
                if ((m_state[j] == kAtLower && m_dw[j] < 0) || (m_state[j] == kAtUpper && m_dw[j] > 0))
                    consider(-m_w[j] / m_dw[j], 4, j);
            }
            if (event == 0) {
                // No event: the clamped block is singular along the move; leave the row at 0.
                m_state[i] = s > 0 ? kAtLower : kAtUpper;
                return;
            }
            for (int r = 0; r < m_count; ++r)
                m_x[m_set[r]] += best * m_dx[r];
            m_x[i] += best * s;
            for (int j = 0; j < m_n; ++j)
                if (j == i || AtBound(j))
                    m_w[j] += best * m_dw[j];
            switch (event) {
            case 1:
                Append(i);
                return;
            case 2:
                m_x[i] = s > 0 ? hi : lo;
                m_state[i] = s > 0 ? kAtUpper : kAtLower;
                return;
            case 3: {
                const int j = m_set[which];
                const bool upper = m_dx[which] > 0;
                m_x[j] = upper ? m_hi[j] : m_lo[j];
                Remove(which);
                m_state[j] = upper ? kAtUpper : kAtLower;
                break;
            }
            default:
                Append(which);
                break;
            }
        }
        // Cycling: the row stays where it is, at the nearer side.
        m_state[i] = m_w[i] > 0 ? kAtLower : kAtUpper;
        m_cycled = true;
    }

    int m_n;
    size_t m_stride;
    const T* m_A;
    T* m_x;
    const T* m_b;
    T* m_w;
    T* m_lo;
    T* m_hi;
    T* m_L;
    T* m_LT;
    T* m_d;
    T* m_dx;
    T* m_dw;
    T* m_z;
    T* m_mu;
    int32_t* m_set;
    int32_t* m_state;
    int32_t* m_order;
    int m_count = 0;
    bool m_cycled = false;
};

} // namespace

size_t LcpWorkBytes(int n)
{
    const size_t rows = size_t(std::max(n, 0));
    return (2 * rows * rows + 5 * rows) * sizeof(float) + 3 * rows * sizeof(int32_t) + 16;
}

template <typename T>
int SolveLCP(int n, T* A, T* x, T* b, T* w, int nub, T* lo, T* hi, int* findex, void* work)
{
    static_assert(sizeof(T) == sizeof(float), "the workspace is sized for single precision");
    if (n <= 0)
        return 1;
    if (!work) {
        thread_local std::vector<float> buffer;
        const size_t words = LcpWorkBytes(n) / sizeof(float) + 1;
        if (buffer.size() < words)
            buffer.resize(words);
        work = buffer.data();
    }
    return CLcp<T>(n, A, x, b, w, lo, hi, work).Solve(std::clamp(nub, 0, n), findex);
}

template int SolveLCP<float>(int, float*, float*, float*, float*, int, float*, float*, int*, void*);

} // namespace PHYSICS
