// CAnimatableBase: the controller record and the copy of another controller.
#include "cinematics/controllers/animatable_base.h"

#include "cinematics/params/anim_param.h"
#include "cinematics/params/anim_param_kinds.h"
#include "cinematics/params/track_record.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"

#include <strings.h>

#include <memory>

// Stores a controller's tracks in a token stream, reads them back and copies them from another
// controller. Init and WriteRecord mirror each other part by part, so a change to the order in one
// needs the same change in the other. Tracks are matched by name, not position, which lets a
// record outlive a reordered definition but requires InitParams to have made the tracks first.
// InitBraced and WriteBraced wrap that same pair in braces.
int CAnimatableBase::Init(CIStream* stream)
{
    static const char kWhere[] = "CAnimatableBase::Init";
    CLexerGuard lexer(stream);
    int32_t version = 0;
    int32_t count = 0;
    if (!ReadTrackInt(stream, &version) || !CHelperObject::Init(stream) || !ReadTrackInt(stream, &count) || count < 0)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        CSharedStr kind, name;
        if (!ReadTrackText(stream, &kind) || !ReadTrackText(stream, &name))
            return 0;
        const int index = FindParam(name.GetText());
        if (index >= 0) {
            CAnimatableParam* param = GetParam(index);
            const char* own = param->GetFactoryName() ? param->GetFactoryName() : "";
            if (strcasecmp(own, kind.GetTextOrEmpty()) != 0)
                Error("%s: incompatible factory \"%s\" for param \"%s\" (\"%s\")", kWhere, kind.GetTextOrEmpty(),
                      name.GetTextOrEmpty(), own);
            // A mismatched kind is still read, since the next track starts only after this body. A
            // failure leaves the tracks read so far changed.
            if (!param->Init(stream))
                return 0;
            continue;
        }
        // A track the definition no longer declares: read into a parameter of its kind and dropped.
        EAnimParamRefusal refusal = ANIM_PARAM_MADE;
        std::unique_ptr<CAnimatableParam> skipped(MakeAnimParam(CoreForParams(), kind.GetText(), &refusal));
        if (!skipped) {
            Error(refusal == ANIM_PARAM_NOT_A_TRACK ? "%s: invalid factory object \"%s\" for \"%s\"::\"%s\""
                                                    : "%s: unable to create factory object \"%s\" for \"%s\"::\"%s\"",
                  kWhere, kind.GetTextOrEmpty(), NameForMessages(), name.GetTextOrEmpty());
            // Without a parameter of that kind the end of the track's body cannot be found, so the
            // whole record fails.
            return 0;
        }
        if (!skipped->Init(stream))
            return 0;
    }
    if (CLayerManager* layers = GetOwner())
        SetLayer(layers->GetLayer(CLayerManager::kDefaultLayer));
    return 1;
}

int CAnimatableBase::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    bool written = stream->WriteInt(1) != 0;
    // The call stands left of the && so that it runs even after an earlier failure; one failed
    // part still makes the result 0.
    written = CHelperObject::WriteRecord(stream) && written;
    written = stream->WriteInt(GetParamCount()) && written;
    // Names and texts with quotes or backslashes read back through the text lexer's escapes.
    const int escapes = stream->SetStringEscapes(1);
    for (int i = 0; i < GetParamCount(); ++i) {
        CAnimatableParam* param = GetParam(i);
        written = stream->WriteString(param->GetFactoryName() ? param->GetFactoryName() : "") && written;
        written = stream->WriteString(param->GetName() ? param->GetName() : "") && written;
        written = param->Write(stream) && written;
    }
    // The caller's escape setting is put back; the loop has no early return that could skip this.
    stream->SetStringEscapes(escapes);
    return written ? 1 : 0;
}

int CAnimatableBase::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimatableBase*>(other);
    if (!source)
        return 0;
    // Cleared only after the cast succeeded, so an object of another type leaves the tracks
    // intact.
    m_params.clear();
    for (const auto& from : source->m_params) {
        auto entry = std::make_unique<t_param_entry>();
        entry->param = from->param->Clone();
        // The clone gets its own item array, because each entry destroys its path; a null path
        // stays null.
        if (from->path)
            entry->path = from->path->Clone(&entry->path_items);
        m_params.push_back(std::move(entry));
    }
    return CHelperObject::CopyFrom(other);
}

int CAnimatableBase::InitBraced(CIStream* stream)
{
    CLexerGuard lexer(stream);
    const auto next_is = [stream](ETokenKind kind) {
        CToken token = stream->NextToken();
        const bool ok = token.kind == kind;
        token.Clear();
        return ok;
    };
    int32_t version = 0;
    // The qualified call bypasses virtual dispatch; otherwise a derived Init that calls InitBraced
    // would re-enter itself.
    return next_is(TK_LBRACE) && ReadTrackInt(stream, &version) && CAnimatableBase::Init(stream) && next_is(TK_RBRACE)
               ? 1
               : 0;
}

int CAnimatableBase::WriteBraced(COStream* stream)
{
    COutLexerGuard lexer(stream);
    // The braces carry their own version before the record's, so the output begins with "{", 1, 1.
    // Unlike WriteRecord, this chain stops at the first failure.
    return stream->Printf("{") && stream->WriteInt(1) && CAnimatableBase::WriteRecord(stream) && stream->Printf("}")
               ? 1
               : 0;
}
