// Computing method 1: the group's matrix form stored sparsely and solved by CIterLcp.
#include "physics/core/ph_iter_lcp.h"
#include "physics/core/ph_matrix_system.h"

#include <cmath>

namespace PHYSICS {

namespace {

constexpr float kSolutionRange = 1e11f;

} // namespace

// Solves the same equations as SolveDense, but each row lists only its non-zero couplings as
// column and value pairs. AssembleMatrix must succeed first; when it answers 0 there is nothing
// left to solve here.
void CPhManager::SolveIterative(float dt, int32_t bodies, int32_t nb, int32_t joints, int32_t m)
{
    using CLcp = CIterLcp<float>;
    t_matrix_system s;
    if (!AssembleMatrix(dt, bodies, nb, joints, m, "physics/manager/ph_manager_main_sgilcp", s))
        return;
    const int32_t n = s.n;
    CPhTimerTable& timers = g_ph_timers;
    timers.Start(CPhTimerTable::LAP);
    // One block holds the n row headers and then n * n entries, the worst case in which each row
    // couples with every other. For n = 3 row 2 starts at entry 6.
    const int32_t bytes = n * int32_t(sizeof(CLcp::t_row)) + n * n * int32_t(sizeof(CLcp::t_entry));
    auto* rows = static_cast<CLcp::t_row*>(GetScratch(2, bytes));
    timers.Stop(CPhTimerTable::ALLOC);
    if (!rows)
        return;

    // The sparse system: n entries reserved per row, non-zero couplings only.
    timers.Start(CPhTimerTable::LAP);
    auto* entries = reinterpret_cast<CLcp::t_entry*>(rows + n);
    for (int32_t k = 0; k < n; ++k)
        rows[k] = CLcp::t_row{0, entries + k * n};
    int32_t zeros = 0;
    for (int32_t k = 0; k < n; ++k) {
        const float* jk = s.jacobian.rows[k];
        const float* mk = s.minv_jt.rows[k];
        // By now the earlier rows have already appended their mirrored couplings to row k, so the
        // columns of a row come out in ascending order. Row 2 gets columns 0 and 1 from rows 0 and
        // 1, then its diagonal, then the higher ones.
        rows[k].entries[rows[k].count++] = CLcp::t_entry{k, Coupling(jk, mk, jk) + s.softness[k] / dt};
        for (int32_t l = k + 1; l < n; ++l) {
            const float v = Coupling(jk, mk, s.jacobian.rows[l]);
            if (v == 0.0f) {
                ++zeros;
                continue;
            }
            rows[k].entries[rows[k].count++] = CLcp::t_entry{l, v};
            rows[l].entries[rows[l].count++] = CLcp::t_entry{k, v};
        }
    }
    const int level = int(m_params.message_level);
    if (level > 2)
        Message(0, " Sparsity: %d of %d numbers - %f", 2 * zeros, n * n, double(2 * zeros) / double(n * n));
    RightHandSide(dt, s);
    timers.Stop(CPhTimerTable::JR_MULL);
    if (level >= 3) {
        DumpMatrix("im", s.im.rows, nb, 12);
        DumpMatrix("J", s.jacobian.rows, n, kMatrixRowWords);
        DumpVector("k", s.target, n);
        DumpVector("Softmix", s.softness, n);
        DumpVector("Fext", s.external, 6 * nb);
        DumpVector("vel", s.velocity, 6 * nb);
        DumpVector("rside", s.rhs, n);
    }

    // Tied rows keep the bounds their joints wrote.
    timers.Start(CPhTimerTable::LAP);
    CLcp lcp;
    lcp.m_rows = rows;
    lcp.m_n = n;
    lcp.m_mode = 0;
    lcp.Solve(s.x, s.rhs, s.lower, s.upper, 0.1f * float(n));
    timers.Stop(CPhTimerTable::LCP);
    for (int32_t i = 0; i < n; ++i)
        if (!(std::fabs(s.x[i]) <= kSolutionRange))
            Message(0, "error counting vector l");

    ApplyMatrixForces(dt, s);
    if (level > 2) {
        DumpVector("vout", s.vout, 6 * nb);
        // Sums |J v - target| over the rows with the new velocities, so it has to follow
        // ApplyMatrixForces, which fills vout. A correct solution need not give 0: a soft row ends
        // at target - softness * x, and a row held at a bound may miss its target.
        float error = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const float* row = s.jacobian.rows[i];
            float v = 0.0f;
            for (int at : {int(kMatrixBody0), int(kMatrixBody1)}) {
                const int32_t body = MatrixRowBody(row, at);
                if (body < 0)
                    continue;
                for (int c = 0; c < 6; ++c)
                    v += row[at + kMatrixParts + c] * s.vout[6 * body + c];
            }
            error += std::fabs(v - s.target[i]);
        }
        Message(3, " lcp error: %g \n", double(error));
    }
}

} // namespace PHYSICS
