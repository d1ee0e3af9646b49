// What the draw benchmarks share: a headless device and the timing of
// frames of draws against a peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/d3d9/d3d9.h"

// A headless device of size x size pixels with a D24S8 depth buffer; null
// without an OpenGL 3.3 implementation.
inline IDirect3DDevice9* CreateBenchDevice(IDirect3D9* d3d, UINT size)
{
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = size;
    pp.BackBufferHeight = size;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != D3D_OK)
        return nullptr;
    return device;
}

// Runs frames of a benchmark and of its peer in turn, the order alternating,
// so that a load that comes and goes on a shared machine falls on both.
// Before the timed pairs both are warmed up, untimed, for at least
// kWarmPairs pairs and kWarmSeconds: the first frames build programs and the
// GL implementation's state variants and grow the heaps, and a cold first
// repetition would measure that. Reports each one's items per second (per_s,
// peer_per_s); answers our throughput as a share of the peer's: the median
// over the pairs of frames, so that a load spike that hits one pair does not
// move it.
template <class F, class P>
double PairedFrames(benchmark::State& state, int items_per_frame, F frame, P peer_frame)
{
    using t_clock = std::chrono::steady_clock;
    constexpr int kWarmPairs = 3;
    constexpr double kWarmSeconds = 0.5;
    const auto warm_start = t_clock::now();
    for (int pair = 0; pair < kWarmPairs || t_clock::now() - warm_start < std::chrono::duration<double>(kWarmSeconds);
         ++pair) {
        frame();
        peer_frame();
    }
    double seconds = 0.0, peer_seconds = 0.0;
    std::vector<double> ratios;
    bool ours_first = true;
    for (auto _ : state) {
        const auto t0 = t_clock::now();
        ours_first ? frame() : peer_frame();
        const auto t1 = t_clock::now();
        ours_first ? peer_frame() : frame();
        const auto t2 = t_clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        const double ours = ours_first ? first : second, peer = ours_first ? second : first;
        ours_first = !ours_first;
        seconds += ours;
        peer_seconds += peer;
        ratios.push_back(peer / ours);
    }
    const double items = double(state.iterations()) * items_per_frame;
    state.counters["per_s"] = seconds > 0 ? items / seconds : 0.0;
    state.counters["peer_per_s"] = peer_seconds > 0 ? items / peer_seconds : 0.0;
    if (ratios.empty())
        return 0.0;
    // The median: of an even count, the mean of the middle two.
    std::sort(ratios.begin(), ratios.end());
    const size_t half = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}
