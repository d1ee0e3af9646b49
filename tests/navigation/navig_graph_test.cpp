// Navigation graphs on the waypoint tests' scene: naming and editing nodes and
// edges, the orders of the lists, removal (incoming one-way edges included),
// the scene block in both forms with its faults, the copy for another graph,
// the A* search with the default and custom cost objects, and the cached
// "params" record with the extensions a graph and a node may hold.
#include "waypoint_fixture.h"

#include "core/lists/obj_list.h"
#include "foundation/object/dde_interface.h"
#include "foundation/io/ostream.h"
#include "game/game_imports.h"
#include "navigation/graph/navig_graph.h"
#include "scene/object/editor_pick.h"
#include "scene/subdivision/scene_queries.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navigation_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A record service whose stores hold at most a "params" record (the one the test gives) and count
// the lookups of it.
class CParamsService : public IDDE_RecordService {
public:
    // Each store keeps a reference to the service and no data of its own, so a change of params
    // reaches stores already made, and the service must outlive them.
    class CStore : public CDDE_RecordStore {
    public:
        explicit CStore(CParamsService& service) : m_service(service) {}
        // Raises finds before the name is compared, so a lookup of any other record would count
        // too; a count of 1 means one search in all.
        uint8_t* Find(const char* value) override
        {
            ++m_service.finds;
            return std::strcmp(value, "params") == 0 ? m_service.params : nullptr;
        }
        uint8_t* GetNodeData(const char*, const char*, int32_t*) override { return nullptr; }
        uint8_t* FindValue(const char*, const char*) override { return nullptr; }
        CDDE_ObjExt* FindExtension(const char*) override { return nullptr; }
        int NumExtensions() override { return 0; }
        int NumRecords() override { return m_service.params ? 1 : 0; }
        int Write(COStream*) override { return 0; }
        int Read(CIStream*) override { return 0; }
        int CopyTo(CDDE_Interface&) override { return 0; }
        int ReadCVar(const CNTuple&, CNTuple::t_item&) override { return 0; }
        int WriteCVar(const CNTuple&, const CNTuple::t_item&) override { return 0; }
        void Clear() override {}

    private:
        CParamsService& m_service;
    };
    std::unique_ptr<CDDE_RecordStore> CreateStore(CDDE_Interface&) override { return std::make_unique<CStore>(*this); }

    // Points to memory the test owns, here a local array; null stands for a service without the
    // record.
    uint8_t* params = nullptr;
    int finds = 0;
};

