// CHLSL_Renderer's light-mapped material pass: the light-mapped elements with
// their materials, multiplied by the light buffer sampled in screen space, with
// the sun's cascades on stage 3 while the shadow-buffer renderer has them.
#include "rbackend/renderer/hlsl_renderer.h"

#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/lightbuf/element_runs.h"
#include "rbackend/lightbuf/lightbuf_rules.h"
#include "rbackend/renderer/material_states.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/shadow_csm.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/render_target_texture.h"

#include <algorithm>

namespace {

constexpr int kLightBufferStage = 1;
constexpr int kMaterialMapStage = 2;
constexpr int kCascadeStage = 3;
constexpr int kProjectorStage = 4;
constexpr int kEnvironmentStage = 5;
// Omits the alpha bit that the RGBA mask below includes.
constexpr RSValue kMaterialColorWriteRGB = 7;
constexpr RSValue kColorWriteRGBA = 15;

} // namespace

// Gathers the elements again with their materials, picks techniques, sets up the stages and
// states, draws the runs and restores everything. It must follow RenderLightBuffer, whose finished
// target it samples. A missing target texture returns 0; a missing effect or technique table, or
// nothing to draw, returns 1.
int CHLSL_Renderer::RenderMaterialPass(const CRenderView& view, const std::vector<CSceneObject*>& receivers)
{
    CRenderTargetTexture* buffer = m_screen_target;
    if (!buffer || !buffer->GetTexture())
        return 0;
    CDX9_HLSL_Shader* effect = m_effects[REFFECT_LIGHTMAP];
    if ((receivers.empty() && !view.world) || !effect || !m_tech_slots || !m_tech_tree)
        return 1;
    CRendDevice* device = m_device;
    // 1-3. The elements, their techniques and order.
    m_lmap_elements.clear();
    // This replaces the indirect pass's elements in the same member. The old pointers in
    // m_lmap_order are invalid from here on, until the list is rebuilt below.
    GatherLightMapElements(view, receivers, 1, &m_lmap_elements);
    m_lmap_order.clear();
    for (CRElement& element : m_lmap_elements) {
        const CShader* shader = ElementShader(element);
        element.technique = SelectMaterialTechnique(m_settings, element);
        // Blended materials are marked so that DrawElementRuns leaves them out of this pass.
        element.translucent = shader && (shader->GetMaterialInfo().flags & MATERIAL_ALPHA_BLEND) ? 1 : 0;
        m_lmap_order.push_back(&element);
    }
    std::sort(m_lmap_order.begin(), m_lmap_order.end(), CompareMaterialElements);

    // 4. The light buffer's half texel and the stages.
    float offset[2];
    LightBufferUVOffset(buffer->GetWidth(), buffer->GetHeight(), offset);
    if (FxHandle handle = effect->GetParamHandle("LightBuffer_UV_offs", nullptr))
        effect->SetValue(handle, offset, sizeof(offset));
    // Clearing the stages also matches the empty record that CElementTextures starts with, so an
    // element without a texture cannot pick up one from an earlier pass.
    for (int stage = 0; stage <= 5; ++stage)
        device->SetTexture(stage, nullptr);
    // Diffuse texture and material map use the configured filtering, so their old states are saved
    // before SetTextureFiltering replaces them.
    for (int stage : {0, kMaterialMapStage}) {
        for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER, SAMPLER_MAXANISOTROPY})
            device->SaveSamplerState(stage, kind);
        SetTextureFiltering(stage);
    }
    // The setting chooses between filtered and unfiltered reads of the light buffer; mip filtering
    // stays at 0 either way.
    const RSValue filter = m_settings.enable_lbuff_filtering ? 1 : 0;
    device->PushSamplerState(kLightBufferStage, SAMPLER_MINFILTER, filter);
    device->PushSamplerState(kLightBufferStage, SAMPLER_MAGFILTER, filter);
    device->PushSamplerState(kLightBufferStage, SAMPLER_MIPFILTER, 0);
    device->SetTexture(kLightBufferStage, buffer->GetTexture());
    // The sun's cascades and the projector, filtered when the cascade map has a hardware shadow
    // format, fetched four at a time from a DF format.
    CShadowCSM2* csm = m_sb_render ? m_sb_render->GetCSM() : nullptr;
    // Decided once, because the fetch4 state pushed below must be popped under exactly the same
    // condition.
    const bool fetch4 = csm && csm->HasDFShadowFormat() && m_settings.use_fetch4;
    // Without a shadow-buffer renderer or its cascades, stages 3 and 4 keep the null textures set
    // above and their sampler states are not touched.
    if (csm) {
        const RSValue shadow_filter = csm->HasHWShadowFormat() ? 1 : 0;
        for (int stage : {kCascadeStage, kProjectorStage}) {
            device->PushSamplerState(stage, SAMPLER_MINFILTER, shadow_filter);
            device->PushSamplerState(stage, SAMPLER_MAGFILTER, shadow_filter);
            device->PushSamplerState(stage, SAMPLER_MIPFILTER, 0);
            device->PushSamplerState(stage, SAMPLER_ADDRESS, 2);
        }
        device->SetTexture(kCascadeStage, csm->GetDepthTexture());
        int width = 0, height = 0;
        device->SetTexture(kProjectorStage, m_sb_render->GetProjectorTexture(&width, &height));
        if (fetch4)
            PushFetch4State(device, kCascadeStage, 1);
    }
    for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER})
        device->PushSamplerState(kEnvironmentStage, kind, 1);
    device->SetTexture(kEnvironmentStage, DeviceTexture(device, m_textures[TEX_ENV_CUBE]));

    // 5. Matrices and states.
    effect->SetMatrix(effect->GetParamHandle("ViewProj", nullptr), m_frame_matrices.view_proj);
    effect->SetMatrix(effect->GetParamHandle("Proj", nullptr), m_frame_matrices.proj);
    effect->SetMatrix(effect->GetParamHandle("View", nullptr), m_frame_matrices.view);
    // These states are only saved here. The material states or the colour mask in the draw step
    // change them later.
    const int saved[] = {RENDERSTATE_CULLMODE, RENDERSTATE_ALPHAREF, RENDERSTATE_ZWRITEENABLE,
                         RENDERSTATE_COLORWRITEENABLE};
    for (int id : saved)
        device->SaveRenderState(id);
    // Alpha test and blending start switched off, and the pushed values let the material states
    // turn them on without affecting what is restored at the end.
    device->PushRenderState(RENDERSTATE_ALPHATESTENABLE, 0);
    device->PushRenderState(RENDERSTATE_ALPHAFUNC, CMP_GREATER);
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
    device->PushRenderState(RENDERSTATE_DITHERENABLE, 1);
    // Read after the pushes, so the cache agrees with the device when the first material is
    // compared with it.
    t_material_state_cache states = ReadMaterialStates(device);

    // 6. Runs of one technique: two-sided lighting and the colour mask follow the material's
    // states, its diffuse texture on stage 0 and material map on stage 2.
    const FxHandle two_sided = effect->GetParamHandle("TwoSidedLighting", nullptr);
    // Starts at the value the effect is expected to hold between passes, which is why the restore
    // step writes 1.0 back.
    float two_sided_value = 1.0f;
    // Matches neither mask, so the first element drawn sets the colour mask whatever the device
    // held before.
    RSValue write_mask = -1;
    CElementTextures textures(device);
    DrawElementRuns(*this, m_lmap_order, &states, [&](const CRElement& element, CShader* run_effect) {
        bool changed = false;
        // A material drawn without culling shows its back faces, and -1 tells the shader so. Going
        // from a culled to an unculled material therefore writes -1 once, and the following
        // unculled elements write nothing.
        const float wanted = states.cull_mode == CULL_NONE ? -1.0f : 1.0f;
        if (two_sided && wanted != two_sided_value) {
            two_sided_value = wanted;
            run_effect->SetValue(two_sided, &two_sided_value, sizeof(float));
            changed = true;
        }
        // Alpha-tested or blended materials keep the target's alpha; others write all four
        // channels.
        const RSValue mask = states.alpha_test || states.alpha_blend ? kMaterialColorWriteRGB : kColorWriteRGBA;
        // The mask is a device state and not an effect parameter, so changing it does not request
        // a commit.
        if (mask != write_mask) {
            write_mask = mask;
            device->SetRenderState(RENDERSTATE_COLORWRITEENABLE, mask);
        }
        if (const CShader* shader = ElementShader(element)) {
            const t_material_info& material = shader->GetMaterialInfo();
            changed = textures.Bind(0, DeviceTexture(device, material.textures[0])) || changed;
            // An element without a material map leaves the previous map bound on stage 2, but
            // SelectMaterialTechnique gave it a technique without the material map step.
            if (m_settings.enable_material_maps)
                changed = textures.Bind(kMaterialMapStage, DeviceTexture(device, material.textures[2])) || changed;
        }
        return changed;
    });

    // 7. Restore.
    const float one = 1.0f;
    // The effect is shared with later draws, so the parameter goes back to 1.0 even if the last
    // material was two-sided.
    if (two_sided)
        effect->SetValue(two_sided, &one, sizeof(float));
    for (int id : {RENDERSTATE_DITHERENABLE, RENDERSTATE_DESTBLEND, RENDERSTATE_SRCBLEND,
                   RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_ALPHAFUNC, RENDERSTATE_ALPHATESTENABLE})
        device->PopRenderState(id);
    // Restores the saved states last to first, including the colour mask the draw step set
    // directly on the device.
    for (int i = int(std::size(saved)) - 1; i >= 0; --i)
        device->PopRenderState(saved[i]);
    for (int kind : {SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER}) {
        device->PopSamplerState(kEnvironmentStage, kind);
        device->PopSamplerState(kLightBufferStage, kind);
    }
    // Popped before the sampler states of the same stage, the reverse of the setup order.
    if (fetch4)
        PopFetch4State(device, kCascadeStage);
    // Tests the same local pointer as the setup, so the two shadow stages are popped exactly when
    // they were pushed.
    if (csm)
        for (int stage : {kProjectorStage, kCascadeStage})
            for (int kind : {SAMPLER_ADDRESS, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
                device->PopSamplerState(stage, kind);
    for (int stage : {kMaterialMapStage, 0})
        for (int kind : {SAMPLER_MAXANISOTROPY, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
            device->PopSamplerState(stage, kind);
    // The light buffer is a render target again in the next RenderLightBuffer, so it must not stay
    // bound for sampling.
    device->SetTexture(kLightBufferStage, nullptr);
    return 1;
}
