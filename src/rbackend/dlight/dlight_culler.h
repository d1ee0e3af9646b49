// CDLightCuller: the renderer's dynamic-light system (its sub-object
// "dlight"). It owns the light-versus-node sweep and prune, reachable below
// it as "cd" in configuration paths ("core.renderer.dlight.cd.
// max_frame_lights"), and hands the frame's questions on to it: the frame
// update, the nodes of a light, the lights of a node, the light sets that the
// sorted pass turns into per-object light batches, the counts of the
// performance warnings and the debug views. Made and destroyed with the
// renderer. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "rbackend/dlight/light_node_sweep_prune.h"
#include "rbackend/shadow/sb_caster_source.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGeometryNode;
class CLight;
class CRendDevice;
class CScene;
class CSceneObject;

class CDLightCuller : public CBaseObject, public ISBCasterSource {
public:
    CDLightCuller();
    ~CDLightCuller() override;

    // "cd" (one step consumed) → the sweep and prune; anything else goes to the base lookup.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    // The frame's build: the culler's Build with the frame light list as candidates; the frame
    // lights it keeps are appended to the shadow-map light list → 1.
    int Update(CScene* scene, const Matrix44& view, const Matrix44& proj, const std::vector<CSceneObject*>& visible,
               const std::vector<CSceneObject*>& frame_lights, std::vector<CSceneObject*>* shadow_lights,
               int invalidate);
    // Every node paired with the light (no flag filter) → 1.
    int GetLightNodes(CLight* light, std::vector<CGeometryNode*>* out);
    // The same nodes as scene objects, for the spot shadow masks → 1.
    int GetLightCasters(CLight* light, std::vector<CSceneObject*>* out) override;
    // Every light paired with the node → 1.
    int GetNodeLights(CGeometryNode* node, std::vector<CLight*>* out);
    // The frame's light sets (index = CGeometryNode::m_light_set) and their count.
    const t_light_set* GetLightSets(int* count) const;
    // The lights processed by the last build, and 0.
    void GetLightCounts(int* lights, int* second) const;
    // Empties the light occlusion cache → 1.
    int ResetOcclusionCache();
    int SetMaxFrameLights(int count);
    // The statistics line at (x, y) → 1.
    int DrawDebugInfo(int x, int y, CRendDevice* device);
    int DrawLightSets(CRendDevice* device);

    CLightNodeSweepPrune* GetCuller() const { return m_culler.get(); }

private:
    std::unique_ptr<CLightNodeSweepPrune> m_culler;
    std::vector<CGeometryNode*> m_light_nodes;  // GetLightCasters' list before the copy
};
