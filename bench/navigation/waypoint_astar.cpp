// The waypoint path query against the Boost Graph Library on one graph.
// A set of 10,000 waypoints (a 100 x 100 grid 10 apart, each point moved by up
// to 3 along x and z, seed 147) stands among four boxes of the fake physics
// world: three walls with gaps and a block (waypoints inside them lose their
// ground and their edges). BuildEdges(0) joins the waypoints (radius 50) and
// builds the groups of the default radius 50. 1,000 pairs of waypoints of the
// largest component (seed 1470) are then searched four ways:
// - ours: QueryPath by indices; ours_groups: the same with the group search
//   steering it (flag 1);
// - bgl_astar: BGL's astar_search with the Euclidean distance to the goal as
//   heuristic; bgl_dijkstra: dijkstra_shortest_paths; both on the same
//   neighbour lists with Euclidean edge weights, stopped when the goal is
//   taken from the queue (BGL's visitor way: an exception), their property
//   maps made once.
// BM_PathQueries times all four on every iteration and reports microseconds
// per query, the ratios of ours and ours_groups to both BGL searches (below 1:
// ours is faster), and the mean and worst ratio of our path lengths to
// Dijkstra's (our estimate is not a lower bound, so our paths may be longer).
// BM_Build reports the edge build (BuildEdges with its neighbour lists and
// groups) and the group build alone, the latter against BGL's
// connected_components on the same graph (the part of the group build that
// BGL offers).
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/test_scene.h"

#include "foundation/kernel/kernel.h"
#include "navigation/waypoint_data.h"
#include "scene/object/helper_object.h"

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

constexpr int kSide = 100;
constexpr float kSpacing = 10.0f;
constexpr int kPairs = 1000;

// The calling thread's CPU time in milliseconds, so that other work on a shared machine counts
// against neither side of a comparison.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

double MillisecondsSince(double start) { return ThreadMilliseconds() - start; }

float Distance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

// Thrown by the BGL visitors when the goal leaves the queue.
struct t_goal_reached {};

struct t_astar_goal : boost::default_astar_visitor {
    Vertex goal;
    void examine_vertex(Vertex u, const Graph&) const
    {
        if (u == goal)
            throw t_goal_reached();
    }
};

struct t_dijkstra_goal : boost::default_dijkstra_visitor {
    Vertex goal;
    void examine_vertex(Vertex u, const Graph&) const
    {
        if (u == goal)
            throw t_goal_reached();
    }
};

class CEuclideanHeuristic : public boost::astar_heuristic<Graph, float> {
public:
    CEuclideanHeuristic(const std::vector<Vec3>* points, Vertex goal) : m_points(points), m_goal(goal) {}
    float operator()(Vertex u) const { return Distance((*m_points)[u], (*m_points)[m_goal]); }

private:
    const std::vector<Vec3>* m_points;
    Vertex m_goal;
};

// The world, the set and the BGL graph, made once.
struct t_astar_world {
    FakeSimCtx physics;
    std::unique_ptr<scene_support::CTestScene> scene;
    CWaypointData* set = nullptr;
    std::vector<Vec3> points;
    Graph graph;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    double edge_build_ms = 0.0;
    // The BGL searches' property maps.
    std::vector<Vertex> predecessors;
    std::vector<float> distances;
    std::vector<Vec3> path;

