// FitCameraDistance, as the third-person camera runs it every frame, against a fake physics
// context holding N bodies (boxes and cylinders in turn) beside the sweep and one across it at the
// far end, so that the bisection runs all 14 steps and each step tests every body before the wall.
// BM_FitCameraDistance is the full fitting; BM_FitCameraSeeThrough, its peer, walks the same
// bodies flagged see-through (0x20), so the ratio of the two is what the cone tests cost.
#include "support/physics/fake_sim_ctx.h"
#include "game/camera/cam_3rd_person_fit.h"

#include <benchmark/benchmark.h>

namespace {

FakeSimCtx MakeSweep(int count, uint32_t mask)
{
    FakeSimCtx ctx;
    ctx.answer_every_body = 1;  // every body reaches the cone tests, as before
    for (int i = 0; i < count - 1; ++i) {
        const float z = 1.0f + 14.0f * static_cast<float>(i) / static_cast<float>(count);
        const float side = (i & 1) ? 6.0f : -6.0f;
        ctx.bodies.push_back(FakeBody(Vec3(side, 0.0f, z), (i % 2) ? FakeShape(CDS_CYLINDER, {4.0f, 1.0f})
                                                                   : FakeBox(1.0f, 1.0f, 1.0f)));
    }
    ctx.bodies.push_back(FakeBody(Vec3(0.0f, 0.0f, 15.5f), FakeBox(20.0f, 20.0f, 0.5f)));
    for (CFakeRigid& body : ctx.bodies)
        body.mask = mask;
    return ctx;
}

void RunFit(benchmark::State& state, uint32_t mask)
{
    FakeSimCtx ctx = MakeSweep(static_cast<int>(state.range(0)), mask);
    const Vec3 anchor(0.5f, 2.0f, 0.0f), pivot(0.0f, 0.0f, 0.0f), back(0.0f, 0.0f, 1.0f);
    for (auto _ : state) {
        float fraction = 0.0f;
        benchmark::DoNotOptimize(FitCameraDistance(&ctx, anchor, pivot, back, 25.0f, 0.14f, 1.0f, &fraction));
        benchmark::DoNotOptimize(fraction);
    }
}

void BM_FitCameraDistance(benchmark::State& state) { RunFit(state, 0); }
void BM_FitCameraSeeThrough(benchmark::State& state) { RunFit(state, 0x20); }

}   // namespace

BENCHMARK(BM_FitCameraDistance)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitCameraSeeThrough)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
