/*
 * Reads and writes the parts that mesh records have in common, in text or raw 16-bit form
 * depending on the stream. The reader latches its first failure, so calls can be chained with a
 * single test at the end of the chain. ReadMaterialBlocks collects names, counts and one joined
 * index list; BuildRecordMaterials then turns these into materials with shaders and ranges. On the
 * way out, WriteMaterialBlocks and WriteTriangleTags must visit the triangles in the same order,
 * or tags would land on other triangles when read back.
 */
#include "mesh/meshes/mesh_record.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/io/byte_order.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_number.h"
#include "foundation/io/token_text.h"
#include "render/shader/shader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Raw blocks arrive in pieces of this size, so that a count never allocates ahead of the data.
constexpr size_t kRawPiece = 1 << 16;

} // namespace

bool CMeshRecordReader::Binary() const { return m_stream->IsBinary() != 0; }

bool CMeshRecordReader::Expect(int kind)
{
    if (m_failed)
        return false;
    CToken token = m_stream->NextToken();
    const bool ok = token.kind == kind;
    // The comparison is made before Clear, and the token is cleared on both outcomes.
    token.Clear();
    return ok || Fail();
}

bool CMeshRecordReader::Open() { return Expect(TK_LBRACE); }
bool CMeshRecordReader::Close() { return Expect(TK_RBRACE); }

bool CMeshRecordReader::Int(int32_t* value)
{
    if (m_failed)
        return false;
    CToken token = m_stream->NextToken();
    const bool ok = token.kind == TK_INTEGER;
    // The output is written only for an integer token, so a caller's default survives a mismatch.
    if (ok)
        *value = token.value.i;
    token.Clear();
    return ok || Fail();
}

bool CMeshRecordReader::IntIn(int32_t* value, int64_t low, int64_t high)
{
    // A value out of range has already been stored when the reader fails, so use it only after
    // true. With high below low every value is refused.
    return Int(value) && ((*value >= low && *value <= high) || Fail());
}

bool CMeshRecordReader::Number(float* value)
{
    if (m_failed)
        return false;
    CToken token = m_stream->NextToken();
    const bool ok = TokenAsFloat(token, true, value);
    token.Clear();
    return ok || Fail();
}

bool CMeshRecordReader::Name(std::string* name, bool identifier_too)
{
    if (m_failed)
        return false;
    return ReadTokenAsText(m_stream, name, identifier_too) || Fail();
}

// Grows the output one piece at a time: 150000 bytes arrive as 65536, 65536 and 18928. A false
// count in a short stream therefore fails after at most one piece too many.
bool CMeshRecordReader::Raw(size_t bytes, std::vector<uint8_t>* out)
{
    if (m_failed)
        return false;
    size_t left = bytes;
    while (left > 0) {
        const size_t piece = std::min(left, kRawPiece);
        const size_t at = out->size();
        out->resize(at + piece);
        if (!m_stream->Read(out->data() + at, int(piece))) {
            // Only the piece that failed is cut off again; the earlier ones stay in the output.
            out->resize(at);
            return Fail();
        }
        left -= piece;
    }
    return true;
}

// The count must not be negative, since the raw form turns it into an unsigned byte size. After a
// failure the output may hold the indices accepted so far.
bool CMeshRecordReader::Indices(int64_t count, int vertex_count, std::vector<uint16_t>* out)
{
    if (Binary()) {
        std::vector<uint8_t> bytes;
        if (!Raw(size_t(count) * 2, &bytes))
            return false;
        for (size_t i = 0; i < bytes.size(); i += 2) {
            const uint16_t index = LoadU16(bytes.data() + i);
            // Raw data has no token check, so each index is tested here. With no vertices even
            // index 0 is refused.
            if (index >= vertex_count)
                return Fail();
            out->push_back(index);
        }
        return true;
    }
    for (int64_t i = 0; i < count; ++i) {
        int32_t index = 0;
        if (!IntIn(&index, 0, vertex_count - 1))
            return false;
        out->push_back(uint16_t(index));
    }
    return true;
}

// Raw tags need no range check because 16 bits cannot leave 0 to 65535; the text form enforces the
// same range.
bool CMeshRecordReader::Tags(int64_t count, std::vector<int32_t>* out)
{
    if (Binary()) {
        std::vector<uint8_t> bytes;
        if (!Raw(size_t(count) * 2, &bytes))
            return false;
        for (size_t i = 0; i < bytes.size(); i += 2)
            out->push_back(LoadU16(bytes.data() + i));
        return true;
    }
    for (int64_t i = 0; i < count; ++i) {
        int32_t tag = 0;
        if (!IntIn(&tag, 0, 65535))
            return false;
        out->push_back(tag);
    }
    return true;
}

bool ReadMaterialBlocks(CMeshRecordReader& reader, int triangle_count, int vertex_count, bool identifier_names,
                        std::vector<t_record_material>* materials, std::vector<uint16_t>* indices)
{
    int32_t count = 0;
    if (!reader.IntIn(&count, 0, kMeshRecordMaxMaterials))
        return false;
    int64_t total = 0;
    for (int32_t m = 0; m < count; ++m) {
        t_record_material block;
        // Each block may claim only the triangles still left: of 100, after a block of 60, the
        // next may have at most 40. This bounds the index count before any index is read.
        if (!reader.Open() || !reader.Name(&block.name, identifier_names) ||
            !reader.IntIn(&block.triangle_count, 0, int64_t(triangle_count) - total) ||
            !reader.Indices(int64_t(block.triangle_count) * 3, vertex_count, indices) || !reader.Close())
            return false;
        total += block.triangle_count;
        materials->push_back(std::move(block));
    }
    // Too few triangles give false without marking the reader as failed, so the caller must test
    // this result and not only Failed().
    return total == triangle_count;
}

