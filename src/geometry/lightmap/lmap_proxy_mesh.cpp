/*
 * Keeps one model part's place inside shared vertex and index chunks and lets callers lock and
 * search its triangles. Read fills the subsets and the range numbers without judging them; Bind
 * then resolves the chunk ids to device buffers and runs RangesFit, and Lock refuses until that
 * has succeeded. Lock and Unlock share a counter, so nested users get the same addresses from one
 * pair of chunk locks. Write stores the newest record layout, while Read also takes older ones.
 */
#include "geometry/lightmap/lmap_proxy_mesh.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/kernel/assert.h"
#include "mesh/meshes/mesh_base.h"
#include "render/rend_device.h"
#include "scene/helper/helper_records.h"

// Constant initialisation makes the family ready before dynamic initialisers in other files can
// construct a proxy.
constinit CObjRefFamily g_lmap_proxy_family("lmap_proxy");

namespace {

constexpr uint32_t kProxySlots = 8192;

// The next INTEGER token truncated to the field's width → true.
template <class T>
bool NextField(CIStream* stream, T* field)
{
    // The cast keeps the low bits: 65535 read into an int16_t gives -1, and 65536 read into a
    // uint16_t gives 0. On failure the field keeps its default.
    int32_t value = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &value))
        return false;
    *field = T(value);
    return true;
}

} // namespace

CLMapProxyMesh::CLMapProxyMesh(CMesh* mesh, CRendDevice* device)
    : m_handle(g_lmap_proxy_family, kProxySlots, this)
{
    if (mesh)
        m_mesh = CObjRef(mesh->GetHandle());
    if (device)
        m_vertex_decl = device->GetVertexDecl(CLMapProxyMeshMgr::kVertexFormat);
}

CLMapProxyMesh::~CLMapProxyMesh()
{
    if ((m_flags & kOwnsRanges) && m_manager) {
        m_manager->FreeVBRange(m_first_vertex, m_vertex_count, m_vertex_chunk);
        m_manager->FreeIBRange(m_first_index, m_index_count, m_index_chunk);
    }
}

CMesh* CLMapProxyMesh::GetMesh() const
{
    // The cast holds because the constructor fills m_mesh only from a CMesh's handle.
    return static_cast<CMesh*>(m_mesh.Get());
}

int CLMapProxyMesh::Read(CIStream* stream)
{
    int32_t version = 0, count = 0;
    // A second Read must not append to the subsets of the first. A failure further down leaves the
    // subsets read so far in place.
    m_subsets.clear();
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !NextTokenOf(stream, TK_INTEGER, &count) || count < 0)
        return 0;
    // Subsets are appended as they read, so that a count larger than the record costs nothing.
    for (int32_t i = 0; i < count; ++i) {
        t_subset subset;
        // The || chain reads left to right in record order and stops at the first bad token. A
        // version 2 record adds only material, so tag and flag stay 0.
        if (!NextField(stream, &subset.page) || !NextField(stream, &subset.first_index) ||
            !NextField(stream, &subset.triangle_count) || !NextField(stream, &subset.min_vertex) ||
            !NextField(stream, &subset.max_vertex) || (version > 1 && !NextField(stream, &subset.material)) ||
            (version > 2 && !NextField(stream, &subset.tag)) || (version > 3 && !NextField(stream, &subset.flag)))
            return 0;
        m_subsets.push_back(subset);
    }
    // Negative or oversized numbers pass here; Bind is where they are held against the chunks.
    return NextTokenOf(stream, TK_INTEGER, &m_vertex_count) && NextTokenOf(stream, TK_INTEGER, &m_vertex_chunk) &&
           NextTokenOf(stream, TK_INTEGER, &m_first_vertex) && NextTokenOf(stream, TK_INTEGER, &m_index_count) &&
           NextTokenOf(stream, TK_INTEGER, &m_index_chunk) && NextTokenOf(stream, TK_INTEGER, &m_first_index)
               ? 1
               : 0;
}

int CLMapProxyMesh::Write(COStream* stream)
{
    int ok = stream->WriteInt(kVersion) & stream->WriteInt(int32_t(m_subsets.size()));
    for (const t_subset& subset : m_subsets)
        ok &= stream->WriteInt(subset.page) & stream->WriteInt(subset.first_index) &
              stream->WriteInt(subset.triangle_count) & stream->WriteInt(subset.min_vertex) &
              stream->WriteInt(subset.max_vertex) & stream->WriteInt(subset.material) & stream->WriteInt(subset.tag) &
              stream->WriteInt(subset.flag);
    ok &= stream->WriteInt(m_vertex_count) & stream->WriteInt(m_vertex_chunk) & stream->WriteInt(m_first_vertex) &
          stream->WriteInt(m_index_count) & stream->WriteInt(m_index_chunk) & stream->WriteInt(m_first_index);
    return ok;
}

