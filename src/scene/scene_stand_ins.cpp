// Stand-ins for the prefab manager and the scene renderer until their
// subsystems exist.
#include "core/core_imports.h"
#include "render/rend_device.h"
#include "render/view_callback.h"

namespace {

class CPrefabMgrStandIn : public CBaseObject, public CPrefabMgrIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CPrefabMgrIface>(this, crc, code); }
    CBaseObject* LoadPrefab(CBaseObject*, const char*, uint32_t) override { return new CBaseObject; }
    void ReleaseAll() override {}
};

// Draws no 3-D scene: with a view callback, every request is the renderer's no-scene frame (the
// device scene begun and cleared to black, the callback's two operations, the scene ended).
class CSceneRendererStandIn : public CBaseObject, public CSceneRendererIface {
public:
    explicit CSceneRendererStandIn(CEngineCore* core) : m_core(core) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CSceneRendererIface>(this, crc, code);
    }
    int Render(t_render_request& request) override
    {
        CRendDevice* device = GetCoreRendDevice(m_core);
        if (!device || !request.view_callback)
            return 0;
        device->BeginScene();
        device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 0, 255, 1.0f, 0);
        request.view_callback->OnBeforeScene(request.time, device);
        request.view_callback->OnAfterScene(request.time, device);
        device->EndScene(1);
        return 0;
    }
    void DrawOccluders() override {}
    void BuildOcclusionMap() override {}
    void OcclusionPrePass(IRenderCamera*, CBaseObject*) override {}
    void PreRender() override {}
    void WorldMoved(float, float) override {}

private:
    CEngineCore* m_core;
};

CBaseObject* ConstructSceneRenderer(CEngineCore* core, CBaseObject*) { return new CSceneRendererStandIn(core); }

[[maybe_unused]] const int g_registered = AddCoreConstructor("prefab_mgr", ConstructPlain<CPrefabMgrStandIn>) &
                                          AddCoreConstructor("scene_renderer", ConstructSceneRenderer);

} // namespace
