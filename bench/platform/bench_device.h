// What the platform's draw benchmarks share: a headless device and the
// timing of frames of draws.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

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

// Runs the timed frames (one untimed first: it builds programs and the GL
// implementation's state variants) and reports draws per second; answers
// the rate measured over real time.
template <class F>
double DrawFrames(benchmark::State& state, int draws_per_frame, F frame)
{
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double draws = double(state.iterations()) * draws_per_frame;
    state.SetItemsProcessed(int64_t(draws));
    state.counters["draws_per_s"] = benchmark::Counter(draws, benchmark::Counter::kIsRate);
    return seconds.count() > 0 ? draws / seconds.count() : 0.0;
}