    t_astar_world()
    {
        KernelStartup();
        scene = std::make_unique<scene_support::CTestScene>();
        scene->m_sim_ctx = &physics;
        physics.AddBox(Vec3(200, -10, -20), Vec3(212, 60, 800));   // a wall open at the far end
        physics.AddBox(Vec3(500, -10, 200), Vec3(512, 60, 1020));  // one open at the near end
        physics.AddBox(Vec3(700, -10, -20), Vec3(712, 60, 450));   // a wall with a gap in the middle
        physics.AddBox(Vec3(700, -10, 550), Vec3(712, 60, 1020));
        physics.AddBox(Vec3(300, -10, 600), Vec3(420, 60, 700));   // a block
        set = NewSceneObject<CWaypointData>(scene.get());
        std::mt19937 random(147);
        std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
        for (int i = 0; i < kSide; ++i) {
            for (int j = 0; j < kSide; ++j) {
                points.push_back(Vec3(kSpacing * float(i) + jitter(random), 0.0f, kSpacing * float(j) + jitter(random)));
                set->AddWaypoint(points.back(), -1);
            }
        }
        set->LayGrid(Vec3(-10, -1, -10), Vec3(kSpacing * kSide + 10, 1, kSpacing * kSide + 10));
        double start = ThreadMilliseconds();
        if (!set->BuildEdges(0.0f))
            std::abort();
        edge_build_ms = MillisecondsSince(start);

        graph = Graph(points.size());
        for (int32_t i = 0; i < set->GetWaypointCount(); ++i) {
            const CWaypointData::t_waypoint& w = set->GetWaypoint(i);
            for (int32_t k = 0; k < w.neighbour_count; ++k) {
                if (w.neighbours[k] > i)
                    boost::add_edge(Vertex(i), Vertex(w.neighbours[k]), Distance(w.position, points[size_t(w.neighbours[k])]),
                                    graph);
            }
        }
        // Pairs of the largest component.
        std::map<int32_t, std::vector<int32_t>> components;
        for (int32_t i = 0; i < set->GetWaypointCount(); ++i)
            components[set->GetGroup(set->GetWaypoint(i).group).component].push_back(i);
        const std::vector<int32_t>* largest = nullptr;
        for (const auto& [component, members] : components) {
            if (!largest || members.size() > largest->size())
                largest = &members;
        }
        std::mt19937 chooser(1470);
        std::uniform_int_distribution<size_t> pick(0, largest->size() - 1);
        while (pairs.size() < size_t(kPairs)) {
            const int32_t a = (*largest)[pick(chooser)], b = (*largest)[pick(chooser)];
            if (a != b)
                pairs.emplace_back(a, b);
        }
        predecessors.resize(points.size());
        distances.resize(points.size());
        path.resize(points.size() + 2);
    }
    ~t_astar_world()
    {
        delete set;
        scene.reset();
        KernelShutdown();
    }

    // Our path between the pair → its length, or -1 when none.
    double Ours(const std::pair<int32_t, int32_t>& pair, int flags)
    {
        CWaypointData::t_path_query q;
        q.start.index = pair.first;
        q.end.index = pair.second;
        q.flags = CWaypointData::PATH_BY_INDEX | flags;
        q.out_points = path.data();
        q.out_capacity = int32_t(path.size());
        if (!set->QueryPath(&q))
            return -1.0;
        double length = 0.0;
        for (int32_t i = 1; i < q.out_count; ++i)
            length += Distance(path[size_t(i) - 1], path[size_t(i)]);
        return length;
    }

    // BGL's A* between the pair → the goal's distance.
    double Astar(const std::pair<int32_t, int32_t>& pair)
    {
        t_astar_goal visitor;
        visitor.goal = Vertex(pair.second);
        try {
            boost::astar_search(graph, Vertex(pair.first), CEuclideanHeuristic(&points, Vertex(pair.second)),
                                boost::predecessor_map(&predecessors[0]).distance_map(&distances[0]).visitor(visitor));
        } catch (const t_goal_reached&) {
        }
        return distances[size_t(pair.second)];
    }

    double Dijkstra(const std::pair<int32_t, int32_t>& pair)
    {
        t_dijkstra_goal visitor;
        visitor.goal = Vertex(pair.second);
        try {
            boost::dijkstra_shortest_paths(graph, Vertex(pair.first),
                                           boost::predecessor_map(&predecessors[0]).distance_map(&distances[0]).visitor(visitor));
        } catch (const t_goal_reached&) {
        }
        return distances[size_t(pair.second)];
    }
};

t_astar_world& World()
{
    static t_astar_world world;
    return world;
}

