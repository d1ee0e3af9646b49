/*
 * Reads, saves, optimises and locks a mesh whose vertices and 16-bit indices live in render-device
 * buffers. Init parses a whole record into a temporary struct, creates the buffers, fills them
 * under one pair of locks, then optimises and builds collision data from the result. Materials are
 * set and sorted before the indices are grouped by material, because Optimize works on each
 * material's own index and vertex range. A lock count for each buffer decides when the device
 * buffer is really locked or unlocked, and both counts are consulted before buffers are released.
 */
#include "mesh/meshes/d3d_tmesh.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/base/fvf_convert.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "mesh/meshes/mesh_record.h"
#include "platform/d3dx_mesh/d3dx_mesh.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

CRTTI CD3DMeshBase::ms_rtti("CD3DMeshBase", sizeof(CD3DMeshBase), &CMesh::ms_rtti);
CRTTI CD3DTMesh::ms_rtti("CD3DTMesh", sizeof(CD3DTMesh), &CD3DMeshBase::ms_rtti);

namespace {

constexpr const char* kD3dTmeshSource = "kernel/core3d/mesh/d3dmeshes/d3d_tmesh";

int RegisterD3DMesh(CEngineCore* core)
{
    CV_ASSERT(core);
    // The lambda keeps the raw core pointer, so the core must outlive the factory registered with
    // it.
    return RegisterCoreFactory(core, "d3dmesh", [core] { return new CD3DTMesh(core); });
}

[[maybe_unused]] const int g_d3d_tmesh_registered = AddCoreLink(RegisterD3DMesh);

// What one record holds before it becomes the mesh's.
struct t_d3d_record {
    int32_t version = 0;
    int32_t format = 0;
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
    Matrix44 matrix;
    // Non-zero makes Init skip Optimize; Save writes it back from m_optimized.
    int32_t optimized = 0;
    std::vector<uint8_t> vertices;  // record format
    std::vector<t_record_material> materials;
    std::vector<uint16_t> indices;
    std::vector<int32_t> tags;
};

// Version 3 has no tags although version 2 does, so a plain version >= 2 test would read past the
// materials of a version 3 record.
bool HasTags(int version) { return version == 2 || version >= 4; }

// Fills only the record, so a refusal leaves the mesh untouched. The order of the reads is the
// record layout and must stay in step with Save.
bool ReadD3DRecord(CMeshRecordReader& reader, t_d3d_record* record)
{
    if (!reader.Open() || !reader.Int(&record->version) || !reader.Int(&record->format))
        return false;
    // The format must be one the conversion takes, with a position.
    const uint32_t format = uint32_t(record->format);
    // The size multiplies the vertex count and grows the byte array below, so zero or less has to
    // be refused before either use.
    const int vertex_size = FVFGetVertexSize(format);
    if ((format & FVF_UNCONVERTIBLE) || !(format & FVF_XYZ) || vertex_size <= 0)
        return false;
    // The triangle limit keeps 3 * triangle_count inside an int32: 715827882 triangles give
    // 2147483646 indices, and one more would overflow.
    if (!reader.IntIn(&record->vertex_count, 0, kMeshRecordMaxVertices) ||
        !reader.IntIn(&record->triangle_count, 0, INT32_MAX / 3))
        return false;
    for (int i = 0; i < 16; ++i)
        if (!reader.Number(&record->matrix.m[i]))
            return false;
    if (!reader.Int(&record->optimized))
        return false;
    // A binary record stores the vertices as one block, a text record value by value. Both end as
    // the same packed bytes in the record's format, so Init converts them the same way.
    if (reader.Binary()) {
        if (!reader.Raw(size_t(record->vertex_count) * size_t(vertex_size), &record->vertices))
            return false;
    } else {
        for (int v = 0; v < record->vertex_count; ++v) {
            // An offset is kept instead of a pointer because the resize may move the storage.
            const size_t at = record->vertices.size();
            record->vertices.resize(at + size_t(vertex_size));
            if (!FVFReadVertex(format, record->vertices.data() + at, reader.Stream()))
                return false;
        }
    }
    if (!ReadMaterialBlocks(reader, record->triangle_count, record->vertex_count, true, &record->materials,
                            &record->indices))
        return false;
    if (HasTags(record->version) && !reader.Tags(record->triangle_count, &record->tags))
        return false;
    return reader.Close();
}

} // namespace

