// The fight-location search on a generated level: 400 waypoints (a 20 x 20
// grid 10 apart, each point moved by up to 3 along x and z, seed 175, every
// waypoint joined to its eight grid neighbours) with random visibility codes
// (seed 1750), and 30 cover posts (helpers answering the cover-post interface,
// random places, headings and use flags) in the tests' stand-in scene with the
// rules' AI scene. 32 NPC queries (centres, targets and anchors drawn with
// seed 17500) cycle through selection 0, 1, 2, location kinds 0, 1, 2 and
// visibility modes 0-4; the queries carry no agent (the scores' random factor
// and the sector tests of an agent are left out).
//
// BM_GetBestLocation reports microseconds per query and our allocations per
// query after one warm-up round (must be 0). Peer, measured in the same run:
// a plain loop over all 400 waypoints that takes those within the query's
// radius of its centre whose code towards the target's waypoint passes the
// mode (the candidates the search walks to, without the graph walk, scoring
// or posts), reported as microseconds per query and as the ratio of ours to it.
#include "support/scene/test_scene.h"

#include "foundation/kernel/kernel.h"
#include "foundation/memory/malloc_wrap.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/custom_fight_manager.h"
#include "gameplay/ai/fight_visibility.h"
#include "gameobjects/object/game_object.h"
#include "navigation/waypoint_data.h"
#include "navigation/waypoint_grid.h"
#include "npc/test_post.h"
#include "scene/object/helper_object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 20;
constexpr float kSpacing = 10.0f;
constexpr int kPosts = 30;
constexpr int kQueries = 32;

struct t_npc_query {
    Vec3 centre;
    Vec3 target;
    Vec3 anchor;
    bool anchored = false;
    int32_t selection = 0;
    int32_t kind = 0;
    int32_t mode = 0;
};

// The scene, the set, the posts and the queries, made once.
struct t_fight_world {
    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CCustomAIScene> ai_scene;
    std::unique_ptr<CCustomFightManager> manager;
    std::vector<std::unique_ptr<npc_test::CTestPost>> posts;
    CWaypointData* set = nullptr;
    std::vector<t_npc_query> queries;

    t_fight_world()
    {
        KernelStartup();
        scene = std::make_unique<scene_support::CTestScene>();
        set = NewSceneObject<CWaypointData>(scene.get());
        std::mt19937 random(175);
        if (!waypoint_grid::Fill(set, kSide, kSide, kSpacing, random, 1750))
            std::abort();
        scene->m_level_object = set;

        ai_scene = std::make_unique<CCustomAIScene>(scene.get());
        manager = std::make_unique<CCustomFightManager>(scene.get(), ai_scene.get());
        manager->OnSimulationBegin();
        std::uniform_real_distribution<float> place(0.0f, kSpacing * (kSide - 1));
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
        for (int i = 0; i < kPosts; ++i) {
            auto* node = NewSceneObject<CHelperObject>(scene.get());
            const float angle = heading(random);
            Matrix44 tm;
            tm.SetIdentity();
            tm.m[0] = std::cos(angle);
            tm.m[2] = std::sin(angle);
            tm.m[8] = -std::sin(angle);
            tm.m[10] = std::cos(angle);
            tm.SetTranslation(Vec3(place(random), 0.0f, place(random)));
            node->SetLocalTM(tm, 0);
            posts.push_back(std::make_unique<npc_test::CTestPost>(nullptr, node));
            posts.back()->use = 1u + uint32_t(random() % 31u);
            ai_scene->AddPalpost(posts.back().get());
        }
        std::mt19937 draws(17500);
        for (int i = 0; i < kQueries; ++i) {
            t_npc_query query;
            query.centre = Vec3(place(draws), 0.0f, place(draws));
            query.target = Vec3(place(draws), 0.0f, place(draws));
            query.anchored = i % 4 == 3;
            query.anchor = Vec3(place(draws), 0.0f, place(draws));
            query.selection = i % 3;
            query.kind = (i / 3) % 3;
            query.mode = i % 5;
            queries.push_back(query);
        }
    }
};

t_fight_world& World()
{
    static t_fight_world world;
    return world;
}

// One round of our searches → the number of locations found.
int RunOurs(t_fight_world& world)
{
    int found = 0;
    for (const t_npc_query& q : world.queries) {
        t_position_query query(world.manager.get(), nullptr);
        query.selection = q.selection;
        query.location_kind = q.kind;
        query.visibility_mode = q.mode;
        query.centre = &q.centre;
        query.max_distance = 80.0f;
        query.target_point = &q.target;
        query.target_min_distance = 0.0f;
        query.target_max_distance = 500.0f;
        if (q.anchored)
            query.anchor_point = &q.anchor;
        found += world.manager->GetBestLocation(&query, nullptr, 0) != nullptr ? 1 : 0;
    }
    return found;
}

// One round of the peer → the number of waypoints it takes.
int RunPeer(t_fight_world& world)
{
    int taken = 0;
    const int32_t n = world.set->GetWaypointCount();
    for (const t_npc_query& q : world.queries) {
        const int32_t target = world.set->GetNearestWaypointIndex(q.target, 20.0f, 0);
        WaypointFilterFunc filter = SearchFilterForMode(q.mode);
        for (int32_t w = 0; w < n && target >= 0; ++w) {
            Vec3 at;
            world.set->GetWaypointPos(w, &at);
            if (Vec3LengthSq(Vec3Sub(at, q.centre)) <= 80.0f * 80.0f &&
                filter(uint32_t(world.set->GetVisibility(w, target))))
                ++taken;
        }
    }
    return taken;
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_GetBestLocation(benchmark::State& state)
{
    t_fight_world& world = World();
    RunOurs(world);  // the warm-up: the post index, the counters
    double ours_us = 0.0, peer_us = 0.0;
    uint32_t allocs = 0;
    int found = 0, taken = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        auto start = std::chrono::steady_clock::now();
        found = RunOurs(world);
        ours_us += MicrosecondsSince(start);
        allocs += GetAllocCallCount() - before;
        start = std::chrono::steady_clock::now();
        taken = RunPeer(world);
        peer_us += MicrosecondsSince(start);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(taken);
    }
    const double queries = double(state.iterations()) * kQueries;
    state.counters["us_per_query"] = ours_us / queries;
    state.counters["peer_us_per_query"] = peer_us / queries;
    state.counters["ratio_to_peer"] = peer_us > 0.0 ? ours_us / peer_us : 0.0;
    state.counters["allocs_per_query"] = double(allocs) / queries;
    state.counters["found_per_round"] = found;
}
BENCHMARK(BM_GetBestLocation)->Unit(benchmark::kMillisecond);

}  // namespace
