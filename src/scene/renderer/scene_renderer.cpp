// CSceneRendererImpl: registration, the frame (camera copy, widescreen,
// camera cut, visible set, device set-up, the back end's frame) and the
// occlusion-map passes.
#include "scene/renderer/scene_renderer.h"

#include "core/attribute/attr_set.h"
#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "mesh/subdiv/vis_filter.h"
#include "render/core/core_render.h"
#include "render/rend_device.h"
#include "render/view_callback.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/helper/static_occluders.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/vis_helper.h"
#include "scene/helper/wrld_subdiv_helper.h"
#include "scene/object/scene_object.h"
#include "scene/render_view.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"

#include <algorithm>
#include <cmath>

// Turns a caller's request into one drawn frame and, ahead of it, fills and builds the occlusion
// map. Render works on a private camera copy: it adjusts, shakes and validates it, compares it
// with the previous frame's and passes it to RenderScene, which gathers the visible set, sets up
// the device and calls the back end. The passes share state: RenderOccludersToHOM finds the scene
// helper that GatherVisibleNodes later hands to the subdivision, and DrawOccluders reuses the
// camera Render stored. The occluder pass and the map build therefore belong before Render. A
// scene change drops the remembered camera, scene and helper.
CRTTI CSceneRendererImpl::ms_rtti("CSceneRendererImpl", sizeof(CSceneRendererImpl), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kRenderGroup = "Render";

CBaseObject* ConstructSceneRenderer(CEngineCore* core, CBaseObject*) { return new CSceneRendererImpl(core); }

// The int itself is not used: its initialiser registers the constructor during static
// initialisation.
[[maybe_unused]] const int g_scene_renderer_registered = AddCoreConstructor("scene_renderer", ConstructSceneRenderer);

// The camera position of a view matrix: -(R^T t).
Vec3 ViewPosition(const Matrix44& v)
{
    // The matrix is row-major with the translation in m[3], m[7] and m[11], so each sum is one
    // column of the rotation times the translation. This replaces a general inverse and holds only
    // while the upper 3x3 is a pure rotation. No rotation and a translation of (0, 0, -10) give
    // the position (0, 0, 10).
    const float* m = v.m;
    return Vec3(-(m[0] * m[3] + m[4] * m[7] + m[8] * m[11]), -(m[1] * m[3] + m[5] * m[7] + m[9] * m[11]),
                -(m[2] * m[3] + m[6] * m[7] + m[10] * m[11]));
}

float RandomUnit() { return RandUnit(Random()); }

}  // namespace

IRenderBackend* GetCoreRenderBackend(CEngineCore* core)
{
    // Null both without a core and when the core's renderer is of another type, so callers have
    // one pointer to test.
    return core ? dynamic_cast<IRenderBackend*>(core->GetRenderer()) : nullptr;
}