bool CLMapProxyMesh::RangesFit(const CLMapProxyMeshMgr* manager) const
{
    // The sums are taken in 64 bits because the fields come unchecked from the stream: 2147483647
    // plus 1 would overflow an int.
    const int64_t vertices = manager->GetVerticesPerChunk(), indices = manager->GetIndicesPerChunk();
    if (m_first_vertex < 0 || m_vertex_count < 0 || int64_t(m_first_vertex) + m_vertex_count > vertices ||
        m_first_index < 0 || m_index_count < 0 || int64_t(m_first_index) + m_index_count > indices)
        return false;
    // Subset indices count from the proxy's first index, so they are held against m_index_count,
    // while vertex numbers are absolute and held against the chunk. With 300 indices, first_index
    // 270 and 10 triangles end at 300 and fit; 11 triangles end at 303 and do not.
    for (const t_subset& subset : m_subsets)
        if (int64_t(subset.first_index) + 3 * int64_t(subset.triangle_count) > m_index_count ||
            subset.min_vertex > subset.max_vertex || subset.max_vertex >= vertices)
            return false;
    return true;
}

int CLMapProxyMesh::Bind(CLMapProxyMeshMgr* manager)
{
    // A bound proxy only borrows its ranges: without the flag the destructor leaves the chunks
    // alone.
    m_flags &= ~kOwnsRanges;
    m_manager = manager;
    m_vb = manager->GetVBHandle(m_vertex_chunk);
    m_ib = nullptr;
    if (!m_vb) {
        manager->Error("Cannot get VB handle #%d", m_vertex_chunk);
        return 0;
    }
    m_ib = manager->GetIBHandle(m_index_chunk);
    if (!m_ib) {
        manager->Error("Cannot get IB handle #%d", m_index_chunk);
        // Lock tests both handles, so a failed Bind leaves neither set.
        m_vb = nullptr;
        return 0;
    }
    if (!RangesFit(manager)) {
        manager->Error("Proxy mesh ranges outside chunks VB #%d, IB #%d", m_vertex_chunk, m_index_chunk);
        m_vb = nullptr;
        m_ib = nullptr;
        return 0;
    }
    return 1;
}

int CLMapProxyMesh::Lock(void** vertices, uint32_t* format, int* vertex_size, uint16_t** indices, int read)
{
    CV_ASSERT(read != 0);
    if (!m_vb || !m_ib)
        return 0;
    // Only the first lock touches the chunks. Vertices are locked from 0 because indices are
    // absolute vertex numbers, indices from m_first_index because subsets count from there.
    if (m_lock_count == 0) {
        m_locked_vertices = m_manager->LockVB(0, m_vertex_chunk);
        if (!m_locked_vertices)
            return 0;
        m_locked_indices = m_manager->LockIB(m_first_index, m_index_chunk);
        if (!m_locked_indices) {
            // The counter is still 0 here, so no later Unlock would release the vertex chunk.
            m_manager->UnlockVB(m_vertex_chunk);
            m_locked_vertices = nullptr;
            return 0;
        }
    }
    ++m_lock_count;
    *vertices = m_locked_vertices;
    *format = m_manager->GetVertexFormat();
    *vertex_size = m_manager->GetVertexSize();
    *indices = m_locked_indices;
    return 1;
}

int CLMapProxyMesh::Unlock()
{
    if (m_lock_count <= 0)
        return 0;
    // The addresses hold until the count returns to 0: after two locks, the first unlock leaves
    // both chunks locked.
    if (--m_lock_count == 0) {
        m_manager->UnlockVB(m_vertex_chunk);
        m_manager->UnlockIB(m_index_chunk);
        m_locked_vertices = nullptr;
        m_locked_indices = nullptr;
    }
    return 1;
}

int CLMapProxyMesh::FindSubset(int triangle) const
{
    for (size_t i = 0; i < m_subsets.size(); ++i) {
        // Triangle numbers count from the proxy's first index: first_index 270 gives triangle 90,
        // and 10 triangles cover 90 to 99. An empty subset matches nothing.
        const int first = m_subsets[i].first_index / 3;
        if (triangle >= first && triangle < first + m_subsets[i].triangle_count)
            return int(i);
    }
    return -1;
}
