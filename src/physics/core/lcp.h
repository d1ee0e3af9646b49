// The dense mixed linear complementarity solver of the matrix-form solvers: a pivoting method that
// grows the set of clamped rows one row at a time, keeping an LDL^T factor of their block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PHYSICS {

// Bounds at or beyond this magnitude count as infinite.
constexpr float kLcpInfinity = 1e21f;

// Bytes of workspace SolveLCP needs for n rows.
size_t LcpWorkBytes(int n);

// Solves A x = b + w with lo <= x <= hi and complementarity: x = lo where w > 0, x = hi where
// w < 0, w = 0 strictly inside. The first nub rows are unbounded. A row with findex[i] >= 0 gets
// the bounds -|hi[i] x[findex[i]]| and |hi[i] x[findex[i]]|. A has n rows with the stride n
// rounded up to 4 and is symmetric positive definite on the clamped rows; lo <= 0 <= hi. A, b, lo
// and hi may be used as workspace (hi of a tied row ends as its last bound). work holds
// LcpWorkBytes(n) bytes, 16-byte aligned; null takes a buffer of the calling thread that grows.
// Pivots are floored at a small share of their row's diagonal (rounding makes a nearly singular
// block indefinite). A row that cycles, or tied rows whose bounds keep moving, hand the problem to
// projected Gauss-Seidel sweeps from the last pass's x. Answers 1 when the solution settled; 0
// when the sweeps did not settle either: x is then the last sweep's, every row within its bounds.
template <typename T>
int SolveLCP(int n, T* A, T* x, T* b, T* w, int nub, T* lo, T* hi, int* findex, void* work = nullptr);

extern template int SolveLCP<float>(int, float*, float*, float*, float*, int, float*, float*, int*, void*);

} // namespace PHYSICS
