// The simulation step beside Debian's ODE (double precision) in the same run.
//
// BM_BroadPhase/mode: the broad phase alone over 10,000 random boxes (sizes 1 to 6, over 400 x 40
// x 400 units), half of them moving, all in the context's moving-body grid; ours is the variant of
// the mode (0-6; 5 and 6 are one variant), handing its pairs to a counter instead of the narrow
// phase. ODE's peers are the same boxes as geoms without bodies in a dSweepAndPruneSpace and in a
// dHashSpace, collided with dSpaceCollide and a counting callback; category bits keep two resting
// boxes from pairing, as ours never pairs them. Neither side moves a box, so both pass over the
// same settled state (ODE's boxes keep their bounds; our sorted list stays sorted).
// Counters: us of thread CPU time per pass on each side, ratio_sap and ratio_hash = ours / ODE,
// the pairs each side found (they must agree) and our allocations per pass after the first.
//
// BM_DropStep/mode: 1,000 unit boxes (mass 1) in two layers dropped from 2 to 5 units onto a
// static ground of 400 tiles (20 x 20 tiles of 5 x 5), one Step of 1/60 s per frame with the
// broad-phase mode set. ODE's peer is the same scene: tiles as geoms without bodies, boxes with
// bodies of the same mass unit in a dHashSpace, dSpaceCollide with dCollide (up to 4 contacts a
// pair, none between two disabled or bodiless geoms) into contact joints, then dWorldQuickStep
// with 30 iterations, auto-disable on below 0.5 (our bodies' sleep threshold). Counters: us per
// frame during the fall (frames 1-20) and after settling (frames 301-400) on each side with their
// ratios, our allocations per frame after settling, and the boxes' mean height at the end on each
// side (about 1: half the boxes at 0.5, half at 1.5, when both sides rest on the ground).
#include "ode_world.h"
#include "thread_clock.h"

#include "foundation/memory/malloc_wrap.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned long kCategoryMoving = 1, kCategoryResting = 2;
constexpr float kFrame = 1.0f / 60;

Matrix44 StepBoxAt(const Vec3& at)
{
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(at);
    return tm;
}

// ---- the broad phase alone ----

constexpr int kRandomBoxes = 10000;

// A context whose narrow phase only counts the pairs.
class CPairCountingCtx : public CQuorvSimCtx {
public:
    using CQuorvSimCtx::CQuorvSimCtx;
    int HandPairToNarrowPhase(const SubdivEntry*, const SubdivEntry*) override
    {
        ++m_pairs;
        return 1;
    }
    int64_t m_pairs = 0;
};

struct t_random_boxes {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    std::unique_ptr<CPairCountingCtx> ctx;
    dSpaceID sap = nullptr, hash = nullptr;

    t_random_boxes()
    {
        subdiv.m_lo = Vec3(-200, 0, -200);
        subdiv.m_hi = Vec3(200, 40, 200);
        scene.m_subdivision = &subdiv;
        ctx = std::make_unique<CPairCountingCtx>(nullptr, engine.get());
        ctx->SetScene(&scene);
        ctx->BuildDynamicSubdiv();
        dInitODE2(0);
        sap = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
        hash = dHashSpaceCreate(nullptr);
        dHashSpaceSetLevels(hash, -1, 4);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-197, 197), y(3, 37), size(1, 6);
        for (int i = 0; i < kRandomBoxes; ++i) {
            const Vec3 at(x(random), y(random), x(random)), extent(size(random), size(random), size(random));
            auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 1));
            body->SetPrimitiveBox(Vec3Scale(extent, 0.5f));
            body->SetWorldTM(StepBoxAt(at));
            ctx->AddToSubdiv(body, body->GetPrimitiveRoot(), 0, 0.0f);
            const bool moving = i % 2 == 0;
            if (moving)
                ctx->ListMovingBody(body);
            else
                body->ClearMoving();
            for (dSpaceID space : {sap, hash}) {
                dGeomID geom = dCreateBox(space, extent.x, extent.y, extent.z);
                dGeomSetPosition(geom, at.x, at.y, at.z);
                dGeomSetCategoryBits(geom, moving ? kCategoryMoving : kCategoryResting);
                dGeomSetCollideBits(geom, moving ? kCategoryMoving | kCategoryResting : kCategoryMoving);
            }
        }
    }
    ~t_random_boxes()
    {
        dSpaceDestroy(sap);
        dSpaceDestroy(hash);
        dCloseODE();
        int32_t cursor = -1;
        while (CQuorvRBody* body = ctx->GetFirstBody(&cursor))
            ctx->DestroyPhysObj(body);
    }
};

void CountOdePair(void* data, dGeomID, dGeomID) { ++*static_cast<int64_t*>(data); }

