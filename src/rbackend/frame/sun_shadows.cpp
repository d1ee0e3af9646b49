// CHLSL_Renderer::UpdateSunShadows: the cascade record of one view handed to
// the shadow-buffer renderer, and the cascades' light-space planes to the
// shading effect.
#include "rbackend/renderer/hlsl_renderer.h"

#include "game/camera/camera.h"
#include "rbackend/shadow/csm_params.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/tech/tech_slots.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/helper/ssc_helper.h"
#include "scene/renderer/world_visible_set.h"

namespace {

// The static sun casters of the scene's "$sun_ssc" helper, or null.
CShadowCastersSet* SunStaticCasters(CScene* scene)
{
    // A missing scene, a missing object and an object of another type all end as null here,
    // because dynamic_cast passes a null pointer through.
    auto* helper =
        scene ? dynamic_cast<CStaticShadowCastersSetHelper*>(scene->FindObject(CStaticShadowCastersSetHelper::kName))
              : nullptr;
    return helper ? helper->GetSubdivision() : nullptr;
}

} // namespace

// Needs m_sb_render, which RenderScene tests before calling. The method refills the record that
// m_sb_render keeps, runs the cascade update on it, then reads the resulting planes back from the
// same record.
void CHLSL_Renderer::UpdateSunShadows(const CRenderView& view)
{
    t_csm_params* params = m_sb_render->GetCSMParams();
    *params = t_csm_params();
    params->scene_ref = view.scene;
    params->camera = view.camera;
    params->ssc_set = SunStaticCasters(view.scene);
    params->extra_casters = dynamic_cast<CWorldVisibleSetCtxImpl*>(view.world);
    params->time = view.time;
    params->frame = int32_t(GetFrameCounter());
    if (view.camera) {
        params->view = view.camera->GetViewMatrix();
        params->far_distance = view.camera->GetFar();
    }
    m_device->GetTransform(TRANSFORM_PROJECTION, &params->proj);
    for (int k = 0; k < 6; ++k)
        params->receiver_box[k] = view.shadow_extents[k];
    // The record borrows the vector's storage, so m_visible_sh_nodes must not grow or shrink
    // before CSM_UpdateFrame has run. Otherwise both fields keep the defaults from the reset
    // above.
    if (!m_settings.csm_ssc_only && !m_visible_sh_nodes.empty()) {
        params->caster_nodes = m_visible_sh_nodes.data();
        params->caster_count = int32_t(m_visible_sh_nodes.size());
    }
    params->csm = m_sb_render->GetCSM();
    const Vec3 sun = view.scene ? view.scene->GetSunDirection()
                                : Vec3(m_sun_dir[0], m_sun_dir[1], m_sun_dir[2]);
    params->light_dir[0] = sun.x;
    params->light_dir[1] = sun.y;
    params->light_dir[2] = sun.z;
    params->begin_scene = 0;
    // Must run after the record is filled and before light_u and light_v are read, since nothing
    // else in this method sets those two after the reset.
    m_sb_render->CSM_UpdateFrame(params);

    // Eight floats in one block: light_u in 0 to 3, light_v in 4 to 7, each narrowed to float.
    float planes[8];
    for (int k = 0; k < 4; ++k) {
        planes[k] = float(params->light_u[k]);
        planes[4 + k] = float(params->light_v[k]);
    }
    SetStdParam(SP_CSM_PARAMS, planes, sizeof(planes));
}
