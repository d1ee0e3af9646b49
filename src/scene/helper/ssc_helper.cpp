/*
 * Keeps at most one shadow caster set and passes drawing and draw-mesh requests on to it,
 * answering 0 or null while there is none. The set arrives either from the scene file through Init
 * or ready-made through SetSubdivision, and the helper owns it from then on. Init and WriteRecord
 * share one layout, so a change to one needs the same change in the other.
 */
#include "scene/helper/ssc_helper.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/helper/shadow_casters_set.h"

CRTTI CStaticShadowCastersSetHelper::ms_rtti("CStaticShadowCastersSetHelper", sizeof(CStaticShadowCastersSetHelper),
                                             &CHelperObject::ms_rtti);

namespace {

// Every scene makes the sun caster helper by its factory name.
[[maybe_unused]] const int g_ssc_helper_registered = AddSceneLink(RegisterSceneClassFactory<CStaticShadowCastersSetHelper>);

}  // namespace

CStaticShadowCastersSetHelper::CStaticShadowCastersSetHelper(CScene* scene) : CHelperObject(scene) {}

CStaticShadowCastersSetHelper::~CStaticShadowCastersSetHelper() { m_set.reset(); }

int CStaticShadowCastersSetHelper::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    // Dropped before the first token is read, so a failed read cannot leave the old set in place.
    m_set.reset();
    int32_t version = 0, has_set = 0;
    if (!ReadHelperRecordHead(this, stream, &version) || !NextTokenOf(stream, TK_INTEGER, &has_set))
        return 0;
    if (has_set) {
        // Read into a local first: a refused record is deleted on return and never becomes the
        // helper's set.
        auto set = std::make_unique<CShadowCastersSet>(GetCore());
        if (!set->ReadObject(stream, nullptr))
            return 0;
        Log("SSC set: %d tris, %d verts, %d nodes, %d leaves", set->GetTriangleCount(), set->GetVertexCount(),
            set->GetNodeCount(), set->GetLeafCount());
        m_set = std::move(set);
    }
    if (!NextTokenOf(stream, TK_RBRACE)) {
        m_set.reset();
        return 0;
    }
    return 1;
}

int CStaticShadowCastersSetHelper::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    // The chain stops at the first failed write. Without a set the flag is 0 and the closing brace
    // follows it directly.
    return WriteHelperRecordHead(this, stream, 1) && stream->WriteInt(m_set ? 1 : 0) &&
           (!m_set || m_set->WriteObject(stream, nullptr)) && stream->Printf("}\n");
}

CSceneObject* CStaticShadowCastersSetHelper::Clone(CScene*, int)
{
    Error("%s: the static shadow casters are never cloned", GetName() ? GetName() : kName);
    return nullptr;
}

int CStaticShadowCastersSetHelper::CopyFrom(CSceneObject*)
{
    Error("%s: the static shadow casters are never copied", GetName() ? GetName() : kName);
    return 0;
}

// The set must come from new and must not be the one already held: reset would delete it and keep
// its address.
void CStaticShadowCastersSetHelper::SetSubdivision(CShadowCastersSet* set) { m_set.reset(set); }

CMeshDrawSubdivImpl* CStaticShadowCastersSetHelper::GetDrawMesh() { return m_set ? m_set->GetDrawMesh() : nullptr; }

// Pointers got earlier from GetSubdivision or GetDrawMesh dangle after this.
void CStaticShadowCastersSetHelper::DeleteSubdivision() { m_set.reset(); }

int CStaticShadowCastersSetHelper::DrawAll(CRendDevice* device) { return m_set ? m_set->DrawAll(device) : 0; }

int CStaticShadowCastersSetHelper::DrawVisible(CRendDevice* device,
                                               const std::vector<CMeshDrawSubdivImpl::t_visible_element>& visible)
{
    return m_set ? m_set->DrawVisible(device, visible) : 0;
}
