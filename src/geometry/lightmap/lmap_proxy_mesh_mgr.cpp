/*
 * Loads, saves and hands out the shared vertex and index chunks that proxies point into. Load
 * empties both allocators, checks the header against the manager's chunk sizes, then reads all
 * vertex chunks followed by all index chunks, each into a freshly added and locked chunk. Save
 * walks the same allocators and writes whole chunks. The lock, free and handle calls forward to
 * the allocators by chunk id, which is the number a proxy stores.
 */
#include "geometry/lightmap/lmap_proxy_mesh.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "mesh/base/fvf_convert.h"
#include "mesh/buffers/buffer_chunk_alloc.h"
#include "render/rend_device.h"
#include "scene/helper/helper_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Stored vertices converted at a time while a chunk of another format loads.
constexpr int kConvertBlock = 512;

} // namespace

// The device is asked for its capabilities at once, so it must not be null. The vertex size comes
// from the same helper that ReadVBChunk applies to stored formats, which makes equal formats equal
// in size.
CLMapProxyMeshMgr::CLMapProxyMeshMgr(CRendDevice* device, int vertices_per_chunk, int indices_per_chunk,
                                     uint32_t format)
    : m_device(device), m_vertices_per_chunk(vertices_per_chunk), m_indices_per_chunk(indices_per_chunk),
      m_format(format), m_vertex_size(FVFGetVertexSize(format)),
      m_vb_chunks(std::make_unique<CVBChunkAlloc>(device, vertices_per_chunk, format)),
      m_ib_chunks(std::make_unique<CIBChunkAlloc>(device, indices_per_chunk))
{
    // The flag is only reported: indices stay 16-bit.
    m_32bit_indices = device->GetCaps()->max_vertex_index > 0xFFFF ? 1 : 0;
    char text[128];
    FVFGetDescription(format, text, sizeof(text));
    Log("LMap proxy mesh FVF (%s), %d bytes per vertex, 32bit indices supported = %d", text, m_vertex_size,
        m_32bit_indices);
}

// Defined here because the header only declares the allocator types, and unique_ptr needs them
// complete to delete them.
CLMapProxyMeshMgr::~CLMapProxyMeshMgr() = default;

int CLMapProxyMeshMgr::GetVBChunkCount() const
{
    return m_vb_chunks->GetChunkCount();
}

int CLMapProxyMeshMgr::GetIBChunkCount() const
{
    return m_ib_chunks->GetChunkCount();
}

// Bound proxies are not told: they still hold the buffer records fetched by their last Bind and
// need a new Bind before further use.
void CLMapProxyMeshMgr::Clear()
{
    m_vb_chunks->Clear();
    m_ib_chunks->Clear();
}

t_vb_record* CLMapProxyMeshMgr::GetVBHandle(int id) const
{
    // An id without a buffer gives null, which Bind reports as an error of the proxy.
    CVertexBuffer* buffer = m_vb_chunks->GetBuffer(id);
    return buffer ? buffer->GetRecord() : nullptr;
}

t_ib_record* CLMapProxyMeshMgr::GetIBHandle(int id) const
{
    CIndexBuffer* buffer = m_ib_chunks->GetBuffer(id);
    return buffer ? buffer->GetRecord() : nullptr;
}

void* CLMapProxyMeshMgr::LockVB(int first_vertex, int id)
{
    return m_vb_chunks->Lock(first_vertex, id);
}

int CLMapProxyMeshMgr::UnlockVB(int id)
{
    m_vb_chunks->Unlock(id);
    return 1;
}

uint16_t* CLMapProxyMeshMgr::LockIB(int first_index, int id)
{
    return static_cast<uint16_t*>(m_ib_chunks->Lock(first_index, id));
}

int CLMapProxyMeshMgr::UnlockIB(int id)
{
    m_ib_chunks->Unlock(id);
    return 1;
}

int CLMapProxyMeshMgr::FreeVBRange(int first, int count, int id)
{
    return m_vb_chunks->Free(first, count, id);
}

int CLMapProxyMeshMgr::FreeIBRange(int first, int count, int id)
{
    return m_ib_chunks->Free(first, count, id);
}

