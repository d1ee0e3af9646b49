// The player mover driven by arbitrary bytes through the operations the game calls, inside the
// context's own step over a small world: a floor of uneven quads, a ramp, a ledge, a crate of the
// collide category, an agent's capsule, a navigation wall and a thin post of no radius. Input bits,
// analog factors, jumps, sizes, placements, velocities and override boxes (their points raw: NaN,
// infinities and huge values are refused) come from the input, with frames of several lengths
// between them. Nothing may crash or assert; the player's transform,
// velocity and interpolated transform stay finite.
//
// The game's own numbers (speeds, sizes, factors, placements) are taken within the ranges a game
// supplies; the override box's points are taken raw, as the mover checks them itself.
//
// Input: one operation per byte, followed by its arguments (bytes and floats of the shared
// reader). The kernel and the engine are made once; the context and the world for every input, so
// that an input replays alike.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/playermover/quorv_player_mover.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using quorv_fuzz::CReader;

constexpr int kMaxOperations = 64;
constexpr int kMaxFrames = 400;

void Fail(const char* what)
{
    std::fprintf(stderr, "player mover: %s\n", what);
    std::abort();
}

CQuorvPhysicsEngine* g_engine = nullptr;

Matrix44 At(const Vec3& t)
{
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(t);
    return tm;
}

// A float of the reader brought into [-limit, limit] (NaN and infinities become 0 and the limit).
float Within(CReader& in, float limit)
{
    const float x = in.Float();
    if (x != x)
        return 0.0f;
    return x < -limit ? -limit : x > limit ? limit : x;
}

struct t_world {
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    std::unique_ptr<CQuorvCDShapeRigid> floor;
    std::unique_ptr<CQuorvSimCtx> ctx;

    CQuorvRBody* Box(int word, const Vec3& half, const Matrix44& tm, uint32_t category)
    {
        auto* body = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, word));
        body->SetPrimitiveBox(half);
        body->SetWorldTM(tm);
        body->SetCategoryMask(category);
        return body;
    }
};

void MakeWorld(t_world& w)
{
    w.subdiv.m_lo.y = -20.0f;
    w.scene.m_subdivision = &w.subdiv;
    w.ctx.reset(static_cast<CQuorvSimCtx*>(g_engine->CreateSimCtx()));
    w.ctx->SetScene(&w.scene);
    // A floor of 6 x 6 quads over x, z in -60 … 60, its corners up to 0.6 apart in height.
    w.floor = std::make_unique<CQuorvCDShapeRigid>(g_engine);
    std::vector<Vec3> corners;
    std::vector<int32_t> indices;
    for (int k = 0; k <= 6; ++k)
        for (int i = 0; i <= 6; ++i)
            corners.emplace_back(-60.0f + 20.0f * i, 0.3f * ((i * 2 + k) % 3), -60.0f + 20.0f * k);
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < 6; ++i) {
            const int32_t a = k * 7 + i, b = a + 1, c = a + 7, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    w.floor->AddMesh(corners.data(), int(corners.size()), 8, indices.data(), int(indices.size()), nullptr, 0);
    auto* floor = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetShape(w.floor.get());
    floor->SetWorldTM(At(Vec3()));
    // A 45-degree ramp, a ledge, a navigation wall, a post of no radius.
    const float c = 0.70710678f;
    Matrix44 ramp = At(Vec3(30, 5, 0));
    ramp.m[5] = c, ramp.m[6] = c, ramp.m[9] = -c, ramp.m[10] = c;
    w.Box(2, Vec3(10, 2, 10), ramp, 1);
    w.Box(2, Vec3(10, 3, 10), At(Vec3(-30, 3, -30)), 1 | QBC_WALKABLE);
    w.Box(2, Vec3(1, 10, 20), At(Vec3(-10, 10, 30)), QBC_NAVIGATION_CONSTRAINT);
    auto* post = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
    post->SetPrimitiveSphere(0.0f);
    post->SetWorldTM(At(Vec3(5, 3, 5)));
    // A crate the player may push, and an agent's upright capsule.
    CQuorvRBody* crate = w.Box(4, Vec3(3, 3, 3), At(Vec3(0, 3.6f, 15)), 1 | QBC_COLLIDE | QBC_WALKABLE);
    crate->SetMass(40.0f);
    auto* agent = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 1));
    agent->SetPrimitiveCapsule(3.0f, 12.0f);
    Matrix44 upright = At(Vec3(-12, 3, 0));
    upright.m[5] = 0.0f, upright.m[6] = 1.0f, upright.m[9] = -1.0f, upright.m[10] = 0.0f;
    agent->SetWorldTM(upright);
    agent->SetCategoryMask(QBC_AGENT);
    if (!w.ctx->BuildStaticSubdiv() || !w.ctx->BuildDynamicSubdiv())
        Fail("the world's grids were not built");
}

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

