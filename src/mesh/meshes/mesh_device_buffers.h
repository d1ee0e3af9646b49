// What the meshes with device buffers (CD3DTMesh, CDMesh) share: their
// buffers from the core's render device servers, their mesh server, and the
// combined lock of vertices and 16-bit indices through their own part locks.
#pragma once

#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <memory>

class CEngineCore;
class CIndexBuffer;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

// The animation engine's mesh server of the core, or null.
CRefObjServer* MeshServerOf(CEngineCore* core);
// The device buffer records of a mesh with device buffers (CD3DTMesh, CDMesh); null for other
// meshes and for buffers not made.
void MeshDeviceBufferRecords(CMesh* mesh, t_vb_record** vb, t_ib_record** ib);
// A buffer of the core's render device with the usage word (EBufferFlags), or null when there is
// no device or it refuses.
std::unique_ptr<CVertexBuffer> CreateMeshVertexBuffer(CEngineCore* core, int count, uint32_t format, uint32_t usage);
std::unique_ptr<CIndexBuffer> CreateMeshIndexBuffer(CEngineCore* core, int count, uint32_t usage);
// LockVertices and LockIndices of the mesh (the first unlocked again when the second is refused),
// with the counts and the format → 1 or 0.
int LockMeshParts(CMesh* mesh, void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                  uint32_t* format, uint32_t flags);
