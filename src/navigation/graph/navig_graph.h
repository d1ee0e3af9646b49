// Navigation graphs: scene helpers (kind 2, factory "navigation") holding
// named nodes placed in the world and directed, valued edges between them.
// The graph owns its nodes and a node its outgoing edges; nodes are scene
// objects of their own (transform, name, reference targets, data extensions,
// a place in the subdivision for picking) but never enter the scene's object
// store. AStar searches a graph with pluggable cost objects (CNamedCallback)
// and leaves its path in the graph's path list. Main thread only; one search
// at a time on a graph, and no change to the graph while it runs.
#pragma once

#include "foundation/util/named_callback.h"
#include "navigation/graph/binary_heap.h"
#include "scene/object/helper_object.h"
#include "scene/scene_imports.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CNavigEdge;
class CNavigGraph;
class CObjList;

// A node of a graph: a scene object (kind 5) that is also an item of the search's open list.
class CNavigNode : public CSceneObject, public CBinaryHeapItem {
    CV_DECLARE_RTTI()

public:
    CNavigNode(CScene* scene, CNavigGraph* graph);
    // A new node, or null (reported) when the scene-object handle table refuses one.
    static CNavigNode* Make(CScene* scene, CNavigGraph* graph);
    // Deletes its edges (DeleteEdges); the graph unmaps it first.
    ~CNavigNode() override;

    // ---- scene-object behaviour ----
    // The graph's layer: a node has none of its own.
    CLayer* GetLayer() override;
    // A new node of the scene for this node's graph with its data (CloneFor), or null.
    CSceneObject* Clone(CScene* scene, int flag = 0) override { return CloneFor(scene, m_graph, flag); }
    // A new node of the scene for the graph with this node's data, or null when the copy fails.
    CNavigNode* CloneFor(CScene* scene, CNavigGraph* graph, int flag = 0);
    // Node version, the scene-object record, m_id, m_flags and, from version 2, m_locked → 1; 0 at
    // the first missing item.
    int Init(CIStream* stream) override;
    // INTEGER 2, the scene-object record, m_id, m_flags, m_locked → 1; 0 when the record fails.
    int WriteRecord(COStream* stream) override;
    int GetSceneObjectType() override { return 5; }
    // The cube -1 .. 1; never reported as changed.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Editor picking: a picking query, with the editor link's pick_enabled and pick_navig_nodes on,
    // against the cube of 1 around the node's world position → 1 with the hit (entry point, normal
    // +Y, the node) filled; else 0.
    int RayPick(t_trace_query& query) override;
    // The graph's name, so that targets are written "ngraph$<graph>$<node>".
    const char* GetNavigGraphName() override;
    // "CNavigNode", then the scene object's names.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;

    // ---- the node's own operations ----
    // Takes the graph, the scene-object data (CopyFrom), m_id, m_flags and m_locked → 1; 0 when the
    // base copy fails.
    virtual int CopyNodeFrom(CNavigNode* other, CNavigGraph* graph);
    // Non-zero makes the default estimation refuse the node (scripts' LockNavigationNode).
    virtual void SetLocked(int32_t locked) { m_locked = locked; }

    // The edge to that node, or null.
    CNavigEdge* FindEdgeTo(const CNavigNode* target) const;
    // Appends the edge at the newest end.
    void AddEdgeToList(CNavigEdge* edge) { m_edges.push_back(edge); }
    // Deletes the edge to that node → 1; 0 when there is none.
    int RemoveEdgeTo(const CNavigNode* target);
    // Deletes every edge.
    void DeleteEdges();
    // The outgoing edges, oldest first.
    const std::vector<CNavigEdge*>& GetEdgeList() const { return m_edges; }

    // The search's order: 1 when the other node's key is less than or equal to this one's.
    int Compare(const CBinaryHeapItem* other) const override;

