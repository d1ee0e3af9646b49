// Stand-in for the renderer backend until the renderer exists: a frame is a
// device scene in which the viewport is cleared to the scene's
// "Environment\Clear screen color" and the view's callback draws, so that
// menus, console and overlay still show. No visibility filter, no render
// effects, no shadows.
#include "core/attribute/attr_set.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"
#include "render/rend_device.h"
#include "render/view_callback.h"
#include "scene/graph/scene.h"
#include "scene/render_view.h"

namespace {

class CRendererStandIn : public CBaseObject, public IRenderBackend {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CRendererBackendIface>(this, crc, code);
    }
    int Init(CRenderDeviceIface*) override { return 1; }
    void Done(CRenderDeviceIface*) override {}
    void FlushCaches() override {}

    int BeginFrame(CCamera*, CRendDevice* device, float, float) override
    {
        m_device = device;
        return 1;
    }
    int RenderFrame(const CRenderView& view) override
    {
        if (!m_device)
            return 0;
        CAttributeSet* settings = view.scene ? view.scene->GetSettings() : nullptr;
        const uint32_t colour = settings ? settings->GetColor("Environment\\Clear screen color") : 0u;
        m_device->BeginScene();
        m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF),
                        int(colour & 0xFF), int(colour >> 24), 1.0f, 0);
        if (view.frame_callback)
            view.frame_callback->OnAfterScene(view.time, m_device);
        m_device->EndScene(1);
        return 1;
    }
    int EndFrame(CRendDevice*) override
    {
        m_device = nullptr;
        return 1;
    }
    IRenderFX* GetRenderFX() override { return nullptr; }
    COcclQueryVisFilter* GetVisFilter() override { return nullptr; }
    void SetOcclusionStats(int, int, int) override {}
    int AreShadowsEnabled() override { return 0; }
    int SubmitElements(CShader*) override { return 0; }

private:
    CRendDevice* m_device = nullptr;
};

int RegisterRenderer(CEngineCore* core)
{
    return RegisterCoreFactory(core, "renderer_hlsl", [] { return new CRendererStandIn; });
}

[[maybe_unused]] const int g_registered = AddCoreLink(RegisterRenderer);

} // namespace
