// The physics particle system's step beside Bullet's soft body (libbullet, benchmark only) on the
// same cloth: a 100 x 100 grid of particles 1 unit apart in the x-y plane, neighbours joined by
// rigid links (Bullet: structural links of the patch), the top row pinned, 5 relaxation
// iterations, gravity (0, -98, 0), nothing to collide with. A second benchmark steps 2,000 free
// particles in a cube with pairs on (ours alone: the pair search and its links).
// Counters: us of thread CPU time per step on each side, ratio = ours / Bullet, our allocations
// per step after the warm-up, and the cloth's lowest point on each side (both must hang alike).
#include "thread_clock.h"

#include "foundation/memory/malloc_wrap.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Steps one cloth in two solvers in turn and compares their cost, then times our particle system
// alone on a loose cloud. Each side is a struct whose constructor builds the full scene, so the
// benchmarks only warm up, step and report. Both cloths share the constants below, and a change to
// the grid, the iteration count or the step therefore reaches both sides. The cloud benchmark
// reuses our struct for its engine and context but sets up its particle system again.
constexpr int kSide = 100;
constexpr int kIterations = 5;
constexpr float kStep = 1.0f / 60;
// Half a second of simulated time at 60 steps per second, run before any figure is taken.
constexpr int kWarmUp = 30;

using PS = CQuorvParticleSystem;

// Members are built in this order and destroyed in reverse, so the context goes before the engine
// that made it. The system is a plain pointer obtained from the context and is not released here.
struct t_ours {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    PS* system = ctx->CreateParticleSystem();

    t_ours()
    {
        system->Init(kSide * kSide);
        system->Settings().iterations = kIterations;
        system->Settings().flags = 0;  // no world, no pairs
        system->Settings().sleepSpeed = 0.0f;
        for (int row = 0; row < kSide; ++row) {
            for (int col = 0; col < kSide; ++col) {
                const int32_t i = system->AddParticle(Vec3(float(col), float(kSide - row), 0.0f));
                // The top row is pinned by leaving PF_DYNAMIC out of its flags. The setter is
                // given the mask shifted right by four bits.
                if (row == 0)
                    system->SetParticleFlagBits(i, (PS::PF_CREATED & ~uint32_t(PS::PF_DYNAMIC)) >> 4);
            }
        }
        PS::t_link rigid;
        rigid.kind = PS::LINK_RIGID;
        rigid.param = 1.0f;
        for (int row = 0; row < kSide; ++row) {
            for (int col = 0; col < kSide; ++col) {
                // This relies on AddParticle having numbered the particles row by row from 0: row
                // 2, column 5 is particle 205, its right neighbour 206 and the one below it 305.
                const int32_t i = row * kSide + col;
                // The last column has no right neighbour and the last row none below, which leaves
                // 9,900 links each way, 19,800 in all.
                if (col + 1 < kSide)
                    system->SetLink(system->AddLink(i, i + 1), rigid);
                if (row + 1 < kSide)
                    system->SetLink(system->AddLink(i, i + kSide), rigid);
            }
        }
    }
    float Lowest() const
    {
        float low = 1e9f;
        for (int32_t i = 0; i < system->GetCount(); ++i)
            low = std::min(low, system->GetParticle(i).position.y);
        return low;
    }
};

// The world keeps pointers to the four members declared before it, so it must stay last among
// them: it is then built after them and destroyed first.
struct t_bullet {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSoftBody* cloth = nullptr;

