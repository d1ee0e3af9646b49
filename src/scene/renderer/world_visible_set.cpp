// CWorldVisibleSetCtxImpl: the frame's build, the render records and
// elements, the index buffer's device events, and the world render
// subdivision's two visible-set queries that fill it.
#include "scene/renderer/world_visible_set.h"

#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "mesh/subdiv/cache_table.h"
#include "mesh/subdiv/subdiv_indices.h"
#include "render/buffers/index_buffer.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_render_subdiv.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kVisibleSetRenderGroup = "Render";
constexpr uint32_t kSeenThisFrame = 0x1;  // the system flag bit the build tags visible models with

// A run's material field carries the element key. Key 0x00038005, for example, splits into entry
// 3, element 5 and a set caster bit.
uint32_t KeyOf(const CWorldVisibleSetCtxImpl::t_run& run) { return uint32_t(run.material); }
int EntryOf(uint32_t key) { return int(key >> 16); }
int ElementOf(uint32_t key) { return int(key & CWorldRenderSubdivImpl::kElementMask); }
uint32_t CasterOf(uint32_t key) { return key & CWorldRenderSubdivImpl::kCasterBit; }

// A material the renderer can draw: with a shader that is neither alpha tested nor blended.
bool Usable(const CMesh::t_material* material)
{
    return material && material->shader && !(material->class_bits & 3u);
}

// The first twelve floats of the matrix, three rows of four, are what the records and elements
// carry.
void CopyRows(const Matrix44& world, float rows[12]) { std::memcpy(rows, world.m, 12 * sizeof(float)); }

}  // namespace

CWorldVisibleSetCtxImpl::CWorldVisibleSetCtxImpl(CEngineCore* core)
    : m_core(core), m_cache(std::make_unique<CacheTable4096Owner>())
{
    // Clearing a vector keeps its storage, so these reservations serve frame after frame and grow
    // only when a frame needs more.
    m_runs.reserve(1024);
    m_items.reserve(512);
    m_lmap_sets.reserve(256);
    m_models.reserve(256);
    if (m_core)
        m_core->AddEventListener(this);
}

CWorldVisibleSetCtxImpl::~CWorldVisibleSetCtxImpl()
{
    // The listener is removed before the object goes, or the core would notify a destroyed one.
    if (m_core)
        m_core->RemoveEventListener(this);
}

int CWorldVisibleSetCtxImpl::OnNotify(CCoreEvent* event)
{
    // The buffer is dropped on a lost device and made again on reset or ready. In between, Build
    // finds no buffer and leaves the set without items.
    if (event && event->Is(CE_DEVICE_LOST)) {
        m_buffer.reset();
        return 1;
    }
    if (event && (event->Is(CE_DEVICE_RESET) || event->Is(CE_DEVICE_READY))) {
        CreateBuffer();
        return 1;
    }
    // A new scene may log its own overflow once. Unlike the device events, this one goes on to the
    // base class.
    if (event && event->Is(CE_SCENE_CHANGED))
        m_overflow_logged = false;
    return CBaseObject::OnNotify(event);
}

void CWorldVisibleSetCtxImpl::CreateBuffer()
{
    // Reset and ready both lead here, so an existing buffer is kept. After a failure the pointer
    // stays null and the next such event tries again.
    if (m_buffer)
        return;
    m_buffer = CreateMeshIndexBuffer(m_core, kIndexCapacity, BUFFER_MANAGED);
    if (!m_buffer)
        Error("CWorldVisibleSetCtxImpl: cannot create the dynamic index buffer (%d indices)", kIndexCapacity);
}

void CWorldVisibleSetCtxImpl::GetBox(Vec3* min, Vec3* max) const
{
    *min = m_box_min;
    *max = m_box_max;
}

void CWorldVisibleSetCtxImpl::SetBox(const Vec3& min, const Vec3& max)
{
    m_box_min = min;
    m_box_max = max;
}

