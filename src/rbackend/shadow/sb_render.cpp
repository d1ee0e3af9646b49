// CSBRender: configuration, surfaces, targets, techniques and statistics.
// The drawing of casters is in sb_render_draw.cpp.
#include "rbackend/shadow/sb_render.h"

#include "foundation/rtti/factory_object.h"
#include "rbackend/sb_element.h"
#include "rbackend/shadow/csm_fit.h"
#include "rbackend/shadow/sb_caster_collector.h"
#include "rbackend/shadow/sb_render_utils.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/shadow/shadow_depth_caps.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "rbackend/shadow/smap_surf_pool.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

#include <algorithm>
#include <cstdio>

// Sets up the shadow renderer and hands out its render targets, techniques and statistics line.
// The constructor reads the script and looks the effect up once; Init then builds the surfaces
// from those values and ReleaseSurfaces drops them, so Reinit can repeat the pair. Begin and End
// methods bracket the drawing: a target keeps what was bound before in member fields, and a fill
// opens pass 0 of a technique that EndFill closes. The draw methods set their shader parameters
// through SetMatrix and SetVector, which do nothing without an effect.
CRTTI CSBRender::ms_rtti("CSBRender", sizeof(CSBRender), &CBaseObject::ms_rtti);

namespace {

// Indexed by ETechnique in LookUpEffect, so the order must follow that enum; a name moved alone
// would put another technique in its slot.
constexpr const char* kTechniqueNames[] = {"T_FILL_SB_OPAQUE", "T_FILL_SB_TRANSPARENT", "T_FILL_DSM_OPAQUE",
                                           "T_FILL_DEPTH", "T_DRAW_GRID"};
// Indexed by EParam in the same way: entry i becomes m_params[i].
constexpr const char* kParamNames[] = {"World", "ViewProj", "LightPlane", "DepthAdjust", "DSM_LightPos",
                                       "DepthMask_TC"};
// The element buffer's size as the start-up line gives it.
constexpr int kElementBufferKB = 264;
constexpr int kAtlasMin = 1536, kAtlasMax = 8192;
constexpr uint32_t kStatsBackground = 0xFF0000FFu;

} // namespace

// The lower bound wins over the device limit: device_max 0, which Init passes when there are no
// caps, still gives 1536 by 1024. On a device allowing 4096, a request of 3072 gives tiles of 1024
// and an atlas of 3072 by 2048, while a request of 4096 gives 4095 by 2730, because the division
// drops the remainder.
void SBCascadeAtlasSize(int requested, int device_max, int* width, int* height)
{
    const int tile = std::clamp(std::min(requested, device_max), kAtlasMin, kAtlasMax) / 3;
    *width = 3 * tile;
    *height = 2 * tile;
}

CSBRender::CSBRender(CEngineCore* core, CRendDevice* device, CShader* effect, ISBElementGenerator* generator)
    : m_device(device), m_effect(effect), m_core(core)
{
    // Binding comes first so that the variables are in place when the script is loaded, and their
    // values are read only after it. A script that fails to load is reported and construction goes
    // on.
    BindGlobals();
    AttachMembers();
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
    // Read once here: Reinit keeps this size and the faces computed from it, whereas the unroller
    // and projector sizes are read again by Init.
    m_cube_size = m_smap_cube_size.AsInt();
    m_cube_faces = SBComputeCubeFaces(m_cube_size);
    for (auto& list : m_face_lists)
        list.reserve(256);
    m_custom.reserve(128);
    m_gathered.reserve(kElementCapacity);
    m_csm_params = std::make_unique<t_csm_params>();
    m_collector = std::make_unique<CSBCasterCollector>(generator);
    m_sun_elements.reserve(kElementCapacity);
    for (auto& list : m_cascade_lists)
        list.reserve(kElementCapacity);
    for (auto& leaves : m_cascade_leaves)
        leaves.reserve(kMaxCascadeLeaves);
    LookUpEffect();
    Log("%s: elements buffer %d kB", GetName(), kElementBufferKB);
    m_element_cache = std::make_unique<CSBRElementCache>(generator);
    // With no device the probe is not called and the flag stays false, which sends BeginSMapTarget
    // to the pool's dummy colour surface.
    m_null_rt_ok = m_device && t_shadow_depth_probes::Default().null_rt(m_device) != 0;
    // These are copies, so a reflected member can change without touching its script variable. A
    // new max_csm_tex_size takes effect at the next Init, which sizes the atlas from it.
    m_settings.csm_depth_range = m_csm_depth_range.AsFloat();
    m_settings.max_csm_tex_size = m_max_ssurf_size.AsInt();
}

