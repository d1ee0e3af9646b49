// The navigation graph's nodes: their edge lists, their record and their
// place among the scene's objects (navig_graph.h).
#include "navigation/graph/navig_graph.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "game/game_imports.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"
#include "scene/object/editor_pick.h"

#include <algorithm>

// Implements a graph's node: creation, copying, its record in the scene stream, picking, and the
// list of outgoing edges it owns. Make and CloneFor return nodes that are not yet in the graph's
// map, so the caller must add or delete them. A node knows nothing of edges pointing at it; the
// graph removes those before deleting a single node. The search uses the node as a heap item
// through Compare.
CRTTI CNavigNode::ms_rtti("CNavigNode", sizeof(CNavigNode), &CSceneObject::ms_rtti);

CNavigNode::CNavigNode(CScene* scene, CNavigGraph* graph) : CSceneObject(scene), m_graph(graph) {}

CNavigNode* CNavigNode::Make(CScene* scene, CNavigGraph* graph)
{
    auto* node = new CNavigNode(scene, graph);
    // The handle is known only once the base object is constructed, so a refused node is built
    // first and then deleted.
    if (node->HasHandle())
        return node;
    ReportRefusedSceneObject(scene, ms_rtti.GetName());
    delete node;
    return nullptr;
}

CNavigNode::~CNavigNode() { DeleteEdges(); }

CLayer* CNavigNode::GetLayer() { return m_graph ? m_graph->GetLayer() : CSceneObject::GetLayer(); }

// Copies no edges, because their targets may not exist yet in the new graph; CNavigGraph::Clone
// connects the copies in a second pass. The scene must not be null here.
CNavigNode* CNavigNode::CloneFor(CScene* scene, CNavigGraph* graph, int /*flag*/)
{
    CNavigNode* node = Make(scene, graph);
    if (!node)
        return nullptr;
    if (!node->CopyNodeFrom(this, graph)) {
        delete node;
        return nullptr;
    }
    // The copy's own layer is of its scene (the base copy took this node's, maybe another scene's).
    node->SetLayer(scene->GetLayer(CNavigGraph::kNodeLayer));
    node->EstablishSceneLinks();
    return node;
}

int CNavigNode::CopyNodeFrom(CNavigNode* other, CNavigGraph* graph)
{
    m_graph = graph;
    if (!CopyFrom(other))
        return 0;
    m_id = other->m_id;
    m_flags = other->m_flags;
    m_locked = other->m_locked;
    return 1;
}

int CNavigNode::Init(CIStream* stream)
{
    int32_t version = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !CSceneObject::Init(stream) ||
        !NextTokenOf(stream, TK_INTEGER, &m_id) || !NextTokenOf(stream, TK_INTEGER, &m_flags))
        return 0;
    // A version 1 record ends after m_flags, so the node starts unlocked; from version 2 the value
    // read replaces this 0.
    m_locked = 0;
    return version > 1 ? int(NextTokenOf(stream, TK_INTEGER, &m_locked)) : 1;
}

int CNavigNode::WriteRecord(COStream* stream)
{
    // The order must match Init item for item, and the first failing write skips the rest.
    return stream->WriteInt(CNavigGraph::kNodeVersion) && CSceneObject::WriteRecord(stream) &&
           stream->WriteInt(m_id) && stream->WriteInt(m_flags) && stream->WriteInt(m_locked);
}

int CNavigNode::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = Vec3(-1, -1, -1);
    *max = Vec3(1, 1, 1);
    return 0;
}

int CNavigNode::RayPick(t_trace_query& query)
{
    const Matrix44& world = GetWorldTM();
    // Elements 3, 7 and 11 hold the world translation. The box ignores the node's rotation and
    // scale: a centre of (10, 0, 5) gives corners (9, -1, 4) and (11, 1, 6).
    const Vec3 centre(world.m[3], world.m[7], world.m[11]);
    return EditorPickBox(this, query, Vec3Sub(centre, Vec3(1, 1, 1)), Vec3Add(centre, Vec3(1, 1, 1)),
                         g_EditorLink.pick_navig_nodes);
}

const char* CNavigNode::GetNavigGraphName() { return m_graph ? m_graph->GetName() : nullptr; }

int CNavigNode::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CNavigNode") &&
           CSceneObject::GetDDEClassNames(names, count, capacity);
}

CNavigEdge* CNavigNode::FindEdgeTo(const CNavigNode* target) const
{
    for (CNavigEdge* edge : m_edges)
        if (edge->m_to == target)
            return edge;
    return nullptr;
}

int CNavigNode::RemoveEdgeTo(const CNavigNode* target)
{
    // Erasing in place keeps the other edges in age order, which the record and the graph's copy
    // preserve.
    auto found = std::find_if(m_edges.begin(), m_edges.end(), [target](CNavigEdge* edge) { return edge->m_to == target; });
    if (found == m_edges.end())
        return 0;
    delete *found;
    m_edges.erase(found);
    return 1;
}

void CNavigNode::DeleteEdges()
{
    for (CNavigEdge* edge : m_edges)
        delete edge;
    // Emptied so that a second call, as when RemoveNode is followed by the destructor, deletes
    // nothing twice.
    m_edges.clear();
}

int CNavigNode::Compare(const CBinaryHeapItem* other) const
{
    // The cast relies on the open list holding nothing but nodes. With key 12 here and 9 in the
    // other the answer is 1; equal keys also give 1, whichever side asks.
    return static_cast<const CNavigNode*>(other)->m_key <= m_key;
}