int CLMapProxyMeshMgr::Load(CIStream* stream)
{
    // Proxies name chunks by id, and the file stores no ids, so numbering has to start afresh
    // before chunks are added.
    Clear();
    int32_t version = 0, vb_count = 0, ib_count = 0, vertices = 0, indices = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !NextTokenOf(stream, TK_INTEGER, &vb_count) ||
        !NextTokenOf(stream, TK_INTEGER, &ib_count) || !NextTokenOf(stream, TK_INTEGER, &vertices) ||
        !NextTokenOf(stream, TK_INTEGER, &indices))
        return 0;
    // Chunks are read whole and proxies address vertices by absolute number, so data cut to
    // another chunk size cannot be taken over.
    if (vertices != m_vertices_per_chunk || indices != m_indices_per_chunk) {
        Error("lm_geometry: chunks of %d vertices and %d indices, expected %d and %d", vertices, indices,
              m_vertices_per_chunk, m_indices_per_chunk);
        return 0;
    }
    // A negative count reads no chunk: the loop conditions below are false at once.
    for (int32_t i = 0; i < vb_count; ++i) {
        // The chunk exists before its data is read, so a failed read leaves it in the list with
        // whatever was filled.
        const int id = m_vb_chunks->AddChunk();
        if (id < 0 || !ReadVBChunk(stream, id))
            return 0;
    }
    for (int32_t i = 0; i < ib_count; ++i) {
        const int id = m_ib_chunks->AddChunk();
        if (id < 0 || !ReadIBChunk(stream, id))
            return 0;
    }
    return 1;
}

int CLMapProxyMeshMgr::ReadVBChunk(CIStream* stream, int id)
{
    int32_t count = 0, stored_format = 0, bytes = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &count) || !NextTokenOf(stream, TK_INTEGER, &stored_format) ||
        !NextTokenOf(stream, TK_INTEGER, &bytes))
        return 0;
    const uint32_t format = uint32_t(stored_format);
    // The stored format may differ from the manager's, so its own vertex size governs the byte
    // count: 65535 vertices of 32 bytes must announce 2097120 bytes.
    const int stored_size = FVFGetVertexSize(format);
    // The byte count must describe exactly the chunk's vertices in the stored format, which
    // conversion must accept.
    if (count != m_vertices_per_chunk || stored_size <= 0 || (format & FVF_UNCONVERTIBLE) ||
        int64_t(bytes) != int64_t(stored_size) * count) {
        Error("lm_geometry: vertex chunk #%d: %d vertices, format 0x%X, %d bytes refused", id, count,
              stored_format, bytes);
        return 0;
    }
    auto* target = static_cast<uint8_t*>(m_vb_chunks->Lock(0, id));
    if (!target)
        return 0;
    // Sized by the stored format, not the target's: 512 vertices of 32 bytes take 16384 bytes.
    // Converting in blocks avoids holding a second copy of the whole chunk.
    std::vector<uint8_t> block(size_t(kConvertBlock) * size_t(stored_size));
    int ok = 1;
    // A chunk of 65535 vertices takes 128 rounds, 127 of 512 vertices and a last one of 511. A
    // failure ends the loop through ok instead of returning, so the Unlock below is still reached.
    for (int done = 0; ok && done < count;) {
        const int n = std::min(kConvertBlock, count - done);
        uint8_t* dst = target + size_t(done) * size_t(m_vertex_size);
        if (!stream->Read(block.data(), n * stored_size)) {
            ok = 0;
        } else if (format == m_format) {
            // Equal formats have equal vertex sizes, so the bytes just read are exactly what is
            // copied.
            memcpy(dst, block.data(), size_t(n) * size_t(m_vertex_size));
        } else {
            // Elements the file lacks stay zero.
            memset(dst, 0, size_t(n) * size_t(m_vertex_size));
            ok = ConvertVertices(format, block.data(), m_format, dst, n);
        }
        done += n;
    }
    m_vb_chunks->Unlock(id);
    if (!ok)
        Error("lm_geometry: vertex chunk #%d cut short", id);
    return ok;
}