// In a destructor the virtual call resolves to this class's own ReleaseSurfaces, even when a
// derived class overrides it.
CSBRender::~CSBRender() { ReleaseSurfaces(); }

void CSBRender::BindGlobals()
{
    m_max_ssurf_size.BindInt("max_ssurf_size", this, 3072);
    m_cube_unroller_size.BindInt("cube_unroller_size", this, 32);
    m_smap_cube_size.BindInt("smap_cube_size", this, 128);
    m_csm_projector_tex_sizex.BindInt("csm_projector_tex_sizex", this, 128);
    m_csm_projector_tex_sizey.BindInt("csm_projector_tex_sizey", this, 4);
    m_csm_depth_range.BindFloat("csm_depth_range", this, 2500.0f);
}

void CSBRender::AttachMembers()
{
    // Shared by all instances, since the table describes the class and not one object.
    static bool attached = false;
// The literal 4 is the size of every listed member; the switches are int32_t and go in as MT_B4. A
// member of another width would not fit this macro.
#define RW(member, type) {#member, 0, CV_MEMBER_OFFSET(m_settings.member), 4, type, MF_READ | MF_WRITE, nullptr}
    static CRTTI::t_member_dscr members[] = {
        RW(enable_dcull, MT_B4),       RW(dcull_threshold, MT_F4),  RW(disable_dp, MT_B4),
        RW(disable_ssc, MT_B4),        RW(csm_vs_zbias, MT_F4),     RW(csm_depth_range, MT_F4),
        RW(max_csm_tex_size, MT_I4),   RW(enable_cb_culling, MT_B4), RW(cb_culling_threshold, MT_F4),
        RW(uv_scalex, MT_F4),          RW(uv_scaley, MT_F4),
    };
#undef RW
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/rbackend/shadow_sys/sb_render");
}

void CSBRender::LookUpEffect()
{
    // Without an effect the techniques stay -1 and the parameters null, the values BeginTechnique,
    // SetMatrix and SetVector test for.
    if (!m_effect)
        return;
    for (int i = 0; i < T_COUNT; ++i)
        m_techniques[i] = m_effect->FindTechnique(kTechniqueNames[i]);
    for (int i = 0; i < P_COUNT; ++i)
        m_params[i] = m_effect->GetParamHandle(kParamNames[i], nullptr);
}

