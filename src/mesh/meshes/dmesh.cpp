// The skinned mesh's record, buffers and locks; skinning, influences, traces
// and clones are in dmesh_skin.cpp.
#include "mesh/meshes/dmesh.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "mesh/meshes/mesh_record.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"

#include <cmath>
#include <cstring>

CRTTI CDMesh::ms_rtti("CDMesh", sizeof(CDMesh), &CMesh::ms_rtti);

namespace {

constexpr const char* kDmeshSource = "kernel/core3d/mesh/dmesh2/dmesh";

int RegisterDMesh(CEngineCore* core)
{
    CV_ASSERT(core);
    return RegisterCoreFactory(core, "dmesh", [core] { return new CDMesh(core); });
}

[[maybe_unused]] const int g_dmesh_registered = AddCoreLink(RegisterDMesh);

// One vertex record of the stream.
bool ReadSkinVertex(CMeshRecordReader& reader, uint32_t format, CDMesh::t_skin_vertex* vertex,
                    std::vector<CDMesh::t_influence>* influences, int64_t influence_total)
{
    // Position first, then normal; every record format read here has both.
    float values[6];
    for (float& value : values)
        if (!reader.Number(&value))
            return false;
    vertex->position = Vec3(values[0], values[1], values[2]);
    Vec3 n(values[3], values[4], values[5]);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero normal is kept as it is to avoid dividing by zero; (0, 3, 4) becomes (0, 0.6, 0.8).
    vertex->normal = length > 0.0f ? Vec3(n.x / length, n.y / length, n.z / length) : n;
    if ((format & FVF_UV0) && (!reader.Number(&vertex->u) || !reader.Number(&vertex->v)))
        return false;
    // The second UV pair is read and thrown away, so that the influence count after it is read
    // from the right place.
    float dropped = 0.0f;
    if ((format & FVF_UV1) && (!reader.Number(&dropped) || !reader.Number(&dropped)))
        return false;
    int32_t count = 0;
    // The sum is taken in 64 bits so it cannot wrap. The declared total is only an upper limit: a
    // record with fewer influences passes.
    if (!reader.IntIn(&count, 0, CDMesh::kMaxVertexInfluences) ||
        int64_t(influences->size()) + count > influence_total)
        return reader.Refuse();
    vertex->influence_count = uint8_t(count);
    // Taken before the influences are appended, so each vertex owns one unbroken run: counts of 2,
    // 1 and 3 give starts 0, 2 and 3.
    vertex->first_influence = uint32_t(influences->size());
    for (int32_t i = 0; i < count; ++i) {
        CDMesh::t_influence influence;
        if (!reader.IntIn(&influence.bone_index, 0, CDMesh::kMaxBoneIndex) || !reader.Number(&influence.weight))
            return false;
        influences->push_back(influence);
    }
    return true;
}

} // namespace

CDMesh::CDMesh(CEngineCore* core) : CMesh(MeshServerOf(core)), m_core(core)
{
    // A record without vertices or triangles creates no buffers, so the format fields need their
    // values from the start.
    m_format = kMemoryFormat;
    m_vertex_size = FVFGetVertexSize(kMemoryFormat);
    m_d3d_fvf = CRendDevice::GetD3DVertexFormat(kMemoryFormat);
    FVFGetElementOffsets(kMemoryFormat, &m_offsets);
}

CDMesh::~CDMesh() { CDMesh::Clear(); }

int CDMesh::Clear()
{
    DropDeviceBuffers(0, m_vb, m_ib);
    m_influences.clear();
    m_skin_vertices.clear();
    m_deformed_positions.clear();
    m_index_copy.clear();
    m_influence_total = m_vertex_count = m_triangle_count = 0;
    return CMesh::Clear();
}

int CDMesh::AllocVertices(int count, uint32_t format)
{
    m_vertex_buffer = nullptr;
    m_vb = CreateMeshVertexBuffer(m_core, count, format, BUFFER_MANAGED | BUFFER_WRITEONLY);
    if (!m_vb)
        return 0;
    m_vertex_buffer = m_vb->GetRecord();
    m_vertex_count = count;
    m_format = format;
    m_vertex_size = FVFGetVertexSize(format);
    FVFGetElementOffsets(format, &m_offsets);
    return 1;
}

int CDMesh::AllocIndices(int count, int use_32bit)
{
    // Indices are held as 16-bit values, in the buffer and in m_index_copy, so a 32-bit request is
    // refused.
    if (use_32bit) {
        AssertFailed(kDmeshSource, __LINE__);
        return 0;
    }
    m_index_buffer = nullptr;
    m_ib = CreateMeshIndexBuffer(m_core, count, BUFFER_MANAGED);
    if (!m_ib)
        return 0;
    m_index_buffer = m_ib->GetRecord();
    m_triangle_count = count / 3;
    return 1;
}

