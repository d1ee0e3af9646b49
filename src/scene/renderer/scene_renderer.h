// CSceneRendererImpl: turns a camera looking at a scene into one frame for
// the render back end ("scene_renderer", the core's CSceneRendererIface).
// The core makes the one instance at start-up; the client game calls
// OcclusionPrePass and PreRender (the occluders drawn into the hierarchical
// occlusion map and the map built, both nothing while the core has no map)
// and then Render with its request: the renderer copies the camera, widens it
// for wide screens, lets the render effects shake it, decides from how far it
// moved or turned whether the frame is a camera cut, gathers the visible
// geometry nodes, lights and sun shadow casters from the scene's subdivision
// and hands them to the back end in one CRenderView. Without a scene it only
// runs the request's view callback inside a device scene. Its 13 settings are
// reflected members reached under the core's path step "srenderer". It
// listens to the core's events: a scene change makes the next frame a cut.
// Main thread only.
#pragma once

#include "core/core_imports.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "game/camera/camera.h"
#include "scene/subdivision/scene_subdivision.h"

#include <memory>
#include <utility>
#include <vector>

class CCoreRender;
class CRendDevice;
class CScene;
class CSceneObject;
class CVisibilityHOM_DX;
class CWorldVisibleSetCtxImpl;
class IRenderBackend;

class CSceneRendererImpl : public CBaseObject, public CSceneRendererIface {
    CV_DECLARE_RTTI()

public:
    // Registers with the core's event listeners; the member table is attached on the first one.
    explicit CSceneRendererImpl(CEngineCore* core);
    // Leaves the core's event listeners.
    ~CSceneRendererImpl() override;
    CSceneRendererImpl(const CSceneRendererImpl&) = delete;
    CSceneRendererImpl& operator=(const CSceneRendererImpl&) = delete;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // The scene-changed event forgets the last camera (the next frame is a cut) and the scene.
    int OnNotify(CCoreEvent* event) override;

    // ---- CSceneRendererIface ----
    // One frame of the request's camera (a CCamera) and scene (0: only the view callback) → 0;
    // the request's result is 1 for a camera cut. An invalid camera draws nothing.
    int Render(t_render_request& request) override;
    // The occluders of the core's scene seen from the last frame's camera, then the map built.
    void DrawOccluders() override;
    void BuildOcclusionMap() override;
    // RenderOccludersToHOM and BuildVisibilityHOM under the client game's names.
    void OcclusionPrePass(IRenderCamera* camera, CBaseObject* scene) override;
    void PreRender() override;
    void WorldMoved(float, float) override {}
    int ResetScene() override;

    // The core's render back end, or null.
    IRenderBackend* GetRenderer();
    // Draws the scene's occluders into the core's occlusion map (nothing without one) → 1.
    int RenderOccludersToHOM(CCamera* camera, CBaseObject* scene);
    // Builds the occlusion map's pyramid (nothing without one) → 1.
    int BuildVisibilityHOM();

    // The world visible set of the last frame.
    CWorldVisibleSetCtxImpl* GetWorldVisibleSet() { return m_world_set.get(); }
    // How often "$vis_helper" was looked up since the scene changed (0 or 1).
    int32_t GetVisHelperLookups() const { return m_vis_helper_lookups; }

    // Reflected members (configuration variables, never saved).
    int32_t enable_contrib_culling = 1;
    int32_t enable_scene_subdiv_hw_occl = 1;
    int32_t enable_dynamic_occluders = 0;
    int32_t dbg_stress_flash_lights = 0;
    int32_t wrld_subdiv_use_OBBs = 0;
    int32_t wrld_subdiv_use_SSC = 1;
    int32_t auto_adjust_widescreen_fov = 1;
    int32_t use_vsd_margin = 0;
    float widescreen_fov_scale = 1.05f;
    float contrib_cull_ext = 0.01f;
    float sun_shadow_extrusion_dist = 250.0f;
    float cam_pos_invalidate_threshold = 30.0f;
    float cam_rot_invalidate_threshold = 45.0f;

private:
    // The frame of the valid camera copy: the visible set, the device set-up and the back end.
    void RenderScene(t_render_request& request, CCamera& camera, int changed);
    // Fills the request from the frame camera and the scene, gathers the world visible set from the
    // scene's world render subdivision (its box into vis_min, vis_max) and runs the subdivision's
    // visible set → whether the scene has a world render subdivision.
    bool GatherVisibleNodes(CCamera& frame_camera, CScene* scene, float time,
                            CSceneSubdivision::t_visible_set_request& request, Vec3* vis_min, Vec3* vis_max);
    // The six culling planes of the camera between the clip near distance and the view distance.
    void CalcCullingPlanes(CCamera& camera, float planes[6][4]);
    // Whether the camera moved or turned past the thresholds since the last frame; remembers it.
    int CameraChanged(CCamera& camera);
    void TrackScene(CBaseObject* scene);
    void SpawnStressFlashLights(const Vec3& position, int count, float extent);
    // The core's occlusion map while HOM_enabled is set, else null.
    CVisibilityHOM_DX* GetHOM();
    float ClipNear() const;
    float ClipFar() const;

    CEngineCore* m_core;
    CCoreRenderIface* m_core_render;
    std::unique_ptr<CWorldVisibleSetCtxImpl> m_world_set;
    CBaseObject* m_scene = nullptr;  // the scene seen last; forgotten on the scene-changed event
    CObjRef m_vis_helper;
    int32_t m_vis_helper_lookups = 0;
    // The occluders in view of the current occlusion pass (drawn by the animated models later).
    std::vector<std::pair<CSceneObject*, float>> m_occluders;
    std::vector<CSceneObject*> m_geometry_nodes;
    std::vector<CSceneObject*> m_shadow_casters;
    std::vector<CSceneObject*> m_lights;
    Matrix44 m_last_camera;
    bool m_has_last_camera = false;
    CCamera m_occluder_camera;  // the last frame's camera, for the core's own occluder pass
};
