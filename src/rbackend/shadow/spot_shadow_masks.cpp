// CDynamicSpotShadowMaskMgrImpl2: map sizes, the promise of maps nearest
// light first, the assignment that lets returning lights keep their maps,
// and the drawing of a map through the shadow-buffer renderer.
#include "rbackend/shadow/spot_shadow_masks.h"

#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "platform/d3d9/d3d9_state.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "rbackend/shadow/sb_caster_source.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/smap_surf_pool.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"

#include <algorithm>

CRTTI CDynamicSpotShadowMaskMgrImpl2::ms_rtti("CDynamicSpotShadowMaskMgrImpl2", sizeof(CDynamicSpotShadowMaskMgrImpl2),
                                              &CDynamicShadowMaskMgr::ms_rtti);

namespace {

// The light type of a spot light.
constexpr int kSpotLight = 1;
// Screen-extent thresholds of the map sizes, as fractions of the byte's 255.
constexpr float kLargeMapExtent = 0.9f;
// On the byte scale, values from 230 up choose 1024, 170 to 229 choose 512, and 169 or less choose
// 256.
constexpr float kMediumMapExtent = 0.6666667f;

// Writes the cast result to light even when it returns false, so callers may use it only after
// true.
bool TakesMap(CSceneObject* object, CLight** light)
{
    *light = dynamic_cast<CLight*>(object);
    return *light && (*light)->GetLightType() == kSpotLight && !(*light)->IsTemporary();
}

int SizeClassOf(int32_t size)
{
    for (int c = 0; c < CDynamicSpotShadowMaskMgrImpl2::kSizeClasses; ++c)
        if (CDynamicSpotShadowMaskMgrImpl2::kSizes[c] == size)
            return c;
    return -1;
}

// Slot and serial must both match, so an equal slot number alone does not make a light the owner.
// An entry whose reference no longer resolves belongs to nobody and can only be taken as a free
// one.
bool OwnedBy(const CObjRef& owner, CLight* light)
{
    const CObjReferenceable* ref = light->GetSceneObjectRef();
    return ref && owner.Get() && owner.GetSlot() == ref->GetSlot() && owner.GetSerial() == ref->GetSerial();
}

}  // namespace

// Without a shadow-buffer renderer the entry lists stay empty, and UpdateLightsDSMs can still set
// projections but draws no maps.
CDynamicSpotShadowMaskMgrImpl2::CDynamicSpotShadowMaskMgrImpl2(CScene* scene, CSBRender* sb_render)
    : m_scene(scene), m_sb_render(sb_render)
{
    m_core = scene ? scene->GetCore() : nullptr;
    m_device = m_core ? GetCoreRendDevice(m_core) : nullptr;
    if (m_core)
        m_core->AddEventListener(this);
    m_requests.reserve(kReserved);
    m_sorted_lights.reserve(kReserved);
    if (m_sb_render)
        Reinit();
}

CDynamicSpotShadowMaskMgrImpl2::~CDynamicSpotShadowMaskMgrImpl2()
{
    // Only the entries and their owner references go. The maps are used by index and never taken
    // with Alloc, so there is nothing to give back to the pool.
    ReleaseAll();
    if (m_core)
        m_core->RemoveEventListener(this);
}

void CDynamicSpotShadowMaskMgrImpl2::ReleaseAll()
{
    for (std::vector<t_entry>& list : m_entries)
        list.clear();
}

int CDynamicSpotShadowMaskMgrImpl2::Reinit()
{
    ReleaseAll();
    m_pool = m_sb_render ? m_sb_render->GetSMapPool() : nullptr;
    if (!m_pool)
        return 1;
    m_pool_generation = m_pool->GetGeneration();
    for (int c = 0; c < kSizeClasses; ++c) {
        const int32_t count = m_pool->GetCapacity(kSizes[c]);
        // The lists were just cleared, so these are new entries with last_frame 0. As m_frame
        // starts at 1, they count as free in the first update.
        m_entries[c].resize(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            t_entry& entry = m_entries[c][size_t(i)];
            entry.size = kSizes[c];
            entry.index = i;
        }
    }
    return 1;
}

