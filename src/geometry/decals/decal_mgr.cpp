// CDecalMgr: construction, materials, storage, ageing and removal.
#include "geometry/decals/decal_mgr.h"

#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/int_hash.h"
#include "geometry/decals/decal_render_buffers.h"
#include "geometry/model/anim_model.h"
#include "mesh/base/fvf_convert.h"
#include "mesh/meshes/mesh_base.h"
#include "render/rend_device.h"
#include "render/shader/shader_cache.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <strings.h>

// Keeps a scene's decals in records found by a key made from node and mesh names, until they age
// out or are removed. AddDecal runs the whole storage path: key to record, material to group, then
// triangles into pooled chunks. Update deletes the records that went undrawn too long and leaves
// its time in m_last_update, which the drawing code copies into last_seen. Groups hold plain
// pointers to pool chunks, so DeleteRecord and Clear pass each set through ReleaseSet before its
// record goes.
CRTTI CDecalMgr::ms_rtti("CDecalMgr", sizeof(CDecalMgr), &CDecalSystem::ms_rtti);

namespace {

// The record table is made for 100 buckets, which the table's primes (53, 97, 193, 389, ...)
// round up to 193.
constexpr size_t kRecordBuckets = 193;
constexpr size_t kRenderListStorage = 2048;

}  // namespace

