// State-machine transitions of 1,000 simulation objects: every frame each
// object registers three transitions (one int parameter each), evaluates them
// (all predicates false, so the walk calls all three) and clears them. The
// transition records come from the pool the simulation objects share
// (BM_PooledTransitions) or from plain new/delete (BM_HeapTransitions, the
// peer), through the same list; BM_SimObjects does the same through
// CSimObject's own operations (pooled). Figures are per object and frame.
#include "core/simulation/sim_object.h"
#include "foundation/kernel/kernel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 1000;

int Never(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 0;
    return 1;
}

struct CHeapTransitions {
    static t_fsm_transition* Alloc() { return new t_fsm_transition; }
    static void Free(t_fsm_transition* record) { delete record; }
};

struct t_setup {
    t_setup()
    {
        KernelStartup();
        predicate_owner.RegisterExportFunc("Never", Never, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
        predicate = predicate_owner.GetExportedFuncHandle("Never");
    }
    CScriptObject predicate_owner;
    const t_script_export* predicate = nullptr;
};

t_setup& Setup()
{
    static t_setup& setup = *new t_setup;
    return setup;
}

template <typename TSource>
void RunFrames(benchmark::State& state)
{
    std::vector<std::unique_ptr<CFsmTransitionList<TSource>>> lists;
    for (int i = 0; i < kObjects; ++i)
        lists.push_back(std::make_unique<CFsmTransitionList<TSource>>());
    CScriptObject& owner = Setup().predicate_owner;
    const t_script_export* predicate = Setup().predicate;
    for (auto _ : state) {
        for (auto& list : lists) {
            for (int32_t i = 0; i < 3; ++i) {
                CScriptValue value = CScriptValue::Int(i);
                list->Append(predicate, t_script_params{&value, 1}, nullptr, nullptr);
            }
            benchmark::DoNotOptimize(list->Select(owner));
            list->Clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_PooledTransitions(benchmark::State& state)
{
    CSharedNodePool<t_fsm_transition> pool;  // as a simulation object holds it
    RunFrames<CPooledTransitions>(state);
}
BENCHMARK(BM_PooledTransitions);

void BM_HeapTransitions(benchmark::State& state) { RunFrames<CHeapTransitions>(state); }
BENCHMARK(BM_HeapTransitions);

void BM_SimObjects(benchmark::State& state)
{
    Setup();
    std::vector<std::unique_ptr<CSimObject>> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<CSimObject>(nullptr, nullptr, nullptr));
        objects.back()->RegisterExportFunc("Never", Never, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    }
    std::vector<const t_script_export*> predicates;
    for (auto& object : objects)
        predicates.push_back(object->GetExportedFuncHandle("Never"));
    for (auto _ : state) {
        for (size_t o = 0; o < objects.size(); ++o) {
            for (int32_t i = 0; i < 3; ++i) {
                CScriptValue value = CScriptValue::Int(i);
                t_script_params params{&value, 1};
                objects[o]->RegisterFSMTransition(predicates[o], &params, nullptr, nullptr);
            }
            objects[o]->EvaluateFSMTransitions();
            objects[o]->ResetFSMTransitions();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SimObjects);

}  // namespace
