// The matrix form of one island group as the matrix-form solvers assemble it in the manager's
// scratch slots: inverse masses (slot 0), J (slot 1), M^-1 J^T (slot 3) and the vectors (slot 4).
#pragma once

#include "physics/core/ph_manager.h"

namespace PHYSICS {

// Words of a J or M^-1 J^T row: the body index, then the linear and angular parts, per body.
enum : int {
    kMatrixBody0 = 0,
    kMatrixBody1 = 8,
    kMatrixParts = 2,  // from the body index word to its six part words
    kMatrixRowWords = 16,
};

struct CPhManager::t_matrix_system {
    int32_t n = 0;
    int32_t unbounded = 0;  // rows of the joints with unbounded rows only, placed first
    int32_t bodies = 0;
    int32_t body_list = -1; // the group's body list in the manager's pool
    t_matrix im;            // per body: inverse mass three times, then the world inverse inertia
    t_matrix jacobian;
    t_matrix minv_jt;
    // Six floats per body: constraint force, external force and torque, velocity, a, new velocity.
    float* force = nullptr;
    float* external = nullptr;
    float* velocity = nullptr;
    float* acc = nullptr;
    float* vout = nullptr;
    // Per row.
    float* target = nullptr;
    float* softness = nullptr;
    float* lower = nullptr;
    float* upper = nullptr;
    float* rhs = nullptr;
    float* x = nullptr;
    float* w = nullptr;
    int32_t* tied = nullptr;
};

// The body index stored in word at of a J row (-1 without the body).
inline int32_t MatrixRowBody(const float* row, int at)
{
    return std::bit_cast<int32_t>(row[at]);
}

} // namespace PHYSICS
