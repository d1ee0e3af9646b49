// Costs of the kernel's hot paths: one measured call of a performance counter,
// the name hashes, and taking and dropping a shared string.
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "foundation/strings/shared_str.h"

#include <benchmark/benchmark.h>

static void BM_PerfSample(benchmark::State& state)
{
    static CPerfMonitor monitor("Bench_PerfSample");
    for (auto _ : state) {
        CPerfSample sample(monitor);
        benchmark::DoNotOptimize(monitor.m_samples);
    }
}
BENCHMARK(BM_PerfSample);

static void BM_NameCrc(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NameCrc("CEngineCore_ReadCVarValue"));
}
BENCHMARK(BM_NameCrc);

static void BM_SharedStrAssign(benchmark::State& state)
{
    CSharedStr keeper("m_max_dist");
    CSharedStr handle;
    for (auto _ : state) {
        handle = "m_max_dist";
        handle = nullptr;
    }
}
BENCHMARK(BM_SharedStrAssign);
