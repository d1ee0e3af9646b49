// CHLSL_Renderer: registration, the reflected members and script globals,
// construction, the path elements, the commands and the core events.
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/events/core_event.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/host_path.h"
#include "foundation/rtti/link_lists.h"
#include "rbackend/debug/debug_views.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/psys/psys_renderer.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "render/targets/render_target_texture.h"
#include "scene/graph/scene.h"
#include "scene/scene_imports.h"

#include <algorithm>

// Brings the renderer to life and connects it to the rest of the engine. A static link registers
// its factory under "renderer_hlsl"; the constructor then binds the script variables, attaches the
// reflected settings, reserves the frame's lists and starts listening for core events, which the
// destructor ends. Afterwards control arrives from outside by three ways: sub-object paths, named
// commands and core events. Events and the frame code share a clear request, which OnNotify raises
// and TakeClearRequest consumes.
CRTTI CHLSL_Renderer::ms_rtti("CHLSL_Renderer", sizeof(CHLSL_Renderer), &CScriptObject::ms_rtti);

namespace {

// The factory lambda keeps the raw core pointer and hands it to each renderer it creates, so the
// core must outlive the registration.
int RegisterRenderer(CEngineCore* core)
{
    return RegisterCoreFactory(core, "renderer_hlsl", [core] { return new CHLSL_Renderer(core); });
}

// The value is not needed; initialising this constant is what puts RegisterRenderer on the core's
// link list during static initialisation, hence the maybe_unused.
[[maybe_unused]] const int g_hlsl_renderer_registered = AddCoreLink(RegisterRenderer);

// The event that only asks for a one-time frame-buffer clear (posted by no component yet).
const uint8_t kClearRequestEvent[8] = {0x1B, 0xC4, 0xBF, 0xE3, 0xE9, 0x0A, 0x5F, 0x51};

constexpr const char* kPostFXFile = "post_fx.dds";

} // namespace

CHLSL_Renderer::CHLSL_Renderer(CEngineCore* core) : CRendererBase(core), m_dlight_sys(std::make_unique<CDLightCuller>())
{
    // The variables must be bound before anything below reads them: the reserve sizes and the log
    // line take their values through AsInt.
    BindGlobals();
    AttachMembers();
    // The default ambient light: a hemisphere from above, red in both halves, at 0.3.
    m_default_ambient.SetFromHemisphereLight(0.0f, -1.0f, 0.0f, 0xFFFF0000u, 0xFFFF0000u, 7);
    m_default_ambient.ScaleChannels(0.3f, 7);
    // The limits are script variables and may be negative. Clamping to 0 matters because -1 cast
    // to size_t would become a huge size and the reserve would fail.
    m_visible_nodes.reserve(size_t(std::max(0, m_max_visible_nodes.AsInt())));
    m_visible_sh_nodes.reserve(size_t(std::max(0, m_max_visible_sh_nodes.AsInt())));
    m_visible_lmap_nodes.reserve(size_t(std::max(0, m_max_visible_lmap_nodes.AsInt())));
    const size_t further[4] = {2048, 1024, 256, 64};
    for (int i = 0; i < 4; ++i)
        m_node_lists[i].reserve(further[i]);
    // The two stores are arrays of fixed size whose atoms exist from the start, while the lists
    // below only reserve room and begin empty.
    m_atom_store = std::make_unique<CRenderAtom[]>(kAtomStore);
    m_decal_store = std::make_unique<CRenderAtom[]>(kSecondAtomStore);
    m_terrain_atoms.reserve(kAtomStore);
    m_translucent_atoms.reserve(kAtomStore);
    for (auto& list : m_forward_atoms)
        list.reserve(kAtomStore);
    m_lmap_elements.reserve(kMaxLightMapElements);
    m_lmap_order.reserve(kMaxLightMapElements);
    Log("%s: %d max_vis_nodes, %d max_vis_sh_nodes, %d max_vis_lm_nodes, %d max_ratoms", GetName(),
        m_max_visible_nodes.AsInt(), m_max_visible_sh_nodes.AsInt(), m_max_visible_lmap_nodes.AsInt(), kAtomStore);
    // Listening starts last, once the members that OnNotify touches have been set up.
    if (m_core)
        m_core->AddEventListener(this);
}

CHLSL_Renderer::~CHLSL_Renderer()
{
    // Without this the core would keep a pointer to a destroyed listener and notify it on the next
    // event.
    if (m_core)
        m_core->RemoveEventListener(this);
}

