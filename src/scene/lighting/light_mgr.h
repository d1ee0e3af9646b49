// CLightMgr: every scene's register of its lights. It keeps the light list
// (newest first), the flash list of the render effects' temporary lights,
// the set of lights changed since the renderer last looked (at most 127, by
// handle), and a key index; and it owns the scene's lighting caches: the
// light spatial cache, the spot shadow-mask manager of the render back end
// (through the scene's hook; absent without it), the light-geometry
// interaction manager, the sun visibility cache, and an omni-light occlusion
// holder. On the core's
// render-surface event it clears every light's spot shadow-mask slot and
// channel. It prints the lighting statistics and draws the lights.
//
// Lifecycle: the scene makes it in its set-up (after the light maps) and
// deletes it after its objects; lights register and unregister themselves.
// Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CCamera;
class CDynamicShadowMaskMgr;
class CLight;
class CLightGeomInteractionMgr;
class CLightSpatialCacheImpl;
class CLightVisCacheImpl;
class CRendDevice;
class CScene;

// The holder of the omni lights' occlusion effect; nothing makes that effect yet, so it answers null.
class COmniLightOcclusion : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    explicit COmniLightOcclusion(CScene* scene) : m_scene(scene) {}
    CBaseObject* GetEffect() { return nullptr; }
    CScene* GetScene() const { return m_scene; }

private:
    CScene* m_scene;
};

class CLightMgr : public CBaseObject {
public:
    static constexpr int kMaxChangedLights = 127;
    using t_node = std::list<CLight*>::iterator;

    explicit CLightMgr(CScene* scene);
    ~CLightMgr() override;
    CLightMgr(const CLightMgr&) = delete;
    CLightMgr& operator=(const CLightMgr&) = delete;

    // Resets the spot shadow-mask manager and clears the sun visibility cache.
    virtual void ResetCaches();
    // Each visible light of the list within 500 units draws itself (and a selected one its world
    // area-of-effect box); nothing with an empty list.
    virtual void DrawDebug(CCamera* camera, CRendDevice* device);
    // The light last filed under the key, or null.
    virtual CLight* FindLightByKey(const char* key);
    // "------ Light mgr info ------", "%d light(s)" and the interaction statistics on the
    // output's log.
    virtual void PrintInfo(CBaseObject* output);
    // On the render-surface event every light's mask slot and channel become 0; every event then
    // goes on to the base hook.
    int OnNotify(CCoreEvent* event) override;

    // Puts the light at the head of the list and files it under its key.
    void RegisterLight(CLight* light);
    // Unlinks the light and erases the index entry of its key (whichever light it names).
    void UnregisterLight(CLight* light);
    // Inserts the light when absent and the set holds fewer than 127 → 1.
    int AddChangedLight(CLight* light);
    void ClearChangedLights() { m_changed.clear(); }
    // The temporary light at the head of the flash list → its node; RemoveFlashLight unlinks it.
    t_node AddFlashLight(CLight* light);
    void RemoveFlashLight(t_node node);

    const std::list<CLight*>& GetLights() const { return m_lights; }
    const std::list<CLight*>& GetFlashLights() const { return m_flash; }
    // The changed lights that still resolve, in handle order.
    void GetChangedLights(std::list<CLight*>* out) const;
    size_t GetChangedCount() const { return m_changed.size(); }
    CScene* GetScene() const { return m_scene; }
    COmniLightOcclusion* GetOmniOcclusion() const { return m_omni_occlusion.get(); }
    CLightSpatialCacheImpl* GetSpatialCache() const { return m_spatial_cache.get(); }
    CDynamicShadowMaskMgr* GetShadowMaskMgr() const { return m_shadow_masks.get(); }
    CLightGeomInteractionMgr* GetInteractionMgr() const { return m_interactions.get(); }
    CLightVisCacheImpl* GetSunVisCache() const { return m_sun_cache.get(); }

private:
    using t_key = std::pair<int32_t, uint32_t>;

    CScene* m_scene;
    std::unique_ptr<COmniLightOcclusion> m_omni_occlusion;
    std::unique_ptr<CLightSpatialCacheImpl> m_spatial_cache;
    std::unique_ptr<CDynamicShadowMaskMgr> m_shadow_masks;
    std::unique_ptr<CLightGeomInteractionMgr> m_interactions;
    std::unique_ptr<CLightVisCacheImpl> m_sun_cache;
    std::list<CLight*> m_lights;
    std::list<CLight*> m_flash;
    std::map<t_key, CObjRef> m_changed;
    std::map<std::string, CLight*> m_by_key;
};