void CWorldVisibleSetCtxImpl::Clear()
{
    m_runs.clear();
    m_items.clear();
    m_lmap_sets.clear();
    m_models.clear();
    m_lightmapped_count = m_other_count = 0;
    m_index_total = 0;
}

std::vector<uint16_t> CWorldVisibleSetCtxImpl::ReadIndices() const
{
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> indices;
    if (!m_buffer || !m_buffer->CopyOut(&bytes))
        return indices;
    // Only the indices of the last filled frame are returned, not the whole buffer. 300 indices
    // take 600 bytes; should the copy hold fewer bytes, the remaining indices stay zero.
    indices.resize(size_t(m_index_total));
    std::memcpy(indices.data(), bytes.data(), std::min(bytes.size(), indices.size() * 2));
    return indices;
}

void CWorldVisibleSetCtxImpl::SortRuns(std::vector<t_run>& runs)
{
    // Entries first, by counting (there are few, and each holds few runs), then each entry's runs
    // by the rest of the run order as one number (tag, element, caster bit) and the first index.
    struct t_order {
        uint32_t minor;
        int32_t first;
        uint32_t run;
    };
    int max_entry = 0;
    for (const t_run& run : runs)
        max_entry = std::max(max_entry, EntryOf(KeyOf(run)));
    // Counts are stored one slot up, so the running sum turns them into start positions. Runs of
    // entries 0, 2, 2 give counts 0, 1, 0, 2 and then starts 0, 1, 1, 3: entry 2 owns positions 1
    // and 2, and entry 1 owns none.
    std::vector<uint32_t> starts(size_t(max_entry) + 2, 0);
    for (const t_run& run : runs)
        ++starts[size_t(EntryOf(KeyOf(run))) + 1];
    for (size_t e = 1; e < starts.size(); ++e)
        starts[e] += starts[e - 1];
    std::vector<t_order> order(runs.size());
    // A copy of the starts serves as write cursors, because the starts themselves are still needed
    // to delimit each entry's range for the second sort.
    std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < runs.size(); ++i) {
        const uint32_t key = KeyOf(runs[i]);
        // The element is at most 0x7FFF, so shifted by one it stays below the tag at bit 16. Tag
        // 1, element 5 with the caster bit gives 0x1000B. The caster bit is lowest, so casting and
        // other runs of one element end up adjacent and Build can join them.
        order[fill[size_t(EntryOf(key))]++] = {(uint32_t(runs[i].zero) << 16) | (uint32_t(ElementOf(key)) << 1) |
                                                   (CasterOf(key) ? 1u : 0u),
                                               runs[i].first_index, uint32_t(i)};
    }
    const auto before = [](const t_order& a, const t_order& b) {
        return a.minor != b.minor ? a.minor < b.minor : a.first < b.first;
    };
    // Ranges of one run or none are already in order. The sort moves the small order records, and
    // the runs themselves are copied once below.
    for (size_t e = 0; e + 1 < starts.size(); ++e) {
        if (starts[e + 1] - starts[e] > 1)
            std::sort(order.begin() + starts[e], order.begin() + starts[e + 1], before);
    }
    std::vector<t_run> sorted;
    // The new vector takes over the old capacity, so the swap does not lose the storage reserved
    // for the runs.
    sorted.reserve(runs.capacity());
    for (const t_order& o : order)
        sorted.push_back(runs[o.run]);
    runs.swap(sorted);
}

