// The record of a subdivided draw mesh in a token stream (text or
// binarized): counts and fields as tokens, the leaf links and the indices as
// raw little-endian byte blocks after their byte count. Load checks every
// count and link against its array before the mesh is used.
#include "mesh/subdiv/draw_subdiv.h"

#include "foundation/io/byte_order.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/kernel/assert.h"
#include "mesh/base/mesh_log.h"

#include <algorithm>
#include <cmath>

namespace {

// Version 2 nodes carry this many numbers between the box and the links; Load reads them only to
// step over them.
constexpr int kExtraNumbersV2 = 14;
constexpr int kOldestVersion = 2;

// Reads the next token: its kind, with its value as an integer or a float where it has one.
int NextToken(CIStream* stream, int32_t* integer = nullptr, float* number = nullptr)
{
    CToken token = stream->NextToken();
    const int kind = token.kind;
    // A token of another kind yields 0, so the caller's variable never keeps an old value.
    if (integer)
        *integer = kind == TK_INTEGER ? token.value.i : 0;
    if (number)
        *number = float(token.Number());
    token.Clear();
    return kind;
}

// Strict about the kind: a real token fails even if its value is whole.
bool ReadInteger(CIStream* stream, int32_t* value) { return NextToken(stream, value) == TK_INTEGER; }

// Integer tokens pass as well, so a coordinate written without a fraction still reads.
bool ReadNumber(CIStream* stream, float* value)
{
    const int kind = NextToken(stream, nullptr, value);
    return kind == TK_INTEGER || kind == TK_REAL || kind == TK_REALD;
}

// A count that fits 16-bit links.
bool ReadCount(CIStream* stream, int32_t* count, const char* what)
{
    if (!ReadInteger(stream, count))
        return false;
    // Nodes keep child and element positions in int16_t fields, so larger arrays could not be
    // addressed. The check also comes before the count is used as a resize length, where a
    // negative value would turn into a huge one.
    if (*count < 0 || *count > CMeshDrawSubdivImpl::kMaxCount) {
        MeshError("CMeshDrawSubdivImpl::Load: %d %s (at most %d)", *count, what, CMeshDrawSubdivImpl::kMaxCount);
        return false;
    }
    return true;
}

// A block of 32-bit words: the byte count token, then the bytes.
bool ReadWords(CIStream* stream, int32_t expected_bytes, std::vector<uint32_t>* words, const char* what)
{
    int32_t bytes = 0;
    if (!ReadInteger(stream, &bytes))
        return false;
    // A negative expected_bytes accepts any length of whole words: the index block passes -1,
    // while the leaf links pass four times their count.
    if (bytes < 0 || bytes % 4 != 0 || (expected_bytes >= 0 && bytes != expected_bytes)) {
        MeshError("CMeshDrawSubdivImpl::Load: %d bytes of %s", bytes, what);
        return false;
    }
    // In pieces, so that a count larger than the stream costs no more memory than the stream.
    uint8_t raw[4096];
    words->clear();
    for (int32_t done = 0; done < bytes;) {
        // The buffer size and the byte count are both multiples of 4, so no word is split between
        // pieces: 10000 bytes arrive as 4096, 4096 and 1808.
        const int32_t piece = std::min<int32_t>(bytes - done, int32_t(sizeof(raw)));
        if (!stream->Read(raw, piece))
            return false;
        for (int32_t i = 0; i < piece; i += 4)
            words->push_back(LoadU32(raw + i));
        done += piece;
    }
    return true;
}

// The inverse of the decoding in ReadWords. Going through StoreU32 keeps the byte order of the
// record independent of the machine.
std::vector<uint8_t> WordBytes(const uint32_t* words, size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i)
        StoreU32(bytes.data() + 4 * i, words[i]);
    return bytes;
}

} // namespace

