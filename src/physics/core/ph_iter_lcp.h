// CIterLcp: the sparse iterative LCP solver of computing method 1. It holds the system's rows as
// lists of non-zero entries and solves A x = b within bounds by projected Gauss-Seidel sweeps
// until the summed change of a sweep falls to the tolerance.
//
// Lifecycle: made for one group solve; the caller fills m_rows and m_n, sets m_mode 0, calls
// Solve and reads the solution, m_sweeps and m_change.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

namespace PHYSICS {

template <typename T>
class CIterLcp : public CBaseObject {
public:
    struct t_entry {
        int32_t column;
        T value;
    };
    struct t_row {
        int32_t count;
        t_entry* entries;  // in increasing column order
    };

    // Mode 0: SolveGS, then 0; -1 for any other mode (x untouched).
    int Solve(T* x, const T* b, const T* lower, const T* upper, T tolerance);
    // Sweeps from x = 0 until a sweep changes x by tolerance or less (at most 100000 sweeps). A
    // row is clamped to its bounds only when its lower bound lies above -1e21.
    void SolveGS(T* x, const T* b, const T* lower, const T* upper, T tolerance);

    t_row* m_rows = nullptr;
    int32_t m_reserved = 0;  // unused
    int32_t m_n = 0;
    int32_t m_mode = 0;      // 0 projected Gauss-Seidel
    int32_t m_sweeps = 0;
    T m_change = 0;
};

extern template class CIterLcp<float>;

} // namespace PHYSICS