void CWorldVisibleSetCtxImpl::TagMaterials(CWorldRenderSubdivImpl* subdivision, std::vector<t_run>& runs)
{
    // The runs come in walk order, where keys recur: each key's tag is looked up once a call,
    // through a small table of keys (a slot taken by another key is looked up again).
    constexpr size_t kSlots = 1024;
    struct t_slot {
        uint32_t key = 0;
        int8_t tag = -1;  // -1: empty
    };
    std::vector<t_slot> slots(kSlots);
    for (t_run& run : runs) {
        const uint32_t key = KeyOf(run);
        // The 32-bit product wraps and its top ten bits pick the slot, 0 to 1023. The shift of 22
        // belongs to kSlots = 1024; changing one requires changing the other.
        t_slot& slot = slots[(key * 2654435761u) >> 22];
        // An empty slot also holds key 0, which is a valid key (entry 0, element 0), so the tag of
        // -1 is what tells them apart. Comparing the full key keeps two keys that share a slot
        // from taking each other's tag.
        if (slot.tag < 0 || slot.key != key) {
            const CMesh::t_material* material = subdivision->GetElementMaterial(EntryOf(key), ElementOf(key));
            slot.key = key;
            // The tag is 1 when the material has a shader and its class bit 0 is set. SortRuns
            // places it above the element, so these runs follow the entry's others; tagging
            // therefore has to come before sorting.
            slot.tag = material && material->shader && (material->class_bits & 1u) ? 1 : 0;
        }
        run.zero = uint8_t(slot.tag);
    }
}