void CHLSL_Renderer::BindGlobals()
{
    m_max_visible_nodes.BindInt("max_visible_nodes", this, 8192);
    m_max_visible_sh_nodes.BindInt("max_visible_sh_nodes", this, 8192);
    m_max_visible_lmap_nodes.BindInt("max_visible_lmap_nodes", this, 4096);
    m_spotlight_tex_id.BindString("spotlight_tex_id", this, "DATA\\TEXTURES\\SYSTEM\\spotlight.tga");
    m_waterbump_tex_id.BindString("waterbump_tex_id", this, "DATA\\TEXTURES\\FUNCS\\water_bump.dds");
    m_fx_rt_sizex.BindInt("fx_rt_sizex", this, 512);
    m_fx_rt_sizey.BindInt("fx_rt_sizey", this, 512);
    m_screen_fx_max_rt_sizex.BindInt("screen_fx_max_rt_sizex", this, -1);
    m_screen_fx_min_rt_sizex.BindInt("screen_fx_min_rt_sizex", this, -1);
    m_screen_fx_max_rt_sizey.BindInt("screen_fx_max_rt_sizey", this, -1);
    m_screen_fx_min_rt_sizey.BindInt("screen_fx_min_rt_sizey", this, -1);
    m_screen_fx_depth_bits.BindInt("screen_fx_depth_bits", this, 0);
    m_show_depth_complexity.BindInt("show_depth_complexity", this, 0);
    m_dbg_display_rend_info.BindInt("dbg_display_rend_info", this, 0);
    m_dbg_draw_HOM.BindInt("dbg_draw_HOM", this, 0);
    m_dbg_draw_HOM_stats.BindInt("dbg_draw_HOM_stats", this, 0);
    m_dbg_enable_performance_warnings.BindInt("dbg_enable_performance_warnings", this, 1);
    // This limit and the next feed DrawPerformanceWarnings and match the defaults of
    // t_perf_warning_input, 16 and 8.
    m_dbg_perf_max_dlights.BindInt("dbg_perf_max_dlights", this, 16);
    m_dbg_perf_max_sh_dlights.BindInt("dbg_perf_max_sh_dlights", this, 8);
}