// Returns 1 with the mesh filled, or 0 with it cleared; every failing path calls Clear, so no
// half-read arrays stay behind. The holder is owned by this call and passes to the mesh only when
// the record has a non-empty index block; otherwise it is destroyed on return.
int CMeshDrawSubdivImpl::Load(CIStream* stream, int, std::unique_ptr<CMeshDrawSubdivIndices> holder)
{
    CV_ASSERT(holder != nullptr);
    Clear();
    int32_t version = 0, count = 0;
    if (NextToken(stream) != TK_LBRACE || !ReadInteger(stream, &version)) {
        Clear();
        return 0;
    }
    if (version < kOldestVersion || version > kRecordVersion) {
        MeshError("CMeshDrawSubdivImpl::Load: version %d is not read (%d to %d)", version, kOldestVersion,
                  kRecordVersion);
        Clear();
        return 0;
    }
    if (!ReadCount(stream, &count, "elements")) {
        Clear();
        return 0;
    }
    m_elements.resize(size_t(count));
    for (t_element& e : m_elements) {
        // The field order must match WriteObject. The values are taken as they come here;
        // ValidateTree runs once all arrays are in place.
        if (!ReadInteger(stream, &e.material) || !ReadInteger(stream, &e.first_index) ||
            !ReadInteger(stream, &e.triangle_count) || !ReadInteger(stream, &e.min_vertex) ||
            !ReadInteger(stream, &e.max_vertex)) {
            Clear();
            return 0;
        }
    }
    if (!ReadCount(stream, &count, "nodes")) {
        Clear();
        return 0;
    }
    m_nodes.resize(size_t(count));
    for (t_node& node : m_nodes) {
        // After the first failed read, ok keeps the later loops from taking more tokens, and one
        // check below handles all the failures.
        float box[6], extra = 0.0f;
        bool ok = true;
        for (int i = 0; i < 6 && ok; ++i)
            ok = ReadNumber(stream, &box[i]);
        for (int i = 0; i < kExtraNumbersV2 && ok && version == 2; ++i)
            ok = ReadNumber(stream, &extra);
        int32_t fields[4] = {};
        for (int i = 0; i < 4 && ok; ++i)
            ok = ReadInteger(stream, &fields[i]);
        int32_t flags = 0, link_count = 0, first_link = 0;
        // Records before version 4 have no flags or leaf links, so these fields keep their zeros.
        if (ok && version >= 4)
            ok = ReadInteger(stream, &flags) && ReadInteger(stream, &link_count) && ReadInteger(stream, &first_link);
        if (!ok) {
            Clear();
            return 0;
        }
        // Comparisons with a NaN are false, so such a box would give meaningless results in the
        // box tests of the walks.
        for (float value : box) {
            if (!std::isfinite(value)) {
                MeshError("CMeshDrawSubdivImpl::Load: a node box that is not finite");
                Clear();
                return 0;
            }
        }
        // Must precede the narrowing below: 65536 cast to int16_t would become 0 and quietly point
        // at the root. The value -1 is allowed because the walks skip negative children.
        for (int i = 0; i < 4; ++i) {
            if (fields[i] < -1 || fields[i] > kMaxCount) {
                MeshError("CMeshDrawSubdivImpl::Load: node field %d does not fit 16 bits", fields[i]);
                Clear();
                return 0;
            }
        }
        node.min = Vec3(box[0], box[1], box[2]);
        node.max = Vec3(box[3], box[4], box[5]);
        node.child[0] = int16_t(fields[0]);
        node.child[1] = int16_t(fields[1]);
        node.first_element = int16_t(fields[2]);
        node.element_count = int16_t(fields[3]);
        node.flags = uint8_t(flags);
        node.link_count = uint32_t(link_count);
        node.first_link = uint32_t(first_link);
    }
    if (version >= 4) {
        int32_t links = 0;
        // The limit keeps 4 * links inside an int32_t: 1 << 28 links make 1 << 30 bytes. With zero
        // links no byte count or block follows, just as WriteObject leaves them out.
        if (!ReadInteger(stream, &links) || links < 0 || links > (1 << 28) ||
            (links > 0 && !ReadWords(stream, 4 * links, &m_links, "leaf links"))) {
            MeshError("CMeshDrawSubdivImpl::Load: the leaf links do not read");
            Clear();
            return 0;
        }
    }
    int32_t has_indices = 0;
    if (!ReadInteger(stream, &has_indices)) {
        Clear();
        return 0;
    }
    if (has_indices) {
        std::vector<uint32_t> words;
        if (!ReadWords(stream, -1, &words, "indices")) {
            Clear();
            return 0;
        }
        // An empty block leaves m_indices null, so a mesh saved with an empty index list comes
        // back without an index object.
        if (!words.empty()) {
            std::vector<int32_t> indices(words.size());
            for (size_t i = 0; i < words.size(); ++i) {
                // The comparison is unsigned, so words with the top bit set are refused too
                // instead of turning into negative indices below.
                if (words[i] > uint32_t(kMaxVertexIndex)) {
                    MeshError("CMeshDrawSubdivImpl::Load: index %u above %d", words[i], kMaxVertexIndex);
                    Clear();
                    return 0;
                }
                indices[i] = int32_t(words[i]);
            }
            if (!holder->CreateFromList(indices)) {
                Clear();
                return 0;
            }
            // The buffer and its count are set together, and only after CreateFromList succeeded.
            m_indices = std::move(holder);
            m_index_count = int(indices.size());
        }
    }
    // Flags are per query: none is set outside one.
    for (t_node& node : m_nodes)
        node.flags = 0;
    // The closing brace shows that the record was read to its end. The tree is validated last
    // because its links refer to arrays that are complete only now.
    if (NextToken(stream) != TK_RBRACE || !ValidateTree()) {
        Clear();
        return 0;
    }
    return 1;
}

