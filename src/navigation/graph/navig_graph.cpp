// The navigation graph's nodes and edges: construction and destruction,
// naming, adding, finding, listing and removing (navig_graph.h).
#include "navigation/graph/navig_graph.h"

#include "core/core_imports.h"
#include "core/lists/obj_list.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cstdio>

// Builds, edits, queries and tears down a navigation graph around one map from node name to node.
// The map owns the nodes and keeps them in name order, which the listing methods pass on to their
// callers; edges live in their source node's list. Named calls resolve through FindNode and then
// work on pointers. A node must have its final name before AddNode, because that name becomes the
// key that FindNode and RemoveNode look up later.
CRTTI CNavigGraph::ms_rtti("CNavigGraph", sizeof(CNavigGraph), &CHelperObject::ms_rtti);
CRTTI CNavigEdge::ms_rtti("CNavigEdge", sizeof(CNavigEdge), nullptr);

namespace {

// Runs during static initialization, so the factory callback is handed over without any explicit
// call.
[[maybe_unused]] const int g_navig_graph_registered = AddSceneLink(CNavigGraph::RegisterFactory);

}  // namespace

int CNavigGraph::RegisterFactory(CScene* scene) { return RegisterSceneClassFactory<CNavigGraph>(scene); }

// The two default cost objects are bound to this graph and die with it; the path list is borrowed
// from the scene and goes back in the destructor, so the scene has to outlive the graph.
CNavigGraph::CNavigGraph(CScene* scene)
    : CHelperObject(scene),
      m_scene(scene),
      m_default_estimation(std::make_unique<CNamedCallback>(this, &CNavigGraph::DefaultEstimate)),
      m_default_evaluation(std::make_unique<CNamedCallback>(this, &CNavigGraph::DefaultEvaluate))
{
    CV_ASSERT(scene);
    m_default_estimation->SetName(kEstimationName);
    m_default_evaluation->SetName(kEvaluationName);
    m_path = scene->AllocObjList();
}

CNavigGraph::~CNavigGraph()
{
    // Unmapping is a pass of its own, finished before the first delete, so it runs while all nodes
    // of the map still exist.
    for (auto& [name, node] : m_nodes)
        node->UnmapFromSubdivision(node);
    // Edges between nodes go with their sources; no node reads another while it is deleted.
    for (auto& [name, node] : m_nodes)
        delete node;
    m_nodes.clear();
    m_open.Free();
    if (m_path)
        m_scene->FreeObjList(m_path);
}

CEngineCore* CNavigGraph::GetCore() { return m_scene->GetCore(); }

int CNavigGraph::AddNode(CNavigNode* node)
{
    m_nodes[node->GetName() ? node->GetName() : ""] = node;
    return 1;
}

CNavigNode* CNavigGraph::CreateNode(const Vec3& position, const char* name)
{
    // Only a given name can clash here; a null name gets a free one generated below.
    if (name && FindNode(name))
        return nullptr;
    CNavigNode* node = CNavigNode::Make(m_scene, this);
    if (!node)
        return nullptr;
    if (name) {
        node->SetName(name);
    } else {
        // "NODE" plus the longest int32_t (11 characters) and the terminator make 16 bytes, so 24
        // are enough.
        char generated[24];
        // The counter is kept between calls and moves on even past taken names: at 0 with NODE0
        // present, the node becomes NODE1 and the counter ends at 2.
        do
            std::snprintf(generated, sizeof(generated), "NODE%d", m_name_counter++);
        while (FindNode(generated));
        node->SetName(generated);
    }
    // Comes after SetName, since the map key is copied from the name at this moment.
    AddNode(node);
    node->SetPosition(position, 1);
    node->EstablishSceneLinks();
    return node;
}

CNavigEdge* CNavigGraph::AddEdgeByName(const char* from, const char* to, int32_t value)
{
    CNavigNode* source = from ? FindNode(from) : nullptr;
    CNavigNode* target = to ? FindNode(to) : nullptr;
    return source && target ? AddEdge(source, target, value) : nullptr;
}

