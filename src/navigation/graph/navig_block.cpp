// The navigation graph's scene block (after the factory name "navigation"):
// written with printf texts under the brace lexer (a binarized stream lexes
// them into tokens), read under the brace lexer or the binarized reader; and
// the copy of a graph for another scene (navig_graph.h).
#include "navigation/graph/navig_graph.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"

#include <cstdio>
#include <string>

namespace {

// An edge's end as written: the number of a numbered node (read back as "NODE<number>"), else
// its name as a string token, as the node's own record writes it. Binarized, a name holding a
// quote (which only a binarized block can give) then reads back; printed as "\"%s\"" it would be
// lexed apart.
void WriteNavEndpoint(COStream* stream, const CNavigNode* node)
{
    if (node->m_id != -1)
        stream->Printf("%d ", node->m_id);
    else
        stream->WriteString(node->GetName() ? node->GetName() : "");
}

// An edge's end as read: INTEGER k names "NODE<k>", a STRING the node itself → true.
bool ReadNavEndpoint(CIStream* stream, std::string* name)
{
    CToken token = stream->NextToken();
    bool ok = true;
    if (token.kind == TK_INTEGER)
        *name = "NODE" + std::to_string(token.value.i);
    else if (token.kind == TK_STRING && token.text)
        *name = token.text;
    else
        ok = false;
    token.Clear();
    return ok;
}

}  // namespace

int CNavigGraph::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream, false);
    if (!WriteHelperRecordHead(this, stream, kGraphVersion))
        return 0;
    stream->Printf("%d\n", GetNodeCount());
    for (auto& [name, node] : m_nodes)
        node->WriteRecord(stream);
    stream->Printf("%d\n", GetEdgeCount());
    for (auto& [name, node] : m_nodes)
        for (CNavigEdge* edge : node->GetEdgeList()) {
            WriteNavEndpoint(stream, edge->m_from);
            WriteNavEndpoint(stream, edge->m_to);
            stream->Printf("%d\n", edge->m_value);
        }
    stream->Printf("}\n");
    return 1;
}

int CNavigGraph::Init(CIStream* stream)
{
    CLexerGuard lexer(stream, false);
    int32_t version = 0;
    int32_t node_count = 0;
    if (!ReadHelperRecordHead(this, stream, &version) || !NextTokenOf(stream, TK_INTEGER, &node_count))
        return 0;
    CLayer* layer = m_scene->GetLayer(kNodeLayer);
    for (int32_t i = 0; i < node_count; ++i) {
        CNavigNode* node = CNavigNode::Make(m_scene, this);
        if (!node)
            return 0;
        if (!node->Init(stream)) {
            delete node;
            return 0;
        }
        node->SetLayer(layer);
        const char* name = node->GetName() ? node->GetName() : "";
        if (FindNode(name)) {
            // A second node of a name would replace the first in the map and leave it unowned.
            Error("navigation graph \"%s\": a second node \"%s\" is dropped", GetName() ? GetName() : "", name);
            delete node;
            continue;
        }
        node->EstablishSceneLinks();
        AddNode(node);
    }
    int32_t edge_count = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &edge_count))
        return 0;
    for (int32_t i = 0; i < edge_count; ++i) {
        std::string from, to;
        int32_t value = 0;
        if (!ReadNavEndpoint(stream, &from) || !ReadNavEndpoint(stream, &to) || !NextTokenOf(stream, TK_INTEGER, &value))
            return 0;
        if (!AddEdgeByName(from.c_str(), to.c_str(), value))
            Error("navigation graph \"%s\": an edge names the unknown node \"%s\"; it is skipped",
                  GetName() ? GetName() : "", FindNode(from.c_str()) ? to.c_str() : from.c_str());
    }
    if (!NextTokenOf(stream, TK_RBRACE))
        return 0;
    if (!GetName() || !*GetName())
        SetName(kDefaultName);
    return 1;
}

CSceneObject* CNavigGraph::Clone(CScene* scene, int flag)
{
    if (!scene)
        scene = m_scene;
    auto* copy = NewSceneObject<CNavigGraph>(scene);
    if (!copy)
        return nullptr;
    if (!copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    for (auto& [name, node] : m_nodes)
        if (CNavigNode* node_copy = node->CloneFor(scene, copy, flag))
            copy->AddNode(node_copy);
    for (auto& [name, node] : m_nodes) {
        CNavigNode* source = copy->FindNode(name.c_str());
        if (!source)
            continue;
        for (CNavigEdge* edge : node->GetEdgeList())
            copy->AddEdge(source, copy->FindNode(edge->m_to->GetName()), edge->m_value);
    }
    return copy;
}
