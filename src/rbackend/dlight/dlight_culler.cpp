/*
 * Forwards the renderer's dynamic-light questions to one CLightNodeSweepPrune, which it owns for
 * its whole lifetime. Update runs the frame's build, and the queries for lights, nodes and light
 * sets then read the culler's results, so they belong after it in a frame. The only state kept
 * here besides the culler is a scratch list used by GetLightCasters.
 */
#include "rbackend/dlight/dlight_culler.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/object/geometry_node.h"

CDLightCuller::CDLightCuller() : m_culler(std::make_unique<CLightNodeSweepPrune>())
{
    // Reserving the culler's maximum up front spares GetLightCasters from growing the list during
    // a frame.
    m_light_nodes.reserve(CLightNodeSweepPrune::kMaxLightNodes);
}

CDLightCuller::~CDLightCuller() = default;

CBaseObject* CDLightCuller::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    if (path.IsString(0, "cd")) {
        *consumed = 1;
        // The pointer is only lent: the culler remains owned by this object.
        return m_culler.get();
    }
    return CBaseObject::GetSubObject(path, consumed);
}

int CDLightCuller::Update(CScene* scene, const Matrix44& view, const Matrix44& proj,
                          const std::vector<CSceneObject*>& visible, const std::vector<CSceneObject*>& frame_lights,
                          std::vector<CSceneObject*>* shadow_lights, int invalidate)
{
    CV_PERF_MONITOR("CDLightCuller_Update", "Render");
    return m_culler->Build(scene, view, proj, frame_lights, &visible, shadow_lights, invalidate);
}

int CDLightCuller::GetLightNodes(CLight* light, std::vector<CGeometryNode*>* out)
{
    return m_culler->GetLightNodes(light, out, 0, 0);
}

int CDLightCuller::GetLightCasters(CLight* light, std::vector<CSceneObject*>* out)
{
    // The culler fills a list of CGeometryNode pointers, while callers want CSceneObject pointers.
    // The vector types do not convert, so the elements are copied one by one, replacing what out
    // held.
    m_culler->GetLightNodes(light, &m_light_nodes, 0, 0);
    out->assign(m_light_nodes.begin(), m_light_nodes.end());
    return 1;
}

int CDLightCuller::GetNodeLights(CGeometryNode* node, std::vector<CLight*>* out)
{
    return m_culler->GetNodeLights(node, out);
}

const t_light_set* CDLightCuller::GetLightSets(int* count) const
{
    return m_culler->GetLightSets(count);
}

void CDLightCuller::GetLightCounts(int* lights, int* second) const
{
    *lights = m_culler->GetNumLightsProcessed();
    *second = m_culler->GetZeroCount();
}

int CDLightCuller::ResetOcclusionCache()
{
    return m_culler->ResetOcclusionCache();
}

int CDLightCuller::SetMaxFrameLights(int count)
{
    return m_culler->SetMaxFrameLights(count);
}

int CDLightCuller::DrawDebugInfo(int x, int y, CRendDevice* device)
{
    return m_culler->DrawStats(x, y, device);
}

int CDLightCuller::DrawLightSets(CRendDevice* device)
{
    return m_culler->DrawLightSets(device);
}
