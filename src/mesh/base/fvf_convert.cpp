// The element table and everything it drives: conversion, the token form and
// the description of engine vertex formats.
#include "mesh/base/fvf_convert.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_number.h"
#include "mesh/base/mesh_log.h"

#include <algorithm>
#include <cstring>

namespace {

enum : uint8_t { VALUE_INTEGER = 2, VALUE_REAL = 10 };

// One element that conversion and the token form know: its flag, its size in bytes, the kind and
// number of its values in the token form, and its word in the description (null: none).
struct t_element {
    uint32_t flag;
    uint8_t bytes;
    uint8_t value_type;
    uint8_t value_count;
    const char* word;
};

// In memory order, which for every format these functions accept is the order of the table.
constexpr t_element kElements[] = {
    {FVF_XYZ, 12, VALUE_REAL, 3, "XYZ "},
    {FVF_XYZRHW, 16, VALUE_REAL, 4, "XYZRHW "},
    {FVF_NORMAL, 12, VALUE_REAL, 3, "NORMAL "},
    {FVF_DIFFUSE, 4, VALUE_INTEGER, 1, "DIFF "},
    {FVF_SPECULAR, 4, VALUE_INTEGER, 1, "SPEC "},
    {FVF_UV0, 8, VALUE_REAL, 2, "UV0 "},
    {FVF_UV1, 8, VALUE_REAL, 2, "UV1 "},
    {FVF_UV2, 8, VALUE_REAL, 2, "UV2 "},
    {FVF_UV3, 8, VALUE_REAL, 2, "UV3 "},
    {FVF_UV4, 8, VALUE_REAL, 2, "UV4 "},
    {FVF_UV5, 8, VALUE_REAL, 2, "UV5 "},
    {FVF_UV6, 8, VALUE_REAL, 2, "UV6 "},
    {FVF_UV7, 8, VALUE_REAL, 2, "UV7 "},
    {FVF_EXTRA0, 12, VALUE_REAL, 2, nullptr},  // three words in memory, two values in the token form
    {FVF_EXTRA1, 12, VALUE_REAL, 2, nullptr},
};
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 15, "the element table has 15 rows");

// True (after one error line naming it) when the format has elements the table lacks.
bool Refused(const char* operation, uint32_t flags)
{
    if (!(flags & FVF_UNCONVERTIBLE))
        return false;
    MeshError("%s: vertex format 0x%X has blend weights or bits 20-31, which cannot be converted or streamed",
              operation, flags);
    return true;
}

bool EitherRefused(const char* operation, uint32_t src_flags, uint32_t dst_flags)
{
    return Refused(operation, src_flags) || Refused(operation, dst_flags);
}

// The steps that turn a vertex of one format into one of another: copies and zero fills at fixed
// offsets, worked out once per call.
class CConversionPlan {
public:
    CConversionPlan(uint32_t src_flags, uint32_t dst_flags)
    {
        int src = 0, dst = 0;
        for (const t_element& e : kElements) {
            const bool in_src = src_flags & e.flag, in_dst = dst_flags & e.flag;
            if (in_dst)
                m_steps[m_count++] = {in_src ? src : -1, dst, e.bytes};
            src += in_src ? e.bytes : 0;
            dst += in_dst ? e.bytes : 0;
        }
    }

    void Convert(const uint8_t* src, uint8_t* dst) const
    {
        for (int i = 0; i < m_count; ++i) {
            const t_step& step = m_steps[i];
            if (step.src >= 0)
                std::memcpy(dst + step.dst, src + step.src, step.bytes);
            else
                std::memset(dst + step.dst, 0, step.bytes);
        }
    }

private:
    struct t_step {
        int src;  // -1: zero fill
        int dst;
        int bytes;
    };
    t_step m_steps[15];
    int m_count = 0;
};

// Converts count vertices that lie one vertex size apart; the formats are accepted.
void ConvertAccepted(uint32_t src_flags, const void* src, uint32_t dst_flags, void* dst, size_t count)
{
    const size_t src_size = size_t(FVFGetVertexSize(src_flags)), dst_size = size_t(FVFGetVertexSize(dst_flags));
    if (src_flags == dst_flags) {
        std::memmove(dst, src, count * src_size);
        return;
    }
    const CConversionPlan plan(src_flags, dst_flags);
    const uint8_t* from = static_cast<const uint8_t*>(src);
    uint8_t* to = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i)
        plan.Convert(from + i * src_size, to + i * dst_size);
}

