// CHLSL_Renderer's start-up and shutdown: the system textures, the device
// kind, the effect shaders with their technique tables, the post-effect
// render targets, and the texture filtering the frame passes set per stage.
#include "rbackend/renderer/hlsl_renderer.h"

#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/psys/psys_renderer.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/tech/tech_tree.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "render/render_types.h"
#include "render/shader/shader_cache.h"
#include "render/targets/render_target_texture.h"

namespace {

// Init builds the renderer in dependency order: the base start-up stores the device, the device
// kind decides whether a shadow renderer is made, and the loaded effects feed the technique
// tables, the particle renderer and the shadow renderer. Only a failed base start-up or a failed
// effect load stops it; a missing shadow renderer or render target is logged and start-up goes on.
// The free functions turn caps and configuration values into choices without touching renderer
// state. Done takes everything down while the device pointer is still set, and the base class
// clears that pointer last.
constexpr const char* kEffectFiles[REFFECT_COUNT] = {
    "DATA\\HLSL10\\shading.shader",     "DATA\\HLSL10\\system.shader",   "DATA\\HLSL10\\shadows.shader",
    "DATA\\HLSL10\\img_process.shader", "DATA\\HLSL10\\lightmap.shader",
};

// The textures loaded by name at fixed flags; water bump and spot light come from the script.
constexpr const char* kWhiteTexture = "DATA\\TEXTURES\\white.tga";
constexpr const char* kEnvCube = "DATA\\TEXTURES\\SYSTEM\\env.dds";
constexpr const char* kNormalizerCube = "DATA\\TEXTURES\\SYSTEM\\normalizercubemap.dds";

// The log names and sizes of the formats the post-effect targets use.
struct t_format_info {
    int format;
    const char* name;
    int bytes;
};
constexpr t_format_info kFormats[] = {
    {PIXELFORMAT_A8R8G8B8, "A8R8G8B8", 4}, {PIXELFORMAT_DEPTH16, "DEPTH16", 2},
    {PIXELFORMAT_DEPTH24STENCIL8, "DEPTH24STENCIL8", 4}, {PIXELFORMAT_DEPTH32, "DEPTH32", 4},
    {PIXELFORMAT_NONE, "NONE", 0},
};

// Falls back to the NONE row for a format the table lacks, so callers always get a printable name
// and a byte count.
const t_format_info& FormatInfo(int format)
{
    for (const t_format_info& info : kFormats)
        if (info.format == format)
            return info;
    // The index is fixed, so NONE has to stay the fifth row when formats are added.
    return kFormats[4];
}

// The minor version counts only when the majors are equal: 2.0 satisfies a wanted 1.4 although its
// minor is lower.
bool AtLeast(int major, int minor, int want_major, int want_minor)
{
    return major > want_major || (major == want_major && minor >= want_minor);
}

// The techniques of the main effect as the technique tree reads them.
class CEffectTechniques : public CTechniqueEnumerator {
public:
    explicit CEffectTechniques(CDX9_HLSL_Shader* effect) : m_effect(effect) {}
    int GetTechniqueCount() override { return m_effect->GetTechniqueCount(); }
    const char* GetTechniqueName(int index) override { return m_effect->GetTechniqueName(index); }
    // Returns how many handles it wrote, 0 or 1; on 0 both outputs keep what the caller had in
    // them.
    int GetTechniqueHandles(const char* name, CDX9_HLSL_Shader** effect, int* technique) override
    {
        const int index = m_effect->FindTechnique(name);
        if (index < 0)
            return 0;
        *effect = m_effect;
        *technique = index;
        return 1;
    }

private:
    // Borrowed from the renderer's effect table, not owned.
    CDX9_HLSL_Shader* m_effect;
};

} // namespace

