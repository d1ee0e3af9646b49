// Building collision trees: Build plus Serialize (bucket 10, as collision shapes
// do) over 1,000 and 10,000 random spheres, and BuildFromTriangles over 10,000
// random small triangles, in a cube of side 100. No other library builds this
// bottom-up format; the figures stand alone (time per build in ms; the counter
// words is the size of the serialised tree).
#include "collide/prim_types.h"
#include "collide/tree/tree_builder.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <vector>

namespace {

// Sphere records as collision shapes store them: code word with two extra words (tag, flags).
std::vector<int32_t> RandomSpheres(int count)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> position(0.0f, 100.0f), radius(0.2f, 1.5f);
    std::vector<int32_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(PrimCodeWord(PRIM_SPHERE, 2));
        for (float f : {position(random), position(random), position(random), radius(random)})
            words.push_back(std::bit_cast<int32_t>(f));
        words.push_back(i);
        words.push_back(0x400);
    }
    return words;
}

std::vector<float> RandomTriangles(int count)
{
    std::mt19937 random(54321);
    std::uniform_real_distribution<float> position(0.0f, 100.0f), offset(-1.0f, 1.0f);
    std::vector<float> floats;
    for (int i = 0; i < count; ++i) {
        const float x = position(random), y = position(random), z = position(random);
        for (int v = 0; v < 3; ++v)
            for (float c : {x, y, z})
                floats.push_back(c + offset(random));
    }
    return floats;
}

void BM_BuildSerializeSpheres(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<int32_t> records = RandomSpheres(count);
    std::vector<int32_t> out;
    CTreeBuilder builder;
    for (auto _ : state) {
        if (!builder.Build(records.data(), count, -1, -1.0f)) {
            state.SkipWithError("build failed");
            break;
        }
        out.resize(size_t(builder.GetSerializedSize(records.data(), 10)));
        benchmark::DoNotOptimize(builder.Serialize(records.data(), out.data(), 10));
    }
    state.counters["words"] = double(out.size());
}
BENCHMARK(BM_BuildSerializeSpheres)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildFromTriangles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<float> triangles = RandomTriangles(count);
    CTreeBuilder builder;
    for (auto _ : state) {
        if (!builder.BuildFromTriangles(triangles.data(), count)) {
            state.SkipWithError("build failed");
            break;
        }
        benchmark::DoNotOptimize(builder.CountLeaves(builder.GetRoot()));
    }
}
BENCHMARK(BM_BuildFromTriangles)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
