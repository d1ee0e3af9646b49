// CLightCacheCells: the light-cache handles of the forward pass. A geometry
// node is lit ambiently by the light-environment sample that the scene's
// irradiance cache chooses for it (CLightEnvCache::CalcIrradCacheID); the
// node keeps that choice as a 32-bit handle (CGeometryNode::m_light_cache_id)
// and the sorted pass turns the handle back into the sample. A handle is the
// sample's position + 1 in a table of sample handles (scene-object handles,
// so a deleted sample resolves to none); 0, -1 (not assigned yet) and -2
// (never cached) are no cell. The table grows by one entry per distinct
// sample ever chosen and is never emptied, so handles stay valid for the
// renderer's life. Owned by the renderer. Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CGeometryNode;
class CLightEnvSample;
class CScene;

class CLightCacheCells {
public:
    // Persistent node flag of agents, whose reference point is their position raised by 5 in y.
    static constexpr uint32_t kAgentFlag = 0x20000;
    static constexpr float kAgentLift = 5.0f;

    // Stores in the node the handle of the cell the scene's irradiance cache gives its reference
    // point (agents: the world position raised by kAgentLift; other nodes: the centre of their
    // current box); -1 when the scene has no light environment or no sample lights the point.
    void AssignLightCache(CScene* scene, CGeometryNode* node);
    // The sample of the handle, or null (no cell, an unknown handle or a deleted sample).
    CLightEnvSample* Resolve(int32_t handle) const;

private:
    std::vector<CObjRef> m_cells;
    std::unordered_map<uint32_t, int32_t> m_by_serial;  // sample handle serial → cell handle
};
