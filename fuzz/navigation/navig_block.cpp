// Reads arbitrary bytes as the block of a navigation graph (what follows the
// factory name "navigation"), once as text and once binarized, into a graph
// of a test scene, searches it from its first to its last node (name order),
// and when the read answered 1 writes the graph in the same form and reads it
// into a fresh graph. The reread graph must hold the same nodes (names, ids,
// flags, locks) and the edges the written block stands for: an edge end of a
// numbered node is written as its number and read back as the node
// "NODE<number>", so the expected edges are the first graph's with those ends
// renamed, added in order by the update-or-append rule of AddEdge (ends the
// graph does not hold are skipped, as the reader does). The first graph is
// then made a sector outline (its "params" type 2) and the scene's AI sector
// subdivision is built over it.
#include "../core/quiet_kernel.h"
#include "../core/written_bytes.h"
#include "record_scene_world.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/platform_services.h"
#include "foundation/strings/shared_str.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_sector_subdiv.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The record world, and the layers an input's records name, deleted after it: what one input left
// behind would make every later one look like a leak.
struct t_graph_world : t_record_scene_world {
    static constexpr const char* kDefinitions =
        "struct NavigGraphParams { INT32 type = 0; INT32 unused = 0; INT32 colour = 0; };\n"
        "struct NavigNodeParams { INT32 type = 0; };\n"
        "extend CSceneObject { }\n"
        "extend CNavigGraph { NavigGraphParams params; }\n"
        "extend CNavigNode { NavigNodeParams params; }\n";

    std::vector<CLayer*> layers;  // the scene's own, and the nodes' layer that every read makes
    CSharedStr stream_name{"graph"};  // keeps the string table, and the streams' name in it, between inputs

    t_graph_world() : t_record_scene_world(nullptr, kDefinitions)
    {
        scene.GetLayer(CNavigGraph::kNodeLayer);
        scene.ListLayers(&layers);
    }
    void DropInputLayers()
    {
        std::vector<CLayer*> now;
        scene.ListLayers(&now);
        for (CLayer* layer : now)
            if (std::find(layers.begin(), layers.end(), layer) == layers.end())
                scene.DeleteLayer(layer, &scene);
    }
};

t_graph_world* g_world = nullptr;

int LoadGraph(CScene* scene, const uint8_t* data, size_t size, int binary, std::unique_ptr<CNavigGraph>* graph)
{
    graph->reset(NewSceneObject<CNavigGraph>(scene));
    if (!*graph)
        std::abort();
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("graph", &source, nullptr, binary);
    stream.PushVersion(15);
    return (*graph)->Init(&stream);
}

// A node's name; a record may leave it unset, which the graph keeps as "".
std::string NameOf(const CNavigNode* node) { return node->GetName() ? node->GetName() : ""; }

std::string WrittenName(const CNavigNode* node)
{
    return node->m_id != -1 ? "NODE" + std::to_string(node->m_id) : NameOf(node);
}

// The edges the first graph's block stands for, per source name in name order.
std::vector<std::string> ExpectedEdges(CNavigGraph* first)
{
    std::vector<CNavigEdge*> edges;
    first->GetEdges(&edges);
    std::map<std::string, std::vector<std::pair<std::string, int32_t>>> lists;
    for (CNavigEdge* edge : edges) {
        const std::string from = WrittenName(edge->m_from), to = WrittenName(edge->m_to);
        if (!first->FindNode(from.c_str()) || !first->FindNode(to.c_str()))
            continue;
        auto& list = lists[from];
        bool updated = false;
        for (auto& entry : list)
            if (entry.first == to) {
                entry.second = edge->m_value;
                updated = true;
            }
        if (!updated)
            list.emplace_back(to, edge->m_value);
    }
    std::vector<std::string> texts;
    for (const auto& [from, list] : lists)
        for (const auto& [to, value] : list)
            texts.push_back(from + ">" + to + "=" + std::to_string(value));
    return texts;
}

std::vector<std::string> EdgeTexts(CNavigGraph* graph)
{
    std::vector<CNavigEdge*> edges;
    graph->GetEdges(&edges);
    std::vector<std::string> texts;
    for (CNavigEdge* edge : edges)
        texts.push_back(NameOf(edge->m_from) + ">" + NameOf(edge->m_to) + "=" + std::to_string(edge->m_value));
    return texts;
}

void CheckSame(CNavigGraph* first, CNavigGraph* again)
{
    std::vector<CNavigNode*> a, b;
    first->GetNodes(&a);
    again->GetNodes(&b);
    if (a.size() != b.size())
        std::abort();
    for (size_t i = 0; i < a.size(); ++i)
        if (NameOf(a[i]) != NameOf(b[i]) || a[i]->m_id != b[i]->m_id ||
            a[i]->m_flags != b[i]->m_flags || a[i]->m_locked != b[i]->m_locked)
            std::abort();
    if (EdgeTexts(again) != ExpectedEdges(first))
        std::abort();
}

// The graph as the scene's only sector graph, built into a subdivision (nodes typed by the input's
// records stay as read).
void BuildSectors(CScene* scene, CNavigGraph* graph)
{
    uint8_t* params = graph->GetNodeData("CNavigGraph", "params");
    if (!params)
        std::abort();
    const int32_t type = CAISectorSubdiv::kSectorGraphType;
    std::memcpy(params, &type, sizeof(type));
    graph->OnDDEChanged();
    g_world->scene.Store(graph);
    CAISectorSubdiv sectors(scene);
    sectors.Build(1);
    g_world->scene.m_objects.pop_back();
}

void Search(CNavigGraph* graph)
{
    std::vector<CNavigNode*> nodes;
    graph->GetNodes(&nodes);
    if (!nodes.empty())
        graph->AStar(nodes.front(), nodes.back(), nullptr, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_graph_world;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CScene* scene = &g_world->scene;
    for (int binary : {0, 1}) {
        std::unique_ptr<CNavigGraph> first;
        const int read = LoadGraph(scene, data, size, binary, &first);
        Search(first.get());
        BuildSectors(scene, first.get());
        if (!read)
            continue;
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CNavigGraph> again;
        if (!LoadGraph(scene, reinterpret_cast<const uint8_t*>(written.data()), written.size(), binary, &again))
            std::abort();
        CheckSame(first.get(), again.get());
    }
    g_world->DropInputLayers();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
