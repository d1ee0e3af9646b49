// HWFogOn / HWFogOff: linear hardware fog from the sky dome around effect draws.
#include "rbackend/renderer/hw_fog.h"

#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/render_view.h"
#include "scene/sky/sky_dome.h"

#include <bit>
#include <cstdint>

namespace {

// Saves the device's fog states by pushing the sky dome's values, then restores them by popping.
// Both calls look the dome up again and leave on the same test, so a pair needs the same device
// and a view whose dome has not come or gone in between; otherwise pushes and pops no longer
// balance.
constexpr RSValue kFogLinear = 1;  // the device maps it to linear table fog

CSkyDome* SkyDomeOf(const CRenderView& view)
{
    return view.scene ? dynamic_cast<CSkyDome*>(view.scene->GetSkyDome()) : nullptr;
}

// Direct3D takes fog distances as the float's bits in an integer state: 1.0 becomes 0x3F800000,
// whereas a numeric cast would lose fractions.
RSValue FloatState(float value) { return RSValue(std::bit_cast<uint32_t>(value)); }

} // namespace

void HWFogOn(CRendDevice* device, const CRenderView& view)
{
    CSkyDome* sky = SkyDomeOf(view);
    if (!device || !sky)
        return;
    device->PushRenderState(RENDERSTATE_FOGMODE, kFogLinear);
    device->PushRenderState(RENDERSTATE_FOGCOLOR, RSValue(sky->GetFogColor()));
    device->PushRenderState(RENDERSTATE_FOGSTART, FloatState(sky->GetFogStart()));
    device->PushRenderState(RENDERSTATE_FOGEND, FloatState(sky->GetFogEnd()));
}

void HWFogOff(CRendDevice* device, const CRenderView& view)
{
    if (!device || !SkyDomeOf(view))
        return;
    device->PopRenderState(RENDERSTATE_FOGCOLOR);
    device->PopRenderState(RENDERSTATE_FOGSTART);
    device->PopRenderState(RENDERSTATE_FOGEND);
    device->PopRenderState(RENDERSTATE_FOGMODE);
}