int CDMesh::Create(int, int, uint32_t)
{
    // Creating an empty mesh by counts is not supported; Init calls AllocVertices and AllocIndices
    // itself.
    AssertFailed(kDmeshSource, __LINE__);
    return 0;
}

int CDMesh::GetMemorySize()
{
    // m_deformed_positions holds three floats per vertex, so 100 vertices add 1200 bytes for it.
    return BaseMemorySize() + (m_vb ? m_vb->GetByteSize() : 0) + (m_ib ? m_ib->GetByteSize() : 0) +
           4 * int(m_deformed_positions.size()) + 16 * int(m_influences.size()) + 40 * int(m_skin_vertices.size()) +
           2 * int(m_index_copy.size());
}

int CDMesh::ReleaseDeviceBuffers()
{
    // This class keeps no lock counts; a non-null locked pointer is what marks a buffer as locked.
    return DropDeviceBuffers(m_locked_vertices || m_locked_indices, m_vb, m_ib);
}

void* CDMesh::LockVertices(int* out_stride, uint32_t flags)
{
    void* data = nullptr;
    if (!m_vb || !m_vb->Lock(&data, (flags & 1) ? 1 : 0))
        return nullptr;
    *out_stride = m_vertex_size;
    // Stored only after a successful lock, and a single UnlockVertices clears it, so locks do not
    // nest as they do in CD3DTMesh.
    m_locked_vertices = data;
    return data;
}

int CDMesh::UnlockVertices(uint32_t flags)
{
    CV_ASSERT(flags == 0);
    m_locked_vertices = nullptr;
    // Asks the buffer itself whether it is locked, so Init may call this even after LockVertices
    // failed.
    return m_vb && m_vb->GetLockedData() ? m_vb->Unlock() : 1;
}

void* CDMesh::LockIndices(int* out_index_size, uint32_t flags)
{
    void* data = nullptr;
    *out_index_size = 2;
    if (!m_ib || !m_ib->Lock(&data, (flags & 1) ? 1 : 0))
        return nullptr;
    m_locked_indices = data;
    return data;
}

int CDMesh::UnlockIndices(uint32_t flags)
{
    CV_ASSERT(flags == 0);
    // Returns before m_ib is touched, which makes the call harmless for a mesh without an index
    // buffer.
    if (!m_locked_indices)
        return 1;
    m_locked_indices = nullptr;
    return m_ib->Unlock();
}

int CDMesh::Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                     uint32_t* format, uint32_t flags)
{
    return LockMeshParts(this, vertices, vertex_count, indices, index_count, stride, format, flags);
}

int CDMesh::Lock32(void**, int*, uint32_t**, int*, int*, uint32_t*, uint32_t)
{
    AssertFailed(kDmeshSource, __LINE__);
    return 0;
}

int CDMesh::Unlock(uint32_t)
{
    // Passes 0 whatever the caller gave, because both unlocks assert on other flags.
    UnlockVertices(0);
    UnlockIndices(0);
    return 1;
}