bool CDynamicSpotShadowMaskMgrImpl2::IsAvailable()
{
    // May rebuild the entry lists as a side effect, which makes the lights' maps be drawn anew.
    CSMapSurfPool* pool = CurrentPool();
    return pool && pool->HasHWDepthFormats();
}

bool CDynamicSpotShadowMaskMgrImpl2::MapsAreCurrent()
{
    CSMapSurfPool* pool = m_sb_render ? m_sb_render->GetSMapPool() : nullptr;
    // The pointer alone would not do: a new pool could sit at the address of a destroyed one, and
    // a device reset replaces the textures within the same pool. Generations are shared by all
    // pools, so they tell both cases apart.
    return pool && pool == m_pool && pool->GetGeneration() == m_pool_generation;
}

CSMapSurfPool* CDynamicSpotShadowMaskMgrImpl2::CurrentPool()
{
    if (!MapsAreCurrent())
        Reinit();
    return m_pool;
}

// Numbers the entries through the lists in the order of kSizes. With 2, 4 and 8 maps, the third
// 512 map (index 2) gets 2 + 2 + 1 = 5; GetMapTexture undoes this.
int32_t CDynamicSpotShadowMaskMgrImpl2::SlotOf(const t_entry& entry) const
{
    int32_t before = 0;
    for (int c = 0; c < SizeClassOf(entry.size); ++c)
        before += int32_t(m_entries[c].size());
    return before + entry.index + 1;
}

IDirect3DTexture9* CDynamicSpotShadowMaskMgrImpl2::GetMapTexture(int32_t slot)
{
    // Does not call CurrentPool: a rebuild here would attach slot numbers that lights got for the
    // old maps to new maps not drawn yet.
    if (slot <= 0 || !MapsAreCurrent())
        return nullptr;
    // Walks back through the lists: with 2, 4 and 8 maps, slot 5 starts as 4, drops to 2 after the
    // 1024 list and names index 2 of the 512 list.
    int32_t at = slot - 1;
    for (int c = 0; c < kSizeClasses; ++c) {
        if (at < int32_t(m_entries[c].size()))
            return m_pool->GetTextureAt(kSizes[c], at);
        at -= int32_t(m_entries[c].size());
    }
    return nullptr;
}

int32_t CDynamicSpotShadowMaskMgrImpl2::ChooseSpotMapSize(CLight* light)
{
    const float m = float(std::max(light->GetFadeByte(0), light->GetFadeByte(1))) / 255.0f;
    if (m >= kLargeMapExtent)
        return 1024;
    return m >= kMediumMapExtent ? 512 : 256;
}

