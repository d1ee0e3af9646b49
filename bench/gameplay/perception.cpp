// The vision model's full test on the demo level: the engine started as
// corvane starts it (tests/support/demo/demo_engine.h) with the level loaded
// and a rules game made on its core for the sight lines; 32 observers (game
// objects with the sensation part on helpers over the floor, facing +z, the
// vision tunables at their defaults) against 64 targets each (plain helpers): a quarter within the reach
// of their angle's sector, three quarters beyond it, at angles and distances
// drawn from a fixed seed. Counter: nanoseconds per MakeComplexVisibilityTest,
// and how many saw their target.
//
// Peer, measured in the same run: the same number of the rules game's
// TestVisibilityLine calls (mode 0) from each observer's eye to each of its
// targets; the report gives both figures. The early rejections by distance
// and angle make the average visibility test cheaper than one line test.
#include "core/server/engine_core.h"
#include "foundation/random/mt_random.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "gameplay/object/custom_object.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_object.h"
#include "support/demo/demo_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kObservers = 32;
constexpr int kTargets = 64;
constexpr int kVisibleTargets = kTargets / 4;
constexpr float kEyeHeight = 10.0f;
constexpr float kPi = 3.14159265f;

// A game object with the sensation part and no script: the part's defaults apply.
class CObserver : public CGameObject {
public:
    CObserver(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object), m_part(this, nullptr) {}
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CCustomObject m_part;
};

// The reach of the default sector table at the angle (linear between the sectors): 500 straight
// ahead, 45 behind.
float Reach(float angle)
{
    const float reach[5] = {500.0f, 400.0f, 180.0f, 70.0f, 45.0f};
    const float sector = std::fmin(angle / (kPi / 4.0f), 3.999f);
    const int i = int(sector);
    return reach[i] + (reach[i + 1] - reach[i]) * (sector - float(i));
}

// The engine on a copy of the demo data with the observers and their targets, made once.
struct t_perception_world {
    CDemoEngine demo{CORVANE_DEMO_DIR};
    CScene* scene = nullptr;
    std::unique_ptr<CCustomGame> rules;
    std::vector<CSceneObject*> nodes;
    std::vector<std::unique_ptr<CObserver>> observers;
    std::vector<std::vector<CSceneObject*>> targets;

    CSceneObject* Helper(const std::string& name, const Vec3& at)
    {
        auto* node = dynamic_cast<CSceneObject*>(scene->CreateByFactory("helper"));
        if (!node)
            return nullptr;
        node->SetName(name.c_str());
        Matrix44 place;
        place.SetIdentity();
        place.SetTranslation(at);
        node->SetLocalTM(place, 0);
        scene->GetObjects()->AddObject(node);
        node->EstablishSceneLinks();
        nodes.push_back(node);
        return node;
    }

    t_perception_world()
    {
        scene = demo.Core() ? dynamic_cast<CScene*>(demo.Core()->GetScene()) : nullptr;
        if (!scene)
            return;
        rules = std::make_unique<CCustomGame>(demo.Core());
        CMTRandom random;
        random.Seed(165);
        random.Reload();
        for (int i = 0; i < kObservers; ++i) {
            // Eight by four over the floor (160 by 160 about (0, 0, -60)).
            const Vec3 at(-60.0f + 120.0f * float(i % 8) / 7.0f, kEyeHeight, -120.0f + 120.0f * float(i / 8) / 3.0f);
            CSceneObject* node = Helper("observer_" + std::to_string(i), at);
            if (!node)
                return;
            auto& observer = observers.emplace_back(std::make_unique<CObserver>(rules.get(), node));
            node->BindGameObject(observer.get());
            CCustomObject& part = observer->m_part;
            part.Init();
            std::vector<CSceneObject*>& own = targets.emplace_back();
            for (int t = 0; t < kTargets; ++t) {
                const float angle = kPi * RandUnit(random.RandInt());
                const float side = RandUnit(random.RandInt()) < 0.5f ? -1.0f : 1.0f;
                const float share = RandUnit(random.RandInt());
                // Within: 20 % to 90 % of the reach; beyond: 110 % to 200 %.
                const float distance =
                    Reach(angle) * (t < kVisibleTargets ? 0.2f + 0.7f * share : 1.1f + 0.9f * share);
                const Vec3 offset(side * std::sin(angle) * distance, 0.0f, std::cos(angle) * distance);
                own.push_back(Helper("target_" + std::to_string(i) + "_" + std::to_string(t), Vec3Add(at, offset)));
            }
        }
    }
    ~t_perception_world()
    {
        for (auto& observer : observers)
            observer->GetSceneObj()->BindGameObject(nullptr);
        observers.clear();
        rules.reset();
        for (CSceneObject* node : nodes) {
            node->UnmapFromSubdivision(node);
            scene->GetObjects()->RemoveObject(node);
            delete node;
        }
    }
    bool Ready() const { return rules && int(observers.size()) == kObservers; }
};

t_perception_world& World()
{
    static t_perception_world world;
    return world;
}

void BM_ComplexVisibilityTest(benchmark::State& state)
{
    t_perception_world& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the demo engine did not start");
        return;
    }
    int64_t tests = 0, seen = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kObservers; ++i) {
            CCustomObject& part = world.observers[size_t(i)]->m_part;
            for (CSceneObject* target : world.targets[size_t(i)]) {
                float coefficient = 0.0f;
                seen += part.MakeComplexVisibilityTest(nullptr, target, &coefficient);
                benchmark::DoNotOptimize(coefficient);
                ++tests;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["ns_per_test"] = tests ? seconds * 1e9 / double(tests) : 0.0;
    state.counters["seen_share"] = tests ? double(seen) / double(tests) : 0.0;
}
BENCHMARK(BM_ComplexVisibilityTest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVisibilityLine(benchmark::State& state)
{
    t_perception_world& world = World();
    if (!world.Ready()) {
        state.SkipWithError("the demo engine did not start");
        return;
    }
    int64_t lines = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kObservers; ++i) {
            CSceneObject* eye = world.observers[size_t(i)]->GetSceneObj();
            const Vec3 from = eye->GetWorldMatrix().GetTranslation();
            for (CSceneObject* target : world.targets[size_t(i)]) {
                benchmark::DoNotOptimize(world.rules->TestVisibilityLine(
                    0, eye, from, target, target->GetWorldMatrix().GetTranslation()));
                ++lines;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["ns_per_line"] = lines ? seconds * 1e9 / double(lines) : 0.0;
}
BENCHMARK(BM_PeerVisibilityLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