int CWorldVisibleSetCtxImpl::Build(const std::vector<t_run>& runs, CWorldRenderSubdivImpl* subdivision,
                                   int split_casters)
{
    CV_PERF_MONITOR("CWorldVisibleSetCtxImpl_Build", kVisibleSetRenderGroup);
    m_items.clear();
    m_lmap_sets.clear();
    m_models.clear();
    m_lightmapped_count = m_other_count = 0;
    m_subdivision = subdivision;
    CMeshDrawSubdivImpl* mesh = subdivision ? subdivision->GetDrawMesh() : nullptr;
    CMeshDrawSubdivIndices* source = mesh ? mesh->GetIndices() : nullptr;
    // An empty frame or a missing buffer is no error: the set has no items and the result is still
    // 1.
    if (runs.empty() || !m_buffer || !source)
        return 1;
    m_index_total = 0;
    void* locked = nullptr;
    if (!m_buffer->Lock(&locked, 0))
        return 1;
    // When the source does not lock, the count is 0 and no run that holds triangles passes the
    // range test below.
    const int source_count = source->Lock() ? source->GetIndexCount() : 0;
    auto* out = static_cast<uint16_t*>(locked);
    // A run outside the draw mesh's indices is skipped like a run of a gone model.
    const auto inside = [&](const t_run& run) {
        // The sum is done in 64 bits, since three times a large triangle count can exceed 32 bits:
        // 1,000,000,000 triangles would need 3,000,000,000 indices.
        return run.first_index >= 0 && run.triangle_count >= 0 &&
               int64_t(run.first_index) + 3 * int64_t(run.triangle_count) <= source_count;
    };
    // System-memory indices (the world's own holder) are copied as blocks.
    const auto* memory = dynamic_cast<CMeshDrawSubdivMemIndices*>(source);
    // Appends the run's indices at m_index_total and moves it on. A run of 4 triangles copied at
    // total 30 fills 30 to 41 and leaves 42. The index values are not rebased, so they still refer
    // to the vertex buffer of the entry.
    const auto copy = [&](const t_run& run) {
        const int count = 3 * run.triangle_count;
        if (memory) {
            std::memcpy(out + m_index_total, memory->GetData() + run.first_index, size_t(count) * sizeof(uint16_t));
            m_index_total += count;
            return;
        }
        for (int i = run.first_index; i < run.first_index + count; ++i)
            out[m_index_total++] = uint16_t(source->GetIndex(i));
    };
    // Asked before each copy, and after inside(), which bounds three times the triangle count by
    // the source's index count and so keeps this product in range.
    const auto fits = [&](const t_run& run) { return m_index_total + 3 * run.triangle_count <= kMaxIndexTotal; };
    const std::vector<CWorldRenderSubdivImpl::t_entry>& entries = subdivision->GetEntries();
    int last_entry = -1;
    Matrix44 world;
    bool full = false;
    // Runs come sorted by entry: each entry's model, light-map set and matrix are found once.
    CGeometryNode* model = nullptr;
    ILightMapNodeSet* lmap = nullptr;
    for (size_t i = 0; i < runs.size() && !full;) {
        const t_run& run = runs[i++];
        const uint32_t key = KeyOf(run);
        const int entry = EntryOf(key);
        // Needs runs grouped by entry to pay off. A model that is gone is remembered too, so its
        // remaining runs are skipped without another lookup.
        if (entry != last_entry) {
            model = subdivision->ResolveModel(entry);
            lmap = model ? subdivision->ResolveLightMap(entry) : nullptr;
            if (model)
                world = subdivision->GetEntryWorldMatrix(entry);
            last_entry = entry;
        }
        if (!model || !inside(run))
            continue;
        // The indices of a light-mapped entry count the proxy's vertices, so without the proxy the
        // part mesh cannot stand in for it and the run is skipped.
        const CWorldRenderSubdivImpl::t_entry& e = entries[size_t(entry)];
        if ((e.flags & CWorldRenderSubdivImpl::ENTRY_LIGHTMAPPED) && !lmap)
            continue;
        // The first run that does not fit ends the frame's list; later, smaller runs are not
        // tried.
        if (!fits(run)) {
            full = true;
            break;
        }
        t_draw_item item;
        item.model = model;
        item.mesh = e.mesh;
        item.lmap = lmap;
        item.entry = entry;
        item.vb = lmap ? lmap->GetVertexBuffer(e.lmap_proxy) : e.mesh->GetDeviceVertexBuffer();
        item.ib = m_buffer->GetRecord();
        item.vertex_format = lmap ? lmap->GetVertexFormat(e.lmap_proxy) : e.mesh->GetFVF();
        item.element = ElementOf(key);
        // The start has to be taken before the copy below advances the total.
        item.start = m_index_total;
        item.triangles = run.triangle_count;
        item.min_vertex = run.min_vertex;
        item.max_vertex = run.max_vertex;
        item.world = world;
        item.node = run.node;
        item.sun_caster = CasterOf(key) ? 1 : 0;
        copy(run);
        // Following runs of the same entry and element join this item, even when they lie apart in
        // the source, because their copies are contiguous here. Runs of 4 and 6 triangles from
        // source indices 0 and 90 become one item of 10 triangles over 30 indices.
        for (; i < runs.size(); ++i) {
            const t_run& next = runs[i];
            const uint32_t next_key = KeyOf(next);
            // A run that breaks the chain is not consumed: the outer loop meets it again and
            // either opens a new item with it or skips it. With split_casters, a change of the
            // caster bit also ends the item.
            if (EntryOf(next_key) != entry || ElementOf(next_key) != item.element || !inside(next) ||
                (split_casters && CasterOf(next_key) != CasterOf(key)))
                break;
            // The item gathered so far is still completed and stored below; the flag then stops
            // the outer loop.
            if (!fits(next)) {
                full = true;
                break;
            }
            item.min_vertex = std::min<int32_t>(item.min_vertex, next.min_vertex);
            item.max_vertex = std::max<int32_t>(item.max_vertex, next.max_vertex);
            item.triangles += next.triangle_count;
            // Without splitting, one casting run marks the whole joined item as a sun caster.
            item.sun_caster |= CasterOf(next_key) ? 1 : 0;
            copy(next);
        }
        // Bit 0x1 of the system flags tags a model seen this frame (cleared after the walk).
        if (!(model->GetSysFlags() & kSeenThisFrame)) {
            // The flag bit serves as a mark for "already listed", so a model with several items
            // enters m_models once without a search.
            model->SetSysFlags(model->GetSysFlags() | kSeenThisFrame);
            m_models.push_back(model);
        }
        if (lmap) {
            if (!(lmap->FrameFlags() & 1u)) {
                lmap->FrameFlags() |= 1u;
                m_lmap_sets.push_back(lmap);
            }
            // These counters count draw items, not models or sets; GetRenderElements uses this one
            // to leave early.
            ++m_lightmapped_count;
        } else {
            ++m_other_count;
        }
        m_items.push_back(item);
    }
    source->Unlock();
    m_buffer->Unlock();
    // The marks are taken off again through the two lists, which hold exactly the objects marked
    // above. A mark left behind would keep its object out of the next frame's list.
    for (ILightMapNodeSet* set : m_lmap_sets)
        set->FrameFlags() &= ~1u;
    for (CGeometryNode* seen : m_models)
        seen->SetSysFlags(seen->GetSysFlags() & ~kSeenThisFrame);
    // Logged once, not every frame, until a scene change arms it again.
    if (full && !m_overflow_logged) {
        Log("CWorldVisibleSetCtxImpl: the frame's world set is full at %d indices; the rest is not drawn",
            m_index_total);
        m_overflow_logged = true;
    }
    return 1;
}

