// The shell extractor on the recording device and a real context: the shell models it refuses,
// the default speeds, the 301st shell evicting the oldest, the life of a shell in whole seconds,
// the last instance moved into a removed one's place, the bounds kept when every shell expires,
// one impact per step, a Spawn that cannot draw its shell leaving nothing behind, and shells
// dropped onto a floor that report impacts to the effect events and expire.
#include "render/texture_fixture.h"

#include "quorv_box_subdiv.h"
#include "quorv_fixture.h"
#include "quorv_shell_meshes.h"

#include "core/effects/effect_events.h"
#include "core/server/engine_core.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/shells/quorv_shell_extractor.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quorv_test {
namespace {

// Effect events that keep what they are given.
class CRecordingEffects : public CEffectEvents {
public:
    using CEffectEvents::CEffectEvents;
    int OnEffectEvent(CBaseObject*, const t_effect_record* record) override
    {
        // The record is copied, so the tests can read it after the call that reported it has
        // returned.
        m_records.push_back(*record);
        return 1;
    }
    std::vector<t_effect_record> m_records;
};

// A core whose effect events are the recording ones.
class CEffectsCore : public CEngineCore {
public:
    CEffectEvents* GetEffectEvents() override { return &m_effects; }
    // The events get the core's address while the core is still being built; its base part is
    // complete by then, as members are constructed after bases.
    CRecordingEffects m_effects{this};
};

class QuorvShellTest : public render_test::FilesDeviceTest {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    void SetUp() override
    {
        // The base comes first, because the files and the core used below are its own. Then each
        // object is made after the ones it is given: device, engine, context, scene, and last the
        // extractor, which takes three of them.
        FilesDeviceTest::SetUp();
        Write("DATA/SHADERS/all_nabojnice.shader", "{ STAGE MTEX BLEND ONE ZERO 0 { } }");
        Write("DATA/SHADERS/invalid_shader.shader", "{ STAGE MTEX BLEND ONE ZERO 0 { } }");
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_ctx = std::make_unique<CQuorvSimCtx>(&m_effects_core, m_engine.get());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_scene->m_sim_ctx = m_ctx.get();
        m_scene->m_subdivision = &m_subdiv;
        // Scene and context refer to each other, so the link back can be set when both exist and
        // before the extractor is made.
        m_ctx->SetScene(m_scene.get());
        m_shells = std::make_unique<CTestExtractor>(m_ctx.get(), m_scene.get(), m_device.get());
        // Drops what the setup has logged, so that a test looking for a file name sees the lines
        // of its own Init.
        TakeLines();
    }
    void TearDown() override
    {
        // Released by hand, users before what they use. Left to the member destructors, these
        // objects would still be alive while the base's TearDown runs.
        m_shells.reset();
        m_scene.reset();
        m_ctx.reset();
        m_engine.reset();
        m_device.reset();
        FilesDeviceTest::TearDown();
    }
    // A shell of the kind at the point, nose along z, thrown along x.
    int Spawn(const Vec3& at, int kind = 0, float speed = -1.0f)
    {
        // The default speed of -1 is not above zero, so a plain Spawn takes the kind's own speed
        // with its random spread.
        return m_shells->Spawn(Placement(1, 0, at), kind, Vec3(), speed);
    }
    int32_t LiveParticles()
    {
        int32_t live = 0;
        // The count covers slots, free ones included, so the live ones have to be picked out.
        for (int32_t i = 0; i < Particles()->GetCount(); ++i)
            live += Particles()->IsLive(i);
        return live;
    }
    int32_t LiveLinks()
    {
        int32_t live = 0;
        // A link in use carries kLive where a free one has its place in the free list.
        for (int32_t i = 0; i < Particles()->GetLinkCount(); ++i)
            live += Particles()->GetLink(i).nextFree == CQuorvParticleSystem::kLive;
        return live;
    }
    // Fetched at each call instead of being kept, since a new Init starts the extractor over.
    CQuorvParticleSystem* Particles() { return m_shells->GetParticleSystem(); }
    std::vector<t_effect_record>& Effects() { return m_effects_core.m_effects.m_records; }

    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    CEffectsCore m_effects_core;
    std::unique_ptr<CQuorvSimCtx> m_ctx;
    CBoxOnlySubdiv m_subdiv;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CTestExtractor> m_shells;
};

TEST_F(QuorvShellTest, InitRefusesShellModelsItCannotDrawNamingTheFile)
{
    struct t_case {
        const char* what;
        int kind;
        int vertices;
        int triangles;
        int stride;
        int index_size;
        const char* file;
    };
    const t_case cases[] = {
        {"another vertex count", 1, 9, 12, 0, 0, "rifle_shell"},
        {"another index count", 2, 8, 11, 0, 0, "shotgun_shell"},
        {"24-byte vertices", 0, 8, 12, 24, 0, "pistol_shell"},
        {"32-bit indices", 1, 8, 12, 0, 4, "rifle_shell"},
        {"no triangles", 0, 8, 0, 0, 0, "pistol_shell"},
        {"an index beyond the vertices", 2, 4, 12, 0, 0, "shotgun_shell"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        // One kind's model is swapped for a bad one and put back at the end of the round. Without
        // that, a later case could be refused because of an earlier kind.
        m_shells->m_meshes[c.kind] = ShellMesh(c.vertices, c.triangles);
        m_shells->m_meshes[c.kind]->m_stride = c.stride;
        m_shells->m_meshes[c.kind]->m_index_size = c.index_size;
        EXPECT_EQ(m_shells->Init(), 0);
        EXPECT_THAT(TakeLines(), testing::HasSubstr(c.file));
        // A refused Init must leave no registration in the context: neither a particle system nor
        // an updater that would be called with each step.
        EXPECT_EQ(m_ctx->GetParticleSystemCount(), 0) << "nothing left behind";
        EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
        EXPECT_EQ(Spawn(Vec3()), 0);
        TakeLines();
        m_shells->m_meshes[c.kind] = ShellMesh();
    }
    ASSERT_EQ(m_shells->Init(), 1) << TakeLines();
    EXPECT_EQ(m_shells->GetMostShells(), 300);
    // Room for the full number of shells is made up front: 300 shells of 8 vertices are 2400. No
    // indices are in use until something is spawned.
    EXPECT_EQ(m_shells->GetVertexCapacity(), 300 * 8);
    EXPECT_EQ(m_shells->GetUsedIndexCount(), 0);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1);
    // The counts below stay at one, so the second Init replaces its registrations and does not add
    // to them.
    EXPECT_EQ(m_shells->Init(), 1) << "a second Init starts over";
    EXPECT_EQ(m_ctx->GetParticleSystemCount(), 1);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1);
}

