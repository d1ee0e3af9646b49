// CHLSL_Renderer's per-object light batches: the light blocks of the shading
// effect for an object's light set, and its ambient spherical harmonics.
#include "rbackend/renderer/hlsl_renderer.h"

#include "rbackend/dlight/dlight_culler.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/dlight/light_batch.h"
#include "rbackend/shadow/spot_shadow_masks.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light.h"

// Turns an object's light set into float blocks and uploads each as one standard parameter of the
// shading effect. The sets come from the dynamic light system, and the packing itself is done by
// the light_batch helpers. The spot path also finds each light's shadow mask, following the light
// to its scene and that scene's light manager.
const t_light_set* CHLSL_Renderer::GetFrameLightSets(int* count)
{
    *count = 0;
    return m_dlight_sys ? m_dlight_sys->GetLightSets(count) : nullptr;
}

// Slot 0 means the light has no mask; a missing link anywhere along the chain also gives null.
IDirect3DBaseTexture9* CHLSL_Renderer::GetSpotShadowMap(CLight* light)
{
    const int32_t slot = light ? light->GetSpotMaskSlot() : 0;
    CScene* scene = slot ? light->GetScene() : nullptr;
    CLightMgr* lights = scene ? scene->GetLightMgr() : nullptr;
    auto* masks = lights ? dynamic_cast<CDynamicSpotShadowMaskMgrImpl2*>(lights->GetShadowMaskMgr()) : nullptr;
    return masks ? masks->GetMapTexture(slot) : nullptr;
}

// A set without point lights uploads nothing, so the parameter keeps its previous block.
void CHLSL_Renderer::SetPointLightsBatch(const t_light_set* set, float scale)
{
    if (!set || set->points == 0)
        return;
    float block[light_batch::kPointBlockFloats];
    light_batch::PackPointLights(set->lights, set->count, scale, block);
    SetStdParam(SP_POINT_LIGHTS, block, sizeof(block));
}

int CHLSL_Renderer::SetSpotLightsBatch(const t_light_set* set, float scale, IDirect3DBaseTexture9* shadow_maps[3])
{
    if (!set || set->spots == 0)
        return 1;
    CLight* spots[light_batch::kSpotLightsPerObject];
    const int taken = light_batch::TakeSpotLights(set->lights, set->count, spots);
    float block[light_batch::kSpotBlockFloats];
    light_batch::PackSpotLights(spots, taken, scale, block);
    for (int j = 0; j < taken; ++j) {
        IDirect3DBaseTexture9* map = GetSpotShadowMap(spots[j]);
        // Only the entries for the lights taken are written; the rest of the caller's array stays
        // as it was.
        if (shadow_maps)
            shadow_maps[j] = map;
        // Has to come after the packing, which fills the block, and before the upload.
        if (!map)
            light_batch::ClearSpotProjection(block, j);
    }
    SetStdParam(SP_SPOT_LIGHTS, block, sizeof(block));
    return 1;
}

// Uploads the lights as packed, without the mask lookup and projection clearing of
// SetSpotLightsBatch.
int CHLSL_Renderer::SetSpotLightConstants(CLight* const* lights, int count, float scale)
{
    float block[light_batch::kSpotBlockFloats];
    light_batch::PackSpotLights(lights, count, scale, block);
    return SetStdParam(SP_SPOT_LIGHTS, block, sizeof(block));
}

int CHLSL_Renderer::SetSHLighting(CSphericalHarmonics& light, float scale, float flag)
{
    float block[light_batch::kSHBlockFloats];
    light_batch::PackSHLighting(light, scale, flag, block);
    SetStdParam(SP_SH_LIGHTING, block, sizeof(block));
    return 1;
}
