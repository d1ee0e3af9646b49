// CDecalMgr: the "scene_decals" section body. Chunks are read and written field by field,
// little-endian: 20-byte vertices (x, y, z, u, v) and 16-bit indices.
#include "foundation/io/byte_order.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "geometry/decals/decal_mgr.h"
#include "render/shader/shader_cache.h"
#include "scene/helper/helper_records.h"

#include <algorithm>
#include <vector>

namespace {

// Sizes of one vertex (five 4-byte floats) and one index as stored; WriteChunk puts them ahead of
// each chunk and ReadChunk refuses a chunk with other values.
constexpr int32_t kVertexSize = 20;
constexpr int32_t kIndexSize = 2;

}  // namespace

// Empties the manager, then reads five header integers and as many records as the last of them
// says. The chunk limits in the header decide nothing here, as ReadChunk checks each chunk's own
// counts. When a record fails, the ones read before it stay.
int CDecalMgr::Read(CIStream* stream)
{
    Clear();
    int32_t header[5] = {};  // version, chunk vertices, chunk indices, vertex format, record count
    for (int32_t& value : header)
        if (!NextTokenOf(stream, TK_INTEGER, &value)) {
            Error("CDecalMgr::Read(): syntax error");
            return 0;
        }
    if (header[3] != int32_t(kVertexFormat)) {
        Error("CDecalMgr::Read(): vertex format %d, %d expected", header[3], int32_t(kVertexFormat));
        return 0;
    }
    // A negative count would make the loop below run zero times and pass for an empty section, so
    // it is refused.
    if (header[4] < 0) {
        Error("CDecalMgr::Read(): %d records", header[4]);
        return 0;
    }
    for (int32_t record = 0; record < header[4]; ++record)
        if (!ReadRecord(stream))
            return 0;
    return 1;
}

int CDecalMgr::ReadRecord(CIStream* stream)
{
    int32_t key = 0, value = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &key) || !NextTokenOf(stream, TK_INTEGER, &value)) {
        Error("CDecalMgr::Read(): syntax error");
        return 0;
    }
    // A key met twice keeps the later set.
    DeleteRecord(uint32_t(key));
    // The record has to exist before its set is read, because ReadSet fills it in place. If that
    // fails, the record is deleted again, so no half-read set stays under the key.
    t_decal_record* record = FindOrAddRecord(uint32_t(key));
    record->value = value;
    if (ReadSet(stream, &record->set))
        return 1;
    DeleteRecord(uint32_t(key));
    return 0;
}

// Reads one set: an integer that is skipped (WriteSet puts the section version there), the group
// count, then for each group a material name, a chunk count and the chunks.
int CDecalMgr::ReadSet(CIStream* stream, t_node_decals* set)
{
    int32_t groups = 0;
    if (!NextTokenOf(stream, TK_INTEGER) || !NextTokenOf(stream, TK_INTEGER, &groups) || groups < 0) {
        Error("CDecalMgr::Read(): syntax error");
        return 0;
    }
    for (int32_t g = 0; g < groups; ++g) {
        CToken name = stream->NextToken();
        const bool named = name.kind == TK_STRING;
        // GetMaterial takes its text from the token, so it has to run before the token is cleared.
        // A token of another kind gets handle 0 and is refused below.
        const ShaderHandle material = named ? GetMaterial(name.text ? name.text : "") : 0;
        name.Clear();
        int32_t chunks = 0;
        if (!named || !NextTokenOf(stream, TK_INTEGER, &chunks) || chunks < 0) {
            Error("CDecalMgr::Read(): syntax error");
            return 0;
        }
        t_decal_group* group = FindOrAddGroup(set, material);
        for (int32_t c = 0; c < chunks; ++c) {
            t_decal_chunk* chunk = m_pool.Take();
            if (!chunk)
                return 0;
            // The chunk joins its group before it is read, so one that fails halfway can still be
            // reached through the set when ReadRecord deletes the record.
            group->chunks.push_back(chunk);
            if (!ReadChunk(stream, chunk))
                return 0;
        }
    }
    return 1;
}

