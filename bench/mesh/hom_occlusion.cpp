// The occlusion map's two hot paths on a synthetic 64 x 64 target whose left
// half is covered by a near occluder, so that about half of the random boxes
// are hidden (hidden_share):
// - box tests per second through the pyramid (CHOMTester::IsAABBVisible),
//   beside the peer that projects the same boxes with the same matrix and
//   compares their depth with every texel under their screen rectangle
//   (what the pyramid saves); tester_speedup is the peer's time per box over
//   the tester's;
// - the pyramid built from the target (BuildHOMPyramid), beside the peer that
//   reads the same texels once for their minimum and maximum
//   (std::minmax_element); build_to_scan is the build's time over the scan's.
#include "mesh/hom_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = CSyntheticHOM::kWidth;
constexpr int kBoxes = 4096;

double g_tester_ns = 0.0;
double g_build_ns = 0.0;

// Random boxes in front of the viewer, from 60 to 400 units away, 2 to 30 units wide.
std::vector<t_hom_aabb_query> RandomBoxes()
{
    std::mt19937 random(57);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(60.0f, 400.0f), size(1.0f, 15.0f);
    std::vector<t_hom_aabb_query> boxes;
    for (int i = 0; i < kBoxes; ++i) {
        const float z = depth(random), h = size(random);
        const Vec3 centre(unit(random) * 0.8f * z, unit(random) * 0.8f * z, z);
        boxes.push_back(BoxQuery(Vec3(centre.x - h, centre.y - h, centre.z - h),
                                 Vec3(centre.x + h, centre.y + h, centre.z + h)));
    }
    return boxes;
}

CSyntheticHOM& HalfCovered()
{
    static CSyntheticHOM hom = [] {
        CSyntheticHOM made;
        made.Fill(0, 0, kWidth / 2, kWidth, EncodeHOMDepth(50.0f * 0.00001f));
        return made;
    }();
    return hom;
}

template <typename TRun>
double NanosecondsPer(benchmark::State& state, double items_per_iteration, TRun run)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double items = double(state.iterations()) * items_per_iteration;
    state.SetItemsProcessed(int64_t(items));
    return items > 0 ? elapsed.count() / items : 0.0;
}

void BM_IsAABBVisible(benchmark::State& state)
{
    CSyntheticHOM& hom = HalfCovered();
    const std::vector<t_hom_aabb_query> boxes = RandomBoxes();
    int hidden = 0;
    g_tester_ns = NanosecondsPer(state, kBoxes, [&] {
        hidden = 0;
        for (const t_hom_aabb_query& box : boxes)
            hidden += hom.Visible(box) ? 0 : 1;
        benchmark::DoNotOptimize(hidden);
    });
    state.counters["hidden_share"] = double(hidden) / kBoxes;
}

// The peer: the box's corners projected, its nearest depth, and every texel of its screen rectangle.
int BruteForceVisible(const Matrix44& m, const std::vector<uint32_t>& texels, const t_hom_aabb_query& box)
{
    float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {i & 1 ? box.max[0] : box.min[0], i & 2 ? box.max[1] : box.min[1],
                            i & 4 ? box.max[2] : box.min[2]};
        float c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = m.m[4 * r] * p[0] + m.m[4 * r + 1] * p[1] + m.m[4 * r + 2] * p[2] + m.m[4 * r + 3];
        const float x = std::clamp(c[0] / c[3], 0.0f, 0.9999f) * kWidth;
        const float y = std::clamp(c[1] / c[3], 0.0f, 0.9999f) * kWidth;
        lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
        lo[2] = std::min(lo[2], c[2] / c[3]), lo[3] = std::min(lo[3], c[3]);
    }
    const int x0 = int(std::ceil(lo[0])), x1 = int(std::ceil(hi[0])) - 1;
    const int y0 = int(std::ceil(lo[1])), y1 = int(std::ceil(hi[1])) - 1;
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const uint32_t depth = EncodeHOMDepth(std::clamp(lo[2] * lo[3] * 0.00001f, 0.0f, 0.999999f));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (depth <= texels[size_t(y * kWidth + x)])
                return 1;
    return 0;
}

void BM_BruteForceTexelTest(benchmark::State& state)
{
    CSyntheticHOM& hom = HalfCovered();
    const std::vector<t_hom_aabb_query> boxes = RandomBoxes();
    Matrix44 scale_bias;
    scale_bias.SetIdentity();
    scale_bias.m[0] = 0.5f, scale_bias.m[3] = 0.5f, scale_bias.m[5] = -0.5f, scale_bias.m[7] = 0.5f;
    const Matrix44 m = scale_bias.Multiply(PerspectiveFov90(CSyntheticHOM::kNear, 1000.0f));
    int hidden = 0;
    const double ns = NanosecondsPer(state, kBoxes, [&] {
        hidden = 0;
        for (const t_hom_aabb_query& box : boxes)
            hidden += BruteForceVisible(m, hom.m_texels, box) ? 0 : 1;
        benchmark::DoNotOptimize(hidden);
    });
    state.counters["hidden_share"] = double(hidden) / kBoxes;
    if (g_tester_ns > 0 && ns > 0)
        state.counters["tester_speedup"] = ns / g_tester_ns;
}

void BM_BuildHOMPyramid(benchmark::State& state)
{
    CSyntheticHOM hom;
    std::mt19937 random(7);
    for (uint32_t& texel : hom.m_texels)
        texel = random();
    g_build_ns = NanosecondsPer(state, 1, [&] {
        hom.Build();
        benchmark::ClobberMemory();
    });
}

void BM_TexelMinMaxScan(benchmark::State& state)
{
    std::vector<uint32_t> texels(size_t(kWidth) * kWidth);
    std::mt19937 random(7);
    for (uint32_t& texel : texels)
        texel = random();
    const double ns = NanosecondsPer(state, 1, [&] {
        const auto extremes = std::minmax_element(texels.begin(), texels.end());
        benchmark::DoNotOptimize(extremes);
    });
    if (g_build_ns > 0 && ns > 0)
        state.counters["build_to_scan"] = g_build_ns / ns;
}

BENCHMARK(BM_IsAABBVisible)->UseRealTime();
BENCHMARK(BM_BruteForceTexelTest)->UseRealTime();
BENCHMARK(BM_BuildHOMPyramid)->UseRealTime();
BENCHMARK(BM_TexelMinMaxScan)->UseRealTime();

} // namespace