int CDMesh::Init(CIStream* stream)
{
    // The lexer has to match the stream's kind, and each return below must pop it again. The error
    // path reads the line number before popping.
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    CMeshRecordReader reader(stream);
    // record_format is in the stream only from version 4 and reduced from version 5; older records
    // keep these defaults.
    int32_t version = 0, record_format = int32_t(kMemoryFormat), reduced = 0;
    int32_t vertex_count = 0, triangle_count = 0, influence_total = 0;
    std::vector<t_skin_vertex> vertices;
    std::vector<t_influence> influences;
    std::vector<t_record_material> blocks;
    std::vector<uint16_t> indices;
    std::vector<int32_t> tags;
    bool ok = reader.Open() && reader.Int(&version) && reader.IntIn(&vertex_count, 0, kMeshRecordMaxVertices) &&
              reader.IntIn(&triangle_count, 0, INT32_MAX / 3) && reader.IntIn(&influence_total, 0, INT32_MAX) &&
              (version < 4 || reader.Int(&record_format)) && (version < 5 || reader.Int(&reduced));
    if (ok && FVFGetTexCoordCount(uint32_t(record_format)) > 1)
        Log("%s: multiple UVs on skinned mesh not supported", "CDMesh::Init");
    // Everything is parsed into locals, so a refused record leaves the mesh's skin vertices and
    // influences as they were.
    for (int32_t v = 0; ok && v < vertex_count; ++v) {
        t_skin_vertex vertex;
        ok = ReadSkinVertex(reader, uint32_t(record_format), &vertex, &influences, influence_total);
        vertices.push_back(vertex);
    }
    ok = ok && ReadMaterialBlocks(reader, triangle_count, vertex_count, false, &blocks, &indices) &&
         (version < 2 || reader.Tags(triangle_count, &tags)) && reader.Close();
    // A mesh without vertices or without triangles is accepted but gets no buffers, which is why
    // both are tested for null further down.
    if (ok && vertex_count > 0 && triangle_count > 0)
        ok = AllocVertices(vertex_count, kMemoryFormat) && AllocIndices(3 * triangle_count, 0);
    if (!ok) {
        Error("%s: syntax error line %d", "CDMesh::Init", stream->GetLine());
        stream->PopLexer();
        return 0;
    }
    stream->PopLexer();
    // Set here as well as in the allocators, which an empty mesh skips.
    m_vertex_count = vertex_count;
    m_triangle_count = triangle_count;
    // Stores the number of influences really read, which may be below the declared total.
    m_influence_total = int32_t(influences.size());
    m_influences_reduced = reduced;
    m_influences = std::move(influences);
    m_skin_vertices = std::move(vertices);
    m_deformed_positions.assign(size_t(vertex_count) * 3, 0.0f);
    // Copied, not moved, because the indices are needed again below. Save writes from this copy
    // and so needs no index lock.
    m_index_copy = indices;
    std::vector<t_material> materials;
    std::vector<int32_t> triangle_materials;
    BuildRecordMaterials(blocks, indices, stream->GetName(), false, &materials, &triangle_materials);
    SetMaterials(materials);
    for (const t_material& material : materials)
        if (m_core && material.shader_handle)
            m_core->ReleaseShader(material.shader_handle);  // SetMaterials took its own reference
    SetTriangleMaterials(triangle_materials);
    if (version >= 2)
        SetTriangleTags(tags);
    if (m_ib) {
        int index_size = 0;
        auto* buffer = static_cast<uint16_t*>(LockIndices(&index_size, 0));
        if (buffer)
            std::memcpy(buffer, indices.data(), indices.size() * 2);
        UnlockIndices(0);
    }
    if (m_vb) {
        int stride = 0;
        // WriteUVs is given no pointer, so the lock must stay open around the call.
        if (LockVertices(&stride, 0))
            WriteUVs();
        UnlockVertices(0);
    }
    // Works on the mesh's own m_materials, not the local list. No boxes are computed from the
    // vertices here, unlike in CD3DTMesh::Init.
    for (t_material& material : m_materials)
        material.box_min = material.box_max = Vec3(0, 0, 0);
    if (!(m_options & OPTION_KEEP_MATERIAL_ORDER))
        SortClassifiedMaterials();
    UpdateMaterialFlags();
    return 1;
}

// Writes from the arrays in memory, so no buffer is locked. The format and the reduced flag are
// written unconditionally, so kRecordVersion must be at least 5 for Init to read them back.
int CDMesh::Save(COStream* stream)
{
    int ok = stream->WriteIdentifier("dmesh") && stream->Printf("{\n") && stream->WriteInt(kRecordVersion) &&
             stream->WriteInt(m_vertex_count) && stream->WriteInt(m_triangle_count) &&
             stream->WriteInt(int32_t(m_influences.size())) && stream->WriteInt(int32_t(kMemoryFormat)) &&
             stream->WriteInt(m_influences_reduced);
    for (const t_skin_vertex& vertex : m_skin_vertices) {
        // Eight values match kMemoryFormat: position, normal and one UV pair. A second UV pair in
        // the source record was dropped on reading and is not written.
        const float values[8] = {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x,
                                 vertex.normal.y,   vertex.normal.z,   vertex.u,          vertex.v};
        for (float value : values)
            ok = ok && stream->WriteFloat(value);
        ok = ok && stream->WriteInt(vertex.influence_count);
        // The count goes out before its bone and weight pairs, in the order ReadSkinVertex
        // expects.
        for (uint32_t i = 0; i < vertex.influence_count; ++i) {
            const t_influence& influence = m_influences[vertex.first_influence + i];
            ok = ok && stream->WriteInt(influence.bone_index) && stream->WriteFloat(influence.weight);
        }
    }
    ok = ok && WriteMaterialBlocks(stream, this, m_index_copy.data()) && WriteTriangleTags(stream, this) &&
         stream->Printf("}\n");
    return ok;
}
