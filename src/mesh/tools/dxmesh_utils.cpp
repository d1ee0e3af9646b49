/*
 * Reorders triangle meshes for the vertex cache by way of a temporary D3DX mesh in system memory.
 * The input, a CMesh or raw buffers, is copied into that mesh, DxOptimizeMesh reorders it in
 * place, and CopyOut brings the result back. The two functions that make a D3DX mesh hand it to
 * their caller, who must release it; the optimising wrappers release theirs before they return.
 */
#include "mesh/tools/dxmesh_utils.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "mesh/base/fvf_convert.h"
#include "mesh/meshes/mesh_base.h"
#include "platform/d3dx_mesh/d3dx_mesh.h"
#include "render/rend_device.h"

#include <cstring>

namespace {

constexpr const char* kDxmeshUtilsSource = "kernel/core3d/mesh tools/dxmesh_utils";

IDirect3DDevice9* CoreD3DDevice()
{
    CRendDevice* device = GetCoreRendDevice(g_EngineCore);
    return device ? device->GetD3DDevice() : nullptr;
}

// The optimised vertices and 16-bit indices copied out of the D3DX mesh.
void CopyOut(ID3DXMesh* dx, void* vertices, size_t vertex_bytes, uint16_t* indices, int index_count)
{
    void* dx_vertices = nullptr;
    void* dx_indices = nullptr;
    dx->LockVertexBuffer(0, &dx_vertices);
    std::memcpy(vertices, dx_vertices, vertex_bytes);
    dx->UnlockVertexBuffer();
    dx->LockIndexBuffer(0, &dx_indices);
    // Two bytes an index: the mesh must have been made without D3DXMESH_32BIT.
    std::memcpy(indices, dx_indices, size_t(index_count) * 2);
    dx->UnlockIndexBuffer();
}

} // namespace

ID3DXMesh* DxMeshFromBuffers(const void* vertices, uint32_t format, int vertex_count, const uint16_t* indices,
                             int index_count, const uint32_t* attributes)
{
    IDirect3DDevice9* d3d = CoreD3DDevice();
    ID3DXMesh* dx = nullptr;
    // The device is tested before it is passed on, and fewer than three indices make no face.
    if (!d3d || vertex_count <= 0 || index_count < 3 ||
        D3DXCreateMeshFVF(DWORD(index_count / 3), DWORD(vertex_count), D3DXMESH_SYSTEMMEM,
                          CRendDevice::GetD3DVertexFormat(format), d3d, &dx) != D3D_OK)
        return nullptr;
    void* dx_vertices = nullptr;
    void* dx_indices = nullptr;
    dx->LockIndexBuffer(0, &dx_indices);
    // A face is three 16-bit indices, 6 bytes: 12 indices make 4 faces and 24 bytes.
    std::memcpy(dx_indices, indices, size_t(index_count / 3) * 6);
    dx->UnlockIndexBuffer();
    dx->LockVertexBuffer(0, &dx_vertices);
    std::memcpy(dx_vertices, vertices, size_t(vertex_count) * size_t(FVFGetVertexSize(format)));
    dx->UnlockVertexBuffer();
    if (attributes) {
        DWORD* dx_attributes = nullptr;
        dx->LockAttributeBuffer(0, &dx_attributes);
        // One 32-bit attribute a face, so the caller's array needs index_count / 3 entries.
        std::memcpy(dx_attributes, attributes, size_t(index_count / 3) * 4);
        dx->UnlockAttributeBuffer();
    }
    return dx;
}