void Check(CQuorvPlayerMover& mover)
{
    if (!Finite(mover.GetTMRef()->m, 16))
        Fail("a transform not finite");
    Vec3 v;
    mover.GetMoveVelocity(&v);
    if (!Finite(&v.x, 3))
        Fail("a velocity not finite");
    Matrix44 at;
    mover.GetTMAtTime(mover.GetCtx()->GetTime(), &at);
    if (!Finite(at.m, 16))
        Fail("an interpolated transform not finite");
}

void Run(CReader& in, CQuorvPlayerMover& mover)
{
    static const float kFrames[] = {1.0f / 60, 1.0f / 30, 0.1f, 0.004f};
    int frames = 0;
    for (int op = 0; op < kMaxOperations && in.More(); ++op) {
        switch (in.Byte() % 10) {
        case 0:
            mover.SetAutoMoveIndex(in.Byte(), 0);
            break;
        case 1: {
            const float analog[2] = {Within(in, 4.0f), Within(in, 4.0f)};
            mover.SetAutoMoveDirection(analog);
            break;
        }
        case 2: {
            float box[9];
            for (float& f : box)
                f = in.Float();
            mover.SetOrientationOverride(in.Byte() & 1 ? box : nullptr);
            break;
        }
        case 3:
            mover.Jump(Within(in, 400.0f));
            break;
        case 4:
            mover.SetHeight(2.0f + float(in.Byte() % 40));
            mover.SetRadius(0.5f + float(in.Byte() % 10));
            if (in.Byte() & 1)
                mover.ResetSize();
            break;
        case 5: {
            const Matrix44 tm = At(Vec3(Within(in, 80.0f), Within(in, 40.0f), Within(in, 80.0f)));
            mover.SetTM(&tm);
            break;
        }
        case 6: {
            const Vec3 v(Within(in, 500.0f), Within(in, 500.0f), Within(in, 500.0f));
            if (in.Byte() & 1)
                mover.SetVelocity(&v, nullptr);
            else
                mover.SetExtraVelocity(&v);
            break;
        }
        case 7: {
            const int n = 1 + in.Byte() % 30;
            const float dt = kFrames[in.Byte() % 4];
            for (int i = 0; i < n && frames < kMaxFrames; ++i, ++frames) {
                if (!mover.GetCtx()->Advance(dt, 0, nullptr))
                    Fail("a sub-step failed");
                Check(mover);
            }
            break;
        }
        case 8: {
            float clearance = -1.0f;
            mover.GetGroundClearance(&clearance);
            if (!(clearance >= 0.0f && clearance <= 200.0f))
                Fail("a clearance outside [0, 200]");
            break;
        }
        default:
            mover.SetMaxAcceleration(float(in.Byte()) * 10.0f);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_engine = new CQuorvPhysicsEngine;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world world;
    MakeWorld(world);
    auto* mover = static_cast<CQuorvPlayerMover*>(world.ctx->CreatePlayerMover());
    if (!mover)
        Fail("no mover");
    const Matrix44 start = At(Vec3(0, 1, 0));
    mover->SetTM(&start);
    CReader in(data, size);
    Run(in, *mover);
    world.ctx->DestroyPhysObj(mover);
    world.ctx.reset();
    return 0;
}