int RunBroadPhase(CQuorvSimCtx& ctx, int mode)
{
    switch (mode) {
    case kBroadPhaseVarianceSplit: return ctx.PruneVarianceSplit();
    case kBroadPhaseCentreSplit: return ctx.PruneCentreSplit();
    case kBroadPhaseSortedList: return ctx.PruneSortedList();
    case kBroadPhaseDynamicGrid: return ctx.PruneDynamicGrid();
    case kBroadPhaseSortedArray: return ctx.PruneSortedArray();
    default: return ctx.PruneSplitArrays();
    }
}

void BM_BroadPhase(benchmark::State& state)
{
    static t_random_boxes boxes;
    const int mode = int(state.range(0));
    CPairCountingCtx& ctx = *boxes.ctx;
    RunBroadPhase(ctx, mode);  // the scratch grows, the list and axes settle
    RunBroadPhase(ctx, mode);
    double ours = 0, sap = 0, hash = 0;
    int64_t pairs_sap = 0, pairs_hash = 0;
    uint32_t allocs = 0;
    ctx.m_pairs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        RunBroadPhase(ctx, mode);
        const double after_ours = ThreadNanoseconds();
        allocs += GetAllocCallCount() - before;
        dSpaceCollide(boxes.sap, &pairs_sap, CountOdePair);
        const double after_sap = ThreadNanoseconds();
        dSpaceCollide(boxes.hash, &pairs_hash, CountOdePair);
        const double after_hash = ThreadNanoseconds();
        ours += after_ours - start;
        sap += after_sap - after_ours;
        hash += after_hash - after_sap;
    }
    const double runs = double(state.iterations());
    state.counters["us_ours"] = ours / runs / 1000.0;
    state.counters["us_sap"] = sap / runs / 1000.0;
    state.counters["us_hash"] = hash / runs / 1000.0;
    state.counters["ratio_sap"] = ours / sap;
    state.counters["ratio_hash"] = ours / hash;
    state.counters["pairs_ours"] = double(ctx.m_pairs) / runs;
    state.counters["pairs_sap"] = double(pairs_sap) / runs;
    state.counters["pairs_hash"] = double(pairs_hash) / runs;
    state.counters["allocs_per_pass"] = double(allocs) / runs;
}
BENCHMARK(BM_BroadPhase)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// ---- the whole step ----

constexpr int kTiles = 20;          // a side
constexpr float kTileSize = 5.0f;
constexpr int kColumns = 25, kRows = 20;  // two boxes a column
constexpr float kColumnSpacing = 3.8f;
constexpr int kFallFrames = 20;
constexpr int kSettleFrames = 300;
constexpr int kRestFrames = 100;

struct t_drop_scene {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    std::unique_ptr<CQuorvSimCtx> ctx;
    std::vector<CQuorvRBody*> boxes;
    std::vector<Vec3> starts;

    t_drop_scene()
    {
        subdiv.m_lo = Vec3(-60, -5, -60);
        subdiv.m_hi = Vec3(60, 40, 60);
        scene.m_subdivision = &subdiv;
        ctx.reset(static_cast<CQuorvSimCtx*>(engine->CreateSimCtx()));
        ctx->SetScene(&scene);
        const float ground = float(kTiles) * kTileSize * 0.5f;
        for (int i = 0; i < kTiles; ++i) {
            for (int k = 0; k < kTiles; ++k) {
                auto* tile = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
                tile->SetPrimitiveBox(Vec3(kTileSize * 0.5f, 0.5f, kTileSize * 0.5f));
                tile->SetWorldTM(StepBoxAt(Vec3(-ground + kTileSize * (float(i) + 0.5f), -0.5f,
                                                -ground + kTileSize * (float(k) + 0.5f))));
            }
        }
        for (int c = 0; c < kColumns * kRows; ++c) {
            const float x = -0.5f * kColumnSpacing * float(kColumns - 1) + kColumnSpacing * float(c % kColumns);
            const float z = -0.5f * kColumnSpacing * float(kRows - 1) + kColumnSpacing * float(c / kColumns);
            for (int level = 0; level < 2; ++level) {
                const Vec3 at(x, 2.5f + 2.5f * float(level), z);
                auto* box = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 4));
                box->SetMass(1.0f);
                box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
                box->SetWorldTM(StepBoxAt(at));
                // Bodies start asleep: a small push wakes them.
                const Vec3 push(0, -0.01f, 0);
                box->SetVelocity(&push, nullptr);
                boxes.push_back(box);
                starts.push_back(at);
            }
        }
        ctx->Prepare();
    }
    float MeanHeight() const
    {
        double sum = 0;
        for (const CQuorvRBody* box : boxes)
            sum += box->worldTM.m[7];
        return float(sum / double(boxes.size()));
    }
};

