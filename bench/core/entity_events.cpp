// Entity events: one event whose output has N targets (1 or 16), each
// firing an event without handlers on another entity (no delay, no
// condition, no parameter text), targets found through the scene's router
// and object names as in a level; beside its peer, the same N invocations
// made directly on the target entities (no output, no lookup). The ratio is
// what the output wiring costs; (t16 - t1) / 15 is the cost of one target.
#include "core/core.h"
#include "foundation/kernel/kernel.h"
#include "support/core/entity_stand_ins.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace entity_stand_ins;

struct t_level {
    std::unique_ptr<CEngineCore> core;
    std::unique_ptr<CEntityDef> def;
    std::unique_ptr<CStandInGame> game;
    std::unique_ptr<CStandInScene> scene;
    std::vector<std::unique_ptr<CStandInSceneObject>> objects;  // 0 the source, then 16 targets
    std::vector<std::unique_ptr<CStandInSceneObject>> sources;  // by target count

    t_level()
    {
        KernelStartup();
        core = std::make_unique<CEngineCore>();
        def = ReadDef("relay", "{ events { { event_id \"Fire\" \"\" } { event_id \"Hit\" \"\" } } }");
        if (!def)
            std::abort();
        game = std::make_unique<CStandInGame>();
        scene = std::make_unique<CStandInScene>();
        core->PushGame(game.get());
        core->SetScene(scene.get());
        // Other objects of a level, so that the name look-ups are not trivially short.
        for (int i = 0; i < 200; ++i)
            Add("prop_" + std::to_string(i));
        for (int i = 0; i < 16; ++i)
            Add("target_" + std::to_string(i));
    }
    CStandInSceneObject* Add(const std::string& name)
    {
        objects.push_back(std::make_unique<CStandInSceneObject>(name.c_str()));
        objects.back()->SetEntity(def.get());
        scene->Add(*objects.back());
        return objects.back().get();
    }
    CEntity* Target(int i) { return objects[size_t(200 + i)]->GetEntity(); }
    // A source entity whose "Fire" output reaches the first count targets with "Hit".
    CEntity* Source(int count)
    {
        sources.push_back(std::make_unique<CStandInSceneObject>("source"));
        sources.back()->SetEntity(def.get());
        for (int i = 0; i < count; ++i)
            sources.back()->GetEntity()->AddTarget("Fire", ("target_" + std::to_string(i)).c_str(), "Hit");
        return sources.back()->GetEntity();
    }
};

t_level& Level()
{
    static t_level& level = *new t_level;
    return level;
}

void BM_OutputTargets(benchmark::State& state)
{
    CEntity* source = Level().Source(int(state.range(0)));
    for (auto _ : state) {
        CScriptValue result;
        benchmark::DoNotOptimize(source->InvokeEvent("Fire", nullptr, 0, &result, 0));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["time_per_target"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutputTargets)->Arg(1)->Arg(16);

void BM_DirectInvocations(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<CEntity*> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(Level().Target(i));
    for (auto _ : state) {
        for (CEntity* target : targets) {
            CScriptValue result;
            benchmark::DoNotOptimize(target->InvokeEvent("Hit", nullptr, 0, &result, 0));
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["time_per_target"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectInvocations)->Arg(1)->Arg(16);

}  // namespace
