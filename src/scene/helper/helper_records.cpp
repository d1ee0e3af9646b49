#include "scene/helper/helper_records.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"
#include "scene/object/scene_object.h"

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
    return NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, version) &&
           object->CSceneObject::Init(stream);
}

int WriteHelperRecordHead(CSceneObject* object, COStream* stream, int32_t version)
{
    return stream->Printf("{\n") && stream->WriteInt(version) && object->CSceneObject::WriteRecord(stream);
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
