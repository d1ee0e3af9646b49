/*
 * Builds flat test meshes in system memory and serves them in two ways: as named parts handed to a
 * visitor, and as light-map proxies looked up by part name. A proxy's position in m_proxies is the
 * handle the other proxy calls take, so entries must not be reordered or removed while a handle is
 * in use. Acquiring geometry locks the proxy's mesh and releasing it unlocks the mesh; both are
 * counted, so a test can compare the two totals.
 */
#include "support/scene/world_node.h"

#include "render/vertex/fvf_vertex.h"


#include <algorithm>
#include <cstring>

namespace scene_support {

std::unique_ptr<CMeshSysMem> MakeWorldMesh(int triangles, const Vec3& origin, int materials, CShader* shader)
{
    auto mesh = std::make_unique<CMeshSysMem>();
    if (!mesh->Create(3 * triangles, triangles, FVF_XYZ))
        return nullptr;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0);
    for (int t = 0; t < triangles; ++t) {
        // Rows hold 64 triangles spaced 2 apart with sides of 1, so neighbours never touch:
        // triangle 65 starts at x + 2, z + 2.
        const Vec3 base(origin.x + float(t % 64) * 2.0f, origin.y, origin.z + float(t / 64) * 2.0f);
        const Vec3 corners[3] = {base, Vec3(base.x + 1.0f, base.y, base.z), Vec3(base.x, base.y, base.z + 1.0f)};
        for (int k = 0; k < 3; ++k) {
            std::memcpy(static_cast<uint8_t*>(vertices) + size_t(3 * t + k) * size_t(stride), &corners[k],
                        sizeof(Vec3));
            // Indices are 16-bit, so they stay exact up to 21845 triangles, whose last index is
            // 65534.
            indices[3 * t + k] = uint16_t(3 * t + k);
        }
    }
    mesh->Unlock(0);
    // At least one material is made, which also keeps the division below from dividing by zero.
    std::vector<CMesh::t_material> list(size_t(std::max(materials, 1)));
    const int per = triangles / int(list.size());
    for (size_t m = 0; m < list.size(); ++m) {
        list[m].shader = shader;
        list[m].first_index = 3 * per * int(m);
        // The last range takes the remainder so that no triangle is left out: 10 triangles in 3
        // materials give 3, 3 and 4, starting at indices 0, 9 and 18.
        list[m].triangle_count = m + 1 == list.size() ? triangles - per * int(m) : per;
    }
    mesh->SetMaterials(list);
    return mesh;
}

int CFakeLightMapSet::AddProxy(const std::string& name, std::unique_ptr<CMeshSysMem> mesh)
{
    t_proxy proxy;
    proxy.name = name;
    proxy.mesh = std::move(mesh);
    m_proxies.push_back(std::move(proxy));
    return int(m_proxies.size()) - 1;
}

int CFakeLightMapSet::FindProxy(const char* part_name)
{
    for (size_t i = 0; i < m_proxies.size(); ++i) {
        // Clearing valid hides a proxy without shifting the indices of the others; of equal names
        // the first valid one wins.
        if (m_proxies[i].valid && m_proxies[i].name == part_name)
            return int(i);
    }
    return -1;
}

int CFakeLightMapSet::IsProxyValid(int proxy)
{
    return proxy >= 0 && size_t(proxy) < m_proxies.size() && m_proxies[size_t(proxy)].valid;
}

int CFakeLightMapSet::GetProxyTriangleCount(int proxy) { return m_proxies[size_t(proxy)].mesh->GetNumTriangles(); }

int CFakeLightMapSet::GetProxyVertexCount(int proxy) { return m_proxies[size_t(proxy)].mesh->GetNumVertices(); }

int CFakeLightMapSet::AcquireGeometry(int proxy, t_geometry* out)
{
    // A refusal neither locks nor counts, like a failed lock below, so the caller owes no release
    // for it.
    if (m_refuse)
        return 0;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (!m_proxies[size_t(proxy)].mesh->Lock(&vertices, &out->vertex_count, &indices, &out->index_count,
                                             &out->stride, &out->format, 1))
        return 0;
    out->vertices = vertices;
    out->indices = indices;
    ++m_acquired;
    return 1;
}

int CFakeLightMapSet::ReleaseGeometry(int proxy)
{
    ++m_released;
    return m_proxies[size_t(proxy)].mesh->Unlock(1);
}

int CFakeLightMapSet::GetTriangleElement(int proxy, int triangle)
{
    const std::vector<int>& elements = m_proxies[size_t(proxy)].elements;
    // A negative triangle becomes a huge size_t and so also falls back to element 0.
    return size_t(triangle) < elements.size() ? elements[size_t(triangle)] : 0;
}

const CMesh::t_material* CFakeLightMapSet::GetElementMaterial(int proxy, int element)
{
    const std::vector<CMesh::t_material>& materials = m_proxies[size_t(proxy)].materials;
    return element >= 0 && size_t(element) < materials.size() ? &materials[size_t(element)] : nullptr;
}

// Proxy 1, element 2 gives 0x1012; values of different proxies stay distinct while elements are
// below 16.
void CFakeLightMapSet::GetPageTextures(int proxy, int element, IDirect3DBaseTexture9* out[2])
{
    // Recognisable non-null values the tests compare, never dereferenced.
    out[0] = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000 + 16 * proxy + element));
    out[1] = nullptr;
}

CWorldModel::CWorldModel(CScene* scene) : CBoxNode(scene)
{
    SetSysFlags(GetSysFlags() | SCENE_OBJECT_WORLD_NODE);
}

int CWorldModel::VisitMeshParts(IMeshPartVisitor* visitor)
{
    for (const t_part& part : m_parts) {
        // The first part the visitor refuses ends the walk, and the 0 is passed on to the caller.
        if (!visitor->VisitMeshPart(part.mesh, part.placement, part.local, part.name.c_str()))
            return 0;
    }
    return 1;
}

void CWorldModel::AddPart(CMesh* mesh, const std::string& name)
{
    t_part part{mesh, Matrix44(), Matrix44(), name};
    part.placement.SetIdentity();
    part.local.SetIdentity();
    m_parts.push_back(part);
}

}  // namespace scene_support