bool CDecalMgr::t_name_less::operator()(const std::string& a, const std::string& b) const
{
    // Ignores case, so "Stone" and "STONE" are one entry of the material table.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CDecalMgr::CDecalMgr(CEngineCore* core)
{
    m_render_list.reserve(kRenderListStorage);
    m_records.rehash(kRecordBuckets);
    CRendDevice* device = core ? GetCoreRendDevice(core) : nullptr;
    m_shader_cache = device ? device->GetShaderCache() : nullptr;
    m_duration = GetDecalsDuration();
    CreateRenderBuffers(core);
}

CDecalMgr::~CDecalMgr() { Clear(); }

void CDecalMgr::CreateRenderBuffers(CEngineCore* core)
{
    CRendDevice* device = core ? GetCoreRendDevice(core) : nullptr;
    if (!device)
        return;
    auto vb = std::make_unique<CDecalRenderVB>(device);
    if (!vb->Create(kRenderVertices, kVertexFormat))
        return;
    auto ib = std::make_unique<CDecalRenderIB>(device);
    if (!ib->Create(kRenderIndices))
        return;
    // Stored only once both exist, so drawing finds two buffers or none; on a failure above, the
    // local pointers free what was made.
    m_vb = std::move(vb);
    m_ib = std::move(ib);
    if (core->GetScriptVar(CSV_VERBOSE).AsInt() != 0) {
        char format[256] = "";
        FVFGetDescription(kVertexFormat, format, sizeof(format));
        Log("DecalMgr: initialized render VB : %d verts (%s), %d kB", kRenderVertices, format,
            kRenderVertices * FVFGetVertexSize(kVertexFormat) / 1024);
    }
}

int CDecalMgr::SetScene(CScene* scene)
{
    m_scene = scene;
    return 1;
}

// ---- materials ----

ShaderHandle CDecalMgr::GetMaterial(const char* name)
{
    if (!name)
        return 0;
    const auto found = m_materials.find(name);
    if (found != m_materials.end())
        return found->second;
    const ShaderHandle material = m_shader_cache ? m_shader_cache->GetShader(name) : 0;
    // A 0 is not entered, so an unknown name is asked of the cache again on each call. The
    // reference belongs to the table, and callers get none of their own.
    if (material)
        m_materials.emplace(name, material);
    return material;
}

void CDecalMgr::RegisterMaterial(ShaderHandle material)
{
    const char* name = m_shader_cache ? m_shader_cache->GetEntryPath(material) : nullptr;
    if (!name || m_materials.count(name))
        return;
    // The entry needs a reference of its own because Clear releases one per entry.
    if (m_shader_cache->AddRef(material))
        m_materials.emplace(name, material);
}

// ---- storage ----

uint32_t CDecalMgr::DecalKey(const CSceneObject* node, const CMesh* mesh)
{
    const uint32_t node_crc = node ? Crc32(node->GetName()) : 0;
    // Hashing the node's CRC before the XOR keeps equal node and mesh names from cancelling out to
    // the same key 0.
    return WangHash32(node_crc) ^ (mesh ? mesh->GetNameCRC() : 0);
}

CDecalMgr::t_decal_record* CDecalMgr::FindRecord(uint32_t key)
{
    const auto found = m_records.find(key);
    return found == m_records.end() ? nullptr : found->second.get();
}

CDecalMgr::t_decal_record* CDecalMgr::FindOrAddRecord(uint32_t key)
{
    std::unique_ptr<t_decal_record>& record = m_records[key];
    // operator[] leaves a null pointer under a new key; it is filled at once because Update and
    // Clear dereference records without a check.
    if (!record)
        record = std::make_unique<t_decal_record>();
    return record.get();
}

CDecalMgr::t_decal_group* CDecalMgr::FindOrAddGroup(t_node_decals* set, ShaderHandle material)
{
    // Map nodes do not move, so the returned pointer stays good while further groups are added,
    // until ReleaseSet empties the set.
    const auto [at, added] = set->groups.try_emplace(material);
    if (added) {
        at->second.material = material;
        at->second.shader = m_shader_cache ? m_shader_cache->GetShaderObject(material) : nullptr;
    }
    return &at->second;
}

int CDecalMgr::AppendToGroup(t_decal_group* group, const t_decal_vertex* vertices, int vertex_count,
                             const uint16_t* indices, int index_count)
{
    if (vertex_count < 0 || index_count < 0 || vertex_count > t_decal_chunk::kVertices ||
        index_count > t_decal_chunk::kIndices)
        return 0;
    // Checked before anything changes: once rebased, an index past these vertices would reach into
    // another decal's.
    for (int i = 0; i < index_count; ++i)
        if (indices[i] >= vertex_count)
            return 0;
    // Only the last chunk is tried. With 60 of 64 vertices used, 8 more start a new chunk even if
    // their indices would fit.
    t_decal_chunk* chunk = group->chunks.empty() ? nullptr : group->chunks.back();
    if (!chunk || chunk->vertex_count + vertex_count > t_decal_chunk::kVertices ||
        chunk->index_count + index_count > t_decal_chunk::kIndices) {
        if (!(chunk = m_pool.Take()))
            return 0;
        group->chunks.push_back(chunk);
    }
    const int base = chunk->vertex_count;
    std::copy(vertices, vertices + vertex_count, chunk->vertices + base);
    // Indices become relative to the chunk: with 10 vertices already there, index 2 is stored as
    // 12.
    for (int i = 0; i < index_count; ++i)
        chunk->indices[chunk->index_count + i] = uint16_t(indices[i] + base);
    chunk->vertex_count += vertex_count;
    chunk->index_count += index_count;
    return 1;
}

int CDecalMgr::AddDecal(CSceneObject* node, CMesh* mesh, ShaderHandle material, const t_decal_vertex* vertices,
                        int vertex_count, const uint16_t* indices, int index_count)
{
    t_decal_record* record = FindOrAddRecord(DecalKey(node, mesh));
    return AppendToGroup(FindOrAddGroup(&record->set, material), vertices, vertex_count, indices, index_count);
}

void CDecalMgr::ReleaseSet(t_node_decals* set)
{
    for (auto& [material, group] : set->groups)
        for (t_decal_chunk* chunk : group.chunks)
            m_pool.Give(chunk);
    set->groups.clear();
}

int CDecalMgr::DeleteRecord(uint32_t key)
{
    const auto found = m_records.find(key);
    if (found == m_records.end())
        return 0;
    ReleaseSet(&found->second->set);
    m_records.erase(found);
    return 1;
}

// ---- ageing and removal ----

int CDecalMgr::Update(float now, float)
{
    CV_PERF_MONITOR("CDecalMgr_Update", "Render");
    if (m_last_update < 0.0f)
        m_last_update = now;
    // Keys are gathered first, as erasing inside the loop would invalidate its iterator.
    std::vector<uint32_t> expired;
    // With a duration of 30, a set last seen at 100 stays at 130 and goes at 130.5; a negative
    // last_seen means never drawn and does not age.
    for (const auto& [key, record] : m_records)
        if (record->last_seen >= 0.0f && now - record->last_seen > m_duration)
            expired.push_back(key);
    for (uint32_t key : expired)
        DeleteRecord(key);
    m_last_update = now;
    return 1;
}

int CDecalMgr::RemoveDecals(CSceneObject* node, CMesh* mesh) { return DeleteRecord(DecalKey(node, mesh)); }

void CDecalMgr::Clear()
{
    if (m_shader_cache)
        for (const auto& [name, material] : m_materials)
            m_shader_cache->Release(material);
    // Emptying the table after the releases keeps a second Clear, such as the destructor's, from
    // releasing the same references twice.
    m_materials.clear();
    for (auto& [key, record] : m_records)
        ReleaseSet(&record->set);
    m_records.clear();
}

int CDecalMgr::RemoveNodeDecals(CSceneObject* node)
{
    if (auto* model = dynamic_cast<CAnimModel*>(node)) {
        std::vector<CMesh*> meshes;
        model->GetMeshes(&meshes);
        for (CMesh* mesh : meshes)
            RemoveDecals(node, mesh);
    }
    if (node)
        node->SetRtFlags(node->GetFlags() & ~uint32_t(SO_HAS_DECALS));
    return 1;
}