CSceneRendererImpl::CSceneRendererImpl(CEngineCore* core)
    : m_core(core),
      m_core_render(core ? core->GetCoreRender() : nullptr),
      m_world_set(std::make_unique<CWorldVisibleSetCtxImpl>(core))
{
    // Static because the table belongs to the class's ms_rtti and not to an instance: a second
    // renderer must not attach it again.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"enable_contrib_culling", 0, CV_MEMBER_OFFSET(enable_contrib_culling), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"enable_scene_subdiv_hw_occl", 0, CV_MEMBER_OFFSET(enable_scene_subdiv_hw_occl), 4, MT_B4,
         MF_READ | MF_WRITE, nullptr},
        {"enable_dynamic_occluders", 0, CV_MEMBER_OFFSET(enable_dynamic_occluders), 4, MT_B4, MF_READ | MF_WRITE,
         nullptr},
        {"dbg_stress_flash_lights", 0, CV_MEMBER_OFFSET(dbg_stress_flash_lights), 4, MT_B4, MF_READ | MF_WRITE,
         nullptr},
        {"wrld_subdiv_use_OBBs", 0, CV_MEMBER_OFFSET(wrld_subdiv_use_OBBs), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"wrld_subdiv_use_SSC", 0, CV_MEMBER_OFFSET(wrld_subdiv_use_SSC), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"auto_adjust_widescreen_fov", 0, CV_MEMBER_OFFSET(auto_adjust_widescreen_fov), 4, MT_B4, MF_READ | MF_WRITE,
         nullptr},
        {"use_vsd_margin", 0, CV_MEMBER_OFFSET(use_vsd_margin), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"widescreen_fov_scale", 0, CV_MEMBER_OFFSET(widescreen_fov_scale), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"contrib_cull_ext", 0, CV_MEMBER_OFFSET(contrib_cull_ext), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sun_shadow_extrusion_dist", 0, CV_MEMBER_OFFSET(sun_shadow_extrusion_dist), 4, MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"cam_pos_invalidate_threshold", 0, CV_MEMBER_OFFSET(cam_pos_invalidate_threshold), 4, MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"cam_rot_invalidate_threshold", 0, CV_MEMBER_OFFSET(cam_rot_invalidate_threshold), 4, MT_F4,
         MF_READ | MF_WRITE, nullptr},
    };
    // The 13 must match the rows of the table above; a new setting needs its row and a higher
    // count.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 13, "kernel/core3d/scene/scene_renderer");
    m_last_camera.SetIdentity();
    // The lists are cleared but not freed between frames, so a frame that stays below these sizes
    // allocates nothing for them.
    m_geometry_nodes.reserve(4096);
    m_shadow_casters.reserve(4096);
    m_lights.reserve(1024);
    if (m_core)
        m_core->AddEventListener(this);
}

CSceneRendererImpl::~CSceneRendererImpl()
{
    // Pairs with AddEventListener in the constructor, so the core does not notify a destroyed
    // object.
    if (m_core)
        m_core->RemoveEventListener(this);
}

void* CSceneRendererImpl::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CSceneRendererIface>(this, crc, code);
}

int CSceneRendererImpl::OnNotify(CCoreEvent* event)
{
    // Null and other events go to the base class; a scene change is answered here and not passed
    // on.
    if (!event || !event->Is(CE_SCENE_CHANGED))
        return CBaseObject::OnNotify(event);
    m_last_camera.SetIdentity();
    // This flag is what makes CameraChanged report a cut; the identity matrix alone would be
    // compared like a real view.
    m_has_last_camera = false;
    // A new scene may take the freed address of the old one: detect it anew.
    ResetScene();
    return 1;
}

IRenderBackend* CSceneRendererImpl::GetRenderer() { return GetCoreRenderBackend(m_core); }

int CSceneRendererImpl::ResetScene()
{
    m_scene = nullptr;
    // The helper and its lookup count are reset together: a count left at 1 would stop
    // RenderOccludersToHOM from searching the new scene.
    m_vis_helper = CObjRef();
    m_vis_helper_lookups = 0;
    return 1;
}

void CSceneRendererImpl::TrackScene(CBaseObject* scene)
{
    // A null scene counts as a change as well. With the same pointer the helper found earlier
    // stays in use.
    if (scene == m_scene)
        return;
    ResetScene();
    m_scene = scene;
}

float CSceneRendererImpl::ClipNear() const
{
    const t_core_render_settings* settings = m_core_render ? m_core_render->GetSettings() : nullptr;
    // The settings hold pointers to the values, so both the settings and the pointer may be
    // missing; 5 is then the near distance. The value is read on each call, so a changed setting
    // acts at once.
    return settings && settings->clip_near ? *settings->clip_near : 5.0f;
}

float CSceneRendererImpl::ClipFar() const
{
    const t_core_render_settings* settings = m_core_render ? m_core_render->GetSettings() : nullptr;
    return settings && settings->clip_far ? *settings->clip_far : 10000.0f;
}