    CNavigGraph* m_graph;
    int32_t m_id = -1;  // -1: known by name only
    int32_t m_flags = 0;
    int32_t m_locked = 0;
    // The search's fields, valid while m_search_stamp is the graph's.
    int32_t m_search_stamp = 0;
    float m_cost = 0.0f;
    float m_estimate = 0.0f;
    CNavigNode* m_prev = nullptr;
    float m_key = 0.0f;
    int32_t m_in_open = 0;

private:
    std::vector<CNavigEdge*> m_edges;  // outgoing, oldest first
};

// A directed edge; it lives in its source node's list.
class CNavigEdge {
public:
    static CRTTI ms_rtti;

    CNavigEdge(CNavigGraph* graph, CNavigNode* from, CNavigNode* to, int32_t value)
        : m_graph(graph), m_from(from), m_to(to), m_value(value)
    {
    }
    virtual ~CNavigEdge() = default;
    virtual const CRTTI* GetRTTI() const { return &ms_rtti; }

    CNavigGraph* m_graph;
    CNavigNode* m_from;
    CNavigNode* m_to;
    int32_t m_value;
    // The evaluated cost, valid while m_search_stamp is the graph's.
    int32_t m_search_stamp = 0;
    float m_cost = 0.0f;
};

// What an estimation cost object gets: it writes the estimate and answers 0 to refuse the node.
struct CNavigEstimateQuery {
    CNavigNode* node = nullptr;
    CNavigNode* prev = nullptr;  // null for the start; else the node being expanded
    int32_t reserved = 0;
    CNavigNode* goal = nullptr;
    int32_t mask = 0;
    float estimate = 0.0f;                 // out
    CNamedCallback* default_cb = nullptr;  // the graph's default, to delegate to
};

// What an evaluation cost object gets: answering non-zero, it must fill accept and cost.
struct CNavigEvaluateQuery {
    CNavigEdge* edge = nullptr;
    CNavigNode* prev = nullptr;  // the predecessor of the edge's source (null at the start)
    int32_t accept = 0;          // out
    float cost = 0.0f;           // out
    CNamedCallback* default_cb = nullptr;
};

class CNavigGraph : public CHelperObject, public INavigGraphNodes {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "navigation";
    static constexpr const char* kDefaultName = "navigation_graph";
    static constexpr const char* kNodeLayer = "navigation nodes";
    static constexpr const char* kEstimationName = "CNavigGraphDefaultCostEstimation";
    static constexpr const char* kEvaluationName = "CNavigGraphDefaultCostEvaluation";
    static constexpr int32_t kGraphVersion = 4;
    static constexpr int32_t kNodeVersion = 2;

    // An empty graph of the scene with its two default cost objects and a path list of the scene.
    explicit CNavigGraph(CScene* scene);
    // Unmaps every node, deletes nodes (and their edges), frees the open list, gives the path list
    // back and deletes the defaults.
    ~CNavigGraph() override;