class NavigGraphTest : public WaypointTest {
protected:
    // Hands the graph to m_objects, so a test works with the raw pointer and does not delete it. A
    // graph that is to be filled from a block starts with an empty name, so a name found
    // afterwards did not come from here.
    CNavigGraph* MakeGraph(const char* name = "g")
    {
        auto* graph = NewSceneObject<CNavigGraph>(m_scene.get());
        graph->SetName(name);
        m_objects.emplace_back(graph);
        return graph;
    }
    static std::vector<std::string> Names(const std::vector<CNavigNode*>& nodes)
    {
        std::vector<std::string> names;
        for (CNavigNode* node : nodes)
            names.push_back(node->GetName());
        return names;
    }
    // The list itself keeps the position of the walk, First setting it and Next moving it on, so
    // one list cannot serve two walks at the same time. A search that found nothing gives an empty
    // vector.
    static std::vector<std::string> Path(CNavigGraph* graph)
    {
        std::vector<std::string> names;
        for (CBaseObject* node = graph->GetPath()->First(); node; node = graph->GetPath()->Next())
            names.push_back(static_cast<CNavigNode*>(node)->GetName());
        return names;
    }
    // "from>to=value" for every edge in GetEdges order.
    static std::vector<std::string> Edges(CNavigGraph* graph)
    {
        std::vector<CNavigEdge*> edges;
        graph->GetEdges(&edges);
        std::vector<std::string> texts;
        for (CNavigEdge* edge : edges)
            texts.push_back(std::string(edge->m_from->GetName()) + ">" + edge->m_to->GetName() + "=" +
                            std::to_string(edge->m_value));
        return texts;
    }
    // Text form for binary 0, binary form for 1. A failed write marks the test as failed but does
    // not stop it; what was written so far is still returned.
    static std::string Written(CNavigGraph* graph, int binary)
    {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        EXPECT_EQ(graph->WriteRecord(&out), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        // The length is passed because the binary form may hold zero bytes, at which a C string
        // would end. The bytes are copied while the stream they come from still exists.
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    // Nodes on the line x = 0, 10, 20 ... named NODE0 ...
    CNavigGraph* Chain(int count)
    {
        // The graph starts empty and chooses the names itself, so the number in a name equals the
        // loop index: i = 2 gives NODE2 at x = 20. No edges are added.
        CNavigGraph* graph = MakeGraph();
        for (int i = 0; i < count; ++i)
            graph->CreateNode(Vec3(float(10 * i), 0, 0), nullptr);
        return graph;
    }
};

TEST_F(NavigGraphTest, GeneratedNamesSkipTakenOnesAndTakenNamesAreRefused)
{
    CNavigGraph* graph = MakeGraph();
    // Takes number 1 before any name is generated, so the generator has to step over it: it gives
    // 0, then 2, then 3.
    ASSERT_NE(graph->CreateNode(Vec3(0, 0, 0), "NODE1"), nullptr);
    EXPECT_STREQ(graph->CreateNode(Vec3(1, 0, 0), nullptr)->GetName(), "NODE0");
    EXPECT_STREQ(graph->CreateNode(Vec3(2, 0, 0), nullptr)->GetName(), "NODE2") << "NODE1 is skipped";
    EXPECT_STREQ(graph->CreateNode(Vec3(3, 0, 0), nullptr)->GetName(), "NODE3");
    // A given name already in use is refused with null instead of being changed to a free one, and
    // the count stays at 4.
    EXPECT_EQ(graph->CreateNode(Vec3(4, 0, 0), "NODE2"), nullptr);
    EXPECT_EQ(graph->GetNodeCount(), 4);
    // m[3] is the x translation. The node made at x = 2 still holds the name; the refused one
    // would have stood at x = 4.
    EXPECT_EQ(graph->FindNode("NODE2")->GetWorldTM().m[3], 2.0f);
    EXPECT_EQ(graph->FindNode("node2"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(graph->FindNode("NODE0")->GetSceneObjectType(), 5);
    EXPECT_EQ(graph->GetHelperType(), 2);
    EXPECT_STREQ(graph->FindNode("NODE0")->GetNavigGraphName(), "g");
}

TEST_F(NavigGraphTest, EdgesKeepTheirOrderAndAnExistingOneOnlyChangesItsValue)
{
    CNavigGraph* graph = Chain(3);
    CNavigEdge* edge = graph->AddEdgeByName("NODE0", "NODE1", 5);
    graph->AddEdgeByName("NODE0", "NODE2", 6);
    graph->AddEdgeByName("NODE1", "NODE0", 7);
    // Same ends in the same direction: the value goes from 5 to 9 in place, the edge stays first
    // in the order and the count does not rise.
    EXPECT_EQ(graph->AddEdgeByName("NODE0", "NODE1", 9), edge);
    EXPECT_EQ(graph->AddEdgeByName("NODE0", "NODE9", 1), nullptr);
    EXPECT_EQ(graph->GetEdgeCount(), 3);
    EXPECT_THAT(Edges(graph), ElementsAre("NODE0>NODE1=9", "NODE0>NODE2=6", "NODE1>NODE0=7"));
    // Direction is part of what identifies an edge: NODE1 to NODE0 holds 7 while NODE0 to NODE1
    // holds 9.
    EXPECT_EQ(graph->FindEdge(graph->FindNode("NODE1"), graph->FindNode("NODE0"))->m_value, 7);
    EXPECT_EQ(graph->FindEdge(graph->FindNode("NODE2"), graph->FindNode("NODE0")), nullptr);
    graph->RemoveEdge(edge);
    EXPECT_THAT(Edges(graph), ElementsAre("NODE0>NODE2=6", "NODE1>NODE0=7"));

    std::vector<CNavigNode*> nodes;
    graph->GetNodes(&nodes);
    EXPECT_THAT(Names(nodes), ElementsAre("NODE0", "NODE1", "NODE2"));
    // The list is borrowed from the scene and goes back with FreeObjList at the end of the test.
    CObjList* list = m_scene->AllocObjList();
    graph->GetNodeList(list);
    std::vector<CNavigNode*> listed;
    for (CBaseObject* node = list->First(); node; node = list->Next())
        listed.push_back(static_cast<CNavigNode*>(node));
    // The object list gives the nodes newest first, the reverse of GetNodes, so code that depends
    // on the order must know which of the two it reads.
    EXPECT_THAT(Names(listed), ElementsAre("NODE2", "NODE1", "NODE0"));
    m_scene->FreeObjList(list);
}

TEST_F(NavigGraphTest, RemovingANodeKeepsOrDeletesEveryEdgeThatTouchesIt)
{
    CNavigGraph* graph = Chain(3);
    graph->AddEdgeByName("NODE0", "NODE1", 1);
    graph->AddEdgeByName("NODE1", "NODE0", 1);
    graph->AddEdgeByName("NODE2", "NODE1", 2);  // one-way into NODE1
    graph->AddEdgeByName("NODE1", "NODE2", 3);
    CNavigNode* kept = graph->FindNode("NODE1");
    // NODE1 leaves with its own two edges, to NODE0 and NODE2. GetEdgeCount then sees just the
    // edges of nodes still in the graph: NODE0 to NODE1 and NODE2 to NODE1.
    graph->RemoveNode(kept, 0);
    EXPECT_EQ(graph->FindNode("NODE1"), nullptr);
    EXPECT_EQ(kept->GetEdgeList().size(), 2u) << "destroy 0 leaves the node's edges";
    EXPECT_EQ(graph->GetEdgeCount(), 2) << "... and those pointing to it";
    // The node comes back with its edges untouched, so the destroying removal below starts from
    // all four edges again.
    graph->AddNode(kept);

    // Destroy 1 deletes the node, so kept must not be used after this line. Edges that other nodes
    // hold to it have to go as well, or they would lead to a deleted object.
    graph->RemoveNode(kept, 1);
    EXPECT_EQ(graph->GetNodeCount(), 2);
    EXPECT_THAT(Edges(graph), ElementsAre()) << "the one-way edge from NODE2 went too";
    // The only edge of NODE2 led to NODE1, so the search cannot leave its start; an edge left
    // behind would take it to the deleted node.
    graph->AStar(graph->FindNode("NODE2"), graph->FindNode("NODE0"), nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre());
}

TEST_F(NavigGraphTest, DeletingANodeOfTheLastPathClearsThePath)
{
    CNavigGraph* graph = Chain(3);
    const char* pairs[][2] = {{"NODE0", "NODE1"}, {"NODE1", "NODE2"}};
    for (auto& pair : pairs) {
        graph->AddEdgeByName(pair[0], pair[1], 1);
        graph->AddEdgeByName(pair[1], pair[0], 1);
    }
    graph->AStar(graph->FindNode("NODE0"), graph->FindNode("NODE2"), nullptr, nullptr, 0);
    ASSERT_EQ(graph->GetPath()->GetCount(), 3);
    CNavigNode* kept = graph->FindNode("NODE1");
    // The path refers to the node objects themselves, and this one lives on, so its three entries
    // remain valid.
    graph->RemoveNode(kept, 0);
    EXPECT_EQ(graph->GetPath()->GetCount(), 3) << "a node the caller keeps leaves the path alone";
    graph->AddNode(kept);
    // Now the middle entry would point to a deleted object. The whole path is emptied, from 3 to
    // 0, not shortened to its two ends.
    graph->RemoveNode(kept, 1);
    EXPECT_EQ(graph->GetPath()->GetCount(), 0) << "no path runs through a deleted node";
}

TEST_F(NavigGraphTest, AStarFindsTheCheapestPathAndHandlesItsEdgeCases)
{
    // A square 0-1-2 / 0-3-2 with a long diagonal 0-2, all both ways.
    CNavigGraph* graph = MakeGraph();
    graph->CreateNode(Vec3(0, 0, 0), nullptr);
    graph->CreateNode(Vec3(10, 0, 0), nullptr);
    graph->CreateNode(Vec3(10, 0, 10), nullptr);
    graph->CreateNode(Vec3(0, 0, 10), nullptr);
    graph->CreateNode(Vec3(50, 0, 50), nullptr);  // NODE4: no incoming edges
    // The pairs are the four sides of the square, each 10 long, so both ways round from NODE0 to
    // NODE2 have length 20.
    const char* pairs[][2] = {{"NODE0", "NODE1"}, {"NODE1", "NODE2"}, {"NODE0", "NODE3"}, {"NODE3", "NODE2"}};
    for (auto& pair : pairs) {
        graph->AddEdgeByName(pair[0], pair[1], 0);
        graph->AddEdgeByName(pair[1], pair[0], 0);
    }
    // NODE4 only gets an edge that leads away from it; a search towards it runs out of nodes and
    // ends without a path.
    graph->AddEdgeByName("NODE4", "NODE0", 0);
    CNavigNode* n0 = graph->FindNode("NODE0");
    CNavigNode* n1 = graph->FindNode("NODE1");
    CNavigNode* n2 = graph->FindNode("NODE2");
    CNavigNode* n3 = graph->FindNode("NODE3");

    // NODE3, pushed after NODE1 with the same key, is expanded first and reaches NODE2 first; the
    // route through NODE1 is as cheap, not cheaper, so NODE2 keeps NODE3 as its predecessor.
    graph->AStar(n0, n2, nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre("NODE0", "NODE3", "NODE2")) << "of two equal routes the first keeps the node";
    // With start and goal the same the path holds that one node; an empty path is kept for a goal
    // that cannot be reached.
    graph->AStar(n0, n0, nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre("NODE0"));
    graph->AStar(n0, graph->FindNode("NODE4"), nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre());

    // A locked node is not entered, which leaves the way through NODE1.
    n3->SetLocked(1);
    graph->AStar(n0, n2, nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre("NODE0", "NODE1", "NODE2"));
    n3->SetLocked(0);
    n3->m_flags = 4;
    n1->m_flags = 4;
    // Flags 4 and mask 6 have one bit in common (4 & 6 = 4), and that is enough to shut a node
    // out, although the mask's other bit is not set in it.
    graph->AStar(n0, n2, nullptr, nullptr, 6);
    EXPECT_THAT(Path(graph), ElementsAre()) << "both routes meet the mask";
    // 4 & 1 = 0, so the same two nodes are open again with their flags unchanged, and the tie
    // falls to NODE3 as in the first search.
    graph->AStar(n0, n2, nullptr, nullptr, 1);
    EXPECT_THAT(Path(graph), ElementsAre("NODE0", "NODE3", "NODE2")) << "a second search ignores the first's state";
    // This was the sixth search on the graph, so a stamp that rises with every search has passed
    // 5.
    EXPECT_GT(graph->GetSearchStamp(), 5);
}

// An estimation that counts its calls, notes prev and delegates to the default.
struct t_counting_estimation {
    int calls = 0;
    std::vector<CNavigNode*> prevs;
    static int32_t Estimate(void* target, void* record)
    {
        auto* self = static_cast<t_counting_estimation*>(target);
        auto* query = static_cast<CNavigEstimateQuery*>(record);
        ++self->calls;
        self->prevs.push_back(query->prev);
        // Passes the same record on and returns the default's answer unchanged, so the costs, and
        // with them the path, cannot differ from a search without the custom object.
        return query->default_cb->Invoke(query);
    }
};

TEST_F(NavigGraphTest, ACustomEstimationDelegatingToTheDefaultGetsTheSamePath)
{
    CNavigGraph* graph = Chain(5);
    for (int i = 0; i + 1 < 5; ++i) {
        graph->AddEdgeByName(("NODE" + std::to_string(i)).c_str(), ("NODE" + std::to_string(i + 1)).c_str(), 0);
        graph->AddEdgeByName(("NODE" + std::to_string(i + 1)).c_str(), ("NODE" + std::to_string(i)).c_str(), 0);
    }
    // The direct edge is 40 long, as much as the four steps of 10 along the chain; the path
    // expected below is the direct one.
    graph->AddEdgeByName("NODE0", "NODE4", 0);
    graph->AStar(graph->FindNode("NODE0"), graph->FindNode("NODE4"), nullptr, nullptr, 0);
    // Copied out as names, because the next AStar refills the graph's path.
    const std::vector<std::string> expected = Path(graph);

    t_counting_estimation counting;
    CNamedCallback custom(&counting, &t_counting_estimation::Estimate);
    custom.SetName("counting");
    // Only the estimation is replaced; null for the evaluation leaves the default in use. The
    // local objects counting and custom both have to live until the search returns.
    graph->AStar(graph->FindNode("NODE0"), graph->FindNode("NODE4"), &custom, nullptr, 0);
    EXPECT_EQ(Path(graph), expected);
    EXPECT_THAT(expected, ElementsAre("NODE0", "NODE4"));
    // An ASSERT, because the lines below index the first two entries.
    ASSERT_GE(counting.prevs.size(), 2u);
    EXPECT_EQ(counting.prevs[0], nullptr) << "the start has no prev";
    EXPECT_EQ(counting.prevs[1], graph->FindNode("NODE0")) << "later nodes get the node being expanded";
    EXPECT_STREQ(graph->GetDefaultEstimation()->GetName(), "CNavigGraphDefaultCostEstimation");
    EXPECT_STREQ(graph->GetDefaultEvaluation()->GetName(), "CNavigGraphDefaultCostEvaluation");
}

TEST_F(NavigGraphTest, ManyOpenNodesGrowTheOpenListAndTheSearchStillFindsTheGoal)
{
    // A star of 1,100 leaves around a hub, the goal reached from the last leaf only.
    CNavigGraph* graph = MakeGraph();
    CNavigNode* hub = graph->CreateNode(Vec3(0, 0, 0), "hub");
    CNavigNode* goal = graph->CreateNode(Vec3(0, 0, 1000), "goal");
    for (int i = 0; i < 1100; ++i) {
        // The names hub and goal use up no generated number, so i = 1099 gives NODE1099, the leaf
        // that is linked to the goal below.
        CNavigNode* leaf = graph->CreateNode(Vec3(float(i), 0, 1), nullptr);
        // The edges lead away from the hub only, so expanding it puts all 1,100 leaves on the open
        // list before one of them is taken off.
        graph->AddEdge(hub, leaf, 0);
    }
    graph->AddEdge(graph->FindNode("NODE1099"), goal, 0);
    graph->AStar(hub, goal, nullptr, nullptr, 0);
    EXPECT_THAT(Path(graph), ElementsAre("hub", "NODE1099", "goal"));
    // 1,100 entries do not fit in 1,024, and 2,048 is the next power of two.
    EXPECT_EQ(graph->GetOpenList().GetCapacity(), 2048);
}

TEST_F(NavigGraphTest, TheBlockReadsBackWithItsNodesEdgesAndValuesInBothForms)
{
    CNavigGraph* graph = MakeGraph("roads");
    graph->CreateNode(Vec3(1, 2, 3), "b")->m_flags = 3;
    graph->CreateNode(Vec3(4, 5, 6), "a")->SetLocked(1);
    CNavigNode* seven = graph->CreateNode(Vec3(7, 8, 9), "NODE7");
    // Number and name agree here. An edge end written as 7 is looked up as NODE7 when read, so the
    // edges of this node survive the round trip.
    seven->m_id = 7;
    graph->AddEdgeByName("b", "a", 11);
    graph->AddEdgeByName("b", "NODE7", 12);
    graph->AddEdgeByName("NODE7", "b", -3);
    for (int binary = 0; binary < 2; ++binary) {
        const std::string bytes = Written(graph, binary);
        if (!binary) {
            EXPECT_THAT(bytes, HasSubstr("\"b\"\n7 12\n")) << "a numbered node is written by its number";
        }
        CNavigGraph* copy = MakeGraph("");
        ASSERT_EQ(scene_support::ReadObjectRecord(copy, bytes, binary), 1) << binary;
        EXPECT_STREQ(copy->GetName(), "roads");
        EXPECT_EQ(Edges(copy), Edges(graph)) << binary;
        EXPECT_EQ(copy->FindNode("a")->m_locked, 1);
        EXPECT_EQ(copy->FindNode("b")->m_flags, 3);
        EXPECT_EQ(copy->FindNode("NODE7")->m_id, 7);
        // m[11] is the z translation, as m[3] is the one along x.
        EXPECT_EQ(copy->FindNode("NODE7")->GetWorldTM().m[11], 9.0f);
        EXPECT_STREQ(copy->FindNode("a")->CSceneObject::GetLayer()->GetName(), "navigation nodes");
        EXPECT_EQ(copy->FindNode("a")->GetLayer(), copy->GetLayer()) << "a node answers its graph's layer";
        EXPECT_TRUE(copy->FindNode("a")->GetRtFlags() & SO_MAPPED) << "read nodes are mapped";
        // Writing the copy must give the same bytes, which covers the order and every written
        // value, not just the fields compared above.
        EXPECT_EQ(Written(copy, binary), bytes);
    }
    EXPECT_THAT(TakeLines(true), ElementsAre());

    // A numbered node under another name: its edges are written by the number, which stands for
    // NODE7 when read, and the graph read back has no such node.
    CNavigGraph* renamed = MakeGraph("renamed");
    renamed->CreateNode(Vec3(0, 0, 0), "x");
    renamed->CreateNode(Vec3(1, 0, 0), "seven")->m_id = 7;
    renamed->AddEdgeByName("x", "seven", 1);
    CNavigGraph* again = MakeGraph("");
    ASSERT_EQ(scene_support::ReadObjectRecord(again, Written(renamed, 0), 0), 1);
    EXPECT_EQ(again->GetNodeCount(), 2);
    // The edge is dropped, yet the read still answered 1; the loss shows only in the line checked
    // next.
    EXPECT_EQ(again->GetEdgeCount(), 0);
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("\"NODE7\"")));
}

TEST_F(NavigGraphTest, ABlockWithADuplicateNodeOrAnUnknownEdgeEndKeepsReadingAndSaysSo)
{
    CNavigGraph* graph = MakeGraph("faulty");
    graph->CreateNode(Vec3(0, 0, 0), "a");
    graph->CreateNode(Vec3(1, 0, 0), "zz");
    graph->AddEdgeByName("a", "zz", 5);
    std::string text = Written(graph, 0);
    // The edge's end becomes a node the block does not hold, the second node a second "a".
    const size_t edge_end = text.rfind("\"zz\"");
    // Has to come before the loop below, which would turn this name into \"a\" as well and so give
    // the edge an end that exists.
    text.replace(edge_end, 4, "\"ghost\"");
    // Ends because the replacement does not contain the text searched for.
    for (size_t at = text.find("\"zz\""); at != std::string::npos; at = text.find("\"zz\""))
        text.replace(at, 4, "\"a\"");
    TakeLines();
    CNavigGraph* copy = MakeGraph("");
    // Neither fault fails the read: the second node and the edge are left out and the answer is
    // still 1.
    ASSERT_EQ(scene_support::ReadObjectRecord(copy, text, 0), 1);
    EXPECT_EQ(copy->GetNodeCount(), 1);
    EXPECT_EQ(copy->FindNode("a")->GetWorldTM().m[3], 0.0f) << "the first node of the name stays";
    EXPECT_EQ(copy->GetEdgeCount(), 0);
    const std::vector<std::string> errors = TakeLines(true);
    // The lines follow the order of reading, the repeated node before the edge. An ASSERT, because
    // both are indexed below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("\"faulty\""));
    EXPECT_THAT(errors[0], HasSubstr("\"a\""));
    EXPECT_THAT(errors[1], HasSubstr("\"ghost\""));
}

TEST_F(NavigGraphTest, AnOldNodeVersionReadsUnlockedAndAnUnnamedGraphGetsTheDefaultName)
{
    CNavigGraph* graph = MakeGraph("");
    graph->CreateNode(Vec3(0, 0, 0), "a")->SetLocked(1);
    std::string text = Written(graph, 0);
    // One node (count 1) of version 2 with record version 26 becomes version 1, and its last
    // integers (id -1, flags 0, locked 1) before the edge count 0 lose the locked value.
    const size_t head = text.find("\n1\n2\n26\n");
    ASSERT_NE(head, std::string::npos) << text;
    // head is the newline before the count, so head + 1 is the count and head + 3 the version
    // digit, which goes from 2 to 1.
    text[head + 3] = '1';
    const size_t tail = text.rfind("\n-1\n0\n1\n0\n}");
    ASSERT_NE(tail, std::string::npos) << text;
    text.replace(tail, 12, "\n-1\n0\n0\n}");
    CNavigGraph* copy = MakeGraph("");
    ASSERT_EQ(scene_support::ReadObjectRecord(copy, text, 0), 1) << text;
    // The node was locked when written, but a version 1 record has no such value, so it reads as
    // 0.
    EXPECT_EQ(copy->FindNode("a")->m_locked, 0);
    EXPECT_STREQ(copy->GetName(), "navigation_graph");
}

TEST_F(NavigGraphTest, ACloneCopiesNodesAndEdgesForItsOwnGraph)
{
    CNavigGraph* graph = Chain(3);
    graph->AddEdgeByName("NODE1", "NODE2", 4);
    graph->AddEdgeByName("NODE1", "NODE0", 3);
    graph->FindNode("NODE2")->m_id = 2;
    auto* clone = static_cast<CNavigGraph*>(graph->Clone(m_scene.get()));
    ASSERT_NE(clone, nullptr);
    m_objects.emplace_back(clone);
    EXPECT_EQ(Edges(clone), Edges(graph));
    CNavigNode* node = clone->FindNode("NODE1");
    EXPECT_EQ(node->m_graph, clone);
    EXPECT_NE(node, graph->FindNode("NODE1"));
    // Edge 0 is the one added first, to NODE2. Its end must be the clone's own node; a pointer
    // into the source graph would fail once that graph is gone.
    EXPECT_EQ(node->GetEdgeList()[0]->m_to, clone->FindNode("NODE2"));
    EXPECT_EQ(clone->FindNode("NODE2")->m_id, 2);
    // Only the clone's layer changes. Its node follows at once, while the source's node still
    // answers another layer.
    clone->SetLayer(m_scene->GetLayer("copies"));
    EXPECT_STREQ(node->GetLayer()->GetName(), "copies") << "a node answers its own graph's layer";
    EXPECT_STRNE(graph->FindNode("NODE1")->GetLayer()->GetName(), "copies");
}

TEST_F(NavigGraphTest, TheEditorPicksANodeOnlyWithBothSwitchesOn)
{
    CNavigNode* node = MakeGraph()->CreateNode(Vec3(5, 0, 0), nullptr);
    // The node stands at (5, 0, 0). The line to aside crosses the heights y = 1 to y = -1 with x
    // going from 6.8 to 7.2, past the cube's side at x = 6, so it misses.
    const Vec3 start(5, 10, 0.5f), end(5, -10, 0.5f), aside(9, -10, 0.5f);
    t_trace_hit hit;
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = kEditorPickQuery;
    query.hits = &hit;
    EXPECT_EQ(node->RayPick(query), 0) << "the switches are off at start";
    g_EditorLink.pick_enabled = true;
    g_EditorLink.pick_navig_nodes = true;
    EXPECT_EQ(node->RayPick(query), 1);
    EXPECT_EQ(hit.object, node);
    EXPECT_EQ(hit.mesh_hit.point.y, 1.0f) << "entering the cube of 1 from above";
    query.end = &aside;
    EXPECT_EQ(node->RayPick(query), 0);
    query.end = &end;
    query.flags = 0;
    EXPECT_EQ(node->RayPick(query), 0) << "only picking queries";
    // The switches are global, so they are put back for the tests that follow. The checks above
    // are EXPECTs, which do not leave the test early, so these lines are reached.
    g_EditorLink.pick_navig_nodes = false;
    g_EditorLink.pick_enabled = false;
}

TEST_F(NavigGraphTest, TheParamsRecordIsLookedUpOnceUntilTheExtensionsChange)
{
    CNavigGraph* graph = MakeGraph();
    CParamsService service;
    IDDE_RecordService* installed = GetDDERecordService();
    SetDDERecordService(&service);
    // Drops a store made by the service installed before, so that the next line gets one from the
    // test's service.
    graph->ReleaseRecordStore();
    ASSERT_NE(graph->AcquireRecordStore(), nullptr);
    EXPECT_EQ(graph->GetParams(), nullptr);
    EXPECT_EQ(graph->GetParams(), nullptr);
    EXPECT_EQ(service.finds, 1) << "an absent record is remembered as well";
    // Only the address is compared, so the contents do not matter here.
    uint8_t record[12] = {3};
    service.params = record;
    EXPECT_EQ(graph->GetParams(), nullptr) << "the answer stays until the extensions change";
    // Throws away the remembered answer; the next GetParams searches again and raises finds to 2.
    graph->OnDDEChanged();
    EXPECT_EQ(graph->GetParams(), record);
    EXPECT_EQ(service.finds, 2);
    // The store refers to the local service, so it is released before the former service returns
    // and the local one goes out of scope.
    graph->ReleaseRecordStore();
    SetDDERecordService(installed);

    // The extensions a graph and a node may hold: their own class first, then the scene object's.
    CNavigNode* node = graph->CreateNode(Vec3(0, 0, 0), nullptr);
    for (auto [carrier, own] : {std::pair<CDDE_Interface*, const char*>{graph, "CNavigGraph"}, {node, "CNavigNode"}}) {
        const char* names[8] = {};
        int count = 0;
        // The 8 is the room in names; count tells how many entries were filled, and is checked
        // before they are read.
        ASSERT_EQ(carrier->GetDDEClassNames(names, &count, 8), 1);
        ASSERT_EQ(count, 2) << own;
        EXPECT_STREQ(names[0], own);
        EXPECT_STREQ(names[1], "CSceneObject");
    }
}

}  // namespace
}  // namespace navigation_test