CVisibilityHOM_DX* CSceneRendererImpl::GetHOM()
{
    // Tested on each call, so switching the variable off ends the occluder pass, the map build and
    // the map's use in the visible set alike.
    if (!m_core || m_core->GetScriptVar(CSV_HOM_ENABLED).AsInt() <= 0)
        return nullptr;
    return dynamic_cast<CVisibilityHOM_DX*>(m_core->GetAuxObject());
}

// ---- the frame ----

int CSceneRendererImpl::Render(t_render_request& request)
{
    IRenderBackend* backend = GetRenderer();
    IRenderFX* fx = backend ? backend->GetRenderFX() : nullptr;
    CRendDevice* device = GetCoreRendDevice(m_core);
    // Kept because request.a is about to point at a camera on this function's stack. The returns
    // after that must put the old value back, or the caller keeps a dangling pointer.
    const uintptr_t callers_camera = request.a;
    // The integer holds an IRenderCamera address, so it must be cast back to exactly that type
    // first: the address of the whole CCamera may differ from that of its IRenderCamera base.
    auto* source = dynamic_cast<CCamera*>(reinterpret_cast<IRenderCamera*>(request.a));
    if (!source)
        return 0;
    CCamera camera(*source);
    request.a = reinterpret_cast<uintptr_t>(static_cast<IRenderCamera*>(&camera));

    const t_core_render_settings* settings = m_core_render ? m_core_render->GetSettings() : nullptr;
    int width = 0, height = 0;
    if (device)
        device->GetScreenSize(&width, &height);
    // Without a device width and height stay 0, and this test then keeps the aspect division below
    // from running.
    if (auto_adjust_widescreen_fov && width > 0 && height > 0 && settings && settings->widescreen &&
        *settings->widescreen) {
        const float fx_scaled = camera.GetFovX() * widescreen_fov_scale;
        const float fy_scaled = std::fabs(camera.GetFovY() * widescreen_fov_scale);
        // The small addend keeps the division defined when the vertical angle is 0.
        const float ratio = fx_scaled / (fy_scaled + 0.00001f);
        camera.SetFovX(fx_scaled);
        // The vertical angle shrinks as the screen gets wider than 4:3. Angles of 80 and 60 at
        // scale 1.05 become 84 and 63, a ratio of 1.333; on 1920x1080 the vertical one is then 84
        // / 1.778 = 47.25, while a 4:3 screen keeps 63.
        camera.SetFovY(fx_scaled / ((float(width) / float(height)) * ratio / 1.3333334f));
    }
    if (fx) {
        // The shake follows the widening and precedes the validity and cut tests, so the camera
        // that is tested is the one that is drawn.
        fx->ApplyCameraShake(&camera);
        if (request.post_effects)
            fx->GatherExplosionBlurs(request.post_effects);
    }
    if (!camera.IsValid()) {
        request.a = callers_camera;
        return 0;
    }
    const int changed = CameraChanged(camera);
    // Written only for a valid camera; the early returns leave the caller's value in place.
    request.result = changed;
    // Kept for DrawOccluders, which is given no camera. The copy includes the widening and the
    // shake, but not the clip distances RenderScene sets on its own frame camera.
    m_occluder_camera = camera;
    RenderScene(request, camera, changed);
    request.a = callers_camera;
    return 0;
}

