// CHLSL_Renderer's light buffer: the screen post-effect target takes the
// indirect light of the light-mapped elements and, added on top, the dynamic
// spot lights on light-mapped receivers; the material pass then multiplies
// it into the elements' materials (material_pass.cpp).
#include "rbackend/renderer/hlsl_renderer.h"

#include "foundation/random/mt_random.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/lightbuf/element_runs.h"
#include "rbackend/lightbuf/lightbuf_rules.h"
#include "rbackend/renderer/hw_fog.h"
#include "rbackend/renderer/material_states.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/targets/render_target_texture.h"
#include "scene/graph/scene.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_visible_set.h"

#include <algorithm>

namespace {

// The indirect light map is scaled by an eighth: the shader gives it back its range.
constexpr float kIndirectScale = 0.125f;
// Masks out alpha, so the indirect pass leaves the alpha of the light buffer as it was cleared.
constexpr RSValue kColorWriteRGB = 7;
constexpr int kLightMapStage = 1;

// Saves the four filter states without changing them, because SetTextureFiltering overwrites them
// afterwards. Each call needs a matching PopFilterStates on the same stage.
void PushFilterStates(CRendDevice* device, int stage)
{
    for (int kind : {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER, SAMPLER_MAXANISOTROPY})
        device->SaveSamplerState(stage, kind);
}

// Undoes PushFilterStates in reverse order.
void PopFilterStates(CRendDevice* device, int stage)
{
    for (int kind : {SAMPLER_MAXANISOTROPY, SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
        device->PopSamplerState(stage, kind);
}

// The element's indirect light map: submap "indirect", else the first.
IDirect3DBaseTexture9* IndirectMap(const CRElement& element)
{
    return element.lmap_textures[1] ? element.lmap_textures[1] : element.lmap_textures[0];
}

} // namespace

// Runs the light buffer first and the material pass second, since the second samples what the
// first drew. Having nothing to draw counts as success and returns 1, while a light buffer that
// could not be drawn returns 0 and skips the material pass.
int CHLSL_Renderer::RenderLighting(const CRenderView& view, const std::vector<CSceneObject*>& receivers)
{
    if (receivers.empty() && !view.world)
        return 1;
    if (!RenderLightBuffer(view, receivers))
        return 0;
    const bool fog = m_settings.use_hw_fog != 0;
    // Fog is switched on only after the light buffer is finished, so it affects the material pass
    // and the decals but not the stored light. The setting is read once into a local so that on
    // and off stay paired.
    if (fog)
        HWFogOn(m_device, view);
    const int result = RenderMaterialPass(view, receivers);
    // The decals reuse the element list that RenderMaterialPass has just gathered, so they have to
    // come before anything refills m_lmap_elements.
    if (result && !m_lmap_elements.empty())
        RenderElementDecals(view, m_lmap_elements.data(), int(m_lmap_elements.size()));
    if (fog)
        HWFogOff(m_device, view);
    return result;
}

// Begins the target, clears it, draws the indirect light and then the dynamic lights, and ends it.
// A missing target, a missing texture or a failed Begin returns 0 before anything is drawn;
// otherwise the result is that of End.
int CHLSL_Renderer::RenderLightBuffer(const CRenderView& view, const std::vector<CSceneObject*>& receivers)
{
    CRenderTargetTexture* buffer = m_screen_target;
    if (!buffer || !buffer->GetTexture() || !buffer->Begin(m_device, 1, 1))
        return 0;
    int red = 0, green = 0, blue = 0;
    // The debug setting clears to a new random colour on every call, so pixels that no light pass
    // covers flicker. Otherwise the clear is black, which the later multiplication turns into an
    // unlit surface.
    if (m_settings.enable_dbg) {
        red = int(Random() & 0xFF);
        green = int(Random() & 0xFF);
        blue = int(Random() & 0xFF);
    }
    // The screen's depth holds the forward-drawn geometry: only a depth surface of the buffer's
    // own is cleared.
    const uint32_t clear = CLEAR_COLOR | CLEAR_STENCIL | (buffer->HasDepth() ? uint32_t(CLEAR_DEPTH) : 0u);
    m_device->Clear(clear, red, green, blue, 0, 1.0f, 0);
    RenderIndirectLighting(view, receivers);
    // The overdraw count opens after the indirect light, so it measures the dynamic lights alone.
    if (m_settings.show_lm_dlights_complexity)
        m_device->BeginOverdrawCount();
    if (m_settings.enable_lm_dlights)
        RenderDynamicLights(view, receivers);
    // The passes leave effect shaders bound, so both are reset before the target ends.
    m_device->SetVertexShader(0);
    m_device->SetPixelShader(nullptr);
    if (m_settings.show_lm_dlights_complexity)
        m_device->EndOverdrawCount(1);
    return buffer->End(m_device, 1, 1);
}

// Appends the elements of the receivers and of the visible world to the list. A nonzero material
// asks for elements grouped by material, and zero asks for the light-map elements the indirect
// pass needs. The list is not cleared here, so callers do that first.
void CHLSL_Renderer::GatherLightMapElements(const CRenderView& view, const std::vector<CSceneObject*>& receivers,
                                            int material, std::vector<CRElement>* out)
{
    // A scene without light maps, or with another kind of manager, gives null and contributes no
    // receiver elements; the world can still add its own.
    auto* light_maps = view.scene ? dynamic_cast<CLMapMgr*>(view.scene->GetLightMaps()) : nullptr;
    if (light_maps && !receivers.empty()) {
        if (material) {
            std::vector<CGeometryNode*> nodes;
            for (CSceneObject* receiver : receivers)
                if (auto* node = dynamic_cast<CGeometryNode*>(receiver))
                    nodes.push_back(node);
            light_maps->GetRElementsFromMeshes(out, nodes, m_settings.collapse_materials, view.camera, m_frame);
        } else {
            std::vector<CMeshLMap*> nodes;
            // Receivers that are not geometry nodes, or whose light-map node is not a CMeshLMap,
            // are dropped without an error.
            for (CSceneObject* receiver : receivers)
                if (auto* geometry = dynamic_cast<CGeometryNode*>(receiver))
                    if (auto* node = dynamic_cast<CMeshLMap*>(geometry->GetLightMapNode()))
                        nodes.push_back(node);
            light_maps->GetRElements(out, nodes, kMaxLightMapElements, 1, 0);
        }
    }
    if (auto* world = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world)) {
        CWorldVisibleSetCtxImpl::t_element_request request;
        // Pages are requested only for the indirect pass, whose sort order includes the page; the
        // material order has no page key.
        request.pages = material ? 0 : 1;
        request.limit = kMaxLightMapElements;
        world->GetRenderElements(out, request);
    }
    // Both sources append to the same list, so the total can pass the limit even when each stays
    // within it. The surplus is cut from the end, where the world's elements are.
    if (out->size() > size_t(kMaxLightMapElements))
        out->resize(size_t(kMaxLightMapElements));
}

// Draws the light-mapped elements into the light buffer with their indirect light. It expects the
// target to be begun already and restores the render and sampler states it changes, but not the
// textures.
void CHLSL_Renderer::RenderIndirectLighting(const CRenderView& view, const std::vector<CSceneObject*>& receivers)
{
    CDX9_HLSL_Shader* effect = m_effects[REFFECT_LIGHTMAP];
    if ((receivers.empty() && !view.world) || !effect || !m_tech_slots || !m_tech_tree)
        return;
    CRendDevice* device = m_device;
    // 1. Textures and samplers.
    for (int stage = 0; stage <= 3; ++stage)
        device->SetTexture(stage, nullptr);
    // Stage 0 holds the texture of alpha-tested materials. Its filter states are saved first
    // because SetTextureFiltering replaces them.
    PushFilterStates(device, 0);
    SetTextureFiltering(0);
    const RSValue filter = m_settings.enable_lbuff_filtering ? 1 : 0;
    device->PushSamplerState(kLightMapStage, SAMPLER_MINFILTER, filter);
    device->PushSamplerState(kLightMapStage, SAMPLER_MAGFILTER, filter);
    device->PushSamplerState(kLightMapStage, SAMPLER_MIPFILTER, 0);

    // 2-4. The elements, their techniques and order.
    m_lmap_elements.clear();
    GatherLightMapElements(view, receivers, 0, &m_lmap_elements);
    m_lmap_order.clear();
    // The order list stores pointers into m_lmap_elements, so gathering must be complete before
    // this loop. Adding an element later could reallocate the vector and leave the pointers
    // dangling.
    for (CRElement& element : m_lmap_elements) {
        // Both fields are rewritten for every element, and a missing shader keeps these defaults:
        // opaque, with the plain ambient technique.
        element.translucent = 0;
        element.technique = T_LMAP_AMBIENT_SKY;
        if (const CShader* shader = ElementShader(element)) {
            const uint16_t flags = shader->GetMaterialInfo().flags;
            // DrawElementRuns skips translucent elements, so blended materials put no indirect
            // light into the buffer.
            if (flags & MATERIAL_ALPHA_BLEND)
                element.translucent = 1;
            if (flags & MATERIAL_ALPHATEST)
                element.technique = T_LMAP_AMBIENT_SKY_TRANSPARENT;
        }
        m_lmap_order.push_back(&element);
    }
    // Sorting brings equal techniques together, which keeps the runs long, and then groups
    // light-map pages and materials to save texture and state changes.
    std::sort(m_lmap_order.begin(), m_lmap_order.end(), CompareLightMapElements);

    // 5. Matrices and the indirect scale.
    effect->SetMatrix(effect->GetParamHandle("ViewProj", nullptr), m_frame_matrices.view_proj);
    effect->SetMatrix(effect->GetParamHandle("Proj", nullptr), m_frame_matrices.proj);
    effect->SetMatrix(effect->GetParamHandle("View", nullptr), m_frame_matrices.view);
    // With a scene scale of 1 and a gi_scale of 2 the shader receives 1 * 2 * 0.125 = 0.25.
    // Without a scene the first factor is 1.
    const float indirect = (view.scene ? view.scene->GetWater().m_indirect_illum_scale : 1.0f) * m_settings.gi_scale *
                           kIndirectScale;
    if (FxHandle scale = effect->GetParamHandle("IndirectLightingScale", nullptr))
        effect->SetValue(scale, &indirect, sizeof(float));

    // 6. States.
    const int saved[] = {RENDERSTATE_CULLMODE, RENDERSTATE_ALPHAREF, RENDERSTATE_ALPHATESTENABLE,
                         RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_ZWRITEENABLE};
    // These states are saved but not set, because the material states may change them during the
    // draw loop.
    for (int id : saved)
        device->SaveRenderState(id);
    device->PushRenderState(RENDERSTATE_ALPHAFUNC, CMP_GREATER);
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
    device->PushRenderState(RENDERSTATE_DITHERENABLE, 1);
    // The device kind is kept in a local so that the colour mask is popped only if it was pushed.
    const bool dx9 = m_kind.kind >= DEVICE_DX9;
    if (dx9)
        device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, kColorWriteRGB);
    // The cache is read after the pushes above, so it starts from the values the device really
    // holds. Reading it earlier would make the change tests compare against outdated states.
    t_material_state_cache states = ReadMaterialStates(device);