CD3DTMesh::CD3DTMesh(CEngineCore* core) : CD3DMeshBase(MeshServerOf(core)), m_core(core) {}

// The buffers are members of this class, so they have to be dropped here, before the base
// destructor runs.
CD3DTMesh::~CD3DTMesh() { CD3DTMesh::Clear(); }

int CD3DTMesh::Clear()
{
    // Passes 0 where ReleaseDeviceBuffers passes the lock state, so open locks do not count here.
    // Both lock counts are zeroed below to match, and the next lock starts afresh.
    DropDeviceBuffers(0, m_vb, m_ib);
    m_vertex_count = m_triangle_count = m_index_count = 0;
    m_vertex_locks = m_index_locks = 0;
    m_optimized = 0;
    return CMesh::Clear();
}

// Vertex and index buffers use different system-memory bits, so each caller passes its own. The
// option wins over editor mode, and a mesh without a core counts as outside the editor.
uint32_t CD3DTMesh::BufferUsage(uint32_t system_memory_flag) const
{
    if (m_options & OPTION_SYSTEM_MEMORY)
        return system_memory_flag;
    const bool editor = m_core && m_core->GetScriptVar(CSV_EDITOR_MODE).AsInt() > 0;
    return editor ? BUFFER_MANAGED : BUFFER_MANAGED | BUFFER_WRITEONLY;
}

int CD3DTMesh::AllocVertices(int count, uint32_t format)
{
    // Cleared before the new buffer is assigned, since that assignment destroys the old one. After
    // a failure the mesh then reports no vertices and keeps no pointer to a record that is gone.
    m_vertex_buffer = nullptr;
    m_vertex_count = 0;
    m_vb = CreateMeshVertexBuffer(m_core, count, format, BufferUsage(BUFFER_VB_SYSTEMMEM));
    if (!m_vb)
        return 0;
    m_vertex_buffer = m_vb->GetRecord();
    m_vertex_count = count;
    m_format = format;
    m_vertex_size = FVFGetVertexSize(format);
    m_d3d_fvf = CRendDevice::GetD3DVertexFormat(format);
    return 1;
}

int CD3DTMesh::AllocIndices(int count, int)
{
    m_index_buffer = nullptr;
    m_triangle_count = m_index_count = 0;
    m_ib = CreateMeshIndexBuffer(m_core, count, BufferUsage(BUFFER_IB_SYSTEMMEM));
    if (!m_ib)
        return 0;
    m_index_buffer = m_ib->GetRecord();
    // Only whole triangles count: 10 indices give 3 triangles and an index count of 9, though the
    // buffer was created for 10.
    m_triangle_count = count / 3;
    m_index_count = 3 * m_triangle_count;
    return 1;
}

int CD3DTMesh::Create(int vertex_count, int triangle_count, uint32_t format)
{
    // Checked before the multiplication below, which could otherwise overflow.
    if (triangle_count < 0 || triangle_count > INT32_MAX / 3)
        return 0;
    return AllocVertices(vertex_count, format) && AllocIndices(3 * triangle_count, 0) ? 1 : 0;
}

int CD3DTMesh::GetMemorySize()
{
    // Six bytes per triangle are three 16-bit indices, so 100 triangles add 600 bytes. A missing
    // buffer adds nothing.
    return BaseMemorySize() + (m_vb ? m_vertex_count * m_vertex_size : 0) + (m_ib ? 6 * m_triangle_count : 0);
}

int CD3DTMesh::ReleaseDeviceBuffers() { return DropDeviceBuffers(m_vertex_locks || m_index_locks, m_vb, m_ib); }

void* CD3DTMesh::LockVertices(int* out_stride, uint32_t flags)
{
    if (!m_vb)
        return nullptr;
    // Only the outermost lock reaches the device buffer. A nested call gets the same pointer, and
    // its flags have no effect, so the first caller decides the mode for all.
    if (m_vertex_locks == 0) {
        void* data = nullptr;
        if (!m_vb->Lock(&data, (flags & 1) ? 1 : 0)) {
            AssertFailed(kD3dTmeshSource, __LINE__);
            return nullptr;
        }
        m_locked_vertices = data;
    }
    // Counted only after the device lock succeeded, so a caller that got null must not unlock.
    ++m_vertex_locks;
    *out_stride = m_vertex_size;
    return m_locked_vertices;
}

