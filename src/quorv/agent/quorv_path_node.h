// One node of an agent's path. Every agent of a simulation context keeps its path as a circular
// list in the context's one node pool (CQuorvSimCtx::GetPathNodePool), entered at a sentinel
// element of that pool; the elements run from the oldest (the start of the current curve piece)
// to the newest (the path's end) as the pool's iteration order has them.
#pragma once

#include <cstdint>

struct t_path_node {
    // handle[0] holds this while the node's curve handle is not computed yet.
    static constexpr float kNoHandle = -1e9f;

    float pos[3];
    float handle[3];
    int32_t processed;  // 1 once the corner pass has handled the node as the first of three
};