int CSceneRendererImpl::CameraChanged(CCamera& camera)
{
    // With no remembered camera the frame is a cut whatever the thresholds are.
    int changed = m_has_last_camera ? 0 : 1;
    const Matrix44& view = camera.GetViewMatrix();
    if (m_has_last_camera) {
        const Matrix44& last = m_last_camera;
        // A threshold of 0 or less turns this test off. With 30, a move of 40 units between two
        // frames is a cut and one of 20 is not.
        if (cam_pos_invalidate_threshold > 0.0f &&
            Vec3FastDistance(ViewPosition(last), ViewPosition(view)) > cam_pos_invalidate_threshold)
            changed = 1;
        if (cam_rot_invalidate_threshold > 0.0f) {
            // Clamped: rounding may carry the cosine of a full turn-around past -1 (acos NaN).
            const float d = std::clamp(last.m[2] * view.m[2] + last.m[6] * view.m[6] + last.m[10] * view.m[10],
                                       -1.0f, 1.0f);
            // The threshold is in degrees and acos returns radians: 45 * 0.017453294 is about
            // 0.785.
            if (std::fabs(std::acos(d)) > cam_rot_invalidate_threshold * 0.017453294f)
                changed = 1;
        }
    }
    // Stored whether or not the frame was a cut, so the thresholds apply to the change of one
    // frame. Steps of 20 units against a threshold of 30 do not add up to a cut.
    m_last_camera = view;
    m_has_last_camera = true;
    return changed;
}

void CSceneRendererImpl::RenderScene(t_render_request& request, CCamera& camera, int changed)
{
    CV_PERF_MONITOR("RenderScene", kRenderGroup);
    CRendDevice* device = GetCoreRendDevice(m_core);
    IRenderBackend* backend = GetRenderer();
    auto* scene_object = reinterpret_cast<CBaseObject*>(request.b);
    // An object that is no CScene leaves scene null but still gets a frame; only a null
    // scene_object takes the callback path below.
    auto* scene = dynamic_cast<CScene*>(scene_object);
    // Done before the device test, so the scene is followed even when nothing can be drawn.
    TrackScene(scene_object);
    if (!device)
        return;
    if (!scene_object) {
        if (request.view_callback) {
            device->BeginScene();
            request.view_callback->OnBeforeScene(request.time, device);
            request.view_callback->OnAfterScene(request.time, device);
            device->EndScene(1);
        }
        return;
    }
    // Particles and decals are brought to the request's time before the gathering, so that the
    // frame shows their current state.
    if (CParticleSysMgr* particles = scene ? scene->GetParticleSysMgr() : nullptr)
        particles->Update(request.time, -1.0f);
    if (auto* decals = scene ? dynamic_cast<IDecalAtomSource*>(scene->GetDecals()) : nullptr)
        decals->UpdateDecals(request.time);
    if (dbg_stress_flash_lights) {
        // A draw of 0.5 gives int(5 + 7.5) = 12 lights.
        const int count = int(5.0f + 15.0f * RandomUnit());
        SpawnStressFlashLights(camera.GetPosition(), count, 100.0f);
    }

    const float clip_near = ClipNear(), clip_far = ClipFar();
    // Two cameras are in use from here. Culling and the CRenderView take this copy with the clip
    // distances; the device and core set-up take the other with the distances as separate
    // arguments, and BeginFrame takes it as it is.
    CCamera frame_camera(camera);
    frame_camera.SetNear(clip_near);
    frame_camera.SetFar(clip_far);
    CSceneSubdivision::t_visible_set_request visible_set;
    // The box starts inverted, so the first minimum and maximum taken against it replace it.
    Vec3 vis_min(1e9f, 1e9f, 1e9f), vis_max(-1e9f, -1e9f, -1e9f);
    const bool has_world = GatherVisibleNodes(frame_camera, scene, request.time, visible_set, &vis_min, &vis_max);
    // The request's box is merged only when nodes were gathered. A world from x = -100 to 50 and
    // nodes from -20 to 80 give -100 to 80.
    if (!m_geometry_nodes.empty()) {
        vis_min = Vec3(std::min(vis_min.x, visible_set.vis_min.x), std::min(vis_min.y, visible_set.vis_min.y),
                       std::min(vis_min.z, visible_set.vis_min.z));
        vis_max = Vec3(std::max(vis_max.x, visible_set.vis_max.x), std::max(vis_max.y, visible_set.vis_max.y),
                       std::max(vis_max.z, visible_set.vis_max.z));
    }

    t_render_stats& stats = *device->GetStats();
    stats[STAT_GEOMETRY] = int32_t(m_geometry_nodes.size());
    stats[STAT_SUN_SHADOW_CASTERS] = int32_t(m_shadow_casters.size());
    stats[STAT_LIGHTS] = int32_t(m_lights.size());
    stats[STAT_LIGHTS_CULLED] = visible_set.occluded_lights;

    t_viewport viewport;
    // Saved so that viewport changes made while the view is drawn do not outlast the frame; it is
    // put back before EndScene.
    device->GetViewport(&viewport);
    device->SetProjectionParams(camera.GetFovX(), camera.GetFovY(), clip_near, clip_far);
    auto* core_render = dynamic_cast<CCoreRender*>(m_core_render);
    // Bit 0 leaves out BeginScene and EndScene alike; one value decides both, so the pair stays
    // matched.
    const bool own_scene = !(request.flags & 1u);
    if (core_render) {
        core_render->SetCamera(&camera, clip_near, clip_far);
        if (own_scene)
            core_render->BeginScene();
    }
    if (backend) {
        backend->BeginFrame(&camera, device, request.time, 0.0f);
        CRenderView view;
        view.scene = scene;
        view.camera = &frame_camera;
        view.core_render = core_render;
        view.frame_callback = request.view_callback;
        // Depends on whether the scene has a world subdivision, not on what is in view, so the set
        // may be empty.
        view.world = has_world ? m_world_set.get() : nullptr;
        view.request = &request;
        view.visible_nodes = &m_geometry_nodes;
        view.view_lights = &m_lights;
        view.shadow_casters = &m_shadow_casters;
        const float extents[6] = {vis_min.x, vis_min.y, vis_min.z, vis_max.x, vis_max.y, vis_max.z};
        std::copy(extents, extents + 6, view.shadow_extents);
        view.flags = request.flags;
        view.extra_count = visible_set.extra_count;
        view.time = request.time;
        view.camera_cut = changed;
        backend->RenderFrame(view);
        backend->EndFrame(device);
    }
    device->SetViewport(viewport);
    if (core_render && own_scene)
        core_render->EndScene();
}