// Reads one value of the type into the word → true, or false (one error line) for a token of
// another kind.
bool ReadValue(CIStream* stream, uint8_t value_type, uint8_t* word)
{
    CToken token = stream->NextToken();
    const int kind = token.kind;
    float real = 0.0f;
    bool ok = false;
    if (value_type == VALUE_INTEGER && kind == TK_INTEGER) {
        std::memcpy(word, &token.value.i, 4);
        ok = true;
    } else if (value_type == VALUE_REAL && TokenAsFloat(token, true, &real)) {
        std::memcpy(word, &real, 4);
        ok = true;
    }
    token.Clear();
    if (!ok) {
        const char* name = TokenKindName(kind);
        MeshError("FVFReadVertex: %s token at line %d of \"%s\" where %s value is expected",
                  name ? name : "unknown", stream->GetLine(), stream->GetName() ? stream->GetName() : "",
                  value_type == VALUE_INTEGER ? "an INTEGER" : "a number");
    }
    return ok;
}

} // namespace

int FVFGetVertexSizeDwords(uint32_t flags)
{
    return FVFGetVertexSize(flags) / 4;
}

int FVFGetDescription(uint32_t flags, char* text, size_t size)
{
    if (size == 0)
        return 1;
    size_t length = 0;
    text[0] = '\0';
    for (const t_element& e : kElements) {
        if (!(flags & e.flag) || !e.word)
            continue;
        const size_t word = std::min(strlen(e.word), size - 1 - length);
        std::memcpy(text + length, e.word, word);
        length += word;
        text[length] = '\0';
    }
    return 1;
}

int ConvertVertex(uint32_t src_flags, const void* src, uint32_t dst_flags, void* dst)
{
    if (EitherRefused("ConvertVertex", src_flags, dst_flags))
        return 0;
    ConvertAccepted(src_flags, src, dst_flags, dst, 1);
    return 1;
}

int ConvertVertices(uint32_t src_flags, const void* src, uint32_t dst_flags, void* dst, int count)
{
    if (EitherRefused("ConvertVertices", src_flags, dst_flags))
        return 0;
    if (count < 0) {
        MeshError("ConvertVertices: negative vertex count %d", count);
        return 0;
    }
    ConvertAccepted(src_flags, src, dst_flags, dst, size_t(count));
    return 1;
}

int ConvertVertexBuffer(const void* src, uint32_t src_flags, size_t src_bytes, void* dst, uint32_t dst_flags,
                        size_t dst_bytes)
{
    if (EitherRefused("ConvertVertexBuffer", src_flags, dst_flags))
        return 0;
    const size_t src_size = size_t(FVFGetVertexSize(src_flags)), dst_size = size_t(FVFGetVertexSize(dst_flags));
    if (src_size == 0 || dst_size == 0) {
        MeshError("ConvertVertexBuffer: vertex format 0x%X has no elements", src_size == 0 ? src_flags : dst_flags);
        return 0;
    }
    const size_t count = dst_bytes / dst_size;
    if (count != src_bytes / src_size) {
        MeshError("ConvertVertexBuffer: %zu source vertices (format 0x%X) against %zu destination vertices "
                  "(format 0x%X)",
                  src_bytes / src_size, src_flags, count, dst_flags);
        return 0;
    }
    // Equal formats copy the whole vertices, never the bytes of a partial one beyond them.
    ConvertAccepted(src_flags, src, dst_flags, dst, count);
    return 1;
}

int FVFReadVertex(uint32_t flags, void* dst, CIStream* stream)
{
    if (Refused("FVFReadVertex", flags))
        return 0;
    uint8_t* element = static_cast<uint8_t*>(dst);
    for (const t_element& e : kElements) {
        if (!(flags & e.flag))
            continue;
        for (int i = 0; i < e.value_count; ++i) {
            if (!ReadValue(stream, e.value_type, element + 4 * i))
                return 0;
        }
        // The extension elements' third word has no value in the stream.
        std::memset(element + 4 * e.value_count, 0, e.bytes - 4u * e.value_count);
        element += e.bytes;
    }
    return 1;
}

int FVFWriteVertex(uint32_t flags, const void* src, COStream* stream)
{
    if (Refused("FVFWriteVertex", flags))
        return 0;
    const uint8_t* element = static_cast<const uint8_t*>(src);
    int ok = 1;
    for (const t_element& e : kElements) {
        if (!(flags & e.flag))
            continue;
        for (int i = 0; i < e.value_count; ++i) {
            if (e.value_type == VALUE_INTEGER) {
                int32_t value;
                std::memcpy(&value, element + 4 * i, 4);
                ok &= stream->WriteInt(value) ? 1 : 0;
            } else {
                float value;
                std::memcpy(&value, element + 4 * i, 4);
                ok &= stream->WriteFloat(value) ? 1 : 0;
            }
        }
        element += e.bytes;
    }
    return ok;
}