void CDynamicSpotShadowMaskMgrImpl2::SetupSpotShadowProjection(CLight* light)
{
    // The result depends on the light alone, not on the map or its size, so a light whose map is
    // kept needs no new matrix.
    const Matrix44 view_proj = light->GetSpotViewProj(CSBRender::kSpotNear, CSBRender::kSpotFar);
    Matrix44 to_texture;  // the translation by (0.5, 0.5, 0) after the scale (0.5, -0.5, 1)
    to_texture.SetIdentity();
    // Maps clip space to texture space before the division by w. The y scale is negative because v
    // runs downwards: x/w = -1, y/w = 1 gives the corner u = 0, v = 0.
    to_texture.m[0] = 0.5f;
    to_texture.m[3] = 0.5f;
    to_texture.m[5] = -0.5f;
    to_texture.m[7] = 0.5f;
    const float cell[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    light->SetShadowMatrix(to_texture.Multiply(view_proj), cell);
}

int CDynamicSpotShadowMaskMgrImpl2::UpdateLightsDSMs(const std::vector<CSceneObject*>& lights, ISBCasterSource* source,
                                                     const t_update_params& params)
{
    CV_PERF_MONITOR("CDynamicSpotShadowMaskMgrImpl2_UpdateLightsDSMs", "Render");
    CLight* light = nullptr;
    // Comes before the pool checks, so projections are set even when there is no pool or device.
    // Slots and channels are left alone.
    if (params.projections_only) {
        for (CSceneObject* object : lights)
            if (TakesMap(object, &light))
                SetupSpotShadowProjection(light);
        return 1;
    }
    // CurrentPool also refreshes the entry lists when the maps were made again, which must happen
    // before PromiseSizes reads their lengths.
    if (lights.empty() || !m_sb_render || !CurrentPool() || !m_device)
        return 1;
    m_source = source;
    m_sorted_lights.clear();
    for (CSceneObject* object : lights)
        if (TakesMap(object, &light))
            m_sorted_lights.push_back(light);
    // Nearest first, because PromiseSizes serves the lights in this order and the last ones go
    // short.
    std::sort(m_sorted_lights.begin(), m_sorted_lights.end(),
              [](CLight* a, CLight* b) { return a->GetFadeAux() < b->GetFadeAux(); });
    PromiseSizes();
    // Sorted again for drawing: the promises are settled by now, so this order no longer affects
    // who gets which size.
    std::sort(m_requests.begin(), m_requests.end(), [](const t_request& a, const t_request& b) {
        return a.size != b.size ? a.size > b.size : a.distance < b.distance;
    });
    if (m_requests.empty())
        return 1;
    // With colour writes off, the pass fills depth only. Direct3D 9 takes the two biases as the
    // bits of a float in an integer state, hence D3DFloatState. Each push has its pop below, in
    // reverse order.
    m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 0);
    m_device->PushRenderState(RENDERSTATE_DEPTHBIAS, RSValue(D3DFloatState(params.depth_bias)));
    m_device->PushRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS, RSValue(D3DFloatState(params.slope_depth_bias)));
    m_sb_render->BeginDepthFill();
    if (params.wrap_in_scene)
        m_device->BeginScene();
    AssignMapsAndRender(params);
    if (params.wrap_in_scene)
        m_device->EndScene(0);
    m_sb_render->EndFill();
    m_device->PopRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS);
    m_device->PopRenderState(RENDERSTATE_DEPTHBIAS);
    m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    return 1;
}

void CDynamicSpotShadowMaskMgrImpl2::PromiseSizes()
{
    m_requests.clear();
    int32_t promised[kSizeClasses] = {};
    for (CLight* light : m_sorted_lights) {
        int32_t wanted = ChooseSpotMapSize(light);
        int32_t size = 0;
        // A full list halves wanted, which then matches the next, smaller class, so kSizes must
        // stay in descending order with each size half of the one before. With one map per size,
        // three lights that want 1024 get 1024, 512 and 256, and a fourth ends with wanted = 128
        // and no map.
        for (int c = 0; c < kSizeClasses && !size; ++c) {
            if (wanted != kSizes[c])
                continue;
            if (promised[c] < int32_t(m_entries[c].size())) {
                ++promised[c];
                size = wanted;
            } else {
                wanted /= 2;
            }
        }
        // More spot lights than maps along 1024, 512, 256: this light draws without a shadow.
        if (!size) {
            if (!m_reported_no_map) {
                m_reported_no_map = true;
                Log("CDynamicSpotShadowMaskMgrImpl2: no shadow map left for spot light \"%s\"; it casts no shadow",
                    light->GetName() ? light->GetName() : "");
            }
            continue;
        }
        m_requests.push_back({light, size, light->GetFadeAux(), false});
    }
}

void CDynamicSpotShadowMaskMgrImpl2::GiveEntry(CLight* light, t_entry& entry)
{
    light->SetSpotMaskSlot(SlotOf(entry));
    light->SetSpotMaskChannel(entry.size);
    // Marks the entry as taken for this frame. NewFrame raises m_frame, which makes all entries
    // available again without visiting them, while their owners stay recorded.
    entry.last_frame = m_frame;
}