// ---- records and elements ----

bool CWorldVisibleSetCtxImpl::TakesItem(const t_draw_item& item, uint32_t flags, uint32_t required,
                                        uint32_t excluded) const
{
    // Every required bit must be present and no excluded bit may be: with required 0x6, a model
    // that has only 0x4 is refused.
    const uint32_t system = item.model->GetSysFlags();
    if ((system & required) != required || (system & excluded))
        return false;
    return !(flags & REQUEST_SKIP_UNUSABLE) || Usable(m_subdivision->GetElementMaterial(item.entry, item.element));
}

int CWorldVisibleSetCtxImpl::FillRecords(t_render_request& request, uint32_t required, uint32_t excluded,
                                         bool lightmapped)
{
    CV_ASSERT(!(request.flags & REQUEST_UNSUPPORTED));
    // The group number advances once per call and again whenever the entry changes among the items
    // taken. Starting from 7, items of entries 2, 2, 5 get the serials 8, 8, 9, so atoms of one
    // entry share a serial and calls do not mix.
    ++request.group;
    int last_entry = -1;
    // The count is not reset here, so records are appended after those the request already holds.
    // The return value is that running total, not the number added.
    for (size_t i = 0; i < m_items.size() && request.count < request.capacity; ++i) {
        const t_draw_item& item = m_items[i];
        if ((item.lmap != nullptr) != lightmapped || !TakesItem(item, request.flags, required, excluded))
            continue;
        if (last_entry >= 0 && item.entry != last_entry)
            ++request.group;
        last_entry = item.entry;
        const CMesh::t_material* material = m_subdivision->GetElementMaterial(item.entry, item.element);
        CRenderAtom& atom = request.out[request.count++];
        atom.node = item.model;
        atom.mesh = item.mesh;
        atom.shader = material ? material->shader : nullptr;
        atom.shader_ref = material ? material->shader_handle : 0;
        atom.vb = item.vb;
        atom.ib = item.ib;
        atom.vertex_format = item.vertex_format;
        atom.start_index = item.start;
        atom.prim_count = item.triangles;
        // The highest vertex is kept aside while ranges merge, because the atom stores a vertex
        // count that is only known at the end.
        int32_t max_vertex = item.max_vertex;
        atom.min_index = item.min_vertex;
        atom.part = uint16_t(item.element);
        CopyRows(item.world, atom.world);
        atom.serial = request.group;
        // Neighbouring items merge when they share entry and material and their indices follow on
        // directly: an atom starting at 30 with 10 triangles takes a next item starting at 60.
        // Elements may differ as long as the material is the same; the atom keeps the first one's
        // number.
        while ((request.flags & REQUEST_MERGE_RANGES) && i + 1 < m_items.size()) {
            const t_draw_item& next = m_items[i + 1];
            if ((next.lmap != nullptr) != lightmapped || next.entry != item.entry ||
                m_subdivision->GetElementMaterial(next.entry, next.element) != material ||
                next.start != atom.start_index + 3 * atom.prim_count ||
                !TakesItem(next, request.flags, required, excluded))
                break;
            atom.prim_count += next.triangles;
            atom.min_index = std::min(atom.min_index, next.min_vertex);
            max_vertex = std::max(max_vertex, next.max_vertex);
            // Consumes the merged item, so the outer loop does not emit it a second time.
            ++i;
        }
        // Both ends are included: vertices 40 to 99 make 60.
        atom.num_vertices = max_vertex - atom.min_index + 1;
    }
    return request.count;
}

