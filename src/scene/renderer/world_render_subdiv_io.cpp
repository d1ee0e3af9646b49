// CWorldRenderSubdivImpl: the record in the helper's payload and the binding
// of its entries to the live models by name.
#include "scene/renderer/world_render_subdiv.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"
#include "scene/object/geometry_node.h"

#include <string>

namespace {

// A name token (STRING or IDENTIFIER) → true with its text.
bool NextName(CIStream* stream, std::string* text)
{
    // The text is copied out before the token is cleared, so the result does not depend on the
    // token. A null text gives an empty name, and a token of another kind leaves *text as it was.
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_STRING || token.kind == TK_IDENTIFIER;
    if (ok)
        *text = token.text ? token.text : "";
    token.Clear();
    return ok;
}

}  // namespace

int CWorldRenderSubdivImpl::Read(CIStream* stream)
{
    CLexerGuard lexer(stream);
    Clear();
    int32_t has_mesh = 0, count = 0;
    // The subdivision was cleared just above and nothing is loaded yet, so a refusal here needs no
    // second Clear; the later ones do, to drop a half-read record.
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER) ||
        !NextTokenOf(stream, TK_INTEGER, &has_mesh))
        return 0;
    if (has_mesh) {
        m_draw_mesh = MakeMeshDrawSubdiv();
        if (!m_draw_mesh->Load(stream, 0, std::make_unique<CIndexList16>())) {
            Clear();
            return 0;
        }
    }
    if (!NextTokenOf(stream, TK_INTEGER, &count) || count < 0) {
        Clear();
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        t_entry entry;
        std::string model, node;
        int32_t flags = 0;
        // An empty model name is a whole entry by itself: no part name and no flags follow it.
        // This mirrors the short form Write uses, so the two must change together.
        if (!NextName(stream, &model) ||
            (!model.empty() && (!NextName(stream, &node) || !NextTokenOf(stream, TK_INTEGER, &flags)))) {
            Clear();
            return 0;
        }
        entry.model_name = model.c_str();
        entry.node_name = node.c_str();
        // Only the low eight flag bits are kept: a stored 0x101 becomes 0x01.
        entry.flags = uint32_t(flags) & 0xFFu;
        m_entries.push_back(std::move(entry));
    }
    if (!NextTokenOf(stream, TK_RBRACE)) {
        Clear();
        return 0;
    }
    return 1;
}

int CWorldRenderSubdivImpl::Write(COStream* stream)
{
    COutLexerGuard lexer(stream);
    if (!stream->Printf("{\n") || !stream->WriteInt(kRecordVersion) || !stream->WriteInt(m_draw_mesh ? 1 : 0) ||
        (m_draw_mesh && !m_draw_mesh->WriteObject(stream, nullptr)) || !stream->WriteInt(int32_t(m_entries.size())))
        return 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const t_entry& entry = m_entries[i];
        // An entry whose model is gone or which has no mesh still takes its place in the list, as
        // one empty string. Element keys hold entry numbers in their upper 16 bits, so dropping it
        // would shift the entries after it.
        if (!ResolveModel(int(i)) || !entry.mesh) {
            if (!stream->WriteString(""))
                return 0;
            continue;
        }
        if (!stream->WriteString(entry.model_name.GetTextOrEmpty()) ||
            !stream->WriteString(entry.node_name.GetTextOrEmpty()) || !stream->WriteInt(int32_t(entry.flags)))
            return 0;
    }
    return stream->Printf("}\n");
}

int CWorldRenderSubdivImpl::Bind(CScene* scene)
{
    for (t_entry& entry : m_entries) {
        if (entry.model_name.GetLength() == 0)
            return 0;
        auto* model = dynamic_cast<CGeometryNode*>(scene ? scene->FindObject(entry.model_name.GetText()) : nullptr);
        if (!model) {
            Error("%s: cannot find model \"%s\"", kName, entry.model_name.GetText());
            return 0;
        }
        CMesh* mesh = nullptr;
        Matrix44 placement, local;
        if (!FindMeshPart(model, entry.node_name.GetTextOrEmpty(), &mesh, &placement, &local) || !mesh) {
            Error("%s: cannot bound \"%s\"::\"%s\"", kName, entry.model_name.GetText(), entry.node_name.GetTextOrEmpty());
            return 0;
        }
        int32_t proxy = -1;
        // The record holds no proxy index, only the flag, so the proxy is looked up again by the
        // part name. Entries without the flag keep -1.
        if (entry.flags & ENTRY_LIGHTMAPPED) {
            ILightMapNodeSet* set = model->GetLightMapNode();
            proxy = set ? set->FindProxy(entry.node_name.GetTextOrEmpty()) : -1;
            if (proxy < 0) {
                Error("%s: cannot bound lmap-proxy \"%s\"::\"%s\"", kName, entry.model_name.GetText(),
                      entry.node_name.GetTextOrEmpty());
                return 0;
            }
        }
        // The live fields are set once every lookup of this entry has succeeded. When a later
        // entry fails, the ones before it stay bound.
        entry.model = CObjRef(*model->GetSceneObjectRef());
        entry.lmap_proxy = proxy;
        entry.mesh = mesh;
        entry.placement = placement;
        entry.local = local;
    }
    // The element check comes last because it reads the mesh pointers and light-map proxies bound
    // above.
    return CheckElements();
}

int CWorldRenderSubdivImpl::CheckElements()
{
    if (!m_draw_mesh)
        return 1;
    for (const CMeshDrawSubdivImpl::t_element& element : m_draw_mesh->GetElements()) {
        // The cast to unsigned keeps large entry numbers positive: key 0x80000005 gives entry
        // 32768, where a signed shift would give a negative index that passes the test below.
        const int entry = int(uint32_t(element.material) >> 16);
        if (entry >= int(m_entries.size())) {
            Error("%s: an element of entry %d, beyond the %d entries", kName, entry, int(m_entries.size()));
            return 0;
        }
        const t_entry& e = m_entries[size_t(entry)];
        ILightMapNodeSet* set = ResolveLightMap(entry);
        // The vertex limit comes from the geometry that is drawn: the proxy for a light-mapped
        // entry, else the part's mesh. With 100 vertices the highest index allowed is 99; elements
        // without triangles are not tested.
        const int vertices = set ? set->GetProxyVertexCount(e.lmap_proxy) : e.mesh->GetNumVertices();
        if (element.triangle_count > 0 && element.max_vertex >= vertices) {
            Error("%s: \"%s\"::\"%s\" has %d vertices, an element uses vertex %d", kName, e.model_name.GetText(),
                  e.node_name.GetTextOrEmpty(), vertices, element.max_vertex);
            return 0;
        }
    }
    return 1;
}
