// The renderer's whole frame on the demo level: the engine started as corvane
// starts it (tests/support/demo/demo_engine.h: window on SDL's offscreen
// driver, the Direct3D layer on Mesa, the silent sound system, the whole back
// end) at 640 x 480 in a temporary copy of the staged demo data, the level
// loaded and its simulation begun, a few warm-up passes of the game loop,
// then 300 frames of the client's render
// (scene renderer, RenderFrame with every pass, the overlay) and present from
// a fixed camera path: 12 units from the level's props (around (0, 0, -6)),
// 3.6 units up, swinging 30 degrees left and right around them. Each frame ends by reading the back buffer, so that its
// time includes the GPU's work. Counters: mean, median and 95th-percentile
// frame milliseconds, the 16.7 ms budget, the machine's core count, and per
// profiled counter of the group "Render" (the performance monitor) its
// milliseconds a frame (counters nest: RenderFrame holds RenderScene, which
// holds the passes).
//
// Peer, measured in the same run on the same device: ClearOnlyFrame, the frame
// of the renderer's former stand-in (a device scene that clears colour and
// depth), read back and presented the same way; the report gives the ratio.
#include "foundation/perf/perf_monitor.h"
#include "game/client/client_game.h"
#include "render/rend_device.h"
#include "support/demo/demo_engine.h"

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kPanDegrees = 30.0f;
constexpr float kPathRadius = 12.0f;
constexpr float kPathHeight = 3.6f;
const Vec3 kPathTarget(0.0f, 0.0f, -6.0f);
constexpr double kBudgetMs = 16.7;

// The engine on a copy of the demo data, started once for the whole program and shut down when
// it ends, and the game time of the frames.
struct t_engine {
    CDemoEngine demo{CORVANE_DEMO_DIR};
    CClientGame* game = demo.Game();
    float time = demo.StartTime();

    CRendDevice* Device() { return demo.Device(); }
    void Finish() { demo.Finish(); }
    // The camera of frame i of the path, looking at the props.
    void PlaceCamera(int frame)
    {
        const float angle = kPanDegrees * 3.14159265f / 180.0f * std::sin(6.2831853f * float(frame) / kFrames);
        const Vec3 eye(kPathTarget.x + kPathRadius * std::sin(angle), kPathTarget.y + kPathHeight,
                       kPathTarget.z + kPathRadius * std::cos(angle));
        game->SetCamera(eye, kPathTarget, 0.0f);
    }
};

t_engine& Engine()
{
    static t_engine engine;
    return engine;
}

// Time-stamp cycles a millisecond, measured over a short sleep.
double CyclesPerMs()
{
    static const double rate = [] {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t first = __rdtsc();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t last = __rdtsc();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return double(last - first) / ms;
    }();
    return rate;
}

// The mean, median and 95th percentile of the frame times, the budget and the core count.
void SetFrameCounters(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double value : ms)
        sum += value;
    state.counters["mean_ms"] = sum / double(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(std::ceil(0.95 * double(ms.size()))) - 1)];
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

struct t_monitor_sums {
    uint64_t cycles = 0;
    uint32_t samples = 0;
};

std::map<std::string, t_monitor_sums> RenderMonitors()
{
    std::map<std::string, t_monitor_sums> sums;
    if (CPerfMonitorMgr* manager = GetPerfMonitorMgr())
        for (CPerfMonitor* monitor : manager->GetMonitors())
            if (monitor->m_label && monitor->m_group && std::string(monitor->m_group) == "Render")
                sums[monitor->m_label] = {monitor->m_total_cycles, monitor->m_samples};
    return sums;
}

void BM_DemoLevelFrame(benchmark::State& state)
{
    t_engine& engine = Engine();
    if (!engine.game) {
        state.SkipWithError("the engine did not start on the demo level");
        return;
    }
    const double cycles_per_ms = CyclesPerMs();
    const std::map<std::string, t_monitor_sums> before = RenderMonitors();
    std::vector<double> frames;
    frames.reserve(kFrames);
    int frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.PlaceCamera(frame++);
        engine.time += kStep;
        benchmark::DoNotOptimize(engine.game->Render(engine.time, kStep));
        engine.Finish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    SetFrameCounters(state, frames);
    for (const auto& [label, after] : RenderMonitors()) {
        const auto found = before.find(label);
        const uint64_t cycles = after.cycles - (found == before.end() ? 0 : found->second.cycles);
        if (cycles > 0)
            state.counters["ms_" + label] = double(cycles) / cycles_per_ms / double(frames.size());
    }
}

void BM_ClearOnlyFrame(benchmark::State& state)
{
    t_engine& engine = Engine();
    if (!engine.game) {
        state.SkipWithError("the engine did not start on the demo level");
        return;
    }
    CRendDevice* device = engine.Device();
    std::vector<double> frames;
    frames.reserve(kFrames);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        device->BeginScene();
        device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0x20, 0x38, 0x50, 0xFF, 1.0f, 0);
        device->EndScene(0);
        engine.Finish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    SetFrameCounters(state, frames);
}

} // namespace

BENCHMARK(BM_DemoLevelFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearOnlyFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
