// The renderer's side of the render-atom protocol over a small atom store,
// for tests of atom producers (models, terrain, decals) and of the
// renderer's passes. Gather runs one gathering pass: each node is asked with
// the room left in the store (one record always kept free); a node that
// refuses makes the harness "draw" what it holds, rewind the store and ask it
// once more, and a second refusal fails the pass. What was drawn, in order,
// is kept; a node that writes past its capacity is counted.
#pragma once

#include "mesh/render_atom.h"

#include <cstdint>
#include <vector>

class CGeometryNode;

namespace scene_support {

class CRenderAtomHarness {
public:
    // A store of size records (the request's capacity for an empty store is size - 1).
    explicit CRenderAtomHarness(int32_t store_size);

    // One gathering pass over the nodes with the request as the test filled it (serial starts
    // at 1) → 1 when every node's atoms were gathered; 0 when a node refused an empty store.
    int Gather(const std::vector<CGeometryNode*>& nodes);
    // Places used records in the store before the next pass (a store that is already part full).
    void Prefill(int32_t used);

    CRenderAtomRequest request;
    std::vector<CRenderAtom> drawn;  // every atom drawn, in order
    int32_t flushes = 0;             // draws of a full store before the end of a pass
    int32_t calls = 0;               // GetRenderAtoms calls
    int32_t overruns = 0;            // calls that wrote more than their capacity
    int32_t used = 0;

private:
    // Draws the used records and empties the store.
    void Flush();
    // Asks the node with the room left → its answer.
    int Ask(CGeometryNode* node);

    std::vector<CRenderAtom> m_store;
};

}  // namespace scene_support
