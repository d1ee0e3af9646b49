// One physics step of 1, 10 and 100 unit boxes resting on the ground, each held by four contacts
// made every step as the simulation plug-in makes them (friction mode 2, 30 sweeps of the
// Gauss-Seidel solver). Time per Step in µs; the counter allocs_per_step counts the allocation
// calls of a whole step cycle after warm-up (it must stay 0). The side-by-side figure against
// Debian's ODE comes with the matrix-form solvers.
#include "foundation/memory/malloc_wrap.h"
#include "physics/ph_fixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace phys_test;

class CRestingBoxes {
public:
    explicit CRestingBoxes(int count) : m_boxes(size_t(count))
    {
        m_manager.Reset();
        DefaultParams(m_manager);
        for (int i = 0; i < count; ++i) {
            auto& box = m_boxes[size_t(i)];
            box = std::make_unique<CPhBody>();
            SetBoxMass(*box, 1, Vec3(0.5f, 0.5f, 0.5f));
            m_manager.AddObject(box.get());
            box->SetTM(Translation(Vec3(float(i % 10) * 2, 0.49998f, float(i / 10) * 2)));
        }
    }

    // The caller's step cycle: contacts released and made again, then Step.
    void Step()
    {
        static const Vec3 kCorners[4] = {Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 0, -0.5f), Vec3(-0.5f, 0, 0.5f),
                                         Vec3(0.5f, 0, 0.5f)};
        const t_contact_material ground{1, 0, 0.5f};
        m_manager.ReleaseContacts();
        m_manager.ClearStepJoints();
        for (auto& box : m_boxes) {
            box->m_group = -1;
            const float depth = 0.5f - box->m_tm.m[7];
            for (const Vec3& corner : kCorners) {
                CollisionContact rec{Vec3(box->m_tm.m[3] + corner.x, 0, box->m_tm.m[11] + corner.z), Vec3(0, 1, 0),
                                     depth};
                m_manager.CreateContactEx(rec, rec.normal, depth, box.get(), &ground, nullptr, nullptr, 0);
            }
        }
        m_manager.ActivateContacts();
        m_manager.Step(1.0f / 60.0f);
    }

private:
    CPhManager m_manager;
    std::vector<std::unique_ptr<CPhBody>> m_boxes;
};

void BM_StepRestingBoxes(benchmark::State& state)
{
    CRestingBoxes world(int(state.range(0)));
    for (int i = 0; i < 10; ++i)
        world.Step();
    const uint32_t allocs_before = GetAllocCallCount();
    for (auto _ : state)
        world.Step();
    state.counters["allocs_per_step"] =
        benchmark::Counter(double(GetAllocCallCount() - allocs_before) / double(state.iterations()));
}
BENCHMARK(BM_StepRestingBoxes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