    // ---- scene-object behaviour ----
    // A graph of the scene with copies of the nodes (same names and data) and of the edges (same
    // values, same order per node).
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The block after the factory name → 1; 0 at the first missing or wrong token (what was read
    // stays). An edge naming a node the block does not hold is skipped with an Error line; a second
    // node of a name is dropped with an Error line.
    int Init(CIStream* stream) override;
    // The block after the factory name → 1; 0 when the scene-object record fails.
    int WriteRecord(COStream* stream) override;
    int GetHelperType() override { return 2; }
    const char* GetFactoryName() const override { return kFactoryName; }
    // INavigGraphNodes, then the scene object's interfaces.
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // ---- INavigGraphNodes ----
    CSceneObject* NodeForName(const char* name) override { return FindNode(name); }
    CObjList* ListNodes(CObjList* list) override;
    // "CNavigGraph", then the scene object's names.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    // The data extensions changed: the cached "params" record is looked up again.
    void OnDDEChanged() override;

    // ---- the graph's operations, in their slot order ----
    // The core the graph's scene holds.
    CEngineCore* GetCore() override;
    // Enters the node under its current name (replacing an entry of that name) → 1.
    virtual int AddNode(CNavigNode* node);
    // A new node at the position, named (null: "NODE%d" from the counter, skipping taken names),
    // mapped into the subdivision → the node; null when the name is taken.
    virtual CNavigNode* CreateNode(const Vec3& position, const char* name);
    // AddEdge between the nodes of the two names → the edge; null (nothing added) when either
    // name is unknown.
    virtual CNavigEdge* AddEdgeByName(const char* from, const char* to, int32_t value);
    // The edge from → to: an existing one takes the value, else a new one at the newest end of
    // from's list → the edge; null for a null node.
    virtual CNavigEdge* AddEdge(CNavigNode* from, CNavigNode* to, int32_t value);
    // destroy 0: only the map entry goes (the caller owns the node, its edges stay). Else every
    // edge from and to the node is deleted, the node unmapped and deleted.
    virtual void RemoveNode(CNavigNode* node, int32_t destroy);
    // Deletes the edge from its source's list; null is ignored.
    virtual void RemoveEdge(CNavigEdge* edge);
    // The node of exactly that name (case-sensitive), or null.
    virtual CNavigNode* FindNode(const char* name);
    // Pushes every node at the front of the list in name order: the list reads descending.
    virtual void GetNodeList(CObjList* list);
    // Appends every node in ascending name order.
    virtual void GetNodes(std::vector<CNavigNode*>* nodes);
    // Appends every edge: nodes in name order, each node's edges oldest first.
    virtual void GetEdges(std::vector<CNavigEdge*>* edges);
    // The source's edge to the target, or null.
    virtual CNavigEdge* FindEdge(CNavigNode* from, CNavigNode* to);
    // The search (null cost objects: the defaults) → the cycles "CNavigGraph_AStar" measured for
    // the call; the path, start to goal, is in GetPath() (empty when there is none).
    virtual int32_t AStar(CNavigNode* start, CNavigNode* goal, CNamedCallback* estimation, CNamedCallback* evaluation,
                          int32_t mask);
    virtual int32_t GetNodeCount();
    virtual int32_t GetEdgeCount();
    // The graph's data-extension record "params" (its type in the first integer), or null; looked
    // up once and cached until OnDDEChanged.
    virtual uint8_t* GetParams();
    virtual const char* GetGraphName() { return GetName(); }

    // ---- the search's parts ----
    // Straight-line distance node → goal as the estimate; 0 for a locked node or one whose flags
    // meet the mask (the estimate written all the same), else 1.
    static int32_t DefaultEstimate(void* graph, void* query);
    // Accepts every edge at the straight-line distance of its ends → 1.
    static int32_t DefaultEvaluate(void* graph, void* query);
    CNamedCallback* GetDefaultEstimation() const { return m_default_estimation.get(); }
    CNamedCallback* GetDefaultEvaluation() const { return m_default_evaluation.get(); }
    // The last path found (nodes start to goal).
    CObjList* GetPath() const { return m_path; }
    const CBinaryHeap& GetOpenList() const { return m_open; }
    int32_t GetSearchStamp() const { return m_search_stamp; }

    // Makes the factory "navigation" for the scene (the scene link list's callback) → 1.
    static int RegisterFactory(CScene* scene);

private:
    void OpenPush(CNavigNode* node, float key);
    void OpenRemove(CNavigNode* node);
    int IsOpen(const CNavigNode* node) const { return node->m_search_stamp == m_search_stamp && node->m_in_open; }
    void RelaxEdge(CNavigNode* node, CNavigEdge* edge, CNamedCallback* estimation, CNamedCallback* evaluation,
                   int32_t mask);
    // Deletes every edge of another node that points at the node.
    void RemoveIncomingEdges(CNavigNode* node);

    CScene* m_scene;
    uint8_t* m_params = nullptr;
    bool m_params_looked_up = false;
    std::unique_ptr<CNamedCallback> m_default_estimation;
    std::unique_ptr<CNamedCallback> m_default_evaluation;
    std::map<std::string, CNavigNode*> m_nodes;
    int32_t m_name_counter = 0;
    int32_t m_search_stamp = 0;
    CNavigNode* m_goal = nullptr;
    CObjList* m_path = nullptr;
    CBinaryHeap m_open;
};