TEST_F(QuorvShellTest, SpeedsNotAboveZeroTakeTheKindsDefaultSpreadByHalfEitherWay)
{
    ASSERT_EQ(m_shells->Init(), 1);
    struct t_case {
        int kind;
        float speed;
        float expected;
    };
    // Zero and negative speeds both select the default, 15 for kind 0 and 20 for kinds 1 and 2.
    // The spread also applies to a given speed, so 40 may come out anywhere from 20 to 60.
    const t_case cases[] = {{0, -1.0f, 15.0f}, {1, 0.0f, 20.0f}, {2, -5.0f, 20.0f}, {0, 40.0f, 40.0f}};
    const float step = Particles()->Settings().timeStep;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(Spawn(Vec3(0, 10, 0), c.kind, c.speed), 1);
        const CQuorvShellExtractor::t_shell& shell = m_shells->Shell(m_shells->ShellEntries().back());
        EXPECT_EQ(shell.kind, c.kind);
        EXPECT_EQ(shell.instance, m_shells->GetShellCount() - 1);
        for (int32_t particle : shell.particles) {
            const CQuorvParticleSystem::t_particle& p = Particles()->GetParticle(particle);
            // Particles carry no velocity of their own here: it is the step from previous to
            // position divided by the time step. The system's own time step has to be used, or the
            // speeds come out scaled.
            const float vx = (p.position.x - p.previous.x) / step;
            EXPECT_GE(vx, 0.5f * c.expected - 1e-3f);
            EXPECT_LE(vx, 1.5f * c.expected + 1e-3f);
            EXPECT_EQ(p.position.y, p.previous.y) << "the shell's x axis has no y";
        }
        // With the shell placed at z = 0 and lying along z, its two particles sit 0.1 in from the
        // ends of a length of 2.
        EXPECT_FLOAT_EQ(Particles()->GetParticle(shell.particles[0]).position.z, 0.1f);
        EXPECT_FLOAT_EQ(Particles()->GetParticle(shell.particles[1]).position.z, 1.9f);
    }
}

