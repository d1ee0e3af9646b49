// Editing a 1024 x 1024 blend map texel by texel: one layer written through
// CBlendMap::SetValue in one edit (nanoseconds per texel), beside the same
// weights converted and stored by a plain loop into a 32-bit texel buffer
// (the peer: what the editing costs above the bare byte store).
// set_value_to_store is the map's time per texel as a multiple of the peer's.
#include "foundation/kernel/kernel.h"
#include "render/blend_map/blend_map.h"
#include "support/render/memory_surface.h"
#include "support/render/recording_rend_device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kSize = 1024;

double g_set_value_ns = 0.0;

// The weight written at a texel.
float Weight(int x, int y) { return float((x + y) & 255) / 256.0f - 0.25f; }

// Runs the iterations and reports nanoseconds per texel → that figure.
template <typename TEdit>
double PerTexel(benchmark::State& state, TEdit edit)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        edit();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double texels = double(state.iterations()) * kSize * kSize;
    const double ns = texels > 0 ? elapsed.count() / texels : 0.0;
    state.counters["ns_per_texel"] = ns;
    state.SetItemsProcessed(int64_t(texels));
    return ns;
}

void BM_BlendMapSetValue(benchmark::State& state)
{
    static const bool started = (KernelStartup(), true);
    (void)started;
    CMemorySurfaceCore core;
    CRecordingRendDevice device;
    CBlendMap map(&core, &device);
    map.Create(kSize);
    g_set_value_ns = PerTexel(state, [&] {
        map.BeginEdit();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                map.SetValue(0, x, y, Weight(x, y));
        map.EndEdit(nullptr);
        benchmark::ClobberMemory();
    });
}

void BM_PlainByteStore(benchmark::State& state)
{
    std::vector<uint32_t> texels(size_t(kSize) * kSize, 0x00808080);
    auto* bytes = reinterpret_cast<uint8_t*>(texels.data());
    const double ns = PerTexel(state, [&] {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const float scaled = Weight(x, y) * 128.0f + 127.0f;
                bytes[(size_t(y) * kSize + size_t(x)) * 4] =
                    !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : uint8_t(scaled);
            }
        }
        benchmark::ClobberMemory();
    });
    if (g_set_value_ns > 0 && ns > 0)
        state.counters["set_value_to_store"] = g_set_value_ns / ns;
}

BENCHMARK(BM_BlendMapSetValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainByteStore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