// Writes kRecordVersion whatever version the mesh was loaded from, in the order Load reads it. The
// chained ok stops the output at the first failed write, and the result is then false.
bool CMeshDrawSubdivImpl::WriteObject(COStream* stream, void*)
{
    bool ok = stream->Printf("{\n") && stream->WriteInt(kRecordVersion) && stream->WriteInt(int32_t(m_elements.size()));
    for (size_t i = 0; i < m_elements.size() && ok; ++i) {
        const t_element& e = m_elements[i];
        ok = stream->WriteInt(e.material) && stream->WriteInt(e.first_index) && stream->WriteInt(e.triangle_count) &&
             stream->WriteInt(e.min_vertex) && stream->WriteInt(e.max_vertex);
    }
    ok = ok && stream->WriteInt(int32_t(m_nodes.size()));
    for (size_t i = 0; i < m_nodes.size() && ok; ++i) {
        const t_node& n = m_nodes[i];
        // The literal 0 stands in the place of the flags: they are state of a running query and
        // are not saved, but Load expects a token there.
        ok = stream->WriteFloat(n.min.x) && stream->WriteFloat(n.min.y) && stream->WriteFloat(n.min.z) &&
             stream->WriteFloat(n.max.x) && stream->WriteFloat(n.max.y) && stream->WriteFloat(n.max.z) &&
             stream->WriteInt(n.child[0]) && stream->WriteInt(n.child[1]) && stream->WriteInt(n.first_element) &&
             stream->WriteInt(n.element_count) && stream->WriteInt(0) && stream->WriteInt(int32_t(n.link_count)) &&
             stream->WriteInt(int32_t(n.first_link));
    }
    // The link count and the byte count are separate tokens: 3 links write 3, then 12, then 12
    // bytes.
    ok = ok && stream->WriteInt(int32_t(m_links.size()));
    if (ok && !m_links.empty()) {
        const std::vector<uint8_t> bytes = WordBytes(m_links.data(), m_links.size());
        ok = stream->WriteInt(int32_t(bytes.size())) && stream->WriteBytes(bytes.data(), int(bytes.size()));
    }
    ok = ok && stream->WriteInt(m_indices ? 1 : 0);
    if (ok && m_indices) {
        std::vector<int32_t> indices;
        m_indices->ReadToList(&indices);
        std::vector<uint32_t> words(indices.begin(), indices.end());
        const std::vector<uint8_t> bytes = WordBytes(words.data(), words.size());
        // An empty list still writes its byte count of 0, because Load reads a byte count whenever
        // the flag before it is set.
        ok = stream->WriteInt(int32_t(bytes.size())) && (bytes.empty() || stream->WriteBytes(bytes.data(), int(bytes.size())));
    }
    return ok && stream->Printf("}\n");
}