TEST_F(QuorvShellTest, The301stShellEvictsTheOldestAndRemovalMovesTheLastInstanceIntoTheGap)
{
    ASSERT_EQ(m_shells->Init(), 1);
    // The expiry is a whole second, five after the spawn with the fraction dropped: 3.7 gives 8,
    // 4.0 gives 9. The different value marks the first shell, so its eviction can be told from the
    // entries alone.
    m_ctx->m_time = 3.7f;
    ASSERT_EQ(Spawn(Vec3(0, 10, 0)), 1);  // expires after 8
    m_ctx->m_time = 4.0f;
    for (int i = 1; i < 301; ++i)
        ASSERT_EQ(Spawn(Vec3(float(i % 50), 10, float(i / 50))), 1);  // expire after 9
    // The limit held while 301 were spawned. Two particles and one stick for each of the 300
    // shells must remain, so a leak in the eviction would show in the counts below.
    EXPECT_EQ(m_shells->GetShellCount(), 300);
    EXPECT_EQ(LiveParticles(), 600) << "the evicted shell's particles went with it";
    EXPECT_EQ(LiveLinks(), 300) << "one stick per shell";
    const std::vector<int32_t> entries = m_shells->ShellEntries();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(m_shells->Shell(entries[0]).expiry, 9) << "the oldest left is the second spawned";

    // Instance 0 belongs to the 301st shell now (it took the evicted one's slot); expire the
    // second-oldest by hand: the last instance moves into its place.
    const int32_t second = entries[0];
    const int32_t slot = m_shells->Shell(second).instance;
    const int32_t last_entry = entries.back();
    // If the shell to be removed already held the last instance, nothing would have to move and
    // the rest of the test would prove nothing.
    ASSERT_NE(slot, 299);
    // Shell gives out a const reference, so the cast is needed to age this one shell. At 4.5 it is
    // past its expiry of 4, while the others last until 9.
    const_cast<CQuorvShellExtractor::t_shell&>(m_shells->Shell(second)).expiry = 4;
    m_ctx->m_time = 4.5f;
    ASSERT_EQ(m_shells->Update(kStep), 1);
    EXPECT_EQ(m_shells->GetShellCount(), 299);
    EXPECT_EQ(m_shells->GetUsedVertexCount(), 299 * 8);
    EXPECT_EQ(m_shells->GetUsedIndexCount(), 299 * 36);
    // Indices and vertices are read between Lock and Unlock, and copied out so that the checks can
    // run afterwards.
    ASSERT_EQ(m_shells->Lock(), 1);
    std::vector<uint16_t> indices(m_shells->GetLockedIndices() + 36 * slot, m_shells->GetLockedIndices() + 36 * slot + 36);
    const Vec3 base = m_shells->GetLockedVertices()[8 * slot].position;
    ASSERT_EQ(m_shells->Unlock(), 1);
    for (size_t k = 0; k < indices.size(); ++k)
        EXPECT_EQ(indices[k], m_shells->GetModel(0).indices[k] + 8 * slot) << k;
    EXPECT_EQ(m_shells->GetInstanceShell(slot).instance, slot);
    // Comparing addresses shows that the shell's record stayed where it was and just its instance
    // number changed.
    EXPECT_EQ(&m_shells->GetInstanceShell(slot), &m_shells->Shell(last_entry)) << "the newest shell took the slot";
    const Vec3 newest = *Particles()->GetParticlePosition(m_shells->Shell(last_entry).particles[0]);
    EXPECT_NEAR(base.x, newest.x, 0.2f) << "with its vertices";

    // Whole seconds: the shell of 3.7 went after 8 (it was evicted); one spawned at 3.0 lives
    // through 8.0 and goes by 8.01.
    m_ctx->m_time = 3.0f;
    // The clock is set back so that this shell, though spawned last, expires at 8, before the
    // others at 9.
    ASSERT_EQ(Spawn(Vec3(0, 10, 0)), 1);
    const int32_t late = m_shells->ShellEntries().back();
    EXPECT_EQ(m_shells->Shell(late).expiry, 8);
    m_ctx->m_time = 8.0f;
    m_shells->Update(kStep);
    // The expiry second itself still belongs to the shell's life: 8.0 is not past 8, but 8.01 is.
    EXPECT_EQ(m_shells->ShellEntries().back(), late);
    m_ctx->m_time = 8.01f;
    m_shells->Update(kStep);
    EXPECT_NE(m_shells->ShellEntries().back(), late);
}

