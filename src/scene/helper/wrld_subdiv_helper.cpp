/*
 * Keeps a level's world render subdivision as a scene object, so that it is saved and loaded with
 * the scene. Init reads the data and PostSceneLoad then binds it to the scene; a subdivision that
 * fails either step is deleted, and lookups return null from then on.
 */
#include "scene/helper/wrld_subdiv_helper.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/renderer/world_render_subdiv.h"

CRTTI CWrldSubdivHelper::ms_rtti("CWrldSubdivHelper", sizeof(CWrldSubdivHelper), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_wrld_subdiv_helper_registered = AddSceneLink(RegisterSceneClassFactory<CWrldSubdivHelper>);

}  // namespace

CWrldSubdivHelper::CWrldSubdivHelper(CScene* scene) : CHelperObject(scene) {}

// Defaulted here because deleting the subdivision needs its full type, which the header just
// declares.
CWrldSubdivHelper::~CWrldSubdivHelper() = default;

CSceneObject* CWrldSubdivHelper::Clone(CScene*, int)
{
    Error("%s: the world subdivision helper cannot be cloned", GetName() ? GetName() : "");
    return nullptr;
}

int CWrldSubdivHelper::CopyFrom(CSceneObject*)
{
    Error("%s: the world subdivision helper cannot be copied", GetName() ? GetName() : "");
    return 0;
}

int CWrldSubdivHelper::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    m_subdivision.reset();
    int32_t version = 0, has_subdivision = 0;
    if (!ReadHelperRecordHead(this, stream, &version) || !NextTokenOf(stream, TK_INTEGER, &has_subdivision))
        return 0;
    if (has_subdivision) {
        m_subdivision = std::make_unique<CWorldRenderSubdivImpl>();
        if (!m_subdivision->Read(stream)) {
            m_subdivision.reset();
            return 0;
        }
    }
    // The brace is expected with or without a subdivision, so this check serves both cases.
    if (!NextTokenOf(stream, TK_RBRACE)) {
        m_subdivision.reset();
        return 0;
    }
    return 1;
}

int CWrldSubdivHelper::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    return WriteHelperRecordHead(this, stream, kRecordVersion) && stream->WriteInt(m_subdivision ? 1 : 0) &&
           (!m_subdivision || m_subdivision->Write(stream)) && stream->Printf("}\n");
}

void CWrldSubdivHelper::PostSceneLoad()
{
    // Bind runs just when there is a subdivision, and its success ends the call; what follows
    // handles a failed bind.
    if (!m_subdivision || m_subdivision->Bind(GetScene()))
        return;
    Error("%s: error linking subdivision - structure must be rebuilded", "World rendering subdiv");
    m_subdivision.reset();
}

// Stores the subdivision without binding it; passing null has the same effect as
// DeleteSubdivision.
void CWrldSubdivHelper::SetSubdivision(std::unique_ptr<CWorldRenderSubdivImpl> subdivision)
{
    m_subdivision = std::move(subdivision);
}

void CWrldSubdivHelper::DeleteSubdivision() { m_subdivision.reset(); }

CWorldRenderSubdivImpl* FindWorldRenderSubdiv(CScene* scene)
{
    // A null scene, an absent helper and an object of another class all end as null here. The
    // helper keeps ownership, so the returned pointer dangles once the subdivision is replaced or
    // deleted.
    auto* helper = dynamic_cast<CWrldSubdivHelper*>(scene ? scene->FindObject(CWrldSubdivHelper::kName) : nullptr);
    return helper ? helper->GetSubdivision() : nullptr;
}