void CHLSL_Renderer::AttachMembers()
{
    // Shared by all renderers: the table describes the class through member offsets, not one
    // object, so attaching it once is enough.
    static bool attached = false;
// The reflected name is the field's own name turned into a string, so renaming a field also
// renames it for whoever looks it up. Each row states a size of 4 bytes, which the field must
// match. is_dx9 is written out by hand because it is readable but not writable.
#define RW(member, type) {#member, 0, CV_MEMBER_OFFSET(m_settings.member), 4, type, MF_READ | MF_WRITE, nullptr}
    static CRTTI::t_member_dscr members[] = {
        RW(use_meshes_subdiv, MT_B4), RW(use_world_rend_subdiv, MT_B4), RW(enable_zfill, MT_B4),
        RW(enable_shadows, MT_B4), RW(enable_water, MT_B4), RW(enable_sky, MT_B4), RW(enable_decals, MT_B4),
        RW(enable_postfx, MT_B4), RW(enable_flashlights, MT_B4), RW(enable_material_maps, MT_B4),
        RW(enable_local_shadows, MT_B4), RW(enable_global_shadows, MT_B4), RW(enable_lightmaps, MT_B4),
        RW(use_fetch4, MT_B4), RW(use_cheap_spotlights, MT_B4), RW(lm_separate_csm_rendering, MT_B4),
        RW(use_occl_query_filter, MT_B4), RW(occl_cull_stat_opt, MT_B4), RW(lm_dlight_use_stencil_fix, MT_B4),
        RW(reflect_world, MT_B4), RW(reflect_lmap_nodes, MT_B4), RW(enable_dsm, MT_B4),
        RW(anims_invalidate_dsm, MT_B4), RW(blur_dsm, MT_B4), RW(interleave_occl_queries, MT_B4),
        RW(enable_water_occl_culling, MT_B4), RW(enable_lbuff_filtering, MT_B4), RW(enable_bloom, MT_B4),
        RW(use_hw_fog, MT_B4), RW(use_sky_occl, MT_B4), RW(enable_lm_dlights, MT_B4),
        RW(enable_soft_shadows, MT_B4), RW(enable_ratoms_dcull, MT_B4), RW(enable_lights_clip_planes, MT_B4),
        RW(enable_lm_material_maps, MT_B4), RW(force_dx8_mode, MT_B4), RW(collapse_materials, MT_B4),
        RW(use_ATI_A2C, MT_B4), RW(lm_spotlights_use_dbranching, MT_B4), RW(csm_ssc_only, MT_B4),
        RW(show_occl_cull_stats, MT_B4), RW(reflect_all, MT_B4), RW(wireframe_overlay, MT_B4),
        RW(clear_framebuffer, MT_B4), RW(enable_rblur, MT_B4), RW(enable_expl_rblur, MT_B4),
        RW(enable_blur, MT_B4), RW(dbg_disable_light_add_blend, MT_B4), RW(dbg_lighting, MT_B4),
        RW(dbg_show_dlight_sys_info, MT_B4), RW(dbg_show_postfx_rt, MT_B4), RW(dbg_lmap_lights_aoe, MT_B4),
        RW(dbg_lmap_show_occl, MT_B4), RW(dbg_lmap_show_activelights, MT_B4), RW(dbg_lmap_show_diff, MT_B4),
        RW(dbg_ignore_mat_rs, MT_B4), RW(dbg_sb, MT_B4), RW(dbg_display_pmon, MT_B4),
        RW(show_smap_supersurf, MT_B4), RW(show_lights_aabbs, MT_B4), RW(show_lm_dlights_complexity, MT_B4),
        RW(show_batches, MT_B4), RW(show_sun_ssc, MT_B4), RW(show_rejected_sun_casters, MT_B4),
        RW(show_dest_alpha, MT_B4), RW(show_vis_query_stats, MT_B4), RW(show_wrld_subdiv_boxes, MT_B4),
        RW(show_spots_complexity, MT_B4), RW(enable_dbg, MT_B4),
        {"is_dx9", 0, CV_MEMBER_OFFSET(m_settings.is_dx9), 4, MT_B4, MF_READ, nullptr},
        RW(max_dlights_per_object, MT_I4), RW(bloom_blur_iters, MT_I4), RW(dbg_pmon_sort_mode, MT_I4),
        RW(tex_filter, MT_I4), RW(tex_anisotropy, MT_I4), RW(dbg_pmon_scope, MT_SS),
        RW(sun_lighting_fudge, MT_F4), RW(sun_ambient_dimming, MT_F4), RW(light_pass_depth_bias, MT_F4),
        RW(light_pass_depth_slope, MT_F4), RW(dsm_depth_bias, MT_F4), RW(dsm_depth_slope, MT_F4),
        RW(rblur_start, MT_F4), RW(rblur_width, MT_F4), RW(rblur_bias, MT_F4), RW(rblur_scale, MT_F4),
        RW(rblur_cx, MT_F4), RW(rblur_cy, MT_F4), RW(blur_width, MT_F4), RW(gi_scale, MT_F4),
        RW(dcull_threshold, MT_F4),
    };
#undef RW
    // Adding or removing a row stops the build here until the count is updated; the 91 in the call
    // below is a separate literal and must change with it.
    static_assert(sizeof(members) / sizeof(members[0]) == 91, "the renderer reflects 91 members");
    AttachMemberTableOnce(attached, this, ms_rtti, members, 91,
                          "kernel/rbackend/renderers/hlsl_renderer/hlsl_renderer");
}

void CHLSL_Renderer::FlushCaches()
{
    CRendererBase::FlushCaches();
    if (m_core)
        if (auto* scene = dynamic_cast<CScene*>(m_core->GetScene()))
            if (CSceneService* light_maps = scene->GetLightMaps())
                light_maps->FlushCaches();
    m_dlight_sys->ResetOcclusionCache();
    // Tests the filter itself, not GetVisFilter, so its cache is reset even while
    // use_occl_query_filter is off.
    if (m_vis_filter)
        m_vis_filter->ResetVisCache();
    m_visible_nodes.clear();
    m_visible_sh_nodes.clear();
    m_visible_lmap_nodes.clear();
    for (auto& list : m_node_lists)
        list.clear();
    m_zfill_elements.clear();
    m_occl_query_pending = 0;
}

int CHLSL_Renderer::QueryBackendCode()
{
    // Reports the call as an error and returns 0, so the result carries no information about the
    // backend.
    Error("%s: internal error: QueryBackendCode is not supported", GetName());
    return 0;
}

COcclQueryVisFilter* CHLSL_Renderer::GetVisFilter()
{
    // Null has two causes, no filter or the setting switched off, so callers must check the result
    // before using it.
    return m_settings.use_occl_query_filter ? m_vis_filter.get() : nullptr;
}