    // 7. Runs of one technique: the light map on stage 1, an alpha-tested material's texture on 0.
    CElementTextures textures(device);
    // The step captures the state cache by reference and sees the values applied for the current
    // element's material. A new texture is reported as a change so that the loop commits before
    // drawing.
    DrawElementRuns(*this, m_lmap_order, &states, [&](const CRElement& element, CShader*) {
        bool changed = textures.Bind(kLightMapStage, IndirectMap(element));
        // Only alpha testing needs the material's own texture here; opaque elements leave stage 0
        // alone.
        if (states.alpha_test) {
            if (const CShader* shader = ElementShader(element))
                changed = textures.Bind(0, DeviceTexture(device, shader->GetMaterialInfo().textures[0])) || changed;
        }
        return changed;
    });

    // 8. Restore.
    if (dx9)
        device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    device->PopRenderState(RENDERSTATE_DITHERENABLE);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_ALPHAFUNC);
    // Walks the saved list backwards, mirroring the order in which it was saved.
    for (int i = int(std::size(saved)) - 1; i >= 0; --i)
        device->PopRenderState(saved[i]);
    for (int kind : {SAMPLER_MIPFILTER, SAMPLER_MAGFILTER, SAMPLER_MINFILTER})
        device->PopSamplerState(kLightMapStage, kind);
    PopFilterStates(device, 0);
}
