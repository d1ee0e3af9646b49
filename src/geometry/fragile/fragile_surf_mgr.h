// CFragileSurfMgr: the scene's fragile-surface service. For every (model
// node, mesh) pair whose mesh has sub-meshes of a fragile material (the game
// material's is_fragile) it builds on demand a CFragileSurf: the fragile
// triangles split into connected runs, their indices copied into the shared
// pool of 16-bit index buffers, the sub-meshes flagged fragile in the node's
// sub-material table. Containers live until the manager goes with its scene.
// The scene makes one through its fragile-surface hook, set when the core
// starts, on scenes with a render device.
#pragma once

#include "geometry/fragile/fragile_ib_pool.h"
#include "geometry/fragile/fragile_surf.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CGeometryNode;
class CMesh;
class CRendDevice;

class CFragileSurfMgr : public CSceneService {
public:
    static constexpr int kBlockSize = 65536;
    static constexpr int kMaxBlocks = 4;
    static constexpr int kBuckets = 193;

    // A manager whose pool takes its buffers from the device.
    explicit CFragileSurfMgr(CRendDevice* device);
    // Destroys every container, then the pool.
    ~CFragileSurfMgr() override;

    // No section of its own.
    int ReadSection(CIStream*, int32_t) override { return 1; }

    // The container of the pair, or null.
    CFragileSurf* Find(CSceneObject* node, CMesh* mesh);
    // 1 when the pair has a container or one was built now; 0 when the build failed (no fragile
    // material, the pool full, a range the device refused), nothing kept.
    int GetOrBuild(CGeometryNode* node, CMesh* mesh);
    // The key of the pair: the CRC of the node's name XOR the mesh's name CRC.
    static uint32_t ContainerKey(CSceneObject* node, CMesh* mesh);

    CFragileIBPool* GetPool() { return &m_pool; }
    int GetContainerCount() const { return int(m_surfs.size()); }

    // An input or output chunk of the split (CFragileSurf's chunk record).
    using t_chunk = CFragileSurf::t_chunk;
    // Splits each input chunk (its indices at ib_offs in gathered) into connected groups and
    // each group into runs of consecutive triangle numbers (looked up in tri_keys) → 1, the runs
    // in out_chunks and their indices in out_indices; 0 when a triangle's key is missing.
    int SpatialSplitChunks(const std::vector<t_chunk>& chunks, const std::vector<uint16_t>& gathered,
                           std::vector<t_chunk>* out_chunks, std::vector<uint16_t>* out_indices,
                           const std::unordered_map<uint32_t, int>& tri_keys);
    // The key of a triangle from its three vertex indices in order.
    static uint32_t TriangleKey(const uint16_t* corners);

private:
    // A new container for the pair, or null (nothing kept).
    std::unique_ptr<CFragileSurf> Build(CGeometryNode* node, CMesh* mesh);

    std::unordered_map<uint32_t, std::unique_ptr<CFragileSurf>> m_surfs;
    std::unordered_map<uint32_t, int> m_tri_keys;
    CFragileIBPool m_pool;
};

class CScene;
// The scene's fragile-surface manager, or null when the scene has none (fragile_service.cpp).
CFragileSurfMgr* GetSceneFragileSurfMgr(CScene* scene);
