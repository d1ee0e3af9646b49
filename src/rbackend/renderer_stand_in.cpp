// Stand-in for the renderer backend until the renderer exists.
#include "core/core_imports.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

namespace {

class CRendererStandIn : public CBaseObject, public CRendererBackendIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CRendererBackendIface>(this, crc, code);
    }
    int Init(CRenderDeviceIface*) override { return 1; }
    void Done(CRenderDeviceIface*) override {}
    void FlushCaches() override {}
};

int RegisterRenderer(CEngineCore* core)
{
    return RegisterCoreFactory(core, "renderer_hlsl", [] { return new CRendererStandIn; });
}

[[maybe_unused]] const int g_registered = AddCoreLink(RegisterRenderer);

} // namespace
