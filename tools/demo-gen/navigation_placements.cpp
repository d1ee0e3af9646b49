// The demo level's navigation graphs ("navigation", helper kind 2, block version 4; nodes of node
// version 2 with no number, flags or lock, each written with its reference targets and, when it
// has a type, its "CNavigNode.params" record (NavigNodeParams of engine.dde)).
//
// Two sector graphs ("CNavigGraph.params" type 2 in their debug colour, NavigGraphParams of
// engine.dde; each corner linked both ways to the next) split the floor (160 x 160 about
// (0, 0, -60)) at the corridor's door: "corridor_sector" is the corridor beyond the door (between
// the walls' inner faces, x from 60 to 70, from the door at z = 0 to the floor's edge), and
// "floor_sector" the rest of the floor, which it rounds with a notch. The scene's load builds the
// two sectors from them, neighbours along the door's line, and the waypoints on the floor join
// them.
//
// The floor's routes "floor_routes", an untyped graph: four path nodes on the floor's near half
// in a diamond, each linked both ways to its two neighbours, whose search routes an NPC told to
// walk to "ngraph$floor_routes$route_north" the shorter way, by the west; the door node
// "corridor_door" in the door's middle, which references a corner of each sector and so makes a
// door location in each; and the attack node "corridor_threat" inside the corridor, which
// references a corner of the floor's sector and so threatens it from the corridor. The pillar
// carries the geometry node's "AI" record that makes it cover.
#include "navigation_placements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int c_graph_version = 4;
constexpr int c_node_version = 2;
constexpr int c_sector_type = 2;
const char* const c_graph_classes[] = {"CNavigGraph", "CHelperObject",       "CSceneObject",  "CLayerObject",
                                       "CBaseObject", "CSerializableObject", "CFactoryObject"};
const char* const c_node_classes[] = {"CNavigNode",  "CSceneObject",        "CLayerObject",
                                      "CBaseObject", "CSerializableObject", "CFactoryObject"};
// Node types of NavigNodeParams.
constexpr int c_attack_node = 2;
constexpr int c_door_node = 4;
// No type: no record (a path node in an untyped graph, an outline point in a sector graph).
constexpr int c_untyped = -1;

struct t_nav_node {
    const char* name;
    float position[3];
    int type;
    std::vector<std::string> targets;  // reference targets, "ngraph$<graph>$<node>" for nodes
};
struct t_nav_graph {
    const char* name;
    int type;  // c_untyped: no "params" record
    unsigned colour;
    std::vector<t_nav_node> nodes;  // in name order, as the graph keeps and writes them
    std::vector<std::pair<int, int>> edges;  // directed, by node index (nodes in name order)
};

// A sector graph over the outline's corners "corner0", "corner1", ...; each corner's edges to the
// next corner, then to the one before.
t_nav_graph SectorGraph(const char* name, unsigned colour, const std::vector<std::array<float, 3>>& outline)
{
    t_nav_graph graph = {name, c_sector_type, colour, {}, {}};
    const int count = int(outline.size());
    for (int i = 0; i < count; ++i) {
        graph.nodes.push_back({nullptr, {outline[size_t(i)][0], outline[size_t(i)][1], outline[size_t(i)][2]},
                               c_untyped, {}});
        graph.edges.push_back({i, (i + 1) % count});
        graph.edges.push_back({i, (i + count - 1) % count});
    }
    return graph;
}

std::string CornerName(int index) { return "corner" + std::to_string(index); }

std::string NodeName(const t_nav_graph& graph, int index)
{
    const char* name = graph.nodes[size_t(index)].name;
    return name ? std::string(name) : CornerName(index);
}