struct t_ode_drop {
    dWorldID world;
    dSpaceID space;
    dJointGroupID group;
    std::vector<dBodyID> bodies;

    explicit t_ode_drop(const t_drop_scene& scene)
    {
        dInitODE2(0);
        world = NewPeerWorld();
        // Asleep below the speed our bodies sleep below (the context's physics_autosleepthreshold).
        dWorldSetAutoDisableFlag(world, 1);
        dWorldSetAutoDisableLinearThreshold(world, 0.5);
        dWorldSetAutoDisableAngularThreshold(world, 0.5);
        space = dHashSpaceCreate(nullptr);
        group = dJointGroupCreate(0);
        const float ground = float(kTiles) * kTileSize * 0.5f;
        for (int i = 0; i < kTiles; ++i) {
            for (int k = 0; k < kTiles; ++k) {
                dGeomID tile = dCreateBox(space, kTileSize, 1, kTileSize);
                dGeomSetPosition(tile, -ground + kTileSize * (float(i) + 0.5f), -0.5, -ground + kTileSize * (float(k) + 0.5f));
                dGeomSetCategoryBits(tile, kCategoryResting);
                dGeomSetCollideBits(tile, kCategoryMoving);
            }
        }
        for (const Vec3& at : scene.starts) {
            dBodyID body = NewPeerUnitBox(world, at);
            dGeomID geom = dCreateBox(space, 1, 1, 1);
            dGeomSetBody(geom, body);
            dGeomSetCategoryBits(geom, kCategoryMoving);
            dGeomSetCollideBits(geom, kCategoryMoving | kCategoryResting);
            bodies.push_back(body);
        }
    }
    ~t_ode_drop()
    {
        dJointGroupDestroy(group);
        dSpaceDestroy(space);
        dWorldDestroy(world);
        dCloseODE();
    }
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* self = static_cast<t_ode_drop*>(data);
        dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
        if ((!ba || !dBodyIsEnabled(ba)) && (!bb || !dBodyIsEnabled(bb)))
            return;
        dContactGeom found[4];
        const int count = dCollide(a, b, 4, found, sizeof(dContactGeom));
        for (int i = 0; i < count; ++i) {
            dContact contact{};
            contact.surface.mode = dContactBounce | dContactApprox1;
            contact.surface.mu = 0.1;
            contact.surface.bounce = 0.01;
            contact.geom = found[i];
            dJointAttach(dJointCreateContact(self->world, self->group, &contact), ba, bb);
        }
    }
    void Step()
    {
        dSpaceCollide(space, this, Near);
        dWorldQuickStep(world, kFrame);
        dJointGroupEmpty(group);
    }
    float MeanHeight() const
    {
        double sum = 0;
        for (dBodyID body : bodies)
            sum += dBodyGetPosition(body)[1];
        return float(sum / double(bodies.size()));
    }
};

void BM_DropStep(benchmark::State& state)
{
    const int32_t saved = g_broadPhaseMode;
    g_broadPhaseMode = int32_t(state.range(0));
    for (auto _ : state) {
        t_drop_scene scene;
        t_ode_drop ode(scene);
        double ours_fall = 0, ode_fall = 0, ours_rest = 0, ode_rest = 0;
        uint32_t allocs = 0;
        for (int frame = 1; frame <= kSettleFrames + kRestFrames; ++frame) {
            const bool rest = frame > kSettleFrames;
            const uint32_t before = GetAllocCallCount();
            const double start = ThreadNanoseconds();
            scene.ctx->Step(kFrame, nullptr);
            const double middle = ThreadNanoseconds();
            if (rest)
                allocs += GetAllocCallCount() - before;
            ode.Step();
            const double end = ThreadNanoseconds();
            if (frame <= kFallFrames)
                ours_fall += middle - start, ode_fall += end - middle;
            if (rest)
                ours_rest += middle - start, ode_rest += end - middle;
        }
        state.counters["us_ours_fall"] = ours_fall / kFallFrames / 1000.0;
        state.counters["us_ode_fall"] = ode_fall / kFallFrames / 1000.0;
        state.counters["ratio_fall"] = ours_fall / ode_fall;
        state.counters["us_ours_rest"] = ours_rest / kRestFrames / 1000.0;
        state.counters["us_ode_rest"] = ode_rest / kRestFrames / 1000.0;
        state.counters["ratio_rest"] = ours_rest / ode_rest;
        state.counters["allocs_per_frame"] = double(allocs) / kRestFrames;
        state.counters["height_ours"] = scene.MeanHeight();
        state.counters["height_ode"] = ode.MeanHeight();
    }
    g_broadPhaseMode = saved;
}
BENCHMARK(BM_DropStep)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