void BM_PathQueries(benchmark::State& state)
{
    t_astar_world& world = World();
    double ours_ms = 0.0, groups_ms = 0.0, astar_ms = 0.0, dijkstra_ms = 0.0;
    double sink = 0.0;
    for (auto _ : state) {
        double start = ThreadMilliseconds();
        for (const auto& pair : world.pairs)
            sink += world.Ours(pair, 0);
        const double ours = MillisecondsSince(start);
        start = ThreadMilliseconds();
        for (const auto& pair : world.pairs)
            sink += world.Ours(pair, CWaypointData::PATH_USE_GROUPS);
        groups_ms += MillisecondsSince(start);
        start = ThreadMilliseconds();
        for (const auto& pair : world.pairs)
            sink += world.Astar(pair);
        astar_ms += MillisecondsSince(start);
        start = ThreadMilliseconds();
        for (const auto& pair : world.pairs)
            sink += world.Dijkstra(pair);
        dijkstra_ms += MillisecondsSince(start);
        ours_ms += ours;
        state.SetIterationTime(ours / 1000.0);
    }
    benchmark::DoNotOptimize(sink);
    // Microseconds per query: milliseconds per pass of kPairs queries x 1000 / kPairs.
    const double passes = double(state.iterations()) * kPairs / 1000.0;
    state.counters["ours_us"] = ours_ms / passes;
    state.counters["ours_groups_us"] = groups_ms / passes;
    state.counters["bgl_astar_us"] = astar_ms / passes;
    state.counters["bgl_dijkstra_us"] = dijkstra_ms / passes;
    state.counters["ours/astar"] = ours_ms / astar_ms;
    state.counters["ours/dijkstra"] = ours_ms / dijkstra_ms;
    state.counters["groups/astar"] = groups_ms / astar_ms;
    state.counters["groups/dijkstra"] = groups_ms / dijkstra_ms;

    // Path lengths against Dijkstra's (not timed).
    double sum = 0.0, worst = 0.0, sum_groups = 0.0, worst_groups = 0.0;
    for (const auto& pair : world.pairs) {
        const double best = world.Dijkstra(pair), plain = world.Ours(pair, 0);
        const double steered = world.Ours(pair, CWaypointData::PATH_USE_GROUPS);
        if (plain < 0.0 || steered < 0.0 || !(best > 0.0)) {
            state.SkipWithError("a pair of one component has no path");
            return;
        }
        sum += plain / best;
        worst = std::max(worst, plain / best);
        sum_groups += steered / best;
        worst_groups = std::max(worst_groups, steered / best);
    }
    state.counters["length_mean"] = sum / kPairs;
    state.counters["length_worst"] = worst;
    state.counters["length_groups_mean"] = sum_groups / kPairs;
    state.counters["length_groups_worst"] = worst_groups;
}

void BM_Build(benchmark::State& state)
{
    t_astar_world& world = World();
    double groups_ms = 0.0, components_ms = 0.0;
    std::vector<int> component(world.points.size());
    int components = 0;
    for (auto _ : state) {
        double start = ThreadMilliseconds();
        if (!world.set->BuildGroups(50.0f, 0))
            std::abort();
        const double groups = MillisecondsSince(start);
        start = ThreadMilliseconds();
        components = boost::connected_components(world.graph, &component[0]);
        components_ms += MillisecondsSince(start);
        groups_ms += groups;
        state.SetIterationTime(groups / 1000.0);
    }
    const double passes = double(state.iterations());
    state.counters["edge_build_ms"] = world.edge_build_ms;
    state.counters["group_build_ms"] = groups_ms / passes;
    state.counters["bgl_components_ms"] = components_ms / passes;
    state.counters["groups/components"] = groups_ms / components_ms;
    state.counters["waypoints"] = world.set->GetWaypointCount();
    state.counters["edges"] = world.set->CountEdges();
    state.counters["groups"] = world.set->GetGroupCount();
    state.counters["components"] = components;
}

}  // namespace

BENCHMARK(BM_PathQueries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Build)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
