// ApplyMaterialStates: the material's alpha test, blend and cull mode, set only on change.
#include "rbackend/renderer/material_states.h"

#include "render/rend_device.h"
#include "render/shader/shader.h"

namespace {

// Compares what a material wants with a cache of the device's states and sends only the
// differences. ReadMaterialStates fills the cache from the device, and ApplyMaterialStates then
// updates both together, so code that sets one of these states directly must refresh the cache.
constexpr int kCullNone = 2;
constexpr int kCullCounterClockwise = 1;

} // namespace

t_material_state_cache ReadMaterialStates(CRendDevice* device)
{
    t_material_state_cache cache;
    cache.cull_mode = int32_t(device->GetRenderState(RENDERSTATE_CULLMODE));
    cache.alpha_test = int32_t(device->GetRenderState(RENDERSTATE_ALPHATESTENABLE));
    cache.alpha_ref = int32_t(device->GetRenderState(RENDERSTATE_ALPHAREF));
    cache.alpha_blend = int32_t(device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE));
    return cache;
}

// From a cache with everything off and cull mode 1, a two-sided, blended, alpha-tested material
// with reference 128 adds 4 to the counter; applying it again adds nothing.
int ApplyMaterialStates(CRendDevice* device, CShader* shader, const t_material_info& material,
                        t_material_state_cache* cache, int* changes)
{
    const uint16_t flags = material.flags;
    if (flags & MATERIAL_ALPHATEST) {
        if (!cache->alpha_test) {
            device->SetRenderState(RENDERSTATE_ALPHATESTENABLE, 1);
            cache->alpha_test = 1;
            ++*changes;
        }
        // Compared only while testing is on; otherwise device and cache both keep the old
        // reference. No shader means a reference of 0.
        const int32_t reference = shader ? shader->GetAlphaRef() : 0;
        if (reference != cache->alpha_ref) {
            device->SetRenderState(RENDERSTATE_ALPHAREF, reference);
            cache->alpha_ref = reference;
            ++*changes;
        }
    } else if (cache->alpha_test) {
        device->SetRenderState(RENDERSTATE_ALPHATESTENABLE, 0);
        cache->alpha_test = 0;
        ++*changes;
    }
    if (flags & MATERIAL_ALPHA_BLEND) {
        if (!cache->alpha_blend) {
            device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
            // Depth writes have no cache field: they follow blending, and the two calls count as
            // one change.
            device->SetRenderState(RENDERSTATE_ZWRITEENABLE, 0);
            cache->alpha_blend = 1;
            ++*changes;
        }
    } else if (cache->alpha_blend) {
        device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
        device->SetRenderState(RENDERSTATE_ZWRITEENABLE, 1);
        cache->alpha_blend = 0;
        ++*changes;
    }
    const int32_t cull = (flags & MATERIAL_TWO_SIDED) ? kCullNone : kCullCounterClockwise;
    if (cull != cache->cull_mode) {
        device->SetRenderState(RENDERSTATE_CULLMODE, cull);
        cache->cull_mode = cull;
        ++*changes;
    }
    return 1;
}