bool CSceneRendererImpl::GatherVisibleNodes(CCamera& frame_camera, CScene* scene, float time,
                                            CSceneSubdivision::t_visible_set_request& request, Vec3* vis_min,
                                            Vec3* vis_max)
{
    CV_PERF_MONITOR("GatherVisibleNodes", kRenderGroup);
    // The lists hold raw pointers from the last frame, whose objects may be gone, so they are
    // emptied before anything else can read them.
    m_geometry_nodes.clear();
    m_shadow_casters.clear();
    m_lights.clear();
    IRenderBackend* backend = GetRenderer();
    COcclQueryVisFilter* filter = backend ? backend->GetVisFilter() : nullptr;
    const bool wants_casters = backend && backend->AreShadowsEnabled();

    float planes[6][4];
    CalcCullingPlanes(frame_camera, planes);
    request.camera = &frame_camera;
    request.eye = frame_camera.GetPosition();
    if (scene && scene->GetSettings())
        request.sun_dir = scene->GetSunDirection();
    request.shadow_extrusion = sun_shadow_extrusion_dist;
    // The array is on this function's stack: the caller may read the results in the request
    // afterwards, but not the planes.
    request.planes = planes;
    request.plane_count = 6;
    request.visible = &m_geometry_nodes;
    request.lights = &m_lights;
    // With null here m_shadow_casters stays empty, and the frame's caster statistic is 0.
    request.sun_casters = wants_casters ? &m_shadow_casters : nullptr;
    request.occlusion_map = GetHOM();
    // Found by RenderOccludersToHOM, so it is null until that pass has run for this scene with an
    // occlusion map.
    request.vis_helper = static_cast<CBaseObject*>(m_vis_helper.Get());
    // The setting governs the scene's subdivision only; the world query below gets the filter
    // either way.
    request.vis_filter = enable_scene_subdiv_hw_occl ? filter : nullptr;
    request.query_stamp = time;
    request.reserved = 1;
    request.contrib_culling = enable_contrib_culling;
    request.contrib_thresholds[0] = request.contrib_thresholds[1] = contrib_cull_ext;
    if (filter) {
        int gathered = 0, issued = 0, occluded = 0;
        // Earlier results are fetched before this frame's visible set is calculated with the same
        // filter. The next call takes the counts in another order, issued before gathered. A
        // filter comes from the back end, so backend is not null here.
        filter->AsyncGetResults(&gathered, &issued, &occluded);
        backend->SetOcclusionStats(issued, gathered, occluded);
    }
    // The world geometry comes from the world render subdivision: the scene's subdivision then
    // leaves the world nodes out.
    m_world_set->Clear();
    CWorldRenderSubdivImpl* world = FindWorldRenderSubdiv(scene);
    if (world) {
        CWorldRenderSubdivImpl::t_vis_query query;
        query.camera = &frame_camera;
        query.hom = request.occlusion_map;
        query.filter = filter;
        query.set = m_world_set.get();
        query.time = time;
        query.use_obbs = wrld_subdiv_use_OBBs;
        query.use_sun_casters = wrld_subdiv_use_SSC;
        query.use_margin = use_vsd_margin;
        if (filter)
            world->CalcVisibleSetHWOccl(query);
        else
            world->CalcVisibleSet(query);
        m_world_set->GetBox(vis_min, vis_max);
        // Must be set before the subdivision runs, or the world nodes would be gathered a second
        // time as geometry nodes.
        request.excluded_flags |= SCENE_OBJECT_WORLD_NODE;
    }
    CSceneSubdivision* subdivision = scene ? scene->GetSubdivision() : nullptr;
    if (subdivision)
        subdivision->CalcVisibleSet(request);
    return world != nullptr;
}