void WriteGraph(CSceneText& out, const t_nav_graph& graph, int id)
{
    const t_demo_helper helper = {graph.name, "gameplay", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    out.String("navigation");
    out.Line("{");
    out.Int(c_graph_version);
    WriteObjectRecord(out, helper, id, c_graph_classes, int(std::size(c_graph_classes)));
    if (graph.type == c_untyped)
        out.Int(0);  // no data-extension records
    else
        WriteDDERecords(out, {{"CNavigGraph.params",
                               {{"type", 2, std::to_string(graph.type)},
                                {"unused", 2, "0"},
                                {"colour", 6, std::to_string(graph.colour)}}}});
    out.Int(int(graph.nodes.size()));
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        const t_nav_node& node = graph.nodes[i];
        const std::string name = NodeName(graph, int(i));
        const t_demo_helper placement = {name.c_str(), helper.layer, nullptr,
                                         {node.position[0], node.position[1], node.position[2]},
                                         nullptr, {"", ""}};
        out.Int(c_node_version);
        WriteObjectRecord(out, placement, 4294967295.0, c_node_classes, int(std::size(c_node_classes)),
                          node.targets);
        if (node.type == c_untyped)
            out.Int(0);  // no data-extension records
        else
            WriteDDERecords(out, {{"CNavigNode.params", {{"type", 2, std::to_string(node.type)}}}});
        out.Int(-1);
        out.Int(0);
        out.Int(0);
    }
    // The edges as the graph writes them back: by source in the nodes' order, each source's oldest
    // first.
    std::vector<std::pair<int, int>> edges = graph.edges;
    std::stable_sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.Int(int(edges.size()));
    for (const auto& [from, to] : edges) {
        out.String(NodeName(graph, from));
        out.String(NodeName(graph, to));
        out.Int(1);
    }
    out.Line("}");
}

// The floor's outline, round its edge with a notch where the corridor beyond the door lies, and
// the corridor's; the two share the door's line from (60, 0, 0) to (70, 0, 0).
const std::vector<std::array<float, 3>> c_floor_outline = {{-80, 0, -140}, {80, 0, -140}, {80, 0, 20}, {70, 0, 20},
                                                           {70, 0, 0},     {60, 0, 0},    {60, 0, 20}, {-80, 0, 20}};
const std::vector<std::array<float, 3>> c_corridor_outline = {{60, 0, 0}, {70, 0, 0}, {70, 0, 20}, {60, 0, 20}};
constexpr unsigned c_floor_colour = 0x40C040;
constexpr unsigned c_corridor_colour = 0x4080C0;

std::string NodeTarget(const char* graph, const std::string& node) { return std::string("ngraph$") + graph + "$" + node; }

t_nav_graph FloorRoutes()
{
    // In name order, as the graph keeps and writes its nodes.
    t_nav_graph graph = {"floor_routes", c_untyped, 0, {}, {}};
    graph.nodes = {
        {"corridor_door",
         {65.0f, 0.0f, 0.0f},
         c_door_node,
         {NodeTarget("floor_sector", CornerName(4)), NodeTarget("corridor_sector", CornerName(0))}},
        {"corridor_threat", {65.0f, 0.0f, 12.0f}, c_attack_node, {NodeTarget("floor_sector", CornerName(0))}},
        {"route_east", {25.0f, 0.0f, -95.0f}, c_untyped, {}},
        {"route_north", {0.0f, 0.0f, -70.0f}, c_untyped, {}},
        {"route_south", {0.0f, 0.0f, -120.0f}, c_untyped, {}},
        {"route_west", {-12.0f, 0.0f, -95.0f}, c_untyped, {}},
    };
    // The diamond, each link both ways: south to west and east, both to north.
    constexpr int east = 2, north = 3, south = 4, west = 5;
    for (const auto& [a, b] : {std::pair{south, west}, std::pair{south, east}, std::pair{west, north},
                               std::pair{east, north}}) {
        graph.edges.push_back({a, b});
        graph.edges.push_back({b, a});
    }
    return graph;
}

}  // namespace

void WriteNavigationGraphs(CSceneText& out, int floor_id, int first_id)
{
    WriteGraph(out, SectorGraph("floor_sector", c_floor_colour, c_floor_outline), floor_id);
    WriteGraph(out, SectorGraph("corridor_sector", c_corridor_colour, c_corridor_outline), first_id);
    WriteGraph(out, FloorRoutes(), first_id + 1);
}

bool IsAICover(const char* name) { return name && !std::strcmp(name, "pillar"); }

t_dde_record AICoverRecord() { return {"CGeometryNode.AI", {{"kind", 2, "1"}}}; }
