// CDynamicSpotShadowMaskMgrImpl2: the dynamic shadow maps of the frame's spot
// lights. Each update it picks a map size per spot light from the light's
// screen extent (1024 from 90 %, 512 from two thirds, else 256), promises the
// maps of the shadow-buffer renderer's pool nearest light first, falling back
// to the next smaller size when a size runs out, and draws the maps largest
// first. A light keeps its map from frame to frame and is drawn again only
// when its transform stamp or its lit-set signature differs from the map's
// (the signature RenderSpotLightDSM summed over the casters when it last drew
// the map). Flash lights never get a map; a light for which no size is left
// gets none (logged once).
//
// A light with a map carries the map's entry number (1-based, GetMapTexture)
// as its spot-mask slot, the map size as its spot-mask channel and the map's
// texture projection (u = 0.5 + 0.5 x/w, v = 0.5 - 0.5 y/w over the whole map,
// cell rectangle 0, 0, 1, 1) as its shadow matrix; the dynamic-light build
// clears slot and channel every frame.
//
// Life: the scene's light manager makes it through the scene's shadow-mask
// hook (set when the core starts) and owns it; it takes the core renderer's
// shadow-buffer renderer then, and the pool's maps by index whenever it draws;
// maps made again (a new pool, a device reset) are forgotten and drawn anew. Per frame the
// scene passes call BeginUpdate, UpdateLightsDSMs and NewFrame. It listens to
// the core's events from construction to destruction. Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <vector>

class CEngineCore;
class CLight;
class CRendDevice;
class CSBRender;
class CSMapSurfPool;
class CSceneObject;
class IDirect3DTexture9;
class ISBCasterSource;

class CDynamicSpotShadowMaskMgrImpl2 : public CDynamicShadowMaskMgr {
    CV_DECLARE_RTTI()

public:
    static constexpr int kSizeClasses = 3;
    static constexpr int32_t kSizes[kSizeClasses] = {1024, 512, 256};
    static constexpr int kReserved = 32;

    // What the scene passes hand to an update.
    struct t_update_params {
        float depth_bias = 0.0f;        // render state depth bias while maps are drawn
        float slope_depth_bias = 0.0f;  // render state slope-scaled depth bias
        int32_t wrap_in_scene = 0;      // begin and end a device scene around the drawing
        int32_t frame = 0;              // the renderer's frame number, for the element cache
        int32_t projections_only = 0;   // only the spot lights' shadow projections, no maps
        int32_t add_anim_stamps = 0;    // casters' animation stamps join the signatures
    };

    // The scene provides custom casters when it answers ISBCustomCasterProvider; sb_render (null:
    // none) gives the pool.
    CDynamicSpotShadowMaskMgrImpl2(CScene* scene, CSBRender* sb_render);
    ~CDynamicSpotShadowMaskMgrImpl2() override;
    CDynamicSpotShadowMaskMgrImpl2(const CDynamicSpotShadowMaskMgrImpl2&) = delete;
    CDynamicSpotShadowMaskMgrImpl2& operator=(const CDynamicSpotShadowMaskMgrImpl2&) = delete;

    // Reinit: the maps are forgotten and taken from the pool again.
    void Reset() override { Reinit(); }

    // The start of a frame's work → 1.
    virtual int BeginUpdate() { return 1; }
    // Counts the update.
    virtual void NewFrame() { ++m_frame; }
    // The frame's work on the lights (other objects and non-spot lights are passed over) with the
    // casters of the source → 1. Nothing without renderer or pool, or with an empty list.
    virtual int UpdateLightsDSMs(const std::vector<CSceneObject*>& lights, ISBCasterSource* source,
                                 const t_update_params& params);
    // The pool exists and makes D16 or D24S8 depth textures.
    virtual bool IsAvailable();
    // Forgets every owner, then makes the entry lists from the pool's capacities → 1.
    virtual int Reinit();
    // Nothing to draw here.
    virtual void DrawDebugView(int, int, CRendDevice*) {}

    // The texture of the entry a light's spot-mask slot names, or null (slot 0, out of range, or
    // the maps were made again since the last update).
    IDirect3DTexture9* GetMapTexture(int32_t slot);

    // 1024 when the larger screen-extent byte is at least 0.9 x 255, 512 from two thirds, else 256.
    static int32_t ChooseSpotMapSize(CLight* light);
    // The light's shadow projection over the whole map, from its view-projection for 1 to 500.
    static void SetupSpotShadowProjection(CLight* light);

    int32_t GetUpdateCount() const { return m_frame; }

private:
    struct t_entry {
        CObjRef owner;
        int32_t light_stamp = -1;
        int32_t caster_signature = -1;
        int32_t size = 0;
        int32_t index = 0;  // the pool's slot of the size
        int32_t last_frame = 0;
    };
    struct t_request {
        CLight* light;
        int32_t size;
        float distance;
        bool assigned;
    };

    void ReleaseAll();
    // The shadow-buffer renderer has a pool, the one (and the generation of maps) the entries
    // came from.
    bool MapsAreCurrent();
    // The shadow-buffer renderer's pool, after a Reinit when the maps are not current.
    CSMapSurfPool* CurrentPool();
    void PromiseSizes();
    void AssignMapsAndRender(const t_update_params& params);
    // Gives the entry to the light: its slot, its size and the frame.
    void GiveEntry(CLight* light, t_entry& entry);
    void RenderSpotLightSMap(CLight* light, t_entry& entry, const t_update_params& params);
    // The 1-based slot number of an entry (its place across the three lists).
    int32_t SlotOf(const t_entry& entry) const;

    CEngineCore* m_core = nullptr;
    CScene* m_scene;
    CRendDevice* m_device = nullptr;
    CSBRender* m_sb_render;
    CSMapSurfPool* m_pool = nullptr;
    uint32_t m_pool_generation = 0;
    ISBCasterSource* m_source = nullptr;
    std::vector<CSceneObject*> m_casters;
    std::vector<CLight*> m_sorted_lights;
    std::vector<t_request> m_requests;
    std::vector<t_entry> m_entries[kSizeClasses];
    int32_t m_frame = 1;
    bool m_reported_no_map = false;
};

// The manager for the scene with the shadow-buffer renderer of the core's renderer (none without
// one): the scene's shadow-mask hook.
CDynamicShadowMaskMgr* MakeSpotShadowMaskMgr(CScene* scene);