TEST_F(QuorvShellTest, BoundsFollowTheShellsAndStayWhenEveryShellExpires)
{
    ASSERT_EQ(m_shells->Init(), 1);
    ASSERT_EQ(Spawn(Vec3(30, 10, 0)), 1);
    ASSERT_EQ(m_shells->Update(kStep), 1);
    Vec3 lo, hi;
    m_shells->GetLocalBounds(&lo, &hi);
    // The particle stands at x = 30 and the box is grown by 0.1, hence 29.9; in z the far particle
    // at 1.9 gives 2.0.
    EXPECT_NEAR(lo.x, 29.9f, 1e-4f);
    EXPECT_NEAR(hi.z, 2.0f, 1e-4f) << "the particles 0.1 in from the ends, grown by 0.1";
    m_ctx->m_time = 10.0f;
    ASSERT_EQ(m_shells->Update(kStep), 1);
    EXPECT_EQ(m_shells->GetShellCount(), 0);
    Vec3 lo2, hi2;
    m_shells->GetLocalBounds(&lo2, &hi2);
    // Compared exactly, because the box must be left untouched when there is no shell to compute
    // it from.
    EXPECT_EQ(lo2.x, lo.x);
    EXPECT_EQ(hi2.z, hi.z);
    EXPECT_EQ(LiveParticles(), 0);
}

TEST_F(QuorvShellTest, TwoTouchedParticlesReportOneImpactAndKeepTheSecondFlag)
{
    ASSERT_EQ(m_shells->Init(), 1);
    ASSERT_EQ(Spawn(Vec3(0, 10, 0), 2), 1);
    const CQuorvShellExtractor::t_shell& shell = m_shells->Shell(m_shells->ShellEntries().back());
    // The flags are set by hand in place of a real contact, both on the same shell, so that they
    // compete within one update.
    for (int32_t particle : shell.particles)
        Particles()->Particle(particle).flags |= CQuorvParticleSystem::PF_TOUCHED;
    m_shells->Update(kStep);
    // An update reports one impact for the shell and clears the flag it has used. The events
    // therefore come to one, two, and still two after the third update, when no flag is left.
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(Effects()[0].kind, t_effect_record::SHOTGUN_SHELL);
    EXPECT_EQ(Effects()[0].object, m_shells.get());
    // The first particle in the shell's own order is the one reported first.
    EXPECT_EQ(Effects()[0].position.z, Particles()->GetParticle(shell.particles[0]).position.z);
    m_shells->Update(kStep);
    EXPECT_EQ(Effects().size(), 2u) << "the second particle's flag, kept for the next update";
    m_shells->Update(kStep);
    EXPECT_EQ(Effects().size(), 2u);
}