// The names are indexed by the kind's value, so their order must follow the enum; a value outside
// the range gets the first name.
const char* DeviceKindName(int kind)
{
    static const char* const names[] = {"NOT_DETECTED", "GENERIC", "DX8", "DX8_PLUS", "DX9"};
    return kind >= DEVICE_NOT_DETECTED && kind <= DEVICE_DX9 ? names[kind] : "NOT_DETECTED";
}

// Tests the kinds from the most capable down, so the first match wins. A device with ps 2.0, vs
// 2.0 and 4 textures misses the 6 that DX9 needs, but 2.0 also passes the 1.4 test, so it becomes
// DX8_PLUS.
t_device_kind DetectDeviceKind(const t_caps& caps, bool nvidia)
{
    t_device_kind out;
    out.ps_major = caps.ps_major;
    out.ps_minor = caps.ps_minor;
    out.vs_major = caps.vs_major;
    out.vs_minor = caps.vs_minor;
    const int stages = caps.max_simultaneous_textures;
    // Worked out from the reported versions before the NVIDIA case below may overwrite them.
    out.sm3 = AtLeast(out.ps_major, out.ps_minor, 3, 0) && AtLeast(out.vs_major, out.vs_minor, 3, 0) ? 1 : 0;
    const bool vs11 = AtLeast(out.vs_major, out.vs_minor, 1, 1);
    if (AtLeast(out.ps_major, out.ps_minor, 2, 0) && AtLeast(out.vs_major, out.vs_minor, 2, 0) && stages >= 6)
        out.kind = DEVICE_DX9;
    else if (vs11 && AtLeast(out.ps_major, out.ps_minor, 1, 4) && stages >= 4)
        out.kind = DEVICE_DX8_PLUS;
    else if (vs11 && AtLeast(out.ps_major, out.ps_minor, 1, 1) && stages >= 4)
        out.kind = DEVICE_DX8;
    else
        out.kind = DEVICE_GENERIC;
    // Replaces whatever the chain chose: an NVIDIA device with ps 2.0 and vs 2.0 is reported as
    // 1.1 and DX8, which also means Init makes no shadow renderer for it.
    if (nvidia && !out.sm3) {
        out.ps_major = out.vs_major = 1;
        out.ps_minor = out.vs_minor = 1;
        out.kind = DEVICE_DX8;
    }
    return out;
}

// Clamps a back-buffer dimension, where a bound of zero or less stands for the back-buffer size
// itself. With 1920, no minimum and a maximum of 1024 the result is 1024; with 800, a minimum of
// 1024 and no maximum it is 1024. The minimum is tested first, so it wins when the two bounds
// contradict each other.
int ScreenTargetExtent(int back_buffer, int min_size, int max_size)
{
    const int lower = min_size > 0 ? min_size : back_buffer;
    const int upper = max_size > 0 ? max_size : back_buffer;
    return back_buffer < lower ? lower : std::min(back_buffer, upper);
}

// A depth other than 16, 24 or 32 bits yields NONE, which CreateScreenTarget takes as a target
// without a depth buffer.
int ScreenTargetDepthFormat(int depth_bits)
{
    switch (depth_bits) {
    case 16:
        return PIXELFORMAT_DEPTH16;
    case 24:
        return PIXELFORMAT_DEPTH24STENCIL8;
    case 32:
        return PIXELFORMAT_DEPTH32;
    default:
        return PIXELFORMAT_NONE;
    }
}

int DynamicLightBudget(int shadow_maps)
{
    return shadow_maps > 0 ? shadow_maps : CHLSL_Renderer::kDefaultDynamicLights;
}

