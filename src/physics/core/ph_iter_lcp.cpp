/*
 * Solves the bounded system one unknown at a time, each row using the values that earlier rows of
 * the same sweep have just written. Solve only checks the mode and hands over to SolveGS, which
 * clamps each bounded row as it goes and sums the moves to decide on another sweep.
 */
#include "physics/core/ph_iter_lcp.h"

#include <cmath>

namespace PHYSICS {

namespace {

constexpr int32_t kMaxSweeps = 100000;
constexpr float kNoLowerBound = -1e21f;

} // namespace

template <typename T>
int CIterLcp<T>::Solve(T* x, const T* b, const T* lower, const T* upper, T tolerance)
{
    if (m_mode != 0)
        return -1;
    SolveGS(x, b, lower, upper, tolerance);
    return 0;
}

template <typename T>
void CIterLcp<T>::SolveGS(T* x, const T* b, const T* lower, const T* upper, T tolerance)
{
    for (int32_t j = 0; j < m_n; ++j)
        x[j] = 0;
    T change = T(2e21);
    int32_t sweeps = 0;
    while (change > tolerance && sweeps < kMaxSweeps) {
        change = 0;
        for (int32_t j = 0; j < m_n; ++j) {
            const t_row& row = m_rows[j];
            T below = 0, above = 0, diagonal = 0;
            for (int32_t e = 0; e < row.count; ++e) {
                const t_entry& entry = row.entries[e];
                if (entry.column < j) {
                    below += entry.value * x[entry.column];
                } else {
                    above += entry.value * x[entry.column];
                    if (entry.column == j)
                        diagonal = entry.value;
                }
            }
            // The sum above includes the diagonal term, so the move is a correction to the old x:
            // diagonal 2, x 1, b 6 and no other entries give 0.5 * (2 - 6) = -2, hence x = 3. A
            // row without a positive diagonal uses 1 and avoids the division.
            const T factor = diagonal > 0 ? 1 / diagonal : 1;
            // The first sweep leaves out the entries below the diagonal.
            T move = factor * ((sweeps > 0 ? above + below : above) - b[j]);
            const T old = x[j];
            const T value = old - move;
            x[j] = value;
            if (lower[j] > kNoLowerBound) {
                if (value < lower[j]) {
                    x[j] = lower[j];
                    // Counts the distance really travelled, so a row resting on its bound adds 0;
                    // the unclamped move would keep the sum above the tolerance.
                    move = std::fabs(lower[j] - old);
                } else if (value > upper[j]) {
                    x[j] = upper[j];
                    move = std::fabs(upper[j] - old);
                }
            }
            change += std::fabs(move);
        }
        ++sweeps;
    }
    m_sweeps = sweeps;
    m_change = change;
}

template class CIterLcp<float>;

} // namespace PHYSICS
