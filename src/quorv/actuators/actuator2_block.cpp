// The actuator's block in scene files: after the factory name, "{", the version, the scene-object
// record, then keyed entries (0, 1 the attach matrices, 2, 3 the attach points, 4, 5 the names of
// the bound objects; keys of the kinds after them) and "}". Numbers are written "%f"; a value
// written as an INTEGER where a REAL belongs does not read.
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_token_reader.h"
#include "quorv/actuators/actuator2.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"

#include <cmath>
#include <cstring>

namespace {

// A name the block can print between quotes as it stands (else the stream's string writer
// quotes it).
bool PlainBlockName(const char* name)
{
    return std::strlen(name) < 256 && !std::strpbrk(name, "\"\\\r\n");
}

}  // namespace

int CActuator2::ReadReals(CIStream* stream, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        CToken token = stream->NextToken();
        // A value that is not a finite real fails the block: a NaN would be written back as text
        // no reader takes.
        const bool real =
            (token.kind == TK_REAL || token.kind == TK_REALD) && std::isfinite(RealToFloat(token.value.d));
        if (real)
            out[i] = RealToFloat(token.value.d);
        token.Clear();
        if (!real)
            return 0;
    }
    return 1;
}

int CActuator2::ReadEndEntry(CIStream* stream, int32_t key, Matrix44* tm, Vec3* points, CSharedStr* names)
{
    switch (key) {
    case 0:
    case 1:
        return ReadReals(stream, tm[key].m, 16);
    case 2:
    case 3: {
        float point[3];
        if (!ReadReals(stream, point, 3))
            return 0;
        points[key - 2] = Vec3(point[0], point[1], point[2]);
        return 1;
    }
    case 4:
    case 5: {
        CToken token = stream->NextToken();
        const bool named = token.kind == TK_STRING;
        if (named)
            names[key - 4] = token.text ? token.text : "";
        token.Clear();
        return named ? 1 : 0;
    }
    default:
        return 1;
    }
}

int CActuator2::ReadBlockEntry(CIStream* stream, int32_t key)
{
    return ReadEndEntry(stream, key, m_attach_tm, m_attach_point, m_body_name);
}

int CActuator2::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER) || !CSceneObject::Init(stream))
        return 0;
    for (;;) {
        CToken token = stream->NextToken();
        const int kind = token.kind;
        const int32_t key = token.value.i;
        token.Clear();
        if (kind == TK_RBRACE)
            return 1;
        if (kind != TK_INTEGER || !ReadBlockEntry(stream, key))
            return 0;
    }
}

int CActuator2::WriteBlockBody(COStream* stream)
{
    if (!stream->Printf("{\n") || !stream->Printf("%d\n", 1) || !CSceneObject::WriteRecord(stream))
        return 0;
    CSceneObject* const bodies[2] = {ResolvedBody(0), ResolvedBody(1)};
    return WriteEndEntries(stream, m_attach_tm, m_attach_point, bodies);
}

int CActuator2::WriteEndEntries(COStream* stream, const Matrix44* tm, const Vec3* points, CSceneObject* const* bodies)
{
    int ok = 1;
    for (int end = 0; end < 2; ++end) {
        ok = ok && stream->Printf("%d ", end);
        for (float value : tm[end].m)
            ok = ok && stream->Printf("%f ", double(value));
        ok = ok && stream->Printf("\n");
    }
    for (int end = 0; end < 2; ++end) {
        const Vec3& point = points[end];
        ok = ok && stream->Printf("%d %f %f %f \n", end + 2, double(point.x), double(point.y), double(point.z));
    }
    for (int end = 0; end < 2; ++end) {
        CSceneObject* body = bodies[end];
        const char* name = body && body->GetName() ? body->GetName() : "";
        if (PlainBlockName(name))
            ok = ok && stream->Printf("%d \"%s\" \n", end + 4, name);
        else
            ok = ok && stream->Printf("%d ", end + 4) && stream->WriteString(name) && stream->Printf(" \n");
    }
    return ok;
}

int CActuator2::WriteBlock(COStream* stream, const char* factory_name)
{
    COutLexerGuard lexer(stream);
    if (factory_name && !stream->Printf("\"%s\"\n", factory_name))
        return 0;
    return WriteBlockBody(stream) && stream->Printf("}\n") ? 1 : 0;
}