void CHLSL_Renderer::SetOcclusionStats(int issued, int gathered, int occluded)
{
    m_occl_stats.issued = issued;
    // Every issued query counts as one tested node. Issued 40, gathered 38 and occluded 10 make
    // DrawVisQueryStats print "queries issued 40, queries ready 38, culling 30/40".
    m_occl_stats.tested = issued;
    m_occl_stats.ready = gathered;
    m_occl_stats.occluded = occluded;
}

int CHLSL_Renderer::AreShadowsEnabled()
{
    // Three conditions must hold together: a shadow renderer exists, the device kind is DEVICE_DX9
    // and the setting is on.
    return m_sb_render && m_kind.kind == DEVICE_DX9 && m_settings.enable_shadows ? 1 : 0;
}

int CHLSL_Renderer::TakeClearRequest()
{
    // Reading the request also clears it, so one request leads to one clear. Several events before
    // the next call merge into a single request.
    const int request = m_clear_request;
    m_clear_request = 0;
    return request;
}

CBaseObject* CHLSL_Renderer::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    // The two arrays run in parallel, so an object and its name must stay at the same index. The
    // cascade object is reached through the shadow renderer and is null without it.
    CBaseObject* const candidates[] = {m_sb_render ? m_sb_render->GetCSM() : nullptr, m_sb_render.get(),
                                       m_dlight_sys.get(), m_vis_filter.get()};
    const char* const names[] = {"csm", "sbsys", "dlight", "hw_occl"};
    for (int i = 0; i < 4; ++i) {
        // An absent object is passed over even if its name matches, and the path then goes to the
        // base class. On a match, consumed is 1 because a single path element was used.
        if (candidates[i] && path.IsString(0, names[i])) {
            *consumed = 1;
            return candidates[i];
        }
    }
    return CRendererBase::GetSubObject(path, consumed);
}

bool CHLSL_Renderer::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    // The value -1 means the command is not known here, 0 that it failed and 1 that it succeeded.
    // Only -1 passes the call on, so a failed save still counts as handled.
    int answer = -1;
    if (path.IsString(0, "SavePostFX_RT")) {
        answer = SavePostFXTarget();
    } else if (path.IsString(0, "FlushCaches")) {
        FlushCaches();
        answer = 1;
    } else if (path.IsString(0, "LMgrInfo")) {
        PrintLightMapInfo();
        answer = 1;
    }
    if (answer < 0)
        return CScriptObject::CVarCall(path, args, result);
    // The command has already run by now; a caller that left no room in the result just does not
    // get the answer.
    if (result.GetSize() >= 1)
        result.SetBool(0, answer != 0);
    return true;
}

int CHLSL_Renderer::SavePostFXTarget()
{
    const std::string path = DebugFilePath(m_core, kPostFXFile);
    // An empty path, a missing target or a target without a surface all give 0, which the
    // SavePostFX_RT command reports as false.
    if (!m_screen_target || !m_screen_target->GetSurface() || path.empty())
        return 0;
    return DxSaveSurfaceDDS(m_screen_target->GetSurface(), HostPath(path.c_str()).c_str()) ? 1 : 0;
}

void CHLSL_Renderer::PrintLightMapInfo()
{
    auto* scene = m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
    // Prints nothing when the core, the scene or its light maps are absent; LMgrInfo answers true
    // even then.
    if (CSceneService* light_maps = scene ? scene->GetLightMaps() : nullptr)
        light_maps->PrintInfo(this);
}

int CHLSL_Renderer::OnNotify(CCoreEvent* event)
{
    if (!event)
        return 0;
    if (event->Is(CE_DEVICE_LOST)) {
        // Direct3D 9 cannot reset a device while render targets are still held, so the target is
        // dropped on loss and rebuilt on reset.
        ReleaseScreenTarget();
        if (m_vis_filter)
            m_vis_filter->OnDeviceLost();
    } else if (event->Is(CE_DEVICE_RESET)) {
        // Creates the target only if none is held, so a reset that follows no loss keeps the
        // existing one.
        if (m_device && !m_screen_target)
            CreateScreenTarget();
        if (m_vis_filter)
            m_vis_filter->OnDeviceReset();
        // After a reset the buffers hold no defined image, so a clear is requested for the next
        // caller of TakeClearRequest.
        m_clear_request = 1;
    } else {
        const CCoreEvent clear(kClearRequestEvent);
        // Both halves of the event code must match. Any other event is ignored, and the method
        // returns 0 in every case.
        if (event->m_code0 == clear.m_code0 && event->m_code1 == clear.m_code1)
            m_clear_request = 1;
    }
    return 0;
}
