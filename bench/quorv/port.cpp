// The physics step of a simulation context (StepPhysics) beside Debian's ODE (double precision,
// dWorldQuickStep with 30 iterations) on the same scene: 10, 100 and 1,000 unit boxes resting in
// piles three high on a static floor, kept awake, with the same precomputed contact set (four
// corners under every box, against the box below or the floor) given to both sides every sub-step,
// each corner where the box now has it, with its depth below the face under it (corners more
// than 0.01 above it make none): into the collision cache for ours (not timed), as contact joints
// of a joint group for ODE (timed, since creating them is part of its step).
// Counters: us of thread CPU time per sub-step on each side, ratio = ours / ODE, the share of our
// step spent outside the solver section (start, wakeup, contacts and end against all five), our
// allocations per step after the warm-up, the contacts each side got per step and how far a box
// drifted from its place on each side, in all and sideways (a pile that fell would time another
// scene; a resting pile must not creep).
#include "ode_world.h"
#include "thread_clock.h"

#include "foundation/memory/malloc_wrap.h"
#include "physics/core/ph_manager.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kPileHeight = 3;
constexpr float kSpacing = 1.5f;
constexpr float kStep = 1.0f / 60;
constexpr int kWarmUp = 60;

struct t_port_contact {
    int upper;     // box index
    int lower;     // box index, -1 the floor
    Vec3 corner;   // a bottom corner in the upper box's frame
};

// Corners further above the face than this make no contact (a narrow phase would find none).
constexpr float kPortSeparation = 0.01f;

// The contact of one bottom corner of the upper box (its world position) with the top face of
// the lower box (its centre; the floor's face at 0): the normal towards the upper box and the
// corner's depth below that face.
CollisionContact PortContact(const Vec3& corner, const Vec3* lower)
{
    CollisionContact contact;
    contact.position = corner;
    contact.normal = Vec3(0, 1, 0);
    contact.depth = (lower ? lower->y + 0.5f : 0.0f) - corner.y;
    return contact;
}

// How far a box is from its place: all the way, or only sideways (a resting box sinks by the
// contact slop at every level of its pile, which is no creep).
float PortDrift(const Vec3& at, const Vec3& place, bool sideways)
{
    Vec3 d = Vec3Sub(at, place);
    if (sideways)
        d.y = 0;
    return Vec3Length(d);
}

struct t_port_scene {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    CQuorvRBody* floor = nullptr;
    std::vector<CQuorvRBody*> boxes;
    std::vector<Vec3> places;
    std::vector<t_port_contact> contacts;

    explicit t_port_scene(int count)
    {
        floor = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
        floor->SetPrimitiveBox(Vec3(1000, 1, 1000));
        floor->SetWorldTM(At(Vec3(0, -1, 0)));
        const int columns = (count + kPileHeight - 1) / kPileHeight;
        const int side = int(std::ceil(std::sqrt(double(columns))));
        for (int i = 0; i < count; ++i) {
            const int column = i / kPileHeight, level = i % kPileHeight;
            const Vec3 at(float(column % side) * kSpacing, 0.5f + float(level), float(column / side) * kSpacing);
            auto* box = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 4));
            box->SetMass(1.0f);
            box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
            box->SetWorldTM(At(at));
            box->SyncPhysObject();
            // Kept awake: the step then solves the whole pile every time.
            box->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_AUTOSLEEP | PHYSICS::PH_OBJ_SLEEPING);
            boxes.push_back(box);
            places.push_back(at);
            for (int corner = 0; corner < 4; ++corner) {
                const Vec3 offset((corner & 1) ? 0.5f : -0.5f, -0.5f, (corner & 2) ? 0.5f : -0.5f);
                contacts.push_back({i, level == 0 ? -1 : i - 1, offset});
            }
        }
    }
    ~t_port_scene()
    {
        int32_t cursor = -1;
        while (CQuorvRBody* body = ctx->GetFirstBody(&cursor))
            ctx->DestroyPhysObj(body);
    }
    static Matrix44 At(const Vec3& at)
    {
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        return tm;
    }
    // What the sub-step does before the physics step: the cache refilled and every box listed.
    int64_t made = 0;  // contacts given to the cache
    void PrepareSubStep()
    {
        CQuorvColCache* cache = ctx->GetColCache();
        for (CQuorvRBody* box : boxes)
            cache->ForgetBodyPairs(box);
        for (const t_port_contact& c : contacts) {
            CQuorvRBody* upper = boxes[size_t(c.upper)];
            CQuorvRBody* lower = c.lower < 0 ? nullptr : boxes[size_t(c.lower)];
            const Vec3 below = lower ? lower->worldTM.GetTranslation() : Vec3();
            const CollisionContact contact = PortContact(upper->worldTM.TransformPoint(c.corner), lower ? &below : nullptr);
            if (contact.depth > -kPortSeparation) {
                // Keyed by the corner, as the narrow phase keys a box's contacts by their features.
                ctx->AddBodyContact(upper, lower ? lower : floor, contact, uint32_t(&c - contacts.data()) % 4 + 1);
                ++made;
            }
        }
        ctx->ClearMovingList();
        for (CQuorvRBody* box : boxes)
            ctx->ListMovingBody(box);
    }
    float Drift(bool sideways = false) const
    {
        float worst = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            worst = std::fmax(worst, PortDrift(boxes[i]->worldTM.GetTranslation(), places[i], sideways));
        return worst;
    }
};

