// t_csm_params: the sun's cascaded shadow maps of one frame. The shadow-buffer
// renderer owns one (CSBRender::GetCSMParams); the scene pass clears it, fills
// the inputs and calls CSBRender::CSM_UpdateFrame, which writes the outputs:
// the light-space box of the whole shadow range (light_u, light_v map a world
// point to 0..1 over it), each cascade's snapped rectangle, side planes and
// view-projection, the sun caster volume, the cascades drawn and the depth
// plane of the maps. The scene pass then hands light_u and light_v (as eight
// floats, "CSMParams") to the shaders.
#pragma once

#include "foundation/math/matrix44.h"

#include <cstdint>

class CCamera;
class CScene;
class CShadowCastersSet;
class CShadowCSM2;
class CSceneObject;
class CWorldVisibleSetCtxImpl;

struct t_csm_params {
    static constexpr int kCascades = 6;
    // The convex outline of eight projected frustum corners has at most eight edges.
    static constexpr int kMaxCasterPlanes = 8;

    // ---- filled by the caller ----
    CShadowCSM2* csm = nullptr;
    CScene* scene_ref = nullptr;                      // the frame's scene (wind sway), or null
    CCamera* camera = nullptr;                        // the view camera (required)
    CShadowCastersSet* ssc_set = nullptr;             // the static sun casters of "$sun_ssc", or null
    CWorldVisibleSetCtxImpl* extra_casters = nullptr; // the world visible set's models, or null
    float time = 0.0f;
    int32_t frame = 0;
    Matrix44 view;
    Matrix44 proj;
    float far_distance = 0.0f;  // the camera's far distance (not read by the update)
    // Around the visible receivers: min x, y, z, max x, y, z; empty unless min x < max x.
    float receiver_box[6] = {};
    CSceneObject* const* caster_nodes = nullptr;  // the frame's candidate dynamic sun casters
    int32_t caster_count = 0;
    float light_dir[3] = {0.0f, -1.0f, 0.0f};  // the sun's direction, not necessarily normalised
    int32_t begin_scene = 0;                    // Begin/End of the atlas also begin/end the scene

    // ---- written by the update ----
    Matrix44 cascade_vp[kCascades];
    float cascade_rect[kCascades][4] = {};         // snapped (min u, max u, min v, max v)
    float cascade_planes[kCascades][4][4] = {};    // outward side planes -X, +X, -Y, +Y
    double light_u[4] = {}, light_v[4] = {}, light_z[4] = {};
    double origin[3] = {};
    double extent_u = 0.0, extent_v = 0.0;
    float caster_planes[kMaxCasterPlanes][4] = {}; // outward, each containing light_dir
    int32_t caster_plane_count = 0;
    uint32_t cascade_mask = 0;                     // bit i: cascade i drawn
    float light_plane[4] = {};                     // "LightPlane": depth along the light / range
};