// The projector texture, the atlas and the cascades' object are required; the pool and the
// unroller are optional and their failure only leaves them null. To rebuild, go through Reinit: it
// releases first, so no old cascades' object is left holding an atlas that has been replaced.
bool CSBRender::Init()
{
    if (!m_device)
        return false;
    m_projector = std::make_unique<CSMProjectorTexture>();
    if (!m_projector->Create(m_device, m_csm_projector_tex_sizex.AsInt(), this)) {
        m_projector.reset();
        return false;
    }
    int width = 0, height = 0;
    t_caps* caps = m_device->GetCaps();
    SBCascadeAtlasSize(m_settings.max_csm_tex_size, caps ? caps->max_texture_size : 0, &width, &height);
    m_super_surface = std::make_unique<CSMapSuperSurface>(m_device);
    if (!m_super_surface->Init(width, height, -1, -1, false, true)) {
        ReleaseSurfaces();
        return false;
    }
    m_pool = std::make_unique<CSMapSurfPool>(m_device);
    CSMapSurfPool::t_class_spec specs[3];
    for (int i = 0; i < 3; ++i)
        specs[i] = {kPoolClasses[i][0], kPoolClasses[i][1]};
    if (m_pool->Init(specs, 3)) {
        m_dsm_count = kDynamicMaps;
    } else {
        // GetDSMCount now answers 0, and BeginSMapTarget can work only with the NULL colour
        // surface, as the dummy ones belong to the pool.
        m_pool.reset();
        m_dsm_count = 0;
    }
    Log("%.1f MB occupied by DSM cache", double(m_pool ? m_pool->GetMemorySize() : 0) / 1048576.0);
    m_csm = std::make_unique<CShadowCSM2>(m_core);
    // The cascades' object receives a bare pointer to the atlas, so the atlas is made before it,
    // and ReleaseSurfaces resets it before the atlas.
    if (!m_csm->Init(m_super_surface.get())) {
        ReleaseSurfaces();
        return false;
    }
    m_unroller = std::make_unique<CCubeUnroller>(m_device);
    // With a cube size of 128 this passes 768 and 128, six face widths by one, along with the
    // atlas size computed above.
    if (!m_unroller->Init(m_cube_unroller_size.AsInt(), 6 * m_cube_size, m_cube_size, 1.0f, width, height, false))
        m_unroller.reset();
    return true;
}

bool CSBRender::ReleaseSurfaces()
{
    m_projector.reset();
    m_unroller.reset();
    m_csm.reset();
    m_super_surface.reset();
    m_pool.reset();
    m_dsm_count = 0;
    return true;
}

bool CSBRender::Reinit()
{
    ReleaseSurfaces();
    return Init();
}

IDirect3DTexture9* CSBRender::GetSuperSurfaceColorTexture()
{
    return m_super_surface ? m_super_surface->GetColorTexture() : nullptr;
}

bool CSBRender::BeginFrame()
{
    m_element_cache->Reset();
    m_stats = t_stats();
    return true;
}

IDirect3DTexture9* CSBRender::GetProjectorTexture(int* width, int* height)
{
    *width = m_projector ? m_projector->GetWidth() : 0;
    *height = m_projector ? m_projector->GetHeight() : 0;
    return m_projector ? m_projector->GetTexture() : nullptr;
}

IDirect3DCubeTexture9* CSBRender::GetCubeUnrollerTexture()
{
    return m_unroller ? m_unroller->GetCubeTexture() : nullptr;
}

// ---- targets ----

bool CSBRender::BeginSBTarget()
{
    if (!m_super_surface)
        return false;
    // Taken before the push, because setting a render target in Direct3D 9 resets the viewport to
    // the whole target; EndSBTarget restores it after the pop for the same reason. There is one
    // set of saved fields, so a second begin before the end would overwrite them.
    m_device->GetViewport(&m_saved_viewport);
    return m_super_surface->PushTarget(m_device, &m_saved_colour, &m_saved_depth);
}

bool CSBRender::EndSBTarget()
{
    if (!m_super_surface)
        return false;
    const bool popped = m_super_surface->PopTarget(m_device, m_saved_colour, m_saved_depth);
    m_saved_colour = m_saved_depth = nullptr;
    m_device->SetViewport(m_saved_viewport);
    return popped;
}