// Copies a locked CMesh into a new D3DX mesh, converting the vertices when another format is asked
// for. A negative format keeps the mesh's own. Each return after a successful Lock unlocks the
// CMesh first, and a failed conversion also releases the new mesh, so a null result leaves the
// caller nothing to clean up.
ID3DXMesh* DxMeshFromCMesh(CMesh* mesh, int format, int use_32bit, int copy_attributes)
{
    IDirect3DDevice9* d3d = CoreD3DDevice();
    if (!d3d)
        return nullptr;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t mesh_format = 0;
    if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &mesh_format, 1))
        return nullptr;
    const uint32_t out_format = format < 0 ? mesh_format : uint32_t(format);
    const int faces = mesh->GetNumTriangles();
    ID3DXMesh* dx = nullptr;
    if (D3DXCreateMeshFVF(DWORD(faces), DWORD(vertex_count), D3DXMESH_SYSTEMMEM | (use_32bit ? D3DXMESH_32BIT : 0),
                          CRendDevice::GetD3DVertexFormat(out_format), d3d, &dx) != D3D_OK) {
        mesh->Unlock(0);
        return nullptr;
    }
    void* dx_indices = nullptr;
    dx->LockIndexBuffer(0, &dx_indices);
    if (use_32bit) {
        auto* wide = static_cast<uint32_t*>(dx_indices);
        // The source indices are 16 bits wide, so each is widened singly; a plain copy would pack
        // two of them into one 32-bit entry.
        for (int i = 0; i < 3 * faces; ++i)
            wide[i] = indices[i];
    } else {
        std::memcpy(dx_indices, indices, size_t(faces) * 6);
    }
    dx->UnlockIndexBuffer();
    void* dx_vertices = nullptr;
    dx->LockVertexBuffer(0, &dx_vertices);
    // The result is tested only after both meshes are unlocked, so the failure path has no lock
    // left to undo.
    const int converted = ConvertVertices(mesh_format, vertices, out_format, dx_vertices, vertex_count);
    dx->UnlockVertexBuffer();
    mesh->Unlock(0);
    if (!converted) {
        dx->Release();
        return nullptr;
    }
    if (copy_attributes) {
        DWORD* dx_attributes = nullptr;
        dx->LockAttributeBuffer(0, &dx_attributes);
        // Attributes are unsigned: a material of -1 would become 4294967295, so negative ones are
        // stored as 0.
        for (int t = 0; t < faces; ++t)
            dx_attributes[t] = DWORD(mesh->GetTriangleMaterial(t) < 0 ? 0 : mesh->GetTriangleMaterial(t));
        dx->UnlockAttributeBuffer();
    }
    return dx;
}

// Generates the adjacency that OptimizeInplace takes as input, then reorders the mesh itself. Both
// remaps run from new to old: entry f of face_remap is the former index of the face now at f.
// Either may be null, and on failure neither is written.
int DxOptimizeMesh(ID3DXMesh* mesh, int ignore_vertices, std::vector<uint32_t>* face_remap,
                   std::vector<uint32_t>* vertex_remap, int do_not_split)
{
    const size_t faces = mesh->GetNumFaces();
    std::vector<DWORD> adjacency(faces * 3), adjacency_out(faces * 3), faces_out(faces);
    // Vertices closer than the tolerance count as one point, so faces that meet at duplicated
    // vertices are still neighbours.
    if (mesh->GenerateAdjacency(0.005f, adjacency.data()) != D3D_OK) {
        AssertFailed(kDxmeshUtilsSource, __LINE__);
        return 0;
    }
    // Ignoring the vertices still orders the faces for the cache: the flag alone would leave
    // everything as it is.
    DWORD flags = D3DXMESHOPT_VERTEXCACHE | (do_not_split ? D3DXMESHOPT_DONOTSPLIT : 0);
    // The flags are replaced, not extended, so do_not_split plays no part when vertices are
    // ignored.
    if (ignore_vertices)
        flags = D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS;
    ID3DXBuffer* remap = nullptr;
    if (mesh->OptimizeInplace(flags, adjacency.data(), adjacency_out.data(), faces_out.data(), &remap) != D3D_OK) {
        AssertFailed(kDxmeshUtilsSource, __LINE__);
        return 0;
    }
    if (face_remap)
        face_remap->assign(faces_out.begin(), faces_out.end());
    if (remap) {
        if (vertex_remap) {
            const auto* entries = static_cast<const uint32_t*>(remap->GetBufferPointer());
            // The count is read after the optimisation, so vertices added by splitting have
            // entries too.
            vertex_remap->assign(entries, entries + mesh->GetNumVertices());
        }
        // D3DX made this buffer for the call, so it is released even when the caller wants no
        // vertex remap.
        remap->Release();
    }
    return 1;
}