std::string MaterialShaderPath(const char* stream_name, const std::string& name, bool keep_model_paths)
{
    static constexpr char kModels[] = "DATA\\MODELS";
    // One is taken off because sizeof counts the terminating zero. The remaining 11 characters
    // make this a prefix test instead of a match of the whole name.
    if (keep_model_paths && strncasecmp(name.c_str(), kModels, sizeof(kModels) - 1) == 0)
        return name;
    const t_path_parts parts = SplitPath(stream_name ? stream_name : "");
    return parts.drive + parts.dir + name;
}

// Expects the joined index list in block order, with three entries for each triangle of the
// blocks. Blocks of 2 and 3 triangles get first indices 0 and 6, and the triangle materials 0, 0,
// 1, 1, 1.
void BuildRecordMaterials(const std::vector<t_record_material>& blocks, const std::vector<uint16_t>& indices,
                          const char* stream_name, bool keep_model_paths, std::vector<CMesh::t_material>* materials,
                          std::vector<int32_t>* triangle_materials)
{
    int32_t running = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        CMesh::t_material material;
        material.name = CSharedStr(blocks[b].name.c_str());
        // Without a core the materials still get their names and ranges, but no shader is loaded.
        if (g_EngineCore) {
            material.shader_handle =
                g_EngineCore->LoadShader(MaterialShaderPath(stream_name, blocks[b].name, keep_model_paths).c_str());
            material.shader = static_cast<CShader*>(g_EngineCore->GetShaderFromHandle(material.shader_handle));
        }
        material.first_index = running;
        material.triangle_count = blocks[b].triangle_count;
        // Start values that any index replaces. A block without triangles keeps min above max,
        // which marks an empty range.
        material.min_vertex = 2147483647;
        material.max_vertex = -2147483647;
        for (int32_t i = running; i < running + 3 * material.triangle_count; ++i) {
            material.min_vertex = std::min<int32_t>(material.min_vertex, indices[size_t(i)]);
            material.max_vertex = std::max<int32_t>(material.max_vertex, indices[size_t(i)]);
        }
        triangle_materials->insert(triangle_materials->end(), size_t(material.triangle_count), int32_t(b));
        running += 3 * material.triangle_count;
        materials->push_back(std::move(material));
    }
}

// Each material's indices are taken from its own first_index, so the blocks come out in material
// order even where the index list is ordered differently.
int WriteMaterialBlocks(COStream* stream, CMesh* mesh, const uint16_t* indices)
{
    const int count = mesh->GetMaterialCount();
    int ok = stream->WriteInt(count);
    for (int m = 0; m < count && ok; ++m) {
        const CMesh::t_material& material = mesh->GetMaterial(m);
        ok = stream->Printf("{\n") && stream->WriteString(material.name.GetTextOrEmpty()) &&
             stream->WriteInt(material.triangle_count);
        const uint16_t* first = indices + material.first_index;
        if (ok && stream->IsBinary()) {
            // Six bytes for each triangle, being three 16-bit indices. StoreU16 matches the
            // LoadU16 used on reading.
            std::vector<uint8_t> bytes(size_t(material.triangle_count) * 6);
            for (size_t i = 0; i < bytes.size() / 2; ++i)
                StoreU16(bytes.data() + 2 * i, first[i]);
            ok = stream->WriteBytes(bytes.data(), int(bytes.size()));
        } else {
            for (int i = 0; ok && i < 3 * material.triangle_count; ++i)
                ok = stream->WriteInt(first[i]);
        }
        ok = ok && stream->Printf("}\n");
    }
    return ok;
}

int WriteTriangleTags(COStream* stream, CMesh* mesh)
{
    const int triangles = mesh->GetNumTriangles();
    std::vector<int> order;
    for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
        const CMesh::t_material& material = mesh->GetMaterial(m);
        // first_index counts indices, so a third of it is the first triangle: index 6 means
        // triangle 2.
        for (int t = material.first_index / 3; t < material.first_index / 3 + material.triangle_count; ++t)
            order.push_back(t);
    }
    // If the materials list more or fewer triangles than the mesh has, the plain order 0, 1, 2 and
    // so on replaces theirs, which keeps the number of tags equal to the number of triangles.
    if (int(order.size()) != triangles) {
        order.resize(size_t(triangles));
        for (int t = 0; t < triangles; ++t)
            order[size_t(t)] = t;
    }
    if (stream->IsBinary()) {
        std::vector<uint8_t> bytes(size_t(triangles) * 2);
        for (int t = 0; t < triangles; ++t)
            StoreU16(bytes.data() + 2 * t, mesh->GetTriangleTag(order[size_t(t)]));
        return stream->WriteBytes(bytes.data(), int(bytes.size()));
    }
    int ok = 1;
    for (int t = 0; t < triangles && ok; ++t)
        ok = stream->WriteInt(mesh->GetTriangleTag(order[size_t(t)]));
    return ok;
}