void CSceneRendererImpl::CalcCullingPlanes(CCamera& camera, float planes[6][4])
{
    // Culling normally ends at the view distance from the script variable; the far clip distance
    // takes its place when distance culling is disabled or there is no core.
    const int32_t* no_distance_culling = m_core ? m_core->GetVarAddrs().disable_distance_culling : nullptr;
    const float far = no_distance_culling && *no_distance_culling
                          ? ClipFar()
                          : (m_core ? m_core->GetScriptVar(CSV_MAX_VISIBILITY_DIST).AsFloat() : ClipFar());
    camera.GetFrustumPlanes(ClipNear(), far, planes);
}

void CSceneRendererImpl::SpawnStressFlashLights(const Vec3& position, int count, float extent)
{
    IRenderBackend* backend = GetRenderer();
    IRenderFX* fx = backend ? backend->GetRenderFX() : nullptr;
    if (!fx)
        return;
    constexpr uint32_t kColour = 0xFFF97D22u;
    for (int i = 0; i < count; ++i) {
        Vec3 point = position;
        // Turns a draw between 0 and 1 into an offset between -extent and extent: 0.75 with an
        // extent of 100 gives 50.
        point.x += (2.0f * RandomUnit() - 1.0f) * extent;
        point.y += (2.0f * RandomUnit() - 1.0f) * extent;
        point.z += (2.0f * RandomUnit() - 1.0f) * extent;
        // Draws of 0.5 give a radius of 30, an intensity of 3 and a lifetime of 0.125 seconds.
        const float radius = 20.0f + 20.0f * RandomUnit();
        const float intensity = 2.5f + RandomUnit();
        const float lifetime = 0.1f + 0.05f * RandomUnit();
        fx->SpawnFlashLight(point, radius, intensity, kColour, kColour, lifetime);
    }
}

// ---- the occlusion map ----

