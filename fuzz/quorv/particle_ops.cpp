// Particle-system operations driven by arbitrary bytes over a context with a ground box: adds
// (NaN, infinities and huge positions among them), removals, links of every kind, velocities,
// freezes, wakes, settings and steps. After every operation the slots and the free lists agree:
// the count stays within the capacity and 32768, each free list visits only free slots below its
// count once, every slot below the count is live or on the free list, the last slot is live, and
// every live link names slots below 32768.
//
// Input: one operation per byte, followed by its arguments. The engine, context and ground are
// made once; every input starts from an empty system.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using quorv_fuzz::CReader;
using PS = CQuorvParticleSystem;

constexpr int kMaxOps = 256;

void Fail(const char* what)
{
    std::fprintf(stderr, "particle ops: %s\n", what);
    std::abort();
}

struct t_world {
    CQuorvPhysicsEngine engine;
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    CQuorvSimCtx* ctx = nullptr;
    PS* system = nullptr;
};
t_world* g_world = nullptr;

void CheckSlots(PS& ps)
{
    const int32_t count = ps.GetCount();
    if (count < 0 || count > ps.GetCapacity() || ps.GetCapacity() > PS::kMaxParticles)
        Fail("count beyond the capacity");
    std::vector<uint8_t> freed(size_t(count), 0);
    int32_t steps = 0;
    for (int32_t at = ps.GetFreeHead(); at != -1; at = ps.GetParticle(at).nextFree) {
        if (at < 0 || at >= count || freed[size_t(at)] || ps.GetParticle(at).nextFree == PS::kLive || ++steps > count)
            Fail("particle free list");
        freed[size_t(at)] = 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if ((ps.GetParticle(i).nextFree == PS::kLive) == (freed[size_t(i)] != 0))
            Fail("a slot neither live nor free, or both");
    }
    if (count > 0 && ps.GetParticle(count - 1).nextFree != PS::kLive)
        Fail("a free slot at the end");
    steps = 0;
    for (int32_t at = ps.GetLinkFreeHead(); at != -1; at = ps.GetLink(at).nextFree) {
        if (at < 0 || at >= ps.GetLinkCount() || ps.GetLink(at).nextFree == PS::kLive || ++steps > ps.GetLinkCount())
            Fail("link free list");
    }
    for (int32_t k = 0; k < ps.GetLinkCount(); ++k) {
        const PS::t_link& link = ps.GetLink(k);
        if (link.nextFree == PS::kLive && (link.a < 0 || link.b < 0))
            Fail("a link beyond the slots");
    }
}

int32_t Pick(CReader& in, int32_t count) { return count > 0 ? int32_t(in.Byte()) % (count + 1) - (in.Byte() & 1) : in.Byte(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    w.scene.m_subdivision = &w.subdiv;
    w.ctx = static_cast<CQuorvSimCtx*>(w.engine.CreateSimCtx());
    w.ctx->SetScene(&w.scene);
    auto* ground = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
    ground->SetPrimitiveBox(Vec3(80, 1, 80));
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(Vec3(0, 1, 0));
    ground->SetWorldTM(tm);
    w.ctx->BuildStaticSubdiv();
    w.ctx->BuildDynamicSubdiv();
    w.system = w.ctx->CreateParticleSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    PS& ps = *g_world->system;
    ps.Init(in.Byte());
    ps.Settings() = PS::t_settings{};
    for (int op = 0; op < kMaxOps && in.More(); ++op) {
        switch (in.Byte() % 10) {
        case 0:
        case 1:
            ps.AddParticle(Vec3(in.Float() * 8.0f, in.Float() * 4.0f + 6.0f, in.Float() * 8.0f));
            break;
        case 2:
            ps.RemoveParticle(Pick(in, ps.GetCount()));
            break;
        case 3: {
            const int32_t link = ps.AddLink(Pick(in, ps.GetCount()), Pick(in, ps.GetCount()));
            PS::t_link source;
            source.kind = uint8_t(in.Byte() % 6);
            source.param = in.Float();
            if (link >= 0)
                ps.SetLink(link, source);
            break;
        }
        case 4:
            ps.RemoveLink(Pick(in, ps.GetLinkCount()));
            break;
        case 5:
            ps.SetParticleVelocity(Pick(in, ps.GetCount()), in.Point());
            break;
        case 6:
            if (in.Byte() & 1)
                ps.FreezeAll();
            else
                ps.WakeAll();
            break;
        case 7:
            ps.SetParticleFlagBits(Pick(in, ps.GetCount()), uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8);
            break;
        case 8:
            ps.Settings().flags = in.Byte();
            ps.Settings().iterations = in.Byte() % 5;
            ps.Settings().pairRadius = in.Float();
            ps.Settings().particleRadius = in.Float();
            break;
        default:
            ps.Step(1.0f / 60.0f);
            ps.TestAndClearTouched(Pick(in, ps.GetCount()));
            break;
        }
        CheckSlots(ps);
    }
    return 0;
}