int DxOptimizeCMesh(CMesh* mesh, int ignore_vertices)
{
    // Keeping the format lets the vertices be copied back byte for byte with the mesh's stride,
    // and 16-bit indices are what CopyOut expects. The last argument carries the materials over as
    // attributes.
    ID3DXMesh* dx = DxMeshFromCMesh(mesh, -1, 0, 1);
    if (!dx)
        return 0;
    std::vector<uint32_t> face_remap;
    // Splitting is off because the result goes back into the mesh's own buffers, which have no
    // room for more vertices.
    DxOptimizeMesh(dx, ignore_vertices, &face_remap, nullptr, 1);
    int stride = 0, index_size = 0;
    void* vertices = mesh->LockVertices(&stride, 0);
    auto* indices = static_cast<uint16_t*>(mesh->LockIndices(&index_size, 0));
    if (!vertices || !indices || index_size != 2)
        AssertFailed(kDxmeshUtilsSource, __LINE__);
    else
        CopyOut(dx, vertices, size_t(mesh->GetNumVertices()) * size_t(stride), indices, 3 * mesh->GetNumTriangles());
    mesh->UnlockIndices(0);
    mesh->UnlockVertices(0);
    dx->Release();
    // Tags and triangle materials follow their faces.
    std::vector<int32_t> tags(face_remap.size()), materials(face_remap.size());
    bool has_tags = false;
    for (size_t f = 0; f < face_remap.size(); ++f) {
        // Gathered into new arrays because the mesh still holds the old order: if face_remap[0] is
        // 7, new face 0 takes the tag and material of old face 7. Setting them one by one would
        // overwrite values still to be read.
        tags[f] = mesh->GetTriangleTag(int(face_remap[f]));
        materials[f] = mesh->GetTriangleMaterial(int(face_remap[f]));
        has_tags = has_tags || tags[f] != 0;
    }
    // Tags that are all zero are not written back.
    if (has_tags)
        mesh->SetTriangleTags(tags);
    // The first face decides for the whole mesh: if its material is negative, no materials are
    // written.
    if (!materials.empty() && materials[0] >= 0)
        mesh->SetTriangleMaterials(materials);
    return 1;
}

int DxOptimizeBuffers(void* vertices, uint32_t format, int vertex_count, uint16_t* indices, int index_count,
                      int ignore_vertices)
{
    ID3DXMesh* dx = DxMeshFromBuffers(vertices, format, vertex_count, indices, index_count, nullptr);
    if (!dx)
        return 0;
    // Unsplit vertices keep the result within the caller's array of vertex_count.
    DxOptimizeMesh(dx, ignore_vertices, nullptr, nullptr, 1);
    CopyOut(dx, vertices, size_t(vertex_count) * size_t(FVFGetVertexSize(format)), indices, index_count);
    dx->Release();
    return 1;
}

int DxOptimizeBuffersRemap(const void* vertices, uint32_t format, int vertex_count, std::vector<uint8_t>* new_vertices,
                           int* new_vertex_count, uint16_t* indices, int index_count, const uint32_t* attributes,
                           int ignore_vertices, std::vector<uint32_t>* face_remap,
                           std::vector<uint32_t>* vertex_remap)
{
    ID3DXMesh* dx = DxMeshFromBuffers(vertices, format, vertex_count, indices, index_count, attributes);
    if (!dx)
        return 0;
    // Splitting is allowed here, so the vertex count can grow; it is read back afterwards and the
    // output vector sized from it. The faces keep their number, so the indices are rewritten in
    // place.
    DxOptimizeMesh(dx, ignore_vertices, face_remap, vertex_remap, 0);
    *new_vertex_count = int(dx->GetNumVertices());
    // For example, 120 vertices of 32 bytes need 3840 bytes.
    new_vertices->resize(size_t(*new_vertex_count) * size_t(FVFGetVertexSize(format)));
    CopyOut(dx, new_vertices->data(), new_vertices->size(), indices, index_count);
    dx->Release();
    return 1;
}