int CD3DTMesh::UnlockVertices(uint32_t)
{
    // An unlock without a lock does nothing and reports success; the count never drops below zero.
    if (m_vertex_locks <= 0)
        return 1;
    // The pointer is dropped with the last unlock only, so outer callers can go on using theirs
    // after a nested unlock.
    if (--m_vertex_locks == 0) {
        m_locked_vertices = nullptr;
        if (!m_vb->Unlock())
            AssertFailed(kD3dTmeshSource, __LINE__);
    }
    return 1;
}

void* CD3DTMesh::LockIndices(int* out_index_size, uint32_t flags)
{
    *out_index_size = 2;
    if (!m_ib)
        return nullptr;
    // Same nesting as for vertices, with its own count. The index size is set to 2 even when the
    // lock fails, while a failed vertex lock leaves the stride unset.
    if (m_index_locks == 0) {
        void* data = nullptr;
        if (!m_ib->Lock(&data, (flags & 1) ? 1 : 0)) {
            AssertFailed(kD3dTmeshSource, __LINE__);
            return nullptr;
        }
        m_locked_indices = data;
    }
    ++m_index_locks;
    return m_locked_indices;
}

int CD3DTMesh::UnlockIndices(uint32_t)
{
    if (m_index_locks <= 0)
        return 1;
    if (--m_index_locks == 0) {
        m_locked_indices = nullptr;
        if (!m_ib->Unlock())
            AssertFailed(kD3dTmeshSource, __LINE__);
    }
    return 1;
}

int CD3DTMesh::Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                        uint32_t* format, uint32_t flags)
{
    return LockMeshParts(this, vertices, vertex_count, indices, index_count, stride, format, flags);
}

int CD3DTMesh::Lock32(void**, int*, uint32_t**, int*, int*, uint32_t*, uint32_t)
{
    // The index buffer is 16-bit only, so this asserts and leaves the outputs untouched.
    AssertFailed(kD3dTmeshSource, __LINE__);
    return 0;
}

int CD3DTMesh::Unlock(uint32_t flags)
{
    // Releases one level of each lock. It also closes locks taken separately through LockVertices
    // and LockIndices, as Init does.
    UnlockVertices(flags);
    UnlockIndices(flags);
    return 1;
}

int CD3DTMesh::BuildCollisionData(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                                  int index_count)
{
    const int built = CMesh::BuildCollisionData(vertices, indices, format, vertex_count, index_count);
    // The box is invalidated before it is fetched, so the stored corners belong to the new data.
    // The return value tells only about the collision build.
    InvalidateBBox();
    GetBBox(&m_box_min, &m_box_max);
    return built;
}

int CD3DTMesh::ReservedQueryC(int* a, int* b, int* c, int* d, int* e)
{
    *a = *b = *c = *d = *e = 0;
    return 0;
}