void CSceneRendererImpl::OcclusionPrePass(IRenderCamera* camera, CBaseObject* scene)
{
    if (auto* view = dynamic_cast<CCamera*>(camera))
        RenderOccludersToHOM(view, scene);
}

void CSceneRendererImpl::PreRender() { BuildVisibilityHOM(); }

void CSceneRendererImpl::DrawOccluders()
{
    // Until Render has stored a camera, this is a default-constructed one.
    RenderOccludersToHOM(&m_occluder_camera, m_core ? m_core->GetScene() : nullptr);
}

void CSceneRendererImpl::BuildOcclusionMap() { BuildVisibilityHOM(); }

int CSceneRendererImpl::RenderOccludersToHOM(CCamera* camera, CBaseObject* scene)
{
    CV_PERF_MONITOR("RenderOccludersToHOM", kRenderGroup);
    TrackScene(scene);
    CVisibilityHOM_DX* hom = GetHOM();
    CRendDevice* device = GetCoreRendDevice(m_core);
    // A missing map, scene or device is a normal state here, so the result is 1 as after a full
    // pass.
    if (!hom || !scene || !device)
        return 1;
    if (auto* core_render = dynamic_cast<CCoreRender*>(m_core_render))
        core_render->SetCameraDefaultClip(camera);
    hom->SetViewerPos(camera->GetPosition());
    hom->SetViewMatrix(camera->GetViewMatrix());
    Matrix44 projection;
    // The projection is the one the device holds at this moment, not one worked out from the
    // camera, so the order against the camera set-up above matters.
    device->GetTransform(TRANSFORM_PROJECTION, &projection);
    hom->SetProjMatrix(projection);
    // When the map refuses the pass it is neither cleared nor closed with EndOccluders.
    if (!hom->BeginOccluders(camera, ClipNear(), ClipFar()))
        return 1;
    hom->Clear();
    t_viewport viewport;
    device->GetViewport(&viewport);
    // The scene's static occluders hang on its "$vis_helper", looked up once per scene: the compact
    // mesh in one draw, else the occluders in view one by one.
    if (!m_vis_helper.Get() && m_vis_helper_lookups == 0) {
        if (auto* graph = dynamic_cast<CScene*>(scene)) {
            if (CSceneObject* helper = graph->ObjectForName(CVisHelper::kName))
                m_vis_helper = CObjRef(*helper->GetSceneObjectRef());
        }
        // Counted even when no helper was found, so a scene without one is searched once and not
        // on each pass.
        ++m_vis_helper_lookups;
    }
    auto* vis_helper = dynamic_cast<CVisHelper*>(static_cast<CBaseObject*>(m_vis_helper.Get()));
    if (CSceneStaticOccluders* occluders = vis_helper ? vis_helper->GetStaticOccluders() : nullptr) {
        if (CSceneStaticOccludersMeshImpl* mesh = occluders->GetCompactMesh()) {
            mesh->Draw(device);
            // The mesh draws straight to the device, so its counts have to be reported to the map
            // separately.
            hom->AddOccluderStats(mesh->GetNumTriangles(), mesh->GetNumVertices());
            hom->IncOccluderCount();
        } else {
            m_occluders.clear();
            float planes[6][4];
            CalcCullingPlanes(*camera, planes);
            occluders->GetVisibleOccluders(camera, planes, 6, &m_occluders);
        }
    }
    if (enable_dynamic_occluders) {
        if (IRenderBackend* backend = GetRenderer())
            backend->SubmitElements(hom->GetOccluderEffect());
    }
    device->SetViewport(viewport);
    // No return lies between a successful BeginOccluders and this call, which keeps the two
    // paired.
    hom->EndOccluders();
    return 1;
}

int CSceneRendererImpl::BuildVisibilityHOM()
{
    CV_PERF_MONITOR("BuildVisibilityHOM", kRenderGroup);
    if (CVisibilityHOM_DX* hom = GetHOM())
        hom->Build();
    return 1;
}
