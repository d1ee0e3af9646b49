// Computing method 0: the group's matrix form as a dense system solved by the pivoting LCP solver.
#include "physics/core/lcp.h"
#include "physics/core/ph_matrix_system.h"

namespace PHYSICS {

void CPhManager::SolveDense(float dt, int32_t bodies, int32_t nb, int32_t joints, int32_t m)
{
    t_matrix_system s;
    if (!AssembleMatrix(dt, bodies, nb, joints, m, "physics/manager/ph_manager_main_sg2", s))
        return;
    const int32_t n = s.n;
    CPhTimerTable& timers = g_ph_timers;
    timers.Start(CPhTimerTable::LAP);
    // Slots 0, 1, 3 and 4 still hold the vectors and matrices that s points into, so the matrix
    // and the solver's work area must take other slots.
    void* block = GetScratch(2, t_matrix::Bytes(n, n));
    void* work = GetScratch(6, int32_t(LcpWorkBytes(n)));
    timers.Stop(CPhTimerTable::ALLOC);
    if (!block || !work)
        return;

    timers.Start(CPhTimerTable::LAP);
    t_matrix a;
    a.Init(block, n, n);
    int32_t zeros = 0;
    // Coupling is symmetric in its two rows, so only the upper triangle is computed and each value
    // is mirrored. The sparsity message doubles zeros for the same reason.
    for (int32_t i = 0; i < n; ++i) {
        const float* ji = s.jacobian.rows[i];
        const float* mi = s.minv_jt.rows[i];
        a.rows[i][i] = Coupling(ji, mi, ji);
        for (int32_t j = i + 1; j < n; ++j) {
            const float v = Coupling(ji, mi, s.jacobian.rows[j]);
            a.rows[i][j] = a.rows[j][i] = v;
            if (v == 0.0f)
                ++zeros;
        }
    }
    if (int(m_params.message_level) >= 3)
        Message(0, " Sparsity: %d of %d numbers - %f", 2 * zeros, n * n, double(2 * zeros) / double(n * n));
    for (int32_t i = 0; i < n; ++i) {
        // Softness is divided by dt because the rows are solved for forces while the targets are
        // velocities; RightHandSide divides the targets the same way. It goes on the diagonal
        // only, so a row yields in proportion to its own force.
        a.rows[i][i] += s.softness[i] / dt;
        s.x[i] = 0;
        s.w[i] = 0;
    }
    RightHandSide(dt, s);
    timers.Stop(CPhTimerTable::JR_MULL);

    timers.Start(CPhTimerTable::LAP);
    // rows[0] is the start of the whole float block, since Init places row 0 there.
    const int settled = SolveLCP<float>(n, a.rows[0], s.x, s.rhs, s.w, s.unbounded, s.lower, s.upper, s.tied, work);
    timers.Stop(CPhTimerTable::LCP);
    if (!settled && !m_lcp_unsettled_reported) {
        m_lcp_unsettled_reported = true;
        Error("CPhManager::SolveDense: a system of %d rows did not settle; its last solution is used, friction held "
              "within its bounds (reported once)", n);
    }
    ApplyMatrixForces(dt, s);
}

} // namespace PHYSICS