int CLMapProxyMeshMgr::ReadIBChunk(CIStream* stream, int id)
{
    int32_t count = 0, bytes = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &count) || !NextTokenOf(stream, TK_INTEGER, &bytes))
        return 0;
    // Tested before raw is allocated, so an arbitrary number from the file cannot size the buffer.
    // With 196605 indices the byte count must be 393210.
    if (count != m_indices_per_chunk || int64_t(bytes) != 2 * int64_t(count)) {
        Error("lm_geometry: index chunk #%d: %d indices, %d bytes refused", id, count, bytes);
        return 0;
    }
    // From here on failures go through ok, because the chunk has to be unlocked before returning.
    auto* target = static_cast<uint16_t*>(m_ib_chunks->Lock(0, id));
    if (!target)
        return 0;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    int ok = stream->Read(raw.data(), bytes);
    for (int32_t i = 0; ok && i < count; ++i) {
        // The low byte comes first whatever the host's order: bytes 0x34 0x12 give 0x1234.
        const uint16_t index = uint16_t(raw[size_t(2 * i)] | (raw[size_t(2 * i + 1)] << 8));
        // An index must name a vertex of the chunk.
        if (index >= m_vertices_per_chunk) {
            Error("lm_geometry: index chunk #%d: index %d names no vertex", id, int(index));
            // The loop stops after this pass. In a chunk of 65535 vertices the highest index
            // accepted is 65534, so only 65535 is refused.
            ok = 0;
        }
        target[i] = index;
    }
    m_ib_chunks->Unlock(id);
    return ok;
}

int CLMapProxyMeshMgr::Save(COStream* stream)
{
    const int vb_count = GetVBChunkCount(), ib_count = GetIBChunkCount();
    int ok = stream->WriteInt(1) & stream->WriteInt(vb_count) & stream->WriteInt(ib_count) &
             stream->WriteInt(m_vertices_per_chunk) & stream->WriteInt(m_indices_per_chunk);
    // The loop counts positions in the chunk list, while locking takes an id, hence the
    // translation through GetChunkId.
    for (int i = 0; i < vb_count; ++i)
        if (!WriteVBChunk(stream, m_vb_chunks->GetChunkId(i)))
            return 0;
    for (int i = 0; i < ib_count; ++i)
        if (!WriteIBChunk(stream, m_ib_chunks->GetChunkId(i)))
            return 0;
    return ok;
}

int CLMapProxyMeshMgr::WriteVBChunk(COStream* stream, int id)
{
    const void* data = m_vb_chunks->Lock(0, id);
    if (!data) {
        Error("lm_geometry: vertex chunk #%d does not lock", id);
        return 0;
    }
    // The whole chunk is written, free ranges included, since ReadVBChunk accepts nothing but a
    // full vertex count.
    const int bytes = m_vertex_size * m_vertices_per_chunk;
    const int ok = stream->WriteInt(m_vertices_per_chunk) & stream->WriteInt(int32_t(m_format)) &
                   stream->WriteInt(bytes) & stream->WriteBytes(data, bytes);
    // The write above takes its bytes straight from the locked memory, so the lock may end only
    // now.
    m_vb_chunks->Unlock(id);
    return ok;
}

int CLMapProxyMeshMgr::WriteIBChunk(COStream* stream, int id)
{
    const auto* data = static_cast<const uint16_t*>(m_ib_chunks->Lock(0, id));
    if (!data) {
        Error("lm_geometry: index chunk #%d does not lock", id);
        return 0;
    }
    // Little-endian whatever the host's order.
    std::vector<uint8_t> raw(size_t(2 * m_indices_per_chunk));
    // Each index is split low byte first, the form ReadIBChunk joins again: 0x1234 becomes 0x34
    // 0x12.
    for (int i = 0; i < m_indices_per_chunk; ++i) {
        raw[size_t(2 * i)] = uint8_t(data[i] & 0xFF);
        raw[size_t(2 * i + 1)] = uint8_t(data[i] >> 8);
    }
    // raw now holds a full copy, so the chunk need not stay locked during the writes.
    m_ib_chunks->Unlock(id);
    return stream->WriteInt(m_indices_per_chunk) & stream->WriteInt(2 * m_indices_per_chunk) &
           stream->WriteBytes(raw.data(), int(raw.size()));
}
