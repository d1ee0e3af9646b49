/*
 * Stands in for a renderer's atom buffer. Ask offers a node the free tail of m_store, Gather keeps
 * what was written by advancing used, and Flush copies the filled front to drawn and starts over.
 */
#include "support/scene/render_atom_harness.h"

#include "scene/object/geometry_node.h"

namespace scene_support {

CRenderAtomHarness::CRenderAtomHarness(int32_t store_size) : m_store(size_t(store_size)) {}

void CRenderAtomHarness::Prefill(int32_t count) { used = count; }

void CRenderAtomHarness::Flush()
{
    drawn.insert(drawn.end(), m_store.begin(), m_store.begin() + used);
    used = 0;
}

int CRenderAtomHarness::Ask(CGeometryNode* node)
{
    request.out = m_store.data() + used;
    // One slot is held back: a store of 8 with 3 used offers 4.
    request.capacity = int32_t(m_store.size()) - used - 1;
    request.count = 0;
    request.view_dist = node->m_view_distance;
    ++calls;
    const int answer = node->GetRenderAtoms(&request);
    if (request.count > request.capacity)
        ++overruns;
    return answer;
}

int CRenderAtomHarness::Gather(const std::vector<CGeometryNode*>& nodes)
{
    request.serial = 1;
    for (CGeometryNode* node : nodes) {
        if (!Ask(node)) {
            Flush();
            ++flushes;
            // The store is empty by now, so a second refusal ends the gathering, with earlier
            // atoms already in drawn.
            if (!Ask(node))
                return 0;
        }
        used += request.count;
    }
    Flush();
    return 1;
}

}  // namespace scene_support
