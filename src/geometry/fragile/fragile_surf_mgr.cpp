/*
 * Builds and keeps the index data of breakable sub-meshes, one container for each key made from
 * node and mesh names. GetOrBuild answers from the map or runs Build, which gathers the 16-bit
 * indices of the fragile sub-meshes, records the mesh-wide number of each triangle in m_tri_keys,
 * and hands both to SpatialSplitChunks. The split finds those numbers again through TriangleKey,
 * so both steps must hash the corners in the same order. The resulting runs go into a CFragileSurf
 * that draws on m_pool, and the map owns it from then on.
 */
#include "geometry/fragile/fragile_surf_mgr.h"

#include "core/materials/ai_material.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/int_hash.h"
#include "geometry/model/sub_mat_table.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/tools/triangle_adjacency.h"
#include "render/shader/shader.h"
#include "scene/object/geometry_node.h"

#include <algorithm>

namespace {

bool IsFragileMaterial(const CMesh::t_material& material)
{
    const CAIMaterial* game = material.shader ? material.shader->GetGameMaterial() : nullptr;
    return game && game->IsFragile();
}

}  // namespace

CFragileSurfMgr::CFragileSurfMgr(CRendDevice* device) : m_pool(device, kBlockSize, kMaxBlocks)
{
    m_surfs.reserve(kBuckets);
}

CFragileSurfMgr::~CFragileSurfMgr()
{
    // The containers hold a pointer to m_pool, which is declared last and so destroyed first among
    // the members. They have to go here, while the pool still exists.
    m_surfs.clear();
    m_tri_keys.clear();
}

uint32_t CFragileSurfMgr::ContainerKey(CSceneObject* node, CMesh* mesh)
{
    const char* name = node ? node->GetName() : nullptr;
    // A missing name or mesh contributes 0. Only names enter the key, so two nodes of the same
    // name with the same mesh share one container.
    return (name ? Crc32(name) : 0) ^ (mesh ? mesh->GetNameCRC() : 0);
}

uint32_t CFragileSurfMgr::TriangleKey(const uint16_t* corners)
{
    uint32_t key = 0;
    for (int k = 0; k < 3; ++k)
        key = WangHash32(key ^ corners[k]);
    return key;
}

CFragileSurf* CFragileSurfMgr::Find(CSceneObject* node, CMesh* mesh)
{
    auto found = m_surfs.find(ContainerKey(node, mesh));
    return found == m_surfs.end() ? nullptr : found->second.get();
}

int CFragileSurfMgr::GetOrBuild(CGeometryNode* node, CMesh* mesh)
{
    if (!node || !mesh)
        return 0;
    const uint32_t key = ContainerKey(node, mesh);
    // Only successful builds are stored, so a pair that failed goes through Build again on the
    // next call.
    if (m_surfs.count(key))
        return 1;
    std::unique_ptr<CFragileSurf> surf = Build(node, mesh);
    if (!surf)
        return 0;
    m_surfs.emplace(key, std::move(surf));
    return 1;
}

