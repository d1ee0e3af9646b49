/*
 * Keeps the one scene object a controller acts on, from the name in a loaded record to the name in
 * a saved one. Init only stores the name; PostSceneLoad looks it up and fills the handle, and from
 * then on GetTarget works from the handle alone. WriteRecord therefore saves the name of the
 * object the handle resolves to, so a target changed through SetTarget is the one that gets
 * written.
 */
#include "cinematics/controllers/animatable_targeted.h"

#include "cinematics/params/track_record.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"

namespace {

// The next token when it is of the kind.
bool NextTargetedToken(CIStream* stream, ETokenKind kind)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    token.Clear();
    return ok;
}

}  // namespace

CAnimatableTargeted::CAnimatableTargeted(CScene* scene) : CAnimatableBase(scene) {}

int CAnimatableTargeted::IsTargetCompatible(CSceneObject* object) { return object ? 1 : 0; }

int CAnimatableTargeted::SetTarget(CSceneObject* object)
{
    m_target = object ? CObjRef(*object->GetSceneObjectRef()) : CObjRef();
    return 1;
}

CSceneObject* CAnimatableTargeted::GetTarget()
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_target.Get()));
}

const char* CAnimatableTargeted::GetTargetName()
{
    CSceneObject* target = GetTarget();
    return target ? target->GetName() : nullptr;
}

void CAnimatableTargeted::ReportUndefinedTarget()
{
    Error("%s: \"%s\": undefined anim target \"%s\"", GetRTTI()->GetName(), NameForMessages(),
          m_target_name.GetTextOrEmpty());
}

void CAnimatableTargeted::PostSceneLoad()
{
    CScene* scene = GetScene();
    CSceneObject* found = scene ? scene->FindObject(m_target_name.GetText()) : nullptr;
    m_target = found ? CObjRef(*found->GetSceneObjectRef()) : CObjRef();
    if (!GetTarget())
        ReportUndefinedTarget();
}

int CAnimatableTargeted::ValidateSubdivMapping(int32_t arg)
{
    // The base check runs even without a target, but its result counts only when the target
    // resolves.
    const int valid = CAnimatableBase::ValidateSubdivMapping(arg);
    if (GetTarget())
        return valid;
    ReportUndefinedTarget();
    return 0;
}

int CAnimatableTargeted::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimatableTargeted*>(other);
    // The cast alone would accept a sibling controller built on this same base, so the run-time
    // class must match exactly. Nothing has been changed yet when this refuses.
    if (!source || source->GetRTTI() != GetRTTI())
        return 0;
    m_target = source->GetTarget() ? source->m_target : CObjRef();
    return CAnimatableBase::CopyFrom(other);
}

int CAnimatableTargeted::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    int32_t version = 0;
    // Read into a local first, so a record that fails part way leaves m_target_name as it was.
    CSharedStr name;
    if (!NextTargetedToken(stream, TK_LBRACE) || !ReadTrackInt(stream, &version) || !ReadRecordHead(stream) ||
        !CAnimatableBase::Init(stream) ||
        !ReadTrackText(stream, &name) || !NextTargetedToken(stream, TK_RBRACE))
        return 0;
    m_target_name = name;
    return 1;
}

int CAnimatableTargeted::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    const char* target = GetTargetName();
    const char* open = RecordBraceBreaks() ? "{\n" : "{";
    const char* close = RecordBraceBreaks() ? "}\n" : "}";
    bool written = stream->Printf("%s", open) && stream->WriteInt(1);
    written = written && WriteRecordHead(stream) && CAnimatableBase::WriteRecord(stream);
    // Escapes are switched on for the target name only, and the former setting is put back even
    // when an earlier write failed.
    const int escapes = stream->SetStringEscapes(1);
    written = written && stream->WriteString(target ? target : "");
    stream->SetStringEscapes(escapes);
    return written && stream->Printf("%s", close) ? 1 : 0;
}

int CAnimatableTargeted::ProxyTarget(const char* accessor, int direction, CSceneObject** target)
{
    *target = GetTarget();
    if (*target)
        return 1;
    if (direction)
        return -1;
    Error("%s: undefined target", accessor);
    return 0;
}
