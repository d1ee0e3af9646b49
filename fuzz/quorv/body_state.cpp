// A rigid body's state block as a save game holds it: 136 arbitrary bytes into LoadState of a
// driven box on a real physics manager, then one manager step and the write-back. Nothing may
// crash, and the body's world transform must stay finite whatever the block held (a refused block
// leaves the state; a taken one is stepped and written back under the write-back's guard).
#include "../core/quiet_kernel.h"

#include "physics/core/ph_manager.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CQuorvPhysicsEngine* g_engine = nullptr;
CQuorvSimCtx* g_ctx = nullptr;
CQuorvRBody* g_body = nullptr;
uint8_t g_start[CQuorvRBody::kStateSize];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_engine = new CQuorvPhysicsEngine;
    g_ctx = static_cast<CQuorvSimCtx*>(g_engine->CreateSimCtx());
    g_body = static_cast<CQuorvRBody*>(g_ctx->CreatePhysObj(PHT_RIGID, 4));
    g_body->SetDensity(1.0f);
    g_body->SetPrimitiveBox(Vec3(1, 1, 1));
    g_body->SaveState(g_start);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t block[CQuorvRBody::kStateSize] = {};
    std::memcpy(block, data, size < sizeof(block) ? size : sizeof(block));
    Matrix44 home;
    home.SetIdentity();
    g_body->SetWorldTM(home);
    g_body->LoadState(g_start);
    g_body->LoadState(block);
    g_body->SyncPhysObject();
    g_ctx->GetPhysManager()->Step(1.0f / 60);
    g_body->WriteBack(1);
    for (float entry : g_body->GetWorldTM().m) {
        if (!std::isfinite(entry)) {
            std::fprintf(stderr, "body_state: a non-finite world transform\n");
            std::abort();
        }
    }
    return 0;
}
