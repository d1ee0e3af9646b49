// Stand-in for the core render object until the render device exists.
#include "core/core_imports.h"
#include "core/server/engine_core.h"

#include <memory>

namespace {

// Keeps the device and answers the two fields of view; it makes no calls on the device and sets no
// perspective.
class CCoreRenderStandIn : public CBaseObject, public CCoreRenderIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CCoreRenderIface>(this, crc, code); }
    int Init(CEngineCore* core) override
    {
        // The core and its attributes must exist, as neither is tested. A variable that is not
        // found leaves a null pointer, which the getters cover, so the answer is 1 either way.
        CAttributeSet* attributes = core->GetAttributes();
        m_fov_x = static_cast<float*>(attributes->GetValueAddress("Render core\\fovx"));
        m_fov_y = static_cast<float*>(attributes->GetValueAddress("Render core\\fovy"));
        return 1;
    }
    CBaseObject* GetRenderDevice() override { return m_device.get(); }
    // Takes ownership and deletes the device held before; passing null just drops it.
    void SetRenderDevice(CBaseObject* device) override { m_device.reset(device); }
    int IsReady() override { return 1; }
    float GetFovX() override { return m_fov_x ? *m_fov_x : 90.0f; }
    float GetFovY() override { return m_fov_y ? *m_fov_y : 73.0f; }

private:
    std::unique_ptr<CBaseObject> m_device;
    float* m_fov_x = nullptr;
    float* m_fov_y = nullptr;
};

// Both arguments are ignored: the core arrives later, through Init.
CBaseObject* MakeCoreRender(CEngineCore*, CBaseObject*) { return new CCoreRenderStandIn; }

[[maybe_unused]] const int g_registered = AddCoreConstructor("core_render", MakeCoreRender);

} // namespace