std::unique_ptr<CFragileSurf> CFragileSurfMgr::Build(CGeometryNode* node, CMesh* mesh)
{
    Log("Build fragile surf container \"%s\":\"%s\"", node->GetName() ? node->GetName() : "",
        mesh->GetName() ? mesh->GetName() : "");
    std::vector<int> fragile;
    for (int i = 0; i < mesh->GetMaterialCount(); ++i)
        if (IsFragileMaterial(mesh->GetMaterial(i)))
            fragile.push_back(i);
    // Leaves before the node is given a sub-material table, so a mesh without fragile materials
    // changes nothing on the node.
    if (fragile.empty())
        return nullptr;

    if (!node->GetSubMatTable() && !node->SetSubMatTable(new CSubMatTable))
        return nullptr;
    CSubMatTable* table = node->GetSubMatTable();
    Log("Num fragile materials %d", int(fragile.size()));

    int total = 0;
    for (int i : fragile)
        total += mesh->GetMaterial(i).triangle_count;
    if (!m_pool.CanHold(3 * total)) {
        Error("No more IB space");
        return nullptr;
    }

    // Keys hold vertex indices only and say nothing of the mesh, so entries left from an earlier
    // build could match triangles of this one.
    m_tri_keys.clear();
    std::vector<uint16_t> gathered;
    std::vector<t_chunk> input;
    for (int i : fragile) {
        const CMesh::t_material& material = mesh->GetMaterial(i);
        CSubMatTable::t_entry& entry = table->At(table->FindOrAdd(uint16_t(i), mesh->GetNameCRC()));
        entry.flags |= CSubMatTable::ENTRY_FRAGILE;
        const size_t start = gathered.size();
        if (!mesh->GetMaterialIndices16(i, &gathered))
            return nullptr;
        // Triangle numbers count from the start of the mesh's indices, not of the sub-mesh: with
        // first_index 300 the first triangle is 100 and k = 2 gives 102. Triangles with identical
        // corners share a key, and the later number stays.
        const int first_tri = material.first_index / 3;
        const int count = int(gathered.size() - start) / 3;
        for (int k = 0; k < count; ++k)
            m_tri_keys[TriangleKey(&gathered[start + size_t(3 * k)])] = first_tri + k;
        // In these input chunks tri_max is one past the last triangle, while ib_offs points into
        // gathered.
        input.push_back({first_tri, first_tri + count, i, int32_t(start), 3 * count});
    }

    std::vector<t_chunk> chunks;
    std::vector<uint16_t> indices;
    if (!SpatialSplitChunks(input, gathered, &chunks, &indices, m_tri_keys))
        return nullptr;
    auto surf = std::make_unique<CFragileSurf>(&m_pool);
    if (!surf->Fill(std::move(chunks), indices))
        return nullptr;
    Log("Num chunks %d", int(surf->GetChunks().size()));
    surf->Dump(this);
    return surf;
}

int CFragileSurfMgr::SpatialSplitChunks(const std::vector<t_chunk>& chunks, const std::vector<uint16_t>& gathered,
                                        std::vector<t_chunk>* out_chunks, std::vector<uint16_t>* out_indices,
                                        const std::unordered_map<uint32_t, int>& tri_keys)
{
    Log("SpatialSplitChunks: %d chunk(s)", int(chunks.size()));
    std::vector<uint16_t> grouped;
    std::vector<int32_t> sizes;
    std::vector<std::pair<int, const uint16_t*>> triangles;  // (triangle number, corners)
    for (size_t i = 0; i < chunks.size(); ++i) {
        const t_chunk& input = chunks[i];
        grouped.clear();
        sizes.clear();
        if (input.n_indices > 0)
            SplitTriangleIslands(&gathered[size_t(input.ib_offs)], input.n_indices, &grouped, &sizes);
        Log("Chunk#%d: %d start_tri, %d n_tris, %d groups", int(i), input.tri_min, input.tri_max - input.tri_min,
            int(sizes.size()));
        // The groups lie one after another in grouped, and sizes counts triangles, so corners
        // moves on by three indices a triangle and carries over from group to group.
        const uint16_t* corners = grouped.data();
        for (int32_t size : sizes) {
            triangles.clear();
            for (int t = 0; t < size; ++t, corners += 3) {
                auto found = tri_keys.find(TriangleKey(corners));
                if (found == tri_keys.end())
                    return 0;
                triangles.emplace_back(found->second, corners);
            }
            // Runs can only be found in ascending order. Numbers 4, 5, 6, 9 become one chunk 4 to
            // 6 with 9 indices and one chunk 9 to 9 with 3.
            std::sort(triangles.begin(), triangles.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            // Reset for each group, so a run never crosses into another group even when the
            // triangle numbers follow on.
            t_chunk* open = nullptr;
            for (const auto& [number, tri] : triangles) {
                if (open && number == open->tri_max + 1) {
                    open->tri_max = number;
                    open->n_indices += 3;
                } else {
                    // Here tri_max is the last triangle itself, unlike in the input chunks. The
                    // offset is taken before the triangle's indices are appended below, so it
                    // marks the start of the run.
                    out_chunks->push_back({number, number, input.mat_idx, int32_t(out_indices->size()), 3});
                    // Taken anew after each push_back, because growth of the vector may move the
                    // chunks.
                    open = &out_chunks->back();
                }
                out_indices->insert(out_indices->end(), tri, tri + 3);
            }
        }
    }
    return 1;
}
