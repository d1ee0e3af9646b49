// World-node models of the world render subdivision's tests, benchmark and
// fuzz target: a system-memory mesh of separate triangles cut into materials,
// a box node whose mesh parts are named, and a light-map node set whose
// proxies are such meshes with their own elements and materials and which
// counts its geometry acquisitions and releases.
#pragma once

#include "mesh/meshes/mesh_sys_mem.h"
#include "scene/scene_imports.h"
#include "support/scene/box_node.h"

#include <memory>
#include <string>
#include <vector>

namespace scene_support {

// A positions-only mesh of `triangles` small separate triangles in rows starting at the origin
// (three vertices each), cut into `materials` equal ranges (the last takes the rest), each
// material drawn with the shader (null: none).
std::unique_ptr<CMeshSysMem> MakeWorldMesh(int triangles, const Vec3& origin, int materials = 1,
                                           CShader* shader = nullptr);

// A deformable mesh: as MakeWorldMesh, but answering IsDeformable.
class CDeformableWorldMesh : public CMeshSysMem {
public:
    int IsDeformable() override { return 1; }
};

class CFakeLightMapSet : public ILightMapNodeSet {
public:
    struct t_proxy {
        std::string name;
        std::unique_ptr<CMeshSysMem> mesh;
        std::vector<int> elements;  // per triangle; empty: element 0
        std::vector<CMesh::t_material> materials;
        bool valid = true;
    };
    // Adds a proxy of the part name over the mesh → its index.
    int AddProxy(const std::string& name, std::unique_ptr<CMeshSysMem> mesh);

    int FindProxy(const char* part_name) override;
    int IsProxyValid(int proxy) override;
    int GetProxyTriangleCount(int proxy) override;
    int GetProxyVertexCount(int proxy) override;
    int AcquireGeometry(int proxy, t_geometry* out) override;
    int ReleaseGeometry(int proxy) override;
    int GetTriangleElement(int proxy, int triangle) override;
    const CMesh::t_material* GetElementMaterial(int proxy, int element) override;
    t_vb_record* GetVertexBuffer(int) override { return nullptr; }
    uint32_t GetVertexFormat(int) override { return kProxyFormat; }
    void GetPageTextures(int proxy, int element, IDirect3DBaseTexture9* out[2]) override;
    uint32_t& FrameFlags() override { return m_flags; }

    std::vector<t_proxy> m_proxies;
    uint32_t m_flags = 0;
    int m_acquired = 0, m_released = 0;
    int m_refuse = 0;  // 1: every acquisition fails
};

// A world-node model (SCENE_OBJECT_WORLD_NODE set) whose named parts are meshes the test owns.
class CWorldModel : public CBoxNode {
public:
    struct t_part {
        CMesh* mesh;
        Matrix44 placement, local;
        std::string name;
    };
    explicit CWorldModel(CScene* scene);
    int VisitMeshParts(IMeshPartVisitor* visitor) override;
    ILightMapNodeSet* GetLightMapNode() override { return m_lmap; }
    // Appends a part with identity matrices.
    void AddPart(CMesh* mesh, const std::string& name);

    std::vector<t_part> m_parts;
    ILightMapNodeSet* m_lmap = nullptr;  // not owned
};

}  // namespace scene_support
