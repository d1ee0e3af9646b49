// Glass panes driven by arbitrary bytes on a test context: sizes (zero, NaN, infinite and huge
// among them), piece counts 0-30,000 and timeouts, then shots, explosions, Activate, post-steps,
// whole context steps and rebuilds. After every operation the neighbour entries of the pane are
// mutual or border / removed, live triangles lie below the live end with their freed bit clear,
// every shard lies beyond it with its bit set, and the used counts fit the buffers.
//
// Input: the pane's members, then one operation per byte with its arguments. The device, engine,
// context and ground are made once; every input makes a new pane and deletes it at its end.
#include "../core/quiet_kernel.h"
#include "fuzz_reader.h"

#include "quorv/actuators/glass/actuator2_glass.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using quorv_fuzz::CReader;

constexpr int kMaxOps = 24;

void Fail(const char* what)
{
    std::fprintf(stderr, "glass breaks: %s\n", what);
    std::abort();
}

struct t_world {
    CFilesCore core;
    CRecordingRendDevice device{&core};
    CQuorvPhysicsEngine engine;
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene{&core};
    CQuorvSimCtx* ctx = nullptr;
};
t_world* g_world = nullptr;

// Mostly small piece counts; one input in sixteen reaches up to 30,000 (and negative ones).
int32_t Pieces(CReader& in)
{
    const uint8_t mode = in.Byte();
    const int32_t value = int32_t(in.Byte()) | int32_t(in.Byte()) << 8;
    if (mode < 240)
        return value % 200;
    return mode < 255 ? value % 30001 : -value;
}

void Check(CActuator2_Glass& pane)
{
    CActuatorMesh& mesh = pane.GetMesh();
    if (mesh.GetUsedVertexCount() > mesh.GetVertexCapacity() || mesh.GetUsedIndexCount() > mesh.GetIndexCapacity() ||
        mesh.GetUsedVertexCount() < 0 || mesh.GetUsedIndexCount() < 0)
        Fail("used counts beyond the buffers");
    const int32_t end = pane.GetLiveEnd();
    if (end < 0)
        return;
    if (end % 3 || end > mesh.GetUsedIndexCount() + 3 * int32_t(pane.GetShards().size()) ||
        int32_t(mesh.m_neighbours.size()) < end)
        Fail("a live end beyond the triangles");
    const std::vector<uint16_t>& table = mesh.m_neighbours;
    for (int32_t t = 0; t < end / 3; ++t) {
        if (mesh.IsTriangleFreed(3 * t))
            Fail("a live triangle marked freed");
        for (int k = 0; k < 3; ++k) {
            const uint16_t other = table[size_t(3 * t + k)];
            if (other >= CActuatorMesh::kBorderEdge)
                continue;
            if (other >= end / 3)
                Fail("a live triangle lists one beyond the live end");
            int back = 0;
            for (int j = 0; j < 3; ++j)
                back += table[size_t(3 * other + j)] == t;
            if (back != 1)
                Fail("neighbour entries not mutual");
        }
    }
    for (const GlassShard& shard : pane.GetShards()) {
        if (int32_t(shard.firstVertex) < end || !mesh.IsTriangleFreed(shard.firstVertex))
            Fail("a shard inside the pane");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    w.device.Init(64, 64, 0, 0, nullptr, nullptr);
    w.scene.m_subdivision = &w.subdiv;
    w.ctx = static_cast<CQuorvSimCtx*>(w.engine.CreateSimCtx());
    w.ctx->SetScene(&w.scene);
    w.scene.m_sim_ctx = w.ctx;
    auto* ground = static_cast<CQuorvRBody*>(w.ctx->CreatePhysObj(PHT_RIGID, 2));
    ground->SetPrimitiveBox(Vec3(80, 1, 80));
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(Vec3(0, 1, 0));
    ground->SetWorldTM(tm);
    w.ctx->BuildStaticSubdiv();
    w.ctx->BuildDynamicSubdiv();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    t_world& w = *g_world;
    auto* pane = new CActuator2_Glass(&w.scene, &w.device);
    pane->m_prop_glass_sizex = in.Float() * 4.0f;
    pane->m_prop_glass_sizey = in.Float() * 4.0f;
    pane->m_prop_glass_particlecount = Pieces(in);
    pane->m_prop_glass_particletimeout = in.Float();
    pane->m_prop_glass_fadetimeout = in.Float();
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(0, 20, 0));
    pane->SetAttachTM(0, at);
    pane->Rebuild(0);
    Check(*pane);
    for (int op = 0; op < kMaxOps && in.More(); ++op) {
        switch (in.Byte() % 8) {
        case 0:
            pane->ApplyHit(Vec3Add(in.Point(), Vec3(0, 20, 0)), in.Point(), in.Float());
            break;
        case 1:
            pane->HitAt(Vec3Add(in.Point(), Vec3(0, 20, 0)), in.Float() * 4.0f, 1.0f, 1.0f);
            break;
        case 2:
            pane->Activate();
            break;
        case 3: {
            const int steps = 1 + in.Byte() % 64;
            for (int i = 0; i < steps; ++i)
                pane->OnPostStep(1.0f / 60.0f);
            break;
        }
        case 4: {
            int stepped = 0;
            w.ctx->Step(1.0f / 60.0f, &stepped);
            break;
        }
        case 5:
            pane->m_prop_glass_particlecount = Pieces(in);
            break;
        case 6:
            pane->m_prop_glass_broken = in.Byte() & 1;
            pane->Rebuild(0);
            break;
        default: {
            CActuator2_Glass::t_sphere sphere{Vec3Add(in.Point(), Vec3(0, 20, 0)), in.Float()};
            pane->BreakInSphere(Vec3(), in.Point(), 0.0f, &sphere, in.Byte() & 1);
            break;
        }
        }
        Check(*pane);
    }
    delete pane;
    return 0;
}