void CDynamicSpotShadowMaskMgrImpl2::AssignMapsAndRender(const t_update_params& params)
{
    // First every returning light reclaims its own map, then the others take free ones.
    for (t_request& request : m_requests) {
        const int c = SizeClassOf(request.size);
        // Counts the requests per size, including those whose map is kept without drawing.
        ++m_sb_render->Stats().mask_counters[c];
        for (t_entry& entry : m_entries[c]) {
            // Only the list of the promised size is searched, so a light whose size changed does
            // not find its old map and gets another in the second pass.
            if (entry.last_frame == m_frame || !OwnedBy(entry.owner, request.light))
                continue;
            CLight* light = request.light;
            // An unchanged light skips the drawing and just gets its slot and size again.
            if (int32_t(light->GetTransformStamp()) != entry.light_stamp ||
                int32_t(light->lit_set_signature) != entry.caster_signature) {
                SetupSpotShadowProjection(light);
                RenderSpotLightSMap(light, entry, params);
                entry.light_stamp = int32_t(light->GetTransformStamp());
            }
            GiveEntry(light, entry);
            request.assigned = true;
            break;
        }
    }
    // Runs after all reclaims. In a single pass a new, nearer light could take index 0 from an
    // owner further down the list, and both would need drawing; this way the owner keeps index 0
    // and the new light takes another.
    for (t_request& request : m_requests) {
        if (request.assigned)
            continue;
        std::vector<t_entry>& list = m_entries[SizeClassOf(request.size)];
        // Takes the first entry not given out this frame, even if it still names an owner that is
        // absent now. That light loses its map and is drawn again when it returns.
        auto free = std::find_if(list.begin(), list.end(), [this](const t_entry& e) { return e.last_frame != m_frame; });
        if (free == list.end())
            continue;  // cannot happen: the sizes were promised within the lists' lengths
        CLight* light = request.light;
        free->owner = CObjRef(*light->GetSceneObjectRef());
        free->light_stamp = int32_t(light->GetTransformStamp());
        // Drops the previous owner's signature, which says nothing about the new light's casters.
        free->caster_signature = -1;
        GiveEntry(light, *free);
        SetupSpotShadowProjection(light);
        RenderSpotLightSMap(light, *free, params);
    }
}

void CDynamicSpotShadowMaskMgrImpl2::RenderSpotLightSMap(CLight* light, t_entry& entry, const t_update_params& params)
{
    CV_PERF_MONITOR("CDynamicSpotShadowMaskMgrImpl2_RenderSpotLightSMap", "Render");
    // The list is a member so that its storage is reused from light to light. Without a source it
    // stays empty, and the map is still drawn.
    m_casters.clear();
    if (m_source)
        m_source->GetLightCasters(light, &m_casters);
    if (!m_sb_render->BeginSMapTarget(m_pool->GetSurfaceAt(entry.size, entry.index), entry.size)) {
        entry.caster_signature = -1;  // drawn again next time
        return;
    }
    // Takes the address of the entry's signature so that the sum over the drawn casters is kept
    // with the map, for the comparison in AssignMapsAndRender.
    m_sb_render->RenderSpotLightDSM(dynamic_cast<ISBCustomCasterProvider*>(m_scene), -1, light, m_casters,
                                    &entry.caster_signature, 3, params.frame, false, params.add_anim_stamps != 0);
    m_sb_render->EndSMapTarget();
}

namespace {

int RegisterSpotShadowMasks(CEngineCore*)
{
    SetShadowMaskMgrHook(MakeSpotShadowMaskMgr);
    return 1;
}

// Exists for its initialiser, which adds the link during static initialisation; the value itself
// is not read.
[[maybe_unused]] const int g_spot_shadow_masks_registered = AddCoreLink(RegisterSpotShadowMasks);

}  // namespace

// Null without a scene, a core or a CHLSL_Renderer. A renderer without a shadow-buffer renderer
// still gets a manager, which then has no maps. The caller owns the result.
CDynamicShadowMaskMgr* MakeSpotShadowMaskMgr(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    auto* renderer = core ? dynamic_cast<CHLSL_Renderer*>(core->GetRenderer()) : nullptr;
    if (!renderer)
        return nullptr;
    return new CDynamicSpotShadowMaskMgrImpl2(scene, renderer->GetSBRender());
}