TEST_F(QuorvShellTest, ASpawnThatCannotDrawItsShellLeavesNothingBehind)
{
    ASSERT_EQ(m_shells->Init(), 1);
    ASSERT_EQ(Spawn(Vec3(0, 10, 0)), 1);
    // The qualified name calls the base class's Release directly, past an override further down,
    // so the mesh loses its buffers while shells and particles stay.
    m_shells->CActuatorMesh::Release();  // the buffers gone: the mesh no longer locks
    EXPECT_EQ(Spawn(Vec3(5, 10, 0)), 0);
    // The failed Spawn has to give back the particles it took: two live ones belong to the shell
    // drawn before.
    EXPECT_EQ(LiveParticles(), 2) << "only the drawn shell's particles";
    EXPECT_EQ(m_shells->GetShellCount(), 1);
    EXPECT_EQ(m_shells->Update(kStep), 0);
    t_trace_query query{};
    EXPECT_EQ(m_shells->RayPick(query), 0) << "traces pass through the shells";
}

TEST_F(QuorvShellTest, ShellsDroppedOntoAFloorReportImpactsAndExpire)
{
    CQuorvRBody* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    // These are half sizes: the centre at y = -8 plus 10 gives the top at 2.
    floor->SetPrimitiveBox(Vec3(95, 10, 95));  // its top at y 2, wider than the shells slide
    floor->SetWorldTM(Placement(1, 0, Vec3(0, -8, 0)));
    ASSERT_EQ(m_ctx->Prepare(), 1);
    ASSERT_EQ(m_shells->Init(), 1);
    // A grid of five by four with a spacing of 4, started at y = 6, four units above the floor,
    // with the three kinds taking turns.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(m_shells->Spawn(Placement(1, 0, Vec3(float(i % 5) * 4 - 8, 6, float(i / 5) * 4 - 8)), i % 3,
                                  Vec3(0, 5, 0), -1.0f),
                  1);
    // Two seconds of steps, well inside the five a shell lives. Update is not called here: the
    // extractor is run through the updater that Init registered with the context.
    for (int frame = 0; frame < 120; ++frame) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(kStep, &stepped), 1);
    }
    // A lower bound, since a shell can report more than once: both of its particles may touch, and
    // it may bounce.
    EXPECT_GE(Effects().size(), 20u) << "every shell hit the floor";
    for (const t_effect_record& record : Effects()) {
        EXPECT_GE(record.kind, t_effect_record::PISTOL_SHELL);
        EXPECT_LE(record.kind, t_effect_record::SHOTGUN_SHELL);
    }
    for (int32_t entry : m_shells->ShellEntries()) {
        const Vec3 p = *Particles()->GetParticlePosition(m_shells->Shell(entry).particles[0]);
        // Resting on the floor's top (y 2), not sunk into it.
        EXPECT_GT(p.y, 1.9f) << "held by the floor, not sunk into it";
        // A shell is 2 long, so standing on the floor its upper particle may be near y = 4. One
        // still hanging at its start height of 6 would fail.
        EXPECT_LT(p.y, 4.5f) << "down on the floor (a shell may stand on its end)";
    }
    // Up to five more seconds, seven in all, which goes beyond the shells' life. The loop ends
    // early once none are left.
    for (int frame = 0; frame < 300 && m_shells->GetShellCount(); ++frame) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(kStep, &stepped), 1);
    }
    EXPECT_EQ(m_shells->GetShellCount(), 0);
    // Expired shells must return their particles to the system as well, not just vanish from the
    // mesh.
    EXPECT_EQ(LiveParticles(), 0);
}

} // namespace
} // namespace quorv_test
