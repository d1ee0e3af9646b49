// What the records of the scene's helpers share: the next token taken by
// kind, the braced head ("{", version, the scene-object record) that zones
// and visibility helpers wrap their own fields in, the whole record of
// objects that have no fields of their own (zones, light-environment
// samples), the raw blocks of buffer bytes (a "follows" flag, the byte
// count, the bytes), and the head of positions-only meshes written from their
// buffers.
#pragma once

#include <cstdint>
#include <vector>

class CIStream;
class CIndexBuffer;
class COStream;
class CSceneObject;
class CVertexBuffer;

// The next token has the kind → true, with an INTEGER's value into *value when given.
bool NextTokenOf(CIStream* stream, int kind, int32_t* value = nullptr);
// "{", INTEGER version (into *version), the scene-object record → 1; 0 at a token of the wrong
// kind or a refused record.
int ReadHelperRecordHead(CSceneObject* object, CIStream* stream, int32_t* version);
// "{", the version, the scene-object record → 1, or 0.
int WriteHelperRecordHead(CSceneObject* object, COStream* stream, int32_t version);
// A raw block of exactly `expected` bytes after its "follows" flag and byte count (flag 0: no
// block, right only when nothing is expected) → true; false with the reason ("syntax error", "a
// block is missing", "wrong byte count", "block cut short"). Read in pieces, so that a count
// larger than the stream costs no more memory than the stream.
bool ReadRawBlock(CIStream* stream, int32_t expected, std::vector<uint8_t>* bytes, const char** reason);
// The block: 0 for no bytes, else 1, the byte count and the bytes → true, or false.
bool WriteRawBlock(COStream* stream, const std::vector<uint8_t>& bytes);
// The head of a positions-only mesh record: "{", 1, the format, the vertex and triangle counts,
// then the buffers' bytes (absent buffers: none) as two raw blocks → true, or false when a buffer
// cannot be read or a write fails. The caller writes the rest and the closing "}".
bool WritePositionMeshHead(COStream* stream, uint32_t format, int32_t vertex_count, int32_t triangle_count,
                           CVertexBuffer* vertices, CIndexBuffer* indices);
// The whole record of an object without fields of its own, its lexer pushed: the head with any
// version, then "}" → 1; 0 at a token of the wrong kind or a refused record.
int ReadBracedRecord(CSceneObject* object, CIStream* stream);
// The head with the version, then "}" → 1, or 0.
int WriteBracedRecord(CSceneObject* object, COStream* stream, int32_t version);
