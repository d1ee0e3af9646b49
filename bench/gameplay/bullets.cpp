// The AI scene's flying bullets on the demo level: the engine started as
// corvane starts it (tests/support/demo/demo_engine.h) with the level loaded,
// then 1000 bullets shot from 3 units above the level's middle in directions
// drawn from a fixed seed (nearly level, at 10 units a second) by the level's
// player, updated for 60 frames of 1/60 s. A shooter that is a character (the
// player or an NPC, the only ones that register flying bullets in play) also
// gives every bullet's fly-by notice, which is part of a bullet's frame. Counter:
// microseconds per bullet per frame (each bullet still in flight at a frame
// counts once), and the bullets updated. Between frames, untimed, the level's
// game objects take their posted events (the bullets' fly-by notices) as the
// game's frame has them do; left queued, the notices of every frame and
// repetition would pile up and the timed frames would pay for growing the
// queues, which play never does.
//
// Peer, measured in the same run: the same number of the scene's TraceLine
// calls (nearest hit, the bullets' first-hit flags) over the same segments
// that the bullets fly; the report gives both figures. Both count the
// thread's processor time, not the wall clock: on a machine shared with other
// work the wall clock counts their time too, and the ratio swung from 0.2 to 5
// between runs.
#include "core/server/engine_core.h"
#include "foundation/random/mt_random.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "support/demo/demo_engine.h"

#include "../npc/thread_seconds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBullets = 1000;
constexpr int kFrames = 60;
constexpr float kStep = 1.0f / 60.0f;
// Slow enough that the bullets stay inside the level's small world box (30 by 30 by 39 units)
// for the 60 frames.
constexpr float kSpeed = 10.0f;
const Vec3 kMuzzle(0.0f, 3.0f, -6.0f);

// The engine on a copy of the demo data, started once for the whole program.
struct t_bullet_world {
    CDemoEngine demo{CORVANE_DEMO_DIR};
    CScene* scene = nullptr;
    CCustomAIScene* ai = nullptr;
    CGameObject* author = nullptr;
    std::vector<CGameObject*> game_objects;
    std::vector<Vec3> directions;

    t_bullet_world()
    {
        scene = demo.Core() ? dynamic_cast<CScene*>(demo.Core()->GetScene()) : nullptr;
        ai = scene ? dynamic_cast<CCustomAIScene*>(scene->GetAIScenePlugin()) : nullptr;
        std::vector<CBaseObject*> objects;
        if (scene)
            scene->ListObjects(objects);
        for (CBaseObject* object : objects) {
            auto* placed = dynamic_cast<CSceneObject*>(object);
            auto* game_object = placed ? dynamic_cast<CGameObject*>(placed->GetGameObject()) : nullptr;
            if (!game_object)
                continue;
            if (!author && IsPlayerObject(game_object))
                author = game_object;
            game_objects.push_back(game_object);
        }
        CMTRandom random;
        random.Seed(162);
        random.Reload();
        for (int i = 0; i < kBullets; ++i) {
            const float angle = 6.2831853f * RandUnit(random.RandInt());
            const float rise = 0.1f * (RandUnit(random.RandInt()) - 0.5f);
            const Vec3 way(std::cos(angle), rise, std::sin(angle));
            directions.push_back(Vec3Scale(way, 1.0f / Vec3Length(way)));
        }
    }
    bool Ready() const { return ai && author; }
    void DeliverPostedEvents()
    {
        for (CGameObject* object : game_objects)
            object->ProcessPostedEvents();
    }
};

t_bullet_world& World()
{
    static t_bullet_world world;
    return world;
}

void BM_BulletUpdate(benchmark::State& state)
{
    t_bullet_world& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the demo level has no AI scene or no player");
        return;
    }
    int64_t updates = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        world.ai->m_registered_bullets.bullets.clear();
        for (const Vec3& way : world.directions)
            world.ai->RegisterBullet(0.0f, world.author, kMuzzle, way, kSpeed, false, false, "bench", 1.0f, 1.0f,
                                     0.0f, 0.0f, 1.0f, 1.0f, kMuzzle, way, 100.0f, false);
        for (int frame = 1; frame <= kFrames; ++frame) {
            updates += int64_t(world.ai->m_registered_bullets.bullets.size());
            const double started = ThreadSeconds();
            world.ai->UpdateBullets(kStep * float(frame));
            seconds += ThreadSeconds() - started;
            world.DeliverPostedEvents();
        }
    }
    state.counters["us_per_bullet_frame"] = updates ? seconds * 1e6 / double(updates) : 0.0;
    state.counters["bullet_updates"] = double(updates);
}
BENCHMARK(BM_BulletUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerTraceLine(benchmark::State& state)
{
    t_bullet_world& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the demo level has no AI scene or no player");
        return;
    }
    CBaseObject* own = world.author->GetSceneObject();
    int64_t traces = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double started = ThreadSeconds();
        for (int frame = 1; frame <= kFrames; ++frame) {
            for (const Vec3& way : world.directions) {
                const Vec3 a = Vec3Add(kMuzzle, Vec3Scale(way, kSpeed * kStep * float(frame - 1)));
                const Vec3 b = Vec3Add(kMuzzle, Vec3Scale(way, kSpeed * kStep * float(frame)));
                t_trace_hit hit;
                t_trace_query query;
                query.start = &a;
                query.end = &b;
                query.flags = CScene::kRayFirstHitFlags;
                query.excluded_flags = CScene::kRayExcludedFlags;
                query.ignored[0] = own;
                query.hits = &hit;
                query.capacity = 1;
                benchmark::DoNotOptimize(world.scene->TraceLine(query));
                ++traces;
            }
        }
        seconds += ThreadSeconds() - started;
    }
    state.counters["us_per_trace"] = traces ? seconds * 1e6 / double(traces) : 0.0;
    state.counters["traces"] = double(traces);
}
BENCHMARK(BM_PeerTraceLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
