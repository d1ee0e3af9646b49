// The body's entries in its context's subdivision: the swept box in the moving-body grid and the
// nodes of its primitive tree in the static grid.
#include "quorv/body/quorv_rbody.h"

#include "collide/tree/tree_node_reader.h"
#include "foundation/kernel/assert.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <bit>
#include <cstdlib>

// Enters the body in its context's subdivision and takes it out again. The moving path passes the
// primitive root once, with the time step; the static path walks down the tree and may enter
// several nodes for one body. Without a primitive root either insertion enters nothing and returns
// 0.
int CQuorvRBody::InsertIntoGrid(float dt)
{
    CQuorvSimCtx* owner = Ctx();
    const int32_t* root = GetPrimitiveRoot();
    return root ? owner->AddToSubdiv(this, root, 0, dt) : 0;
}

int CQuorvRBody::RemoveFromGrid() { return Ctx()->RemoveFromDynamicSubdiv(this); }

int CQuorvRBody::UpdateInGrid(float dt) { return Ctx()->UpdateDynamicSubdiv(this, dt); }

int CQuorvRBody::InsertIntoStaticGrid()
{
    const int32_t* root = GetPrimitiveRoot();
    return root ? InsertStaticNode(root) : 0;
}

int CQuorvRBody::InsertStaticNode(const int32_t* node)
{
    CQuorvSimCtx* owner = Ctx();
    if (node[0] > 0) {
        int32_t code = 0, trailing = 0;
        const int32_t* data = nullptr;
        const int32_t* first = ReadTreeNode(node, &code, &data, &trailing);
        const int32_t kind = PrimCodeKind(code);
        CV_ASSERT(kind == PRIM_AABB || kind == PRIM_OBB);
        // The half extents follow three centre floats in a PRIM_AABB record, twelve matrix floats
        // in a PRIM_OBB one.
        const int32_t* half = data + (kind == PRIM_OBB ? 12 : 3);
        float size = 0.0f;
        for (int i = 0; i < 3; ++i)
            size += std::bit_cast<float>(half[i]) * std::bit_cast<float>(half[i]);
        // The squared half diagonal is compared, with no root taken: half extents 3, 4 and 12 give
        // 169.
        if (size > owner->GetStaticSubdivSplitLimit()) {
            const int32_t* second = first + std::abs(first[0]);
            // Both children are inserted before the results are joined, so a failure in the first
            // does not keep the second out.
            const int first_done = InsertStaticNode(first);
            const int second_done = InsertStaticNode(second);
            return first_done && second_done ? 1 : 0;
        }
    }
    return owner->AddToSubdiv(this, node, 1, 0.0f) ? 1 : 0;
}
