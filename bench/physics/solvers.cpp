// Our solvers against Debian's ODE (double precision, one thread) on the same scenes (see
// tests/support/physics/solver_scenes.h): S1 the stack of 8 boxes, S2 the 20-link ball chain;
// 600 steps of 1/60 s per run, both worlds in the same iteration.
//   BM_QuickStep/scene/iterations: our method 2 (30 sweeps) beside dWorldQuickStep at the given
//     iteration count (over-relaxation 1.3 on both sides).
//   BM_DenseStep: S1 under our method 0 (our LCP) and method 1 beside dWorldStep.
// Counters: µs of thread CPU time per step of each side, ratio = ours / ODE, and the error over
// the last 300 steps (S1 the largest penetration between neighbouring boxes, S2 the largest
// ball-joint anchor separation). A stack that no longer stands is timed doing something else
// (boxes lying on the ground or falling through it): a ratio of S1 is given only between sides
// whose stacks both stand, and the label names the sides that let it fall.
#include "support/physics/solver_scenes.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

using namespace phys_test;

constexpr int kSteps = 600;

// The calling thread's CPU time: steadier than wall time on a shared machine.
double ThreadMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

struct t_run {
    double us_per_step;
    double error;
};

t_run Run(CSolverScene& scene, bool chain)
{
    const double start = ThreadMicroseconds();
    for (int step = 0; step < kSteps; ++step) {
        if (step == kSteps / 2)
            scene.StartMeasuring();
        scene.Step();
    }
    return {(ThreadMicroseconds() - start) / kSteps, chain ? scene.MaxSeparation() : scene.MaxPenetration()};
}

// Sums of the runs of one benchmark, turned into counters.
struct t_totals {
    double us = 0, error = 0;
    void Add(const t_run& run)
    {
        us += run.us_per_step;
        error = run.error;  // the scenes are deterministic: every run gives the same figure
    }
};

// The stack stands while no box came more than this much closer to the one below than touching
// (or sank this deep into the ground) over the measured steps; a fallen box counts its whole fall.
constexpr double kStandingPenetration = 0.1;

bool Stands(const t_totals& totals, bool chain) { return chain || totals.error <= kStandingPenetration; }

// Sets the counter to ours / peer when both sides hold their scene; otherwise adds to the label
// the sides whose stacks fell.
void SetRatio(benchmark::State& state, const char* counter, const t_totals& ours, const char* ours_name,
              const t_totals& peer, const char* peer_name, bool chain, std::string* fallen)
{
    const bool ours_stands = Stands(ours, chain), peer_stands = Stands(peer, chain);
    if (ours_stands && peer_stands) {
        state.counters[counter] = ours.us / peer.us;
        return;
    }
    for (const auto& [stands, name] : {std::pair{ours_stands, ours_name}, std::pair{peer_stands, peer_name}}) {
        if (!stands && fallen->find(name) == std::string::npos)
            *fallen += std::string(fallen->empty() ? "" : ", ") + name;
    }
}

void LabelFallen(benchmark::State& state, const std::string& fallen)
{
    if (!fallen.empty())
        state.SetLabel("stack fell (no ratio): " + fallen);
}

void BM_QuickStep(benchmark::State& state)
{
    const bool chain = state.range(0) == 2;
    const int iterations = int(state.range(1));
    t_totals ours, ode;
    for (auto _ : state) {
        auto our_scene = chain ? MakeOurChain(30) : MakeOurStack(2, 30);
        auto ode_scene = chain ? MakeOdeChain(iterations) : MakeOdeStack(iterations);
        ours.Add(Run(*our_scene, chain));
        ode.Add(Run(*ode_scene, chain));
    }
    const double runs = double(state.iterations());
    state.counters["ours_us"] = ours.us / runs;
    state.counters["ode_us"] = ode.us / runs;
    std::string fallen;
    SetRatio(state, "ratio", ours, "ours", ode, "ODE", chain, &fallen);
    LabelFallen(state, fallen);
    state.counters["ours_err"] = ours.error;
    state.counters["ode_err"] = ode.error;
}
BENCHMARK(BM_QuickStep)
    ->ArgNames({"scene", "ode_iter"})
    ->ArgsProduct({{1, 2}, {5, 10, 20, 40, 80, 160}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_DenseStep(benchmark::State& state)
{
    t_totals dense, iterative, ode;
    for (auto _ : state) {
        auto dense_scene = MakeOurStack(0, 30);
        auto iterative_scene = MakeOurStack(1, 30);
        auto ode_scene = MakeOdeStack(0);
        dense.Add(Run(*dense_scene, false));
        iterative.Add(Run(*iterative_scene, false));
        ode.Add(Run(*ode_scene, false));
    }
    const double runs = double(state.iterations());
    state.counters["dense_us"] = dense.us / runs;
    state.counters["iter_us"] = iterative.us / runs;
    state.counters["ode_us"] = ode.us / runs;
    std::string fallen;
    SetRatio(state, "dense_ratio", dense, "method 0", ode, "ODE", false, &fallen);
    SetRatio(state, "iter_ratio", iterative, "method 1", ode, "ODE", false, &fallen);
    LabelFallen(state, fallen);
    state.counters["dense_err"] = dense.error;
    state.counters["iter_err"] = iterative.error;
    state.counters["ode_err"] = ode.error;
}
BENCHMARK(BM_DenseStep)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