int CWorldVisibleSetCtxImpl::GetRenderRecords(t_render_request& request, uint32_t required, uint32_t excluded)
{
    // The two public calls divide the items by whether they have a light-map set, so no item is
    // delivered by both.
    return FillRecords(request, required, excluded, false);
}

int CWorldVisibleSetCtxImpl::GetLightmappedRenderRecords(t_render_request& request, uint32_t required,
                                                         uint32_t excluded)
{
    return FillRecords(request, required, excluded, true);
}

int CWorldVisibleSetCtxImpl::GetRenderElements(std::vector<CRElement>* out, t_element_request& request)
{
    if (m_lightmapped_count == 0 || !m_subdivision)
        return 0;
    const size_t before = out->size();
    ++request.group;
    int last_entry = -1;
    const std::vector<CWorldRenderSubdivImpl::t_entry>& entries = m_subdivision->GetEntries();
    // The limit applies to the whole output vector, including elements it held before the call,
    // while the return value counts only the new ones.
    for (size_t i = 0; i < m_items.size() && int(out->size()) < request.limit; ++i) {
        const t_draw_item& item = m_items[i];
        if (!item.lmap || !item.mesh)
            continue;
        if (last_entry >= 0 && item.entry != last_entry)
            ++request.group;
        last_entry = item.entry;
        const CMesh::t_material* material = m_subdivision->GetElementMaterial(item.entry, item.element);
        CRElement element;
        element.vb = item.vb;
        element.ib = item.ib;
        element.node = item.model;
        element.mesh = item.mesh;
        element.material = const_cast<CMesh::t_material*>(material);
        // Highlighting replaces just the material of a selected model; the shader key below still
        // comes from the element's own material.
        if (request.highlight && (item.model->GetSysFlags() & SCENE_OBJECT_SELECTED))
            element.material = request.highlight_material;
        element.shader_key = material && material->shader ? material->shader_handle : 0;
        element.first_index = item.start;
        element.triangle_count = item.triangles;
        element.min_vertex = item.min_vertex;
        element.max_vertex = item.max_vertex;
        // Bit 2 is set in each element, 4 marks a sun caster and 1 a material that Usable refuses.
        // A casting usable element gets 6, a non-casting refused one 3.
        element.tag = uint8_t((item.sun_caster ? 6 : 2) | (Usable(material) ? 0 : 1));
        if (request.pages)
            item.lmap->GetPageTextures(entries[size_t(item.entry)].lmap_proxy, item.element, element.lmap_textures);
        CopyRows(item.world, element.world);
        element.ordinal = request.group;
        // Items are joined only when neither page textures nor highlighting are asked for;
        // otherwise each item gives its own element. Here the element must match too, not just the
        // material as in FillRecords.
        while (!request.pages && !request.highlight && i + 1 < m_items.size()) {
            const t_draw_item& next = m_items[i + 1];
            if (!next.lmap || !next.mesh || next.entry != item.entry || next.element != item.element ||
                next.start != element.first_index + 3 * element.triangle_count)
                break;
            element.triangle_count += next.triangles;
            element.min_vertex = std::min(element.min_vertex, next.min_vertex);
            element.max_vertex = std::max(element.max_vertex, next.max_vertex);
            // Only the caster bit can differ between joined items. Entry and element are equal,
            // hence the material and the bit derived from it are as well.
            element.tag = uint8_t(element.tag | (next.sun_caster ? 4 : 0));
            ++i;
        }
        out->push_back(element);
    }
    return int(out->size() - before);
}

