/*
 * Gets the vertex and index buffers of a mesh from the core's render device servers, exposes the
 * device records behind them, and locks both parts in one call. Creation and locking stop at the
 * first missing link and answer null or 0, and a half-taken lock is undone before that answer is
 * given.
 */
#include "mesh/meshes/mesh_device_buffers.h"

#include "core/server/engine_core.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

CRefObjServer* MeshServerOf(CEngineCore* core)
{
    CAnimEngineIface* anim = core ? core->GetAnimEngine() : nullptr;
    return anim ? anim->GetMeshServer() : nullptr;
}

void MeshDeviceBufferRecords(CMesh* mesh, t_vb_record** vb, t_ib_record** ib)
{
    CVertexBuffer* vertices = nullptr;
    CIndexBuffer* indices = nullptr;
    // The concrete class is found at run time. A null mesh fails both casts, so the two outputs
    // are still written, as null.
    if (auto* rigid = dynamic_cast<CD3DTMesh*>(mesh)) {
        vertices = rigid->GetVertexBuffer(), indices = rigid->GetIndexBuffer();
    } else if (auto* skinned = dynamic_cast<CDMesh*>(mesh)) {
        vertices = skinned->GetVertexBuffer(), indices = skinned->GetIndexBuffer();
    }
    *vb = vertices ? vertices->GetRecord() : nullptr;
    *ib = indices ? indices->GetRecord() : nullptr;
}

std::unique_ptr<CVertexBuffer> CreateMeshVertexBuffer(CEngineCore* core, int count, uint32_t format, uint32_t usage)
{
    CRendDevice* device = GetCoreRendDevice(core);
    if (!device || !device->GetVBServer() || count <= 0)
        return nullptr;
    std::unique_ptr<CVertexBuffer> buffer(device->GetVBServer()->CreateVertexBuffer());
    // When Create refuses, the unique_ptr destroys the new buffer here, so a caller never receives
    // one without storage.
    if (!buffer || !buffer->Create(count, format, usage))
        return nullptr;
    return buffer;
}

std::unique_ptr<CIndexBuffer> CreateMeshIndexBuffer(CEngineCore* core, int count, uint32_t usage)
{
    CRendDevice* device = GetCoreRendDevice(core);
    if (!device || !device->GetIBServer() || count <= 0)
        return nullptr;
    std::unique_ptr<CIndexBuffer> buffer(device->GetIBServer()->CreateIndexBuffer());
    if (!buffer || !buffer->Create(count, usage))
        return nullptr;
    return buffer;
}

int LockMeshParts(CMesh* mesh, void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                  uint32_t* format, uint32_t flags)
{
    int index_size = 0;
    *vertices = mesh->LockVertices(stride, flags);
    if (!*vertices)
        return 0;
    *indices = static_cast<uint16_t*>(mesh->LockIndices(&index_size, flags));
    if (!*indices) {
        // The vertices are already locked at this point. They must be released here, because a
        // caller that gets 0 has nothing to unlock.
        mesh->UnlockVertices(0);
        return 0;
    }
    *vertex_count = mesh->GetNumVertices();
    *index_count = 3 * mesh->GetNumTriangles();
    *format = mesh->GetFVF();
    return 1;
}

int CMesh::DropDeviceBuffers(int locked, std::unique_ptr<CVertexBuffer>& vb, std::unique_ptr<CIndexBuffer>& ib)
{
    // While a lock is held its pointers still lead into the buffers, so the drop is refused and
    // nothing changes.
    if (locked)
        return 0;
    vb.reset();
    ib.reset();
    // Cleared together with the owners so that the mesh does not go on referring to buffers that
    // are gone.
    m_vertex_buffer = nullptr;
    m_index_buffer = nullptr;
    return 1;
}
