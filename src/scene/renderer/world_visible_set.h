// CWorldVisibleSetCtxImpl: the world's visible set of one frame, owned by
// the scene renderer. The world render subdivision's queries hand it the
// visible runs of its draw mesh (one per leaf element); Build walks them in
// run order (entry, material tag, element, caster bit, first index), copies
// their 16-bit indices into one dynamic index buffer of 768000 indices and
// merges runs of one entry and element into draw items. The render back end
// then asks for render records (CRenderAtom) of the other and of the
// light-mapped items, and for render elements (CRElement) of the
// light-mapped ones for the light-map passes. A frame that would overflow the
// buffer ends its set at the last item that fits (logged once per scene).
//
// The index buffer is made on the core's device-ready and device-reset
// events and released on device loss; without it nothing is built. The
// arrays are rebuilt every frame and read by the back end within the frame.
// Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "mesh/render_atom.h"
#include "mesh/subdiv/draw_subdiv.h"

#include <cstdint>
#include <memory>
#include <vector>

class CacheTable4096Owner;
class CEngineCore;
class CGeometryNode;
class CIndexBuffer;
class CWorldRenderSubdivImpl;
class ILightMapNodeSet;

class CWorldVisibleSetCtxImpl : public CBaseObject {
public:
    static constexpr int kIndexCapacity = 768000;
    static constexpr int kMaxIndexTotal = 767999;  // a frame's indices stop here

    // A visible run: the draw mesh's visible element, its material the element key and its spare
    // byte the material tag.
    using t_run = CMeshDrawSubdivImpl::t_visible_element;

    struct t_draw_item {
        CGeometryNode* model = nullptr;
        CMesh* mesh = nullptr;
        ILightMapNodeSet* lmap = nullptr;  // the light-map node set when the entry's proxy resolves
        int32_t entry = 0;
        t_vb_record* vb = nullptr;
        t_ib_record* ib = nullptr;
        uint32_t vertex_format = 0;
        int32_t element = 0;
        int32_t start = 0;  // first index in the dynamic buffer
        int32_t triangles = 0;
        int32_t min_vertex = 0, max_vertex = 0;
        Matrix44 world;
        int32_t node = 0;       // the draw-mesh node of the first run
        int32_t sun_caster = 0;
    };

    enum ERequestFlags : uint32_t {
        REQUEST_UNSUPPORTED = 0x80,     // a caller's fault (asserted)
        REQUEST_MERGE_RANGES = 0x100,   // merge items that continue each other's index range
        REQUEST_SKIP_UNUSABLE = 0x200,  // skip elements without a usable material
    };
    // What the render back end asks records with.
    struct t_render_request {
        uint32_t flags = 0;
        CRenderAtom* out = nullptr;
        int32_t capacity = 0;
        int32_t count = 0;  // records written
        int32_t group = 0;  // running group counter, written into each record's serial
    };
    // What the render back end asks light-map elements with: page textures (pages), the highlight
    // material on editor-selected models (highlight), else the merging fill.
    struct t_element_request {
        int32_t pages = 0;
        int32_t highlight = 0;
        void* highlight_material = nullptr;
        int32_t limit = 0;  // elements the array may hold
        int32_t group = 0;
    };

    // Registers with the core's events (none without a core).
    explicit CWorldVisibleSetCtxImpl(CEngineCore* core);
    ~CWorldVisibleSetCtxImpl() override;
    CWorldVisibleSetCtxImpl(const CWorldVisibleSetCtxImpl&) = delete;
    CWorldVisibleSetCtxImpl& operator=(const CWorldVisibleSetCtxImpl&) = delete;

    // Device ready and reset make the index buffer, device loss releases it.
    int OnNotify(CCoreEvent* event) override;

    // Render records of the items without (GetRenderRecords) or with (GetLightmappedRenderRecords)
    // a light-map node whose model has every required and no excluded system flag → the records
    // written.
    int GetRenderRecords(t_render_request& request, uint32_t required, uint32_t excluded);
    int GetLightmappedRenderRecords(t_render_request& request, uint32_t required, uint32_t excluded);
    // Appends the elements of the light-mapped items → the number appended; 0 without any.
    int GetRenderElements(std::vector<CRElement>* out, t_element_request& request);

    void GetBox(Vec3* min, Vec3* max) const;
    void SetBox(const Vec3& min, const Vec3& max);
    CacheTable4096Owner* GetVisibilityCache() { return m_cache.get(); }
    int GetLightmappedCount() const { return m_lightmapped_count; }
    int GetOtherCount() const { return m_other_count; }
    int GetLightmapSetCount() const { return int(m_lmap_sets.size()); }
    ILightMapNodeSet* GetLightmapSet(int i) const { return m_lmap_sets[size_t(i)]; }
    int GetModelCount() const { return int(m_models.size()); }
    CGeometryNode* GetModel(int i) const { return m_models[size_t(i)]; }
    void Clear();

    // The frame's draw items from the runs of the subdivision (split: runs with different caster
    // bits never merge) → 1.
    int Build(const std::vector<t_run>& runs, CWorldRenderSubdivImpl* subdivision, int split_casters);
    // Sets every run's material tag: 1 when its element's material has a shader whose class bit 0
    // (alpha tested) is set.
    void TagMaterials(CWorldRenderSubdivImpl* subdivision, std::vector<t_run>& runs);
    // Sorts the runs into run order.
    static void SortRuns(std::vector<t_run>& runs);

    std::vector<t_run>& Runs() { return m_runs; }
    const std::vector<t_draw_item>& GetDrawItems() const { return m_items; }
    int GetIndexTotal() const { return m_index_total; }
    CIndexBuffer* GetIndexBuffer() const { return m_buffer.get(); }
    // The buffer's indices written this frame (a copy; tests and tools).
    std::vector<uint16_t> ReadIndices() const;

private:
    // Makes the dynamic index buffer on the core's device (kept when it exists).
    void CreateBuffer();
    int FillRecords(t_render_request& request, uint32_t required, uint32_t excluded, bool lightmapped);
    // Whether the item passes the request's masks and, with the skip flag, has a usable material.
    bool TakesItem(const t_draw_item& item, uint32_t flags, uint32_t required, uint32_t excluded) const;

    CEngineCore* m_core;
    CWorldRenderSubdivImpl* m_subdivision = nullptr;  // of the last Build
    std::unique_ptr<CacheTable4096Owner> m_cache;
    std::unique_ptr<CIndexBuffer> m_buffer;
    Vec3 m_box_min{1e9f, 1e9f, 1e9f}, m_box_max{-1e9f, -1e9f, -1e9f};
    int32_t m_index_total = 0;
    int32_t m_lightmapped_count = 0;
    int32_t m_other_count = 0;
    std::vector<t_run> m_runs;
    std::vector<t_draw_item> m_items;
    std::vector<ILightMapNodeSet*> m_lmap_sets;
    std::vector<CGeometryNode*> m_models;
    bool m_overflow_logged = false;
};
