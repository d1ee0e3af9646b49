/*
 * Keeps one interaction for each requested pair of light and node whose build succeeded.
 * GetOrCreate is the central path: it returns the filed interaction while that is valid, otherwise
 * drops it, builds a new one and files it. m_pairs owns the interactions, while m_by_light and
 * m_by_node hold bare pointers to the same objects, so the three maps must change together.
 * Interactions draw their buffer ranges from the two page allocators through the forwarding calls
 * here and give them back when destroyed. RenderLight and RenderAll draw what is already filed and
 * build nothing.
 */
#include "mesh/lighting/light_geom_interaction_mgr.h"

#include "mesh/buffers/buffer_chunk_alloc.h"
#include "mesh/lighting/light_geom_cd.h"
#include "mesh/mesh_imports.h"
#include "render/vertex/fvf_vertex.h"

CRTTI CLightGeomInteractionMgr::ms_rtti("CLightGeomInteractionMgr", sizeof(CLightGeomInteractionMgr),
                                        &CBaseObject::ms_rtti);
CRTTI CLightGeomInteractionMgrImpl::ms_rtti("CLightGeomInteractionMgrImpl", sizeof(CLightGeomInteractionMgrImpl),
                                            &CLightGeomInteractionMgr::ms_rtti);

namespace {

// Removes the one entry of the index that names the interaction.
void EraseEntry(std::multimap<std::pair<int32_t, uint32_t>, CLightGeomInteractionImpl*>& index,
                const std::pair<int32_t, uint32_t>& key, CLightGeomInteractionImpl* interaction)
{
    // A light that reaches three nodes has three entries under the same key, so erasing by key
    // would lose the other two; the pointer picks the right one. The loop ends at once after the
    // erase, which invalidates the iterator.
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second == interaction) {
            index.erase(it);
            return;
        }
    }
}

} // namespace

// The page sizes are the same constants against which Build checks its lists, and the vertex
// format is position plus normal, as Build copies them. Changing either here means changing Build
// too.
CLightGeomInteractionMgrImpl::CLightGeomInteractionMgrImpl(CRendDevice* device)
    : m_device(device), m_collector(std::make_unique<CLightGeomCD>()),
      m_index_pages(std::make_unique<CIBChunkAlloc>(device, kIndexPageSize)),
      m_vertex_pages(std::make_unique<CVBChunkAlloc>(device, kVertexPageSize, FVF_XYZ | FVF_NORMAL))
{
}

// Clearing in the destructor's body destroys the interactions while the page allocators still
// exist; their destructors call FreeIndices and FreeVertices on this manager.
CLightGeomInteractionMgrImpl::~CLightGeomInteractionMgrImpl() { Clear(); }

// The key is made from handle values, not addresses, so an object with another handle gets another
// key even at the same address. Both arguments must be non-null.
CLightGeomInteractionMgrImpl::t_pair_key CLightGeomInteractionMgrImpl::PairKey(IMeshLight* light,
                                                                                IMeshLightNode* node)
{
    const CObjRef light_ref = light->GetLightRef();
    const CObjRef node_ref = node->GetNodeRef();
    return {{light_ref.GetSlot(), light_ref.GetSerial()}, {node_ref.GetSlot(), node_ref.GetSerial()}};
}

// The two side maps are emptied first, so that they hold no pointers to interactions already
// destroyed. Forgetting the failures as well lets a failed pair be tried again without a move.
int CLightGeomInteractionMgrImpl::Clear()
{
    m_by_light.clear();
    m_by_node.clear();
    m_pairs.clear();  // each interaction frees its page ranges
    m_failed.clear();
    return 1;
}

// The side entries have to go before m_pairs.erase, since that destroys the interaction whose
// address identifies them. An unknown key is ignored.
void CLightGeomInteractionMgrImpl::Drop(const t_pair_key& key)
{
    auto it = m_pairs.find(key);
    if (it == m_pairs.end())
        return;
    EraseEntry(m_by_light, key.first, it->second.get());
    EraseEntry(m_by_node, key.second, it->second.get());
    m_pairs.erase(it);
}

// A pure lookup: a stale interaction yields null but stays filed until GetOrCreate replaces it or
// Clear runs.
CLightGeomInteractionImpl* CLightGeomInteractionMgrImpl::Find(IMeshLight* light, IMeshLightNode* node)
{
    auto it = m_pairs.find(PairKey(light, node));
    return it != m_pairs.end() && it->second->IsValid() ? it->second.get() : nullptr;
}

CLightGeomInteractionImpl* CLightGeomInteractionMgrImpl::GetOrCreate(IMeshLight* light, IMeshLightNode* node)
{
    // Has to precede PairKey, which calls into both objects.
    if (!light || !node)
        return nullptr;
    const t_pair_key key = PairKey(light, node);
    auto it = m_pairs.find(key);
    if (it != m_pairs.end()) {
        if (it->second->IsValid())
            return it->second.get();
        // Dropping before the new build returns the old page ranges first, so the replacement can
        // use that space. The iterator is invalid from here on.
        Drop(key);
    }
    // A pair whose build failed (its lit part overflows a page) is tried again only once the
    // light or the node has moved: collecting it every frame would only fail again.
    const t_stamps stamps{light->GetTransformStamp(), node->GetTransformStamp()};
    if (auto failed = m_failed.find(key); failed != m_failed.end()) {
        if (failed->second == stamps)
            return nullptr;
        m_failed.erase(failed);
    }
    auto interaction = std::make_unique<CLightGeomInteractionImpl>(this, light, node);
    // On failure the local unique_ptr destroys the interaction, which frees a range it may already
    // hold, and none of the three maps has seen it. The stamps stored are those read before the
    // build.
    if (!interaction->Build()) {
        m_failed.emplace(key, stamps);
        return nullptr;
    }
    // The bare pointer is taken before the move empties the unique_ptr; the object itself stays
    // where it is, so the side maps can refer to it.
    CLightGeomInteractionImpl* filed = interaction.get();
    m_pairs.emplace(key, std::move(interaction));
    m_by_light.emplace(key.first, filed);
    m_by_node.emplace(key.second, filed);
    return filed;
}