bool CSBRender::BeginSMapTarget(IDirect3DSurface9* depth_surface, int size)
{
    IDirect3DSurface9* colour = nullptr;
    // The probe alone decides: if NULL targets work but there is no atlas object, colour stays
    // null and the call fails without trying the pool.
    if (m_null_rt_ok)
        colour = m_super_surface ? m_super_surface->GetNullSurface() : nullptr;
    else
        colour = m_pool ? m_pool->GetDummyColorSurface(size) : nullptr;
    if (!colour || !depth_surface)
        return false;
    if (!m_device->PushRenderTarget(0, colour, depth_surface, &m_smap_saved_colour, &m_smap_saved_depth))
        return false;
    // Direct3D clears only inside the viewport, so the viewport is set to the map's square before
    // the clear.
    t_viewport viewport;
    viewport.width = viewport.height = float(size);
    m_device->SetViewport(viewport);
    m_device->Clear(CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
    return true;
}

bool CSBRender::EndSMapTarget()
{
    const int popped = m_device->PopRenderTarget(0, m_smap_saved_colour, m_smap_saved_depth);
    m_smap_saved_colour = m_smap_saved_depth = nullptr;
    return popped != 0;
}

// ---- techniques and parameters ----

bool CSBRender::BeginTechnique(int technique)
{
    int passes = 0;
    if (!m_effect || m_techniques[technique] < 0 || !m_effect->BeginTechnique(m_techniques[technique], &passes))
        return false;
    if (m_effect->BeginEffectPass(0))
        return true;
    // The effect is already begun here, so it is closed again and a false answer leaves nothing
    // open.
    m_effect->End();
    return false;
}

void CSBRender::EndTechnique()
{
    if (!m_effect)
        return;
    m_effect->EndEffectPass();
    m_effect->End();
}

void CSBRender::SetMatrix(int param, const Matrix44& matrix)
{
    if (m_effect && m_params[param])
        m_effect->SetMatrix(m_params[param], matrix);
}

void CSBRender::SetVector(int param, const float* values, int count)
{
    // count is in floats: a light position of 3 is passed as 12 bytes.
    if (m_effect && m_params[param])
        m_effect->SetValue(m_params[param], values, uint32_t(count * sizeof(float)));
}

bool CSBRender::BeginDSMFill() { return BeginTechnique(T_DSM_OPAQUE); }

bool CSBRender::BeginDepthFill()
{
    if (!BeginTechnique(T_DEPTH))
        return false;
    // Set inside the open pass, so it needs a CommitChanges to reach the shader; DrawElements
    // makes one at its first element.
    const float adjust[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    SetVector(P_DEPTH_ADJUST, adjust, 4);
    return true;
}

bool CSBRender::EndFill()
{
    EndTechnique();
    return true;
}

bool CSBRender::BeginGridDraw()
{
    if (!BeginSBTarget())
        return false;
    BeginTechnique(T_GRID);
    return true;
}

bool CSBRender::EndGridDraw()
{
    EndTechnique();
    return EndSBTarget();
}

// ---- statistics ----

std::string CSBRender::FormatStats() const
{
    // The sum of the cascade counts is printed against six times the element count, the total if
    // every element were in all six cascades: 100 elements with 240 drawn read (240/600). The
    // second number of each L pair and the culled count are fixed at 0, and sun_rejected is the lf
    // number.
    const t_stats& s = m_stats;
    int drawn = 0;
    for (int count : s.cascade_elements)
        drawn += count;
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%d O, %d M, %d E, L0(%d,%d) L1(%d,%d) L2(%d,%d) L3(%d,%d) L4(%d,%d) L5(%d,%d) (%d/%d) culled %d "
                  "[lf%d],DSM ((%dC,%dO) (%d G, %dI, %d E, %d F)) [%d,%d,%d]",
                  s.sun_casters, s.meshes, s.elements, s.cascade_elements[0], 0, s.cascade_elements[1], 0,
                  s.cascade_elements[2], 0, s.cascade_elements[3], 0, s.cascade_elements[4], 0,
                  s.cascade_elements[5], 0, drawn, 6 * s.elements, 0, s.sun_rejected, s.dsm_requests,
                  s.unrolled_requests, s.dsm_casters, s.custom_objects, s.dsm_elements, s.faces,
                  s.mask_counters[0], s.mask_counters[1], s.mask_counters[2]);
    return line;
}

void CSBRender::DrawStats(CGFX2D* gfx, float x, float y, float w, float h)
{
    if (!gfx)
        return;
    const std::string line = FormatStats();
    gfx->SetResolution(0, 0);
    // The box goes down before the text so that the text stays on top. Its width is measured from
    // the line, with w as the character width.
    gfx->Rect(x, y, gfx->TextWidth(w, line.c_str()), h, kStatsBackground);
    gfx->Print(0xFFFFFFFFu, x, y, w, h, "%s", line.c_str());
    gfx->Commit();
}