struct t_ode_pile {
    dWorldID world;
    dJointGroupID group;
    std::vector<dBodyID> bodies;
    int64_t made = 0;  // contact joints created

    explicit t_ode_pile(const t_port_scene& scene)
    {
        dInitODE2(0);
        world = NewPeerWorld();
        dWorldSetAutoDisableFlag(world, 0);
        group = dJointGroupCreate(0);
        for (const Vec3& at : scene.places)
            bodies.push_back(NewPeerUnitBox(world, at));
    }
    ~t_ode_pile()
    {
        dJointGroupDestroy(group);
        dWorldDestroy(world);
        dCloseODE();
    }
    void Step(const t_port_scene& scene)
    {
        for (const t_port_contact& c : scene.contacts) {
            const Vec3 below = c.lower < 0 ? Vec3() : Position(c.lower);
            dVector3 corner;
            dBodyGetRelPointPos(bodies[size_t(c.upper)], c.corner.x, c.corner.y, c.corner.z, corner);
            const Vec3 at{float(corner[0]), float(corner[1]), float(corner[2])};
            const CollisionContact point = PortContact(at, c.lower < 0 ? nullptr : &below);
            if (!(point.depth > -kPortSeparation))
                continue;
            ++made;
            dContact contact{};
            contact.surface.mode = dContactBounce | dContactApprox1;
            contact.surface.mu = 0.1;
            contact.surface.bounce = 0.01;
            contact.geom.pos[0] = point.position.x;
            contact.geom.pos[1] = point.position.y;
            contact.geom.pos[2] = point.position.z;
            contact.geom.normal[1] = 1;
            contact.geom.depth = point.depth;
            dJointID joint = dJointCreateContact(world, group, &contact);
            dJointAttach(joint, bodies[size_t(c.upper)], c.lower < 0 ? nullptr : bodies[size_t(c.lower)]);
        }
        dWorldQuickStep(world, kStep);
        dJointGroupEmpty(group);
    }
    Vec3 Position(int index) const
    {
        const dReal* p = dBodyGetPosition(bodies[size_t(index)]);
        return Vec3(float(p[0]), float(p[1]), float(p[2]));
    }
    float Drift(const t_port_scene& scene, bool sideways = false) const
    {
        float worst = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
            worst = std::fmax(worst, PortDrift(Position(int(i)), scene.places[i], sideways));
        return worst;
    }
};

uint64_t PortSectionTicks(const CQuorvSimCtx& ctx, int first, int last)
{
    uint64_t ticks = 0;
    for (int section = first; section <= last; ++section)
        ticks += ctx.m_timing[section].total;
    return ticks;
}

void BM_RestingPile(benchmark::State& state)
{
    t_port_scene scene(int(state.range(0)));
    t_ode_pile ode(scene);
    for (int i = 0; i < kWarmUp; ++i) {
        scene.PrepareSubStep();
        scene.ctx->StepPhysics(kStep, 0, 1);
        ode.Step(scene);
    }
    for (auto& entry : scene.ctx->m_timing)
        entry.total = 0;
    scene.made = ode.made = 0;
    double ours = 0, theirs = 0;
    uint32_t allocs = 0;
    for (auto _ : state) {
        scene.PrepareSubStep();
        const uint32_t before = GetAllocCallCount();
        const double start = ThreadNanoseconds();
        scene.ctx->StepPhysics(kStep, 0, 1);
        const double middle = ThreadNanoseconds();
        allocs += GetAllocCallCount() - before;
        ode.Step(scene);
        theirs += ThreadNanoseconds() - middle;
        ours += middle - start;
    }
    const double runs = double(state.iterations());
    const CQuorvSimCtx& ctx = *scene.ctx;
    const uint64_t all = PortSectionTicks(ctx, CQuorvSimCtx::kTimeStart, CQuorvSimCtx::kTimeEnd);
    const uint64_t solver = ctx.m_timing[CQuorvSimCtx::kTimeSolver].total;
    state.counters["us_ours"] = ours / runs / 1000.0;
    state.counters["us_ode"] = theirs / runs / 1000.0;
    state.counters["ratio"] = ours / theirs;
    state.counters["outside_solver"] = all ? double(all - solver) / double(all) : 0.0;
    state.counters["allocs_per_step"] = double(allocs) / runs;
    state.counters["contacts_ours"] = double(scene.made) / runs;
    state.counters["contacts_ode"] = double(ode.made) / runs;
    state.counters["drift_ours"] = scene.Drift();
    state.counters["drift_ode"] = ode.Drift(scene);
    state.counters["sideways_ours"] = scene.Drift(true);
    state.counters["sideways_ode"] = ode.Drift(scene, true);
}
BENCHMARK(BM_RestingPile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