    t_bullet()
    {
        world.setGravity(btVector3(0, -98, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        // Bullet's soft bodies take their gravity from this info block, not from the world's own
        // setting, so both are set.
        info.m_gravity = btVector3(0, -98, 0);
        info.m_sparsesdf.Initialize();
        const float top = float(kSide), right = float(kSide - 1);
        // The corners span x from 0 to 99 and y from 100 down to 1, the same places as our
        // particles. The last two arguments ask for no fixed corners and no diagonal links.
        cloth = btSoftBodyHelpers::CreatePatch(info, btVector3(0, top, 0), btVector3(right, top, 0),
                                               btVector3(0, 1, 0), btVector3(right, 1, 0), kSide, kSide, 0, false);
        // The patch numbers its nodes from the first edge on, so nodes 0 to 99 are the top row;
        // zero mass makes a node immovable in Bullet.
        for (int col = 0; col < kSide; ++col)
            cloth->setMass(col, 0);  // the top row
        cloth->m_cfg.piterations = kIterations;
        cloth->m_cfg.kDP = 0.01f;
        world.addSoftBody(cloth);
    }
    ~t_bullet()
    {
        // The world does not own the cloth, and its own destructor runs after this body, so the
        // cloth must leave the world before it is deleted.
        world.removeSoftBody(cloth);
        delete cloth;
    }
    float Lowest() const
    {
        float low = 1e9f;
        for (int i = 0; i < cloth->m_nodes.size(); ++i)
            low = std::min(low, float(cloth->m_nodes[i].m_x.y()));
        return low;
    }
};

void BM_Cloth(benchmark::State& state)
{
    t_ours ours;
    t_bullet bullet;
    for (int i = 0; i < kWarmUp; ++i) {
        ours.system->Step(kStep);
        // With zero as the maximum of sub-steps, Bullet takes a single step of exactly the given
        // length instead of splitting or saving up time.
        bullet.world.stepSimulation(kStep, 0, kStep);
    }
    double mine = 0, theirs = 0;
    uint32_t allocs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        ours.system->Step(kStep);
        // One clock reading ends our share and starts Bullet's. The allocation difference is taken
        // before Bullet steps, so it covers our step alone.
        const double middle = ThreadNanoseconds();
        allocs += GetAllocCallCount() - before;
        bullet.world.stepSimulation(kStep, 0, kStep);
        theirs += ThreadNanoseconds() - middle;
        mine += middle - start;
    }
    const double runs = double(state.iterations());
    state.counters["us_ours"] = mine / runs / 1000.0;
    state.counters["us_bullet"] = theirs / runs / 1000.0;
    state.counters["ratio"] = mine / theirs;
    state.counters["allocs_per_step"] = double(allocs) / runs;
    // Both cloths have taken the same number of steps by now, so their lowest points can be
    // compared.
    state.counters["lowest_ours"] = ours.Lowest();
    state.counters["lowest_bullet"] = bullet.Lowest();
}
BENCHMARK(BM_Cloth)->Unit(benchmark::kMicrosecond);

void BM_FreeParticlesWithPairs(benchmark::State& state)
{
    t_ours scene;
    PS& system = *scene.system;
    system.Init(2000);
    // The constructor changed the settings for the cloth, so they go back to their defaults before
    // this scene's own values are set.
    system.Settings() = PS::t_settings{};
    system.Settings().flags = PS::SF_PAIRS;
    system.Settings().gravity = Vec3();
    system.Settings().sleepSpeed = 0.0f;
    // The fixed seed repeats the same cloud on every run of a build. With 2,000 particles in a
    // cube of side 40, each has about 32 cubic units, a spacing of roughly 3.2.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.0f, 40.0f);
    for (int i = 0; i < 2000; ++i)
        system.AddParticle(Vec3(place(random), place(random), place(random)));
    for (int i = 0; i < kWarmUp; ++i)
        system.Step(kStep);
    double mine = 0;
    uint32_t allocs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        system.Step(kStep);
        mine += ThreadNanoseconds() - start;
        allocs += GetAllocCallCount() - before;
    }
    const double runs = double(state.iterations());
    state.counters["us_ours"] = mine / runs / 1000.0;
    state.counters["allocs_per_step"] = double(allocs) / runs;
    // This is the pair count after the last step, not an average over the run.
    state.counters["pairs"] = double(system.GetPairCount());
}
BENCHMARK(BM_FreeParticlesWithPairs)->Unit(benchmark::kMicrosecond);

}  // namespace