// May build the interaction. The caller gets a copy of the list, whose page pointers still refer
// to ranges the interaction owns, so the copy should not be kept past a rebuild or Clear. On 0 the
// output is left untouched.
int CLightGeomInteractionMgrImpl::GetRElements(IMeshLightNode* node, IMeshLight* light, std::vector<t_relement>* out)
{
    CLightGeomInteractionImpl* interaction = GetOrCreate(light, node);
    if (!interaction)
        return 0;
    *out = interaction->GetRElements();
    return 1;
}

int CLightGeomInteractionMgrImpl::Render(CRendDevice* device, IMeshLightNode* node, IMeshLight* light,
                                         CShader* effect, t_render_cache* cache, int no_textures)
{
    CLightGeomInteractionImpl* interaction = GetOrCreate(light, node);
    return interaction ? interaction->Render(device, effect, cache, no_textures) : 0;
}

// Does not check the transform stamps, so an interaction whose light or node has moved is drawn as
// it was baked unless GetOrCreate was called for that pair first. A light with nothing filed
// returns 1.
int CLightGeomInteractionMgrImpl::RenderLight(CRendDevice* device, IMeshLight* light, CShader* effect,
                                              t_render_cache* cache, int no_textures)
{
    const CObjRef ref = light->GetLightRef();
    auto [first, last] = m_by_light.equal_range({ref.GetSlot(), ref.GetSerial()});
    for (auto it = first; it != last; ++it)
        if (!it->second->Render(device, effect, cache, no_textures))
            return 0;
    return 1;
}

// Answers from the index alone: an interaction that is stale or has no lit triangles counts too.
int CLightGeomInteractionMgrImpl::HasNode(IMeshLightNode* node)
{
    const CObjRef ref = node->GetNodeRef();
    return m_by_node.count({ref.GetSlot(), ref.GetSerial()}) ? 1 : 0;
}

int CLightGeomInteractionMgrImpl::HasLight(IMeshLight* light)
{
    const CObjRef ref = light->GetLightRef();
    return m_by_light.count({ref.GetSlot(), ref.GetSerial()}) ? 1 : 0;
}

// May build the interaction as well. A pair with nothing lit returns 1 with both counts 0, whereas
// 0 means there is no interaction and leaves the outputs unwritten.
int CLightGeomInteractionMgrImpl::GetCounts(IMeshLight* light, IMeshLightNode* node, int* triangles, int* vertices)
{
    CLightGeomInteractionImpl* interaction = GetOrCreate(light, node);
    if (!interaction)
        return 0;
    *triangles = interaction->GetTriangleCount();
    *vertices = interaction->GetVertexCount();
    return 1;
}

int CLightGeomInteractionMgrImpl::AllocIndices(int count, CIndexBuffer** handle, int* start, int* page)
{
    return m_index_pages->Alloc(count, handle, start, page);
}

// The page number alone selects the page; the buffer pointer is not used. Start and count must be
// the values from the allocation, which is why the interaction stores them.
int CLightGeomInteractionMgrImpl::FreeIndices(CIndexBuffer*, int start, int count, int page)
{
    return m_index_pages->Free(start, count, page);
}

void* CLightGeomInteractionMgrImpl::LockIndices(CIndexBuffer*, int start, int page)
{
    return m_index_pages->Lock(start, page);
}

int CLightGeomInteractionMgrImpl::UnlockIndices(CIndexBuffer*, int, int page) { return m_index_pages->Unlock(page); }

int CLightGeomInteractionMgrImpl::AllocVertices(int count, CVertexBuffer** handle, int* start, int* page)
{
    return m_vertex_pages->Alloc(count, handle, start, page);
}

int CLightGeomInteractionMgrImpl::FreeVertices(CVertexBuffer*, int start, int count, int page)
{
    return m_vertex_pages->Free(start, count, page);
}

void* CLightGeomInteractionMgrImpl::LockVertices(CVertexBuffer*, int start, int page)
{
    return m_vertex_pages->Lock(start, page);
}

int CLightGeomInteractionMgrImpl::UnlockVertices(CVertexBuffer*, int, int page)
{
    return m_vertex_pages->Unlock(page);
}

// Sums the interactions' own figures; the size of the pages is not added.
int CLightGeomInteractionMgrImpl::GetMemoryUsage()
{
    int total = 0;
    for (const auto& [key, interaction] : m_pairs)
        total += interaction->GetMemoryUsage();
    return total;
}

int CLightGeomInteractionMgrImpl::GetVertexPageCount() { return m_vertex_pages ? m_vertex_pages->GetChunkCount() : 0; }

int CLightGeomInteractionMgrImpl::GetIndexPageCount() { return m_index_pages ? m_index_pages->GetChunkCount() : 0; }

void CLightGeomInteractionMgrImpl::RenderAll(CRendDevice* device, CShader* effect)
{
    // One cache serves the whole loop, so neighbouring interactions that share a page do not set
    // it again. As in RenderLight, the stamps are not checked; an interaction whose node is gone
    // is skipped and the loop goes on.
    t_render_cache cache;
    for (const auto& [key, interaction] : m_pairs)
        interaction->Render(device, effect, &cache, 0);
}