int CD3DTMesh::Init(CIStream* stream)
{
    CMeshRecordReader reader(stream);
    t_d3d_record record;
    // Create runs only once the whole record has been accepted. The buffers get the memory format
    // whatever format the record used.
    if (!ReadD3DRecord(reader, &record) || !Create(record.vertex_count, record.triangle_count, kMemoryFormat)) {
        Error("Syntax error on line %d", stream->GetLine());
        return 0;
    }
    SetMatrix(record.matrix);
    // Vertices converted into the buffer.
    int stride = 0;
    // Both locks stay open until the Unlock below, across the material set-up and the index
    // reorder.
    void* vertices = LockVertices(&stride, 0);
    ConvertVertices(uint32_t(record.format), record.vertices.data(), kMemoryFormat, vertices, record.vertex_count);
    int index_size = 0;
    auto* indices = static_cast<uint16_t*>(LockIndices(&index_size, 0));
    std::vector<t_material> materials;
    std::vector<int32_t> triangle_materials;
    BuildRecordMaterials(record.materials, record.indices, stream->GetName(), true, &materials, &triangle_materials);
    SetMaterials(materials);
    for (const t_material& material : materials)
        if (m_core && material.shader_handle)
            m_core->ReleaseShader(material.shader_handle);  // SetMaterials took its own reference
    SetTriangleMaterials(triangle_materials);
    if (HasTags(record.version))
        SetTriangleTags(record.tags);
    // Sorted before the indices are laid out by material, so that layout follows the final
    // material order.
    if (!(m_options & OPTION_KEEP_MATERIAL_ORDER))
        SortClassifiedMaterials();
    // Reads the record's indices and writes the locked buffer, so source and destination never
    // overlap.
    ReorderIndicesByMaterial(record.indices.data(), indices);
    ComputeMaterialBBoxes();
    Unlock(0);
    m_optimized = record.optimized;
    // A record saved after optimisation carries the flag and skips this step. With the no-optimise
    // option the flag keeps the record's value, so a later load without the option can still do
    // the work.
    if (!(m_options & OPTION_NO_OPTIMIZE) && !m_optimized) {
        Optimize();
        m_optimized = 1;
    }
    // The collision model from the vertex and index data as drawn (the optimiser moved them).
    if (!(m_options & OPTION_NO_COLLISION)) {
        void* data = nullptr;
        uint16_t* drawn = nullptr;
        int vertex_count = 0, index_count = 0;
        uint32_t format = 0;
        // A failed lock or build asserts but does not fail the load.
        if (!Lock(&data, &vertex_count, &drawn, &index_count, &stride, &format, 1) ||
            !BuildCollisionData(data, drawn, format, vertex_count, index_count))
            AssertFailed(kD3dTmeshSource, __LINE__);
        Unlock(0);
    }
    UpdateMaterialFlags();
    return 1;
}

int CD3DTMesh::Save(COStream* stream)
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    // Locked before anything is written, so a refused lock leaves the stream untouched. The format
    // written is the one the buffer holds, not the one the mesh was read from.
    if (!Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1))
        return 0;
    int ok = stream->WriteIdentifier("d3dmesh") && stream->Printf("{\n") && stream->WriteInt(kRecordVersion) &&
             stream->WriteInt(int32_t(format)) && stream->WriteInt(vertex_count) &&
             stream->WriteInt(m_triangle_count);
    for (int i = 0; i < 16 && ok; ++i)
        ok = stream->WriteFloat(m_matrix.m[i]);
    ok = ok && stream->WriteInt(m_optimized);
    // An earlier write error also lands in the else branch, where the loop's test of ok keeps
    // anything more from being written.
    if (ok && stream->IsBinary()) {
        ok = stream->WriteBytes(vertices, vertex_count * stride);
    } else {
        for (int v = 0; v < vertex_count && ok; ++v)
            ok = FVFWriteVertex(format, static_cast<const uint8_t*>(vertices) + size_t(v) * size_t(stride), stream);
    }
    // Tags are always written: a version 4 record without them would not read back.
    ok = ok && WriteMaterialBlocks(stream, this, indices) && WriteTriangleTags(stream, this) && stream->Printf("}\n");
    Unlock(0);
    return ok;
}