// ---- the subdivision's queries ----

namespace {

// The draw mesh's request of a world query: identity transform, the camera's planes between its
// own near and far, its position and the time.
CMeshDrawSubdivImpl::t_vis_request MakeRequest(CWorldRenderSubdivImpl::t_vis_query& query)
{
    // The camera is used without a test, so both callers check it before they get here.
    CMeshDrawSubdivImpl::t_vis_request request;
    request.transform.SetIdentity();
    query.camera->GetFrustumPlanes(query.camera->GetNear(), query.camera->GetFar(), request.planes);
    request.viewer = query.camera->GetPosition();
    request.time = query.time;
    return request;
}

// Tags, sorts and builds the runs of the query's set → 1.
int FinishQuery(CWorldRenderSubdivImpl* subdivision, CWorldRenderSubdivImpl::t_vis_query& query,
                const CMeshDrawSubdivImpl::t_vis_request& request, CVisibilityHOM_DX* hom)
{
    CWorldVisibleSetCtxImpl& set = *query.set;
    // Tags first, as they are part of the sort order, then the sort, and last the build, which
    // relies on equal keys being adjacent.
    set.TagMaterials(subdivision, set.Runs());
    set.SetBox(request.visible_min, request.visible_max);
    if (hom)
        hom->SetOptQueries(hom->GetOptQueries() + request.cache_accepted);
    if (set.Runs().size() > 1)
        CWorldVisibleSetCtxImpl::SortRuns(set.Runs());
    // The query's sun-caster switch becomes split_casters: when set, casting and non-casting
    // triangles of an element land in separate items.
    return set.Build(set.Runs(), subdivision, query.use_sun_casters);
}

}  // namespace

int CWorldRenderSubdivImpl::CalcVisibleSet(t_vis_query& query)
{
    CV_PERF_MONITOR("CWorldRenderSubdivImpl_CalcVisibleSet", kVisibleSetRenderGroup);
    // With no draw mesh, set or camera there is nothing to query; this counts as success, not
    // failure.
    if (!m_draw_mesh || !query.set || !query.camera)
        return 1;
    CMeshDrawSubdivImpl::t_vis_request request = MakeRequest(query);
    request.hom = query.hom;
    // The set owns the cache and lends it to the walk, so it outlives the single query.
    request.cache = query.set->GetVisibilityCache();
    query.set->Runs().clear();
    m_draw_mesh->GetVisibleElements(request, &query.set->Runs());
    return FinishQuery(this, query, request, query.hom);
}

int CWorldRenderSubdivImpl::CalcVisibleSetHWOccl(t_vis_query& query)
{
    CV_PERF_MONITOR("CWorldRenderSubdivImpl_CalcVisibleSetHWOccl", kVisibleSetRenderGroup);
    CV_ASSERT(query.filter != nullptr);
    if (!m_draw_mesh || !query.set || !query.camera)
        return 1;
    CMeshDrawSubdivImpl::t_vis_request request = MakeRequest(query);
    request.filter = query.filter;
    query.set->Runs().clear();
    // use_obbs picks between the two filtered walks. Both fill the same run list, so everything
    // after them is shared with the occlusion map query.
    if (query.use_obbs)
        m_draw_mesh->GetVisibleElementsFiltered(request, &query.set->Runs());
    else
        m_draw_mesh->GetVisibleElementsOccl(request, &query.set->Runs());
    // No occlusion map took part, so null is passed and no query counter is raised.
    return FinishQuery(this, query, request, nullptr);
}
