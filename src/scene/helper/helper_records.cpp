/*
 * Reads and writes the pieces that helper records have in common, each reader taking the tokens in
 * the order its writer puts them out. NextTokenOf is the base of the readers; the braced records
 * are built on the head functions, and the mesh head on WriteRawBlock. The steps are chained with
 * &&, so the first failure stops the rest and leaves the stream where it happened.
 */
#include "scene/helper/helper_records.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "scene/graph/lexer_guards.h"
#include "scene/object/scene_object.h"

#include <algorithm>

// The token is consumed even when its kind is wrong, and *value then stays as it was.
bool NextTokenOf(CIStream* stream, int kind, int32_t* value)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

int ReadHelperRecordHead(CSceneObject* object, CIStream* stream, int32_t* version)
{
    // The qualified call bypasses virtual dispatch, so an override of Init can call this function
    // without recursing into itself.
    return NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, version) &&
           object->CSceneObject::Init(stream);
}

int WriteHelperRecordHead(CSceneObject* object, COStream* stream, int32_t version)
{
    return stream->Printf("{\n") && stream->WriteInt(version) && object->CSceneObject::WriteRecord(stream);
}

bool ReadRawBlock(CIStream* stream, int32_t expected, std::vector<uint8_t>* bytes, const char** reason)
{
    int32_t follows = 0, count = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &follows)) {
        *reason = "syntax error";
        return false;
    }
    // Old contents go before the flag is judged, so an absent block leaves an empty vector.
    bytes->clear();
    if (follows == 0) {
        if (expected != 0)
            *reason = "a block is missing";
        return expected == 0;
    }
    if (!NextTokenOf(stream, TK_INTEGER, &count)) {
        *reason = "syntax error";
        return false;
    }
    if (count != expected) {
        *reason = "wrong byte count";
        return false;
    }
    uint8_t piece[4096];
    // Takes at most 4096 bytes a turn: a count of 10000 is read as 4096, 4096 and 1808.
    for (int32_t done = 0; done < count;) {
        const int32_t length = std::min<int32_t>(count - done, int32_t(sizeof(piece)));
        if (!stream->Read(piece, length)) {
            *reason = "block cut short";
            return false;
        }
        bytes->insert(bytes->end(), piece, piece + length);
        done += length;
    }
    return true;
}

bool WriteRawBlock(COStream* stream, const std::vector<uint8_t>& bytes)
{
    // An empty block is the single integer 0, with no count after it.
    if (!stream->WriteInt(bytes.empty() ? 0 : 1))
        return false;
    return bytes.empty() ||
           (stream->WriteInt(int32_t(bytes.size())) && stream->WriteBytes(bytes.data(), int(bytes.size())));
}

bool WritePositionMeshHead(COStream* stream, uint32_t format, int32_t vertex_count, int32_t triangle_count,
                           CVertexBuffer* vertices, CIndexBuffer* indices)
{
    std::vector<uint8_t> positions, index_bytes;
    // Both buffers are copied out before the first write, so an unreadable one leaves the stream
    // untouched.
    if ((vertices && !vertices->CopyOut(&positions)) || (indices && !indices->CopyOut(&index_bytes)))
        return false;
    return stream->Printf("{\n") && stream->WriteInt(1) && stream->WriteInt(int32_t(format)) &&
           stream->WriteInt(vertex_count) && stream->WriteInt(triangle_count) && WriteRawBlock(stream, positions) &&
           WriteRawBlock(stream, index_bytes);
}

int ReadBracedRecord(CSceneObject* object, CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    return ReadHelperRecordHead(object, stream, &version) && NextTokenOf(stream, TK_RBRACE);
}

int WriteBracedRecord(CSceneObject* object, COStream* stream, int32_t version)
{
    COutLexerGuard lexer(stream);
    return WriteHelperRecordHead(object, stream, version) && stream->Printf("}\n");
}