CNavigEdge* CNavigGraph::AddEdge(CNavigNode* from, CNavigNode* to, int32_t value)
{
    if (!from || !to)
        return nullptr;
    // Keeps at most one edge per ordered pair, which lets RemoveEdgeTo stop at its first match.
    // Adding A to B with 3 and then with 7 leaves one edge of value 7; B to A is a separate edge.
    if (CNavigEdge* edge = from->FindEdgeTo(to)) {
        edge->m_value = value;
        return edge;
    }
    auto* edge = new CNavigEdge(this, from, to, value);
    from->AddEdgeToList(edge);
    return edge;
}

void CNavigGraph::RemoveIncomingEdges(CNavigNode* node)
{
    // The node itself is skipped; an edge from it to itself goes with its own list in DeleteEdges.
    for (auto& [name, other] : m_nodes)
        if (other != node)
            other->RemoveEdgeTo(node);
}

void CNavigGraph::RemoveNode(CNavigNode* node, int32_t destroy)
{
    if (!node)
        return;
    auto entry = m_nodes.find(node->GetName() ? node->GetName() : "");
    if (!destroy) {
        // AddNode may have put another node under the same name, so the entry is erased only if it
        // really holds this node.
        if (entry != m_nodes.end() && entry->second == node)
            m_nodes.erase(entry);
        return;
    }
    // Every edge that reaches the node goes, paired or one-way, so no search meets it later.
    RemoveIncomingEdges(node);
    // The last path is of no use once one of its steps is gone.
    if (m_path) {
        for (CBaseObject* step = m_path->First(); step; step = m_path->Next()) {
            if (step == node) {
                m_path->Clear();
                break;
            }
        }
    }
    // Reads no target node, so the order against other nodes' edges does not matter; the
    // destructor calls it again and finds an empty list.
    node->DeleteEdges();
    if (entry != m_nodes.end() && entry->second == node)
        m_nodes.erase(entry);
    // Has to precede the delete, as the node's destructor drops edges but does not unmap.
    node->UnmapFromSubdivision(node);
    delete node;
}

void CNavigGraph::RemoveEdge(CNavigEdge* edge)
{
    if (edge && edge->m_from)
        edge->m_from->RemoveEdgeTo(edge->m_to);
}

CNavigNode* CNavigGraph::FindNode(const char* name)
{
    if (!name)
        return nullptr;
    auto entry = m_nodes.find(name);
    return entry == m_nodes.end() ? nullptr : entry->second;
}

void CNavigGraph::GetNodeList(CObjList* list)
{
    for (auto& [name, node] : m_nodes)
        list->PushFront(node);
}

CObjList* CNavigGraph::ListNodes(CObjList* list)
{
    for (auto& [name, node] : m_nodes)
        list->Add(node);
    return list;
}

void* CNavigGraph::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<INavigGraphNodes>(this, crc, code))
        return iface;
    return CHelperObject::QueryInterface(crc, code);
}

void CNavigGraph::GetNodes(std::vector<CNavigNode*>* nodes)
{
    for (auto& [name, node] : m_nodes)
        nodes->push_back(node);
}

void CNavigGraph::GetEdges(std::vector<CNavigEdge*>* edges)
{
    for (auto& [name, node] : m_nodes)
        edges->insert(edges->end(), node->GetEdgeList().begin(), node->GetEdgeList().end());
}

CNavigEdge* CNavigGraph::FindEdge(CNavigNode* from, CNavigNode* to) { return from ? from->FindEdgeTo(to) : nullptr; }

int32_t CNavigGraph::GetNodeCount() { return int32_t(m_nodes.size()); }

int32_t CNavigGraph::GetEdgeCount()
{
    // Counts directed edges, so a two-way link counts twice. WriteRecord puts this total ahead of
    // the edges it writes, and Init reads exactly that many back.
    int32_t count = 0;
    for (auto& [name, node] : m_nodes)
        count += int32_t(node->GetEdgeList().size());
    return count;
}

uint8_t* CNavigGraph::GetParams()
{
    // The flag is separate from the pointer so that a null result is remembered too and a graph
    // without the record is not searched again on each call.
    if (!m_params_looked_up) {
        m_params = Find("params");
        m_params_looked_up = true;
    }
    return m_params;
}

void CNavigGraph::OnDDEChanged()
{
    m_params = nullptr;
    m_params_looked_up = false;
    GetParams();
}

int CNavigGraph::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CNavigGraph") &&
           CHelperObject::GetDDEClassNames(names, count, capacity);
}
