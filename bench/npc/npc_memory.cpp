// The sensation memory's scan: 32 perceiving objects, each with its memory,
// over one AI scene that lists the same 64 potential targets to all of them;
// every visibility test answers "seen, coefficient 4" and every tactical event
// is taken. One iteration is one update of every memory, as the sensation part
// makes it: the eyes update (a full scan: the owners are no NPCs) and the
// event pass, the game time 1 s further each time. The warm-up promotes every
// target, so the figure is the steady state: 64 candidates held at 10, 64
// remembered objects. Counter "memory_scan": seconds per memory per scan.
//
// Peer, measured in the same run: BM_VisibilityCallsOnly makes the same
// visibility calls that a steady scan makes (one per candidate, through the
// same interface) and nothing else; the memory's share is the ratio of the two
// figures.
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "gameobjects/object/game_object.h"
#include "npc/npc_imports.h"
#include "npc/sensation/custom_memory.h"
#include "npc/test_custom_part.h"
#include "scene/object/helper_object.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMemories = 32;
constexpr int kTargets = 64;
constexpr float kCoefficient = 4.0f;
constexpr float kScanStep = 1.0f;

// A part whose visibility test and events have fixed answers.
class CFixedAnswerPart final : public npc_test::CTestCustomPart {
public:
    bool MakeComplexVisibilityTest(CGameObject*, CBaseObject*, float* coefficient) override
    {
        *coefficient = kCoefficient;
        return true;
    }
    bool TryGenerateEvent_Visual(float, CBaseObject*) override { return true; }
    bool TryGenerateEvent_VisualLost(float, CBaseObject*) override { return true; }
};

class CPerceivingObject final : public CGameObject {
public:
    using CGameObject::CGameObject;
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CFixedAnswerPart m_part;
};

// The AI scene's potential targets: the same list for every asker.
class CTargetList final : public CCustomAISceneIface {
public:
    bool GetRelationship(CGameObject*, CGameObject*, t_ai_relationship*) override { return false; }
    CGameObject* GetPlayer() override { return nullptr; }
    void GetPotentialTargets(float, CGameObject** out, int32_t capacity, int32_t* count) override
    {
        *count = 0;
        for (CGameObject* target : targets)
            if (*count < capacity)
                out[(*count)++] = target;
    }
    std::vector<CGameObject*> targets;
};

class CTargetRules final : public CCustomGameIface {
public:
    float GetAmmoFactor() override { return 1.0f; }
    CCustomAISceneIface* GetAIScene() override { return &list; }
    CTargetList list;
};

// The scene, the owners with their memories and the targets, built once for the program.
struct t_memory_bench_world {
    t_memory_bench_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        game.SetCoreIface<CCustomGameIface>(&rules);
        for (int i = 0; i < kMemories + kTargets; ++i) {
            const bool owner = i < kMemories;
            const std::string name = (owner ? "eyes_" : "target_") + std::to_string(i);
            helpers.emplace_back(NewSceneObject<CHelperObject>(&scene));
            helpers.back()->SetName(name.c_str());
            scene.Store(helpers.back().get());
            if (owner) {
                owners.push_back(std::make_unique<CPerceivingObject>(&game, helpers.back().get()));
                memories.push_back(std::make_unique<CCustomMemory>(owners.back().get()));
            } else {
                targets.push_back(std::make_unique<CGameObject>(&game, helpers.back().get()));
                rules.list.targets.push_back(targets.back().get());
            }
        }
    }
    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    CTargetRules rules;
    std::vector<std::unique_ptr<CHelperObject>> helpers;
    std::vector<std::unique_ptr<CPerceivingObject>> owners;
    std::vector<std::unique_ptr<CGameObject>> targets;
    std::vector<std::unique_ptr<CCustomMemory>> memories;
};

t_memory_bench_world& MemoryBenchWorld()
{
    static t_memory_bench_world& world = *new t_memory_bench_world;
    return world;
}

void ScanAll(t_memory_bench_world& world, float now)
{
    for (auto& memory : world.memories) {
        memory->UpdateMemoryByEyes(now);
        memory->GenerateTacticalEvents(now, true, false);
    }
}

void CountMemoryScans(benchmark::State& state)
{
    state.counters["memory_scan"] = benchmark::Counter(double(state.iterations()) * kMemories,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MemoryScan(benchmark::State& state)
{
    t_memory_bench_world& world = MemoryBenchWorld();
    float now = 0.0f;
    // Warm-up: 3 s at coefficient 4 passes 10 (the first scan counts 0.1 s).
    for (int i = 0; i < 4; ++i)
        ScanAll(world, now += kScanStep);
    for (auto _ : state)
        ScanAll(world, now += kScanStep);
    if (world.memories.front()->Permanent().size() != size_t(kTargets) ||
        world.memories.front()->ShortTerm().size() != size_t(kTargets))
        state.SkipWithError("the warm-up did not promote every target");
    CountMemoryScans(state);
}
BENCHMARK(BM_MemoryScan);

void BM_VisibilityCallsOnly(benchmark::State& state)
{
    t_memory_bench_world& world = MemoryBenchWorld();
    for (auto _ : state) {
        for (auto& owner : world.owners) {
            CCustomObjectIface* part = owner->GetCustomObject();
            benchmark::DoNotOptimize(part);
            for (auto& target : world.targets) {
                float coefficient = 0.0f;
                benchmark::DoNotOptimize(
                    part->MakeComplexVisibilityTest(target.get(), target->GetSceneObject(), &coefficient));
            }
        }
    }
    CountMemoryScans(state);
}
BENCHMARK(BM_VisibilityCallsOnly);

}  // namespace