int CHLSL_Renderer::Init(CRenderDeviceIface* device)
{
    // The base call sets m_device, which every step below uses.
    if (!CRendererBase::Init(device))
        return 0;
    LoadSystemTextures();
    DetectDevice();
    Log("%s: running on %s device", GetName(), DeviceKindName(m_kind.kind));
    m_vis_filter = std::make_unique<COcclQueryVisFilterImpl>(m_device);
    // The textures and the visibility filter made so far stay in place on this exit; Done is what
    // releases them.
    if (!LoadEffects())
        return 0;
    ResolveTechniques();
    m_psys_renderer = std::make_unique<CPSysRenderer>(m_core, m_effects[REFFECT_SHADING]);
    if (m_kind.kind == DEVICE_DX9)
        CreateSBRender();
    // Has to follow CreateSBRender, because the limit is the shadow renderer's map count. Without
    // that renderer, or with a count of zero, the default applies. The light system and its culler
    // get the same number so that they agree.
    m_dlight_count = DynamicLightBudget(m_sb_render ? m_sb_render->GetDSMCount() : 0);
    m_dlight_sys->SetMaxFrameLights(m_dlight_count);
    m_dlight_sys->GetCuller()->SetFrameLightLimit(m_dlight_count);
    if (m_fx_rt_sizex.AsInt() != 0 && m_fx_rt_sizey.AsInt() != 0)
        CreateFxTargets();
    CreateScreenTarget();
    // The sky's occlusion query: a query issued in one frame decides the next frame's sky.
    if (m_vis_filter->IsInitialized())
        m_occl_query = m_device->CreateOcclusionQuery();
    // No query has been issued yet, so the first frame has no result to wait for.
    m_occl_query_pending = 0;
    return 1;
}

// Needs the shadow effect from LoadEffects. When the renderer's own Init fails it is dropped
// again, so a non-null m_sb_render means one that started successfully.
void CHLSL_Renderer::CreateSBRender()
{
    m_sb_render =
        std::make_unique<CSBRender>(m_core, m_device, m_effects[REFFECT_SHADOWS], GetShadowElementGenerator());
    if (m_sb_render->Init())
        return;
    Error("%s: failed to init SB-renderer", GetName());
    m_sb_render.reset();
}

// A script value that yields no string leaves its texture at 0, the handle value that Done skips.
void CHLSL_Renderer::LoadSystemTextures()
{
    const char* spotlight = m_spotlight_tex_id.AsString();
    const char* water_bump = m_waterbump_tex_id.AsString();
    m_textures[TEX_WHITE] = m_device->LoadTexture(kWhiteTexture, 8);
    m_textures[TEX_WATER_BUMP] = water_bump ? m_device->LoadTexture(water_bump, 8) : 0;
    m_textures[TEX_SPOTLIGHT] = spotlight ? m_device->LoadTexture(spotlight, 8) : 0;
    m_textures[TEX_ENV_CUBE] = m_device->LoadTexture(kEnvCube, 256);
    m_textures[TEX_NORMALIZER] = m_device->LoadTexture(kNormalizerCube, 296);
}

void CHLSL_Renderer::DetectDevice()
{
    int32_t device_id = 0;
    int32_t vendor_id = 0;
    // Without readable ids both vendor flags stay off, and the device is judged by its caps alone.
    const bool ids = GetGPUIds(&device_id, &vendor_id) != 0;
    const bool nvidia = ids && IsNvidiaGPUIds(device_id, vendor_id);
    m_ati = ids && IsAtiGPUIds(device_id, vendor_id) ? 1 : 0;
    t_caps* caps = m_device->GetCaps();
    // Missing caps count as the generic kind, which keeps the DX9-only parts off.
    m_kind = caps ? DetectDeviceKind(*caps, nvidia) : t_device_kind{DEVICE_GENERIC};
    m_settings.is_dx9 = m_kind.kind == DEVICE_DX9 ? 1 : 0;
    int df16 = 0;
    int df24 = 0;
    m_df24 = DetectDepthTextureFormat(m_device, &df16, &df24) && df24 ? 1 : 0;
}

