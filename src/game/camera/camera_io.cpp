// CCamera: the camera record of a token stream.
#include "game/camera/camera.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"

#include <cstring>

namespace {

constexpr int32_t kRecordVersion = 1;
constexpr float kNoDistance = -1.0e9f;

CLexer* RecordLexer(int binary) { return binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer; }

// Three floats as 12 little-endian bytes, field by field.
void PackPoint(const Vec3& point, uint8_t bytes[12])
{
    const float values[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
        // Shifting the bit pattern instead of copying memory fixes the byte order on every host:
        // 1.0f is 0x3F800000 and gives 00 00 80 3F.
        uint32_t word = 0;
        std::memcpy(&word, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(word >> (8 * b));
    }
}

Vec3 UnpackPoint(const uint8_t bytes[12])
{
    float values[3];
    for (int i = 0; i < 3; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= uint32_t(bytes[4 * i + b]) << (8 * b);
        std::memcpy(&values[i], &word, 4);
    }
    return Vec3(values[0], values[1], values[2]);
}

// The next token as a number (INTEGER, REAL or REALD) → 1.
int ReadNumber(CIStream* stream, float* out)
{
    CToken token = stream->NextToken();
    // The kind is tested and the number taken before Clear; on any other kind the caller's value
    // stays untouched.
    const int ok = token.kind == TK_INTEGER || token.kind == TK_REAL || token.kind == TK_REALD;
    if (ok)
        *out = float(token.Number());
    token.Clear();
    return ok;
}

}  // namespace

int CCamera::Read(CIStream* stream)
{
    // The parsing sits in ReadRecord so that its early returns still come back here and the pushed
    // lexer is popped on failure too.
    stream->PushLexer(RecordLexer(stream->IsBinary()));
    const int ok = ReadRecord(stream);
    stream->PopLexer();
    return ok;
}

int CCamera::ReadRecord(CIStream* stream)
{
    CToken version = stream->NextToken();
    const int is_integer = version.kind == TK_INTEGER;
    version.Clear();
    uint8_t eye_bytes[12], ahead_bytes[12];
    // The points are raw bytes directly after the version token, so they are read from the stream
    // itself, in the order Write puts them out.
    if (!is_integer || !stream->Read(eye_bytes, 12) || !stream->Read(ahead_bytes, 12))
        return 0;
    // The roll waits in a local until all tokens are read; SetLookAt then stores it together with
    // the view.
    float roll = 0.0f;
    // A field of view read before a failing token stays changed.
    if (!ReadNumber(stream, &m_fov_x) || !ReadNumber(stream, &m_fov_y) || !ReadNumber(stream, &roll))
        return 0;
    SetLookAt(UnpackPoint(eye_bytes), UnpackPoint(ahead_bytes), roll, nullptr);
    Invalidate();
    m_cached_near = m_cached_far = kNoDistance;
    return 1;
}

int CCamera::Write(COStream* stream)
{
    stream->PushLexer(RecordLexer(stream->IsBinary()));
    uint8_t eye[12], ahead[12];
    PackPoint(GetPosition(), eye);
    // The direction is saved as a point: an eye at the origin looking along +x gives (1, 0, 0),
    // which Read hands to SetLookAt as the target.
    PackPoint(GetPointAhead(1.0f), ahead);
    // The chain stops at the first failed write, and the lexer is popped either way.
    const int ok = stream->WriteInt(kRecordVersion) && stream->WriteBytes(eye, 12) && stream->WriteBytes(ahead, 12) &&
                   stream->WriteFloat(m_fov_x) && stream->WriteFloat(m_fov_y) && stream->WriteFloat(m_roll);
    stream->PopLexer();
    return ok;
}