// Passes each material through a temporary D3DX mesh: its vertices and rebased indices are copied
// in, optimised and copied back. Vertices move only inside the material's own range, so
// first_index, min_vertex and max_vertex stay valid. Materials finished before a failure keep
// their new order.
int CD3DTMesh::Optimize()
{
    const double start = GetTimeSec();
    IDirect3DDevice9* d3d = nullptr;
    if (CRendDevice* device = GetCoreRendDevice(m_core))
        d3d = device->GetD3DDevice();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0))
        return 0;
    auto* bytes = static_cast<uint8_t*>(vertices);
    bool overlap_logged = false;
    int result = 1;
    for (size_t m = 0; m < m_materials.size() && result; ++m) {
        const t_material& material = m_materials[m];
        // An empty material has nothing to order, and an inverted range would give a zero or
        // wrapped vertex count below.
        if (material.triangle_count <= 0 || material.max_vertex < material.min_vertex)
            continue;
        // Vertices another material also uses must keep their places: only the faces move then.
        bool overlaps = false;
        // Both bounds are inclusive: 0-99 and 99-150 overlap in vertex 99, while 0-99 and 100-150
        // do not. Materials without triangles are left out, as they use no vertices.
        for (size_t o = 0; o < m_materials.size(); ++o)
            if (o != m && m_materials[o].triangle_count > 0 && m_materials[o].min_vertex <= material.max_vertex &&
                material.min_vertex <= m_materials[o].max_vertex)
                overlaps = true;
        if (overlaps && !overlap_logged) {
            Log("CD3DTMesh::Optimize(): \"%s\": materials share vertices; their faces are reordered only",
                m_name.GetTextOrEmpty());
            overlap_logged = true;
        }
        // The range is inclusive, so vertices 100 to 149 make 50.
        const DWORD range = DWORD(material.max_vertex - material.min_vertex + 1);
        const DWORD faces = DWORD(material.triangle_count);
        ID3DXMesh* dx = nullptr;
        // The memcpy calls below copy whole vertices, so the layout of m_d3d_fvf must have exactly
        // stride bytes per vertex.
        HRESULT hr = D3DXCreateMeshFVF(faces, range, D3DXMESH_SYSTEMMEM, m_d3d_fvf, d3d, &dx);
        if (hr != D3D_OK) {
            Error("D3D error: %s", D3DErrorText(hr));
            result = 0;
            break;
        }
        void* dx_vertices = nullptr;
        void* dx_indices = nullptr;
        dx->LockVertexBuffer(0, &dx_vertices);
        dx->LockIndexBuffer(0, &dx_indices);
        uint8_t* range_bytes = bytes + size_t(material.min_vertex) * size_t(stride);
        std::memcpy(dx_vertices, range_bytes, size_t(range) * size_t(stride));
        uint16_t* first = indices + material.first_index;
        auto* dx16 = static_cast<uint16_t*>(dx_indices);
        // The temporary mesh numbers its vertices from 0: with min_vertex 100, index 130 becomes
        // 30 here and 130 again on the way back.
        for (size_t i = 0; i < size_t(faces) * 3; ++i)
            dx16[i] = uint16_t(first[i] - material.min_vertex);
        std::vector<DWORD> adjacency(size_t(faces) * 3), face_remap(faces);
        // Vertices within 0.005 units count as one point here, so triangles on both sides of a
        // split vertex are still found to be neighbours.
        hr = dx->GenerateAdjacency(0.005f, adjacency.data());
        // The optimiser needs the adjacency as input. It fills face_remap with the old face number
        // for each new face position.
        if (hr == D3D_OK)
            hr = dx->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE |
                                         (overlaps ? D3DXMESHOPT_IGNOREVERTS : 0),
                                     adjacency.data(), nullptr, face_remap.data(), nullptr);
        // Nothing has been copied back yet, so this material keeps its old order in the mesh's
        // buffers.
        if (hr != D3D_OK) {
            Error("D3D_error: %s", D3DErrorText(hr));
            dx->Release();
            result = 0;
            break;
        }
        std::memcpy(range_bytes, dx_vertices, size_t(range) * size_t(stride));
        for (size_t i = 0; i < size_t(faces) * 3; ++i)
            first[i] = uint16_t(dx16[i] + material.min_vertex);
        // Tags and triangle materials follow their faces.
        const size_t first_face = size_t(material.first_index / 3);
        for (std::vector<uint16_t>* values : {&m_triangle_tags, &m_triangle_materials}) {
            // A list that does not reach this material's last face, such as an empty one, is left
            // alone.
            if (values->size() < first_face + faces)
                continue;
            // The copy is needed because the faces are permuted in place. With old values 7, 8, 9
            // and a remap of 2, 0, 1 the result is 9, 7, 8.
            std::vector<uint16_t> old(values->begin() + long(first_face), values->begin() + long(first_face + faces));
            for (size_t f = 0; f < faces; ++f)
                (*values)[first_face + f] = old[face_remap[f]];
        }
        dx->Release();
    }
    // Reached after a break as well, so a failed optimisation does not leave the buffers locked.
    Unlock(0);
    const double took = GetTimeSec() - start;
    if (took > 0.01)
        Log("CD3DTMesh::Optimize(): took %3.3f second(s)", took);
    return result;
}
