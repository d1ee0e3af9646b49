/*
 * Keeps the scene's lights in registers that serve different readers: a list for walking, a key
 * map for lookup, a list of temporary lights and a capped set of changed ones. The lists and the
 * key map hold plain pointers, so a light must be taken out before it dies, while the changed set
 * holds handles that may go stale and are filtered when read. The constructor also builds the
 * lighting caches and subscribes to core events, which the destructor undoes.
 */
#include "scene/lighting/light_mgr.h"

#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "game/camera/camera.h"
#include "mesh/bvh/bounding_volume_aabb.h"
#include "mesh/lighting/light_geom_interaction_mgr.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_spatial_cache.h"
#include "scene/lighting/light_vis_cache.h"
#include "scene/scene_imports.h"

CRTTI COmniLightOcclusion::ms_rtti("COmniLightOcclusion", sizeof(COmniLightOcclusion), &CBaseObject::ms_rtti);

namespace {

constexpr float kDebugDrawDistance = 500.0f;
constexpr uint32_t kSelectedBoxColour = 0xFFFF00FFu;

}  // namespace

CLightMgr::CLightMgr(CScene* scene)
    : m_scene(scene), m_omni_occlusion(std::make_unique<COmniLightOcclusion>(scene)),
      m_spatial_cache(std::make_unique<CLightSpatialCacheImpl>(scene)), m_shadow_masks(MakeShadowMaskMgr(scene)),
      m_interactions(std::make_unique<CLightGeomInteractionMgrImpl>(GetCoreRendDevice(scene ? scene->GetCore() : nullptr))),
      m_sun_cache(std::make_unique<CLightVisCacheImpl>(scene))
{
    if (CEngineCore* core = scene ? scene->GetCore() : nullptr)
        core->AddEventListener(this);
}

CLightMgr::~CLightMgr()
{
    m_omni_occlusion.reset();
    m_spatial_cache.reset();
    m_shadow_masks.reset();
    m_interactions.reset();
    m_sun_cache.reset();
    if (CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr)
        core->RemoveEventListener(this);
    // The stored list nodes die with m_lights, so each remaining light is told that its node is no
    // longer usable.
    for (CLight* light : m_lights)
        light->m_in_mgr = false;
}

void CLightMgr::ResetCaches()
{
    if (m_shadow_masks)
        m_shadow_masks->Reset();
    m_sun_cache->Clear();
}

void CLightMgr::DrawDebug(CCamera* camera, CRendDevice* device)
{
    if (m_lights.empty() || !camera || !device)
        return;
    float planes[6][4] = {};
    camera->GetFrustumPlanes(0.0f, kDebugDrawDistance, planes);
    for (CLight* light : m_lights) {
        if (!light->FindValue("CLight", "params") || (light->GetLayer() && (light->GetLayer()->m_flags & 1)) ||
            (light->GetRtFlags() & SO_PREFAB_MASTER))
            continue;
        // Tests a sphere of the light's radius, so a light whose centre is out of view can still
        // be drawn when its reach enters the view.
        if (!SphereInFrustum(light->GetWorldPosition(), light->GetRadius(), planes))
            continue;
        light->DrawDebug(device);
        if (light->GetSysFlags() & SCENE_OBJECT_SELECTED) {
            Vec3 min, max;
            light->GetWorldAOEBox(&min, &max);
            GuiDrawBox(device, kSelectedBoxColour, min, max);
        }
    }
    device->FlushLines3D();
}

CLight* CLightMgr::FindLightByKey(const char* key)
{
    // A null key looks up the empty string, where lights without key text are filed.
    auto found = m_by_key.find(key ? key : "");
    return found == m_by_key.end() ? nullptr : found->second;
}

void CLightMgr::PrintInfo(CBaseObject* output)
{
    output->Log("------ Light mgr info ------");
    output->Log("%d light(s)", int(m_lights.size()));
    if (m_interactions)
        output->Log("%d interaction(s), %d kB, %d VB page(s),%d IB page(s)", m_interactions->GetInteractionCount(),
                    m_interactions->GetMemoryUsage() >> 10, m_interactions->GetVertexPageCount(),
                    m_interactions->GetIndexPageCount());
}

int CLightMgr::OnNotify(CCoreEvent* event)
{
    if (event && event->Is(CE_RENDER_SURFACE)) {
        // Flash lights are not in m_lights, so they need their own pass; otherwise they would keep
        // mask slots from before the event.
        for (const std::list<CLight*>* list : {&m_lights, &m_flash}) {
            for (CLight* light : *list) {
                light->SetSpotMaskSlot(0);
                light->SetSpotMaskChannel(0);
            }
        }
    }
    return CBaseObject::OnNotify(event);
}

void CLightMgr::RegisterLight(CLight* light)
{
    m_lights.push_front(light);
    // A list iterator stays valid while other lights come and go, so unregistering needs no
    // search.
    light->m_mgr_node = m_lights.begin();
    light->m_in_mgr = true;
    m_by_key[light->GetKey().GetTextOrEmpty()] = light;
}

void CLightMgr::UnregisterLight(CLight* light)
{
    if (light->m_in_mgr)
        m_lights.erase(light->m_mgr_node);
    light->m_in_mgr = false;
    m_by_key.erase(light->GetKey().GetTextOrEmpty());
}

int CLightMgr::AddChangedLight(CLight* light)
{
    const CObjReferenceable* ref = light->GetSceneObjectRef();
    const t_key key(ref->GetSlot(), ref->GetSerial());
    // A full set drops the light yet the answer is still 1, so the caller is not told; room
    // returns with ClearChangedLights.
    if (!m_changed.count(key) && int(m_changed.size()) < kMaxChangedLights)
        m_changed.emplace(key, CObjRef(*ref));
    return 1;
}

CLightMgr::t_node CLightMgr::AddFlashLight(CLight* light)
{
    // Flash lights get no key entry and no m_in_mgr flag; the returned node is what removes them,
    // and it may be used for that once.
    m_flash.push_front(light);
    return m_flash.begin();
}

void CLightMgr::RemoveFlashLight(t_node node) { m_flash.erase(node); }

void CLightMgr::GetChangedLights(std::list<CLight*>* out) const
{
    for (const auto& entry : m_changed) {
        // A handle whose light is gone gives null, which the cast passes through. Matches are
        // appended, so out keeps what it already held.
        if (auto* light = dynamic_cast<CLight*>(static_cast<CBaseObject*>(entry.second.Get())))
            out->push_back(light);
    }
}
