// The legacy actuator's block in scene files: after the factory name, "{", the kind, the version,
// the scene-object record, the ends' keys 0-5 and "}".
#include "quorv/actuators/legacy/actuator_legacy.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_token_reader.h"
#include "quorv/actuators/actuator2.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"

int CActuator::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    if (!NextTokenOf(stream, TK_LBRACE))
        return 0;
    CToken kind = stream->NextToken();
    const bool counted = kind.kind == TK_INTEGER;
    const int32_t value = kind.value.i;
    kind.Clear();
    if (!counted)
        return 0;
    // Every kind member starts from the kind's defaults; an unknown kind is kept and builds nothing.
    SetKind(value);
    if (!NextTokenOf(stream, TK_INTEGER) || !CSceneObject::Init(stream))
        return 0;
    for (;;) {
        CToken token = stream->NextToken();
        const int type = token.kind;
        const int32_t key = token.value.i;
        token.Clear();
        if (type == TK_RBRACE)
            break;
        if (type != TK_INTEGER || !CActuator2::ReadEndEntry(stream, key, m_attach_tm, m_attach_point, m_body_name))
            return 0;
    }
    const Vec3 at = GetWorldTM().GetTranslation();
    SetBounds(Vec3Sub(at, Vec3(0.5f, 0.5f, 0.5f)), Vec3Add(at, Vec3(0.5f, 0.5f, 0.5f)));
    return 1;
}

int CActuator::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    if (!stream->Printf("{\n") || !stream->Printf("%d\n", m_kind) || !stream->Printf("%d\n", 1) ||
        !CSceneObject::WriteRecord(stream))
        return 0;
    CSceneObject* const bodies[2] = {
        dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_body_ref[0].Get())),
        dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_body_ref[1].Get())),
    };
    return CActuator2::WriteEndEntries(stream, m_attach_tm, m_attach_point, bodies) && stream->Printf("}\n") ? 1 : 0;
}
