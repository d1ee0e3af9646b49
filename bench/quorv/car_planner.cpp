// The AI driver's per-step cost: UpdateAIDriving on straight-ahead paths built from trajectories
// of 8 and 40 keys, at speeds 0, 20 and 60, the car standing at the path's start (so the path
// position stays near 0 and the path never ends). The fixed work is 10 bisection rounds, each an
// evaluation with up to 32 Newton steps of 5-point quadratures. Counter: us_per_update.
#include "cinematics/trajectory/trajectory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quorv/car/quorv_car.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_test_model.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

// Builds a two-wheeled car and a named road in a small test scene, then times repeated planning
// calls on that one car. The loop steps no physics, so the speed reaches the planner purely as an
// argument. The locals depend on one another: the context uses the scene, and the car is made from
// the model and the script, so the car is destroyed by hand while all of them still exist.
void CarPlanner(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const float speed = float(state.range(1));
    CQuorvPhysicsEngine engine;
    std::unique_ptr<CQuorvSimCtx> ctx(static_cast<CQuorvSimCtx*>(engine.CreateSimCtx()));
    CMultiFileSystem files{nullptr};
    CAnimEngine anim{&files};
    scene_support::CTestScene scene;
    ctx->SetScene(&scene);
    const std::string skeleton = "1 SKELETON \"chassis\" 1 { \"chassis\" 0 " + quorv_test::BoneRows(0, 0, 0) +
                                 " 2 { \"w_fl\" 1 " + quorv_test::BoneRows(1, 0.5f, 2) + " 0 } { \"w_rl\" 2 " +
                                 quorv_test::BoneRows(1, 0.5f, -2) + " 0 } } 0\n";
    auto model = quorv_test::MakeTestAnimModel(&anim, &scene, skeleton, "car.mdl");
    std::unique_ptr<CTrajectory> road(NewSceneObject<CTrajectory>(&scene));
    road->SetName("road");
    scene.Store(road.get());
    // Keys lie 10 units apart on z, while x cycles through 0, 0.3 and 0.6, so the path bends
    // slightly. Keys 0 to 3 have z = -22, -12, -2 and 8 and times -1 to 2; with 8 keys the last
    // one is at z = 48, time 6.
    for (int k = 0; k < keys; ++k) {
        CTrajectory::t_key_record key;
        key.position = Vec3(0.3f * float(k % 3), 0.5f, -2.0f + 10.0f * float(k - 2));
        key.time = float(k - 1);
        road->AddKey(key, 1);
    }
    // The part names must match the bones of the skeleton text above.
    const std::string script = "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car { "
                               "wheel(\"w_fl\", \"chassis\", 10, 1, 0.3, -0.3, 100, 5, 2) "
                               "wheel(\"w_rl\", \"chassis\", 10, 1, 0.3, -0.3, 100, 5, 2) "
                               "wheelset(0, 1, 50, 80, 200) } }";
    CSourceMem source;
    source.SetData(script.data(), script.size());
    CIStream stream;
    stream.OpenSource("car.pscript", &source, &g_TextLexer, 0);
    auto* car = static_cast<CQuorvCar*>(ctx->CreateCarFromStream(model.get(), &stream));
    // The null test comes first, so a failed car creation never reaches the driving call.
    if (!car || !car->StartAIDriving("road", 30, 1, 4, nullptr)) {
        state.SkipWithError("no car or no path");
        return;
    }
    float radius = 0.0f;
    uint32_t words = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        words += car->UpdateAIDriving(speed, 1.0f / 60.0f, &radius);
        benchmark::DoNotOptimize(radius);
    }
    // Wall time of the whole loop, setup excluded, is divided by the iteration count below.
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(words);
    state.counters["us_per_update"] = us / double(state.iterations());
    ctx->DestroyPhysObj(car);
    scene.RemoveObject(road.get());
}

} // namespace

BENCHMARK(CarPlanner)->ArgsProduct({{8, 40}, {0, 20, 60}})->Unit(benchmark::kMicrosecond);