// Goes on after a failure so that the log names every effect that would not load. The compile
// check on the main effect runs only when nothing failed, because its pointer may otherwise be
// null.
int CHLSL_Renderer::LoadEffects()
{
    CShaderCache* cache = m_device->GetShaderCache();
    int failed = 0;
    for (int i = 0; i < kEffects; ++i) {
        // Without a cache each handle is 0, so the loop never reaches the cache call further down.
        m_effect_handles[i] = cache ? cache->GetShaderNoFallback(kEffectFiles[i]) : 0;
        if (!m_effect_handles[i]) {
            Error("Error loading shader \"%s\"", kEffectFiles[i]);
            ++failed;
            continue;
        }
        // The handle is kept even when the object is of another type, so Done can still release
        // it.
        m_effects[i] = dynamic_cast<CDX9_HLSL_Shader*>(cache->GetShaderObject(m_effect_handles[i]));
        if (!m_effects[i]) {
            Error("%s: shader \"%s\" is no HLSL effect", GetName(), kEffectFiles[i]);
            ++failed;
        }
    }
    // Every world pass draws with the main effect: without it compiled there is nothing to draw.
    if (!failed && !m_effects[REFFECT_SHADING]->GetEffect()) {
        Error("%s: the main effect \"%s\" did not compile; the renderer cannot start", GetName(),
              kEffectFiles[REFFECT_SHADING]);
        ++failed;
    }
    return failed == 0 ? 1 : 0;
}

// Runs after LoadEffects, since it reads the compiled effects. The tree is filled first because
// the slot lookup searches it.
void CHLSL_Renderer::ResolveTechniques()
{
    m_tech_tree = std::make_unique<CRTechTree>();
    // This adapter is gone when the method returns, so the tree may use it only during its Init.
    CEffectTechniques techniques(m_effects[REFFECT_SHADING]);
    m_tech_tree->Init(&techniques);
    m_tech_slots = std::make_unique<CTechSlots>();
    m_tech_slots->ResolveTechniqueSlots(m_effects, m_tech_tree.get());
    m_tech_slots->ResolveSystemTechniques(m_effects);
    m_tech_slots->ResolveStandardParams(m_effects[REFFECT_SHADING]);
}

// Makes both targets or neither: if the second one fails, the first is destroyed and both pointers
// end up null. Start-up continues in that case.
void CHLSL_Renderer::CreateFxTargets()
{
    const int width = m_fx_rt_sizex.AsInt();
    const int height = m_fx_rt_sizey.AsInt();
    m_fx_targets[FX_RT_DEPTH] = m_device->CreateRenderTargetTexture(width, height, PIXELFORMAT_A8R8G8B8, 1,
                                                                    PIXELFORMAT_DEPTH16);
    m_fx_targets[FX_RT_PLAIN] = m_device->CreateRenderTargetTexture(width, height, PIXELFORMAT_A8R8G8B8, 0,
                                                                    PIXELFORMAT_NONE);
    if (m_fx_targets[FX_RT_DEPTH] && m_fx_targets[FX_RT_PLAIN])
        return;
    Error("cannot init post-fx render targets");
    ReleaseTarget(m_fx_targets[FX_RT_DEPTH]);
    ReleaseTarget(m_fx_targets[FX_RT_PLAIN]);
}