int CDecalMgr::ReadChunk(CIStream* stream, t_decal_chunk* chunk)
{
    int32_t field[4] = {};  // vertex size, index size, vertex count, index count
    for (int32_t& value : field)
        if (!NextTokenOf(stream, TK_INTEGER, &value)) {
            Error("CDecalMgr::Read(): syntax error");
            return 0;
        }
    // Whole triangles only: the renderer draws a chunk's indices three at a time, so a partial
    // triangle would take the next chunk's first indices.
    if (field[0] != kVertexSize || field[1] != kIndexSize || field[2] < 0 || field[2] > t_decal_chunk::kVertices ||
        field[3] < 0 || field[3] > t_decal_chunk::kIndices || field[3] % 3 != 0) {
        Error("CDecalMgr::Read(): chunk of %d vertices of %d bytes and %d indices of %d bytes refused", field[2],
              field[0], field[3], field[1]);
        return 0;
    }
    // Sized for a full chunk; the limits checked above on the vertex and index counts keep both
    // reads inside these arrays.
    uint8_t vertices[t_decal_chunk::kVertices * kVertexSize];
    uint8_t indices[t_decal_chunk::kIndices * kIndexSize];
    // A count of 0 skips its read, so an empty chunk does not depend on how the stream answers a
    // request for no bytes.
    if ((field[2] && !stream->Read(vertices, field[2] * kVertexSize)) ||
        (field[3] && !stream->Read(indices, field[3] * kIndexSize))) {
        Error("CDecalMgr::Read(): chunk data cut short");
        return 0;
    }
    // Each float is loaded from its own byte offset, so the stored layout does not depend on the
    // struct's padding or the machine's byte order. Vertex 2 starts at byte 40, with u at 52 and v
    // at 56.
    for (int i = 0; i < field[2]; ++i) {
        const uint8_t* p = vertices + i * kVertexSize;
        chunk->vertices[i] = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12), LoadF32(p + 16)};
    }
    for (int i = 0; i < field[3]; ++i) {
        chunk->indices[i] = LoadU16(indices + i * kIndexSize);
        // With 4 vertices, indices 0 to 3 pass and 4 is refused. A chunk that has indices but no
        // vertices fails at its first index.
        if (chunk->indices[i] >= field[2]) {
            Error("CDecalMgr::Read(): chunk index %d beyond its %d vertices", chunk->indices[i], field[2]);
            return 0;
        }
    }
    // The counts are stored last, once every index is known to lie below the vertex count.
    chunk->vertex_count = field[2];
    chunk->index_count = field[3];
    return 1;
}

// Writes the five header integers in the order Read takes them, then each record as key, value and
// set. The first refused write ends the call with 0, and what was already written stays in the
// stream.
int CDecalMgr::Write(COStream* stream)
{
    if (!stream->WriteInt(kSectionVersion) || !stream->WriteInt(t_decal_chunk::kVertices) ||
        !stream->WriteInt(t_decal_chunk::kIndices) || !stream->WriteInt(int32_t(kVertexFormat)) ||
        !stream->WriteInt(int32_t(m_records.size())))
        return 0;
    // In ascending key order, so that a scene written twice gives the same bytes.
    std::vector<uint32_t> keys;
    keys.reserve(m_records.size());
    for (const auto& [key, record] : m_records)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (uint32_t key : keys) {
        const t_decal_record& record = *m_records.at(key);
        // Keys are sorted as unsigned but written as signed integers: 0xFFFFFFFF comes last and is
        // written as -1, which the cast in ReadRecord turns back into the same key.
        if (!stream->WriteInt(int32_t(key)) || !stream->WriteInt(record.value) || !WriteSet(stream, record.set))
            return 0;
    }
    return 1;
}

int CDecalMgr::WriteSet(COStream* stream, const t_node_decals& set)
{
    if (!stream->WriteInt(kSectionVersion) || !stream->WriteInt(int32_t(set.groups.size())))
        return 0;
    for (const auto& [material, group] : set.groups) {
        // The material is stored by its path instead of its handle, and ReadSet gets a handle back
        // through GetMaterial. Without a cache or a path an empty string is written, because
        // ReadSet insists on a string token at this place.
        const char* name = m_shader_cache ? m_shader_cache->GetEntryPath(material) : nullptr;
        if (!stream->WriteString(name ? name : "") || !stream->WriteInt(int32_t(group.chunks.size())))
            return 0;
        for (const t_decal_chunk* chunk : group.chunks)
            if (!WriteChunk(stream, *chunk))
                return 0;
    }
    return 1;
}

// The counterpart of ReadChunk. Vertices and indices are first packed into byte arrays, so that
// each goes out in a single write.
int CDecalMgr::WriteChunk(COStream* stream, const t_decal_chunk& chunk)
{
    uint8_t vertices[t_decal_chunk::kVertices * kVertexSize];
    uint8_t indices[t_decal_chunk::kIndices * kIndexSize];
    for (int i = 0; i < chunk.vertex_count; ++i) {
        const t_decal_vertex& v = chunk.vertices[i];
        uint8_t* p = vertices + i * kVertexSize;
        StoreF32(p, v.x);
        StoreF32(p + 4, v.y);
        StoreF32(p + 8, v.z);
        StoreF32(p + 12, v.u);
        StoreF32(p + 16, v.v);
    }
    for (int i = 0; i < chunk.index_count; ++i)
        StoreU16(indices + i * kIndexSize, chunk.indices[i]);
    // The && chain fixes the order and stops at the first refusal. A chunk of 4 vertices and 6
    // indices gives the integers 20, 2, 4 and 6, then 80 and 12 bytes.
    return stream->WriteInt(kVertexSize) && stream->WriteInt(kIndexSize) && stream->WriteInt(chunk.vertex_count) &&
           stream->WriteInt(chunk.index_count) &&
           (!chunk.vertex_count || stream->WriteBytes(vertices, chunk.vertex_count * kVertexSize)) &&
           (!chunk.index_count || stream->WriteBytes(indices, chunk.index_count * kIndexSize));
}