void CHLSL_Renderer::CreateScreenTarget()
{
    int back_width = 0;
    int back_height = 0;
    m_device->GetScreenSize(&back_width, &back_height);
    const int width = ScreenTargetExtent(back_width, m_screen_fx_min_rt_sizex.AsInt(), m_screen_fx_max_rt_sizex.AsInt());
    const int height =
        ScreenTargetExtent(back_height, m_screen_fx_min_rt_sizey.AsInt(), m_screen_fx_max_rt_sizey.AsInt());
    // The depth format also decides the flag passed at creation: it is 1 for a real format and 0
    // for NONE.
    const int depth_format = ScreenTargetDepthFormat(m_screen_fx_depth_bits.AsInt());
    const t_format_info& colour = FormatInfo(PIXELFORMAT_A8R8G8B8);
    const t_format_info& depth = FormatInfo(depth_format);
    m_screen_target = m_device->CreateRenderTargetTexture(width, height, PIXELFORMAT_A8R8G8B8,
                                                          depth_format != PIXELFORMAT_NONE ? 1 : 0, depth_format);
    if (!m_screen_target) {
        Error("Error initializing post-FX render target %dx%d, fmt %s:%s", width, height, colour.name, depth.name);
        return;
    }
    // The leading double keeps the whole product out of integer range limits. A 1024x768 target
    // with DEPTH24STENCIL8 takes 8 bytes a pixel, which gives 6.0 MB.
    const double megabytes = double(colour.bytes + depth.bytes) * width * height / 1048576.0;
    Log("Initialized post-FX render target %dx%d, fmt %s:%s, %.1f MB", width, height, colour.name, depth.name,
        megabytes);
}

// Takes the pointer by reference and nulls it, so a second call on the same target does nothing.
void CHLSL_Renderer::ReleaseTarget(CRenderTargetTexture*& target)
{
    if (target && m_device)
        m_device->DestroyRenderTargetTexture(target);
    target = nullptr;
}

void CHLSL_Renderer::ReleaseScreenTarget() { ReleaseTarget(m_screen_target); }

void CHLSL_Renderer::Done(CRenderDeviceIface* device)
{
    // These two were built on the effect pointers, so they go before the effects are released.
    m_sb_render.reset();
    m_psys_renderer.reset();
    if (m_device) {
        if (m_occl_query)
            m_device->DeleteOcclusionQuery(m_occl_query);
        // Cleared along with the deletion so that a repeated Done cannot delete the query twice.
        m_occl_query = nullptr;
        m_vis_filter.reset();
        ReleaseTarget(m_fx_targets[FX_RT_DEPTH]);
        ReleaseTarget(m_fx_targets[FX_RT_PLAIN]);
        for (uint32_t& texture : m_textures) {
            if (texture)
                m_device->ReleaseTexture(texture);
            texture = 0;
        }
        CShaderCache* cache = m_device->GetShaderCache();
        for (int i = 0; i < kEffects; ++i) {
            if (m_effect_handles[i] && cache)
                cache->Release(m_effect_handles[i]);
            m_effect_handles[i] = 0;
            // The cache handle is what gets released; the effect pointer is only a view of the
            // cached object, so it is nulled rather than deleted.
            m_effects[i] = nullptr;
        }
        m_tech_slots.reset();
        m_tech_tree.reset();
        ReleaseScreenTarget();
    }
    m_settings.is_dx9 = 0;
    // Comes last because it nulls m_device, which the releases above need. A second Done therefore
    // skips that block.
    CRendererBase::Done(device);
}

// A mode outside 0 to 3 leaves the stage's sampler states as they were. Mode 3 differs from mode 2
// only in its minification filter, 2 instead of 1, and in the anisotropy level.
void CHLSL_Renderer::SetTextureFiltering(int stage)
{
    // Minification, magnification and mip filter per tex_filter; anisotropic adds its level.
    static const RSValue kFilters[4][3] = {{0, 0, 1}, {1, 1, 1}, {1, 1, 2}, {2, 1, 2}};
    const int mode = m_settings.tex_filter;
    if (!m_device || mode < 0 || mode > 3)
        return;
    m_device->SetSamplerState(stage, SAMPLER_MINFILTER, kFilters[mode][0]);
    m_device->SetSamplerState(stage, SAMPLER_MAGFILTER, kFilters[mode][1]);
    m_device->SetSamplerState(stage, SAMPLER_MIPFILTER, kFilters[mode][2]);
    // The other modes do not reset the level, so the stage keeps the last one set.
    if (mode == 3)
        m_device->SetSamplerState(stage, SAMPLER_MAXANISOTROPY, m_settings.tex_anisotropy);
}
