// The concrete particle system "PSYS2": emitters built from the records in
// slot order, the end of a system, Stop / Play / Reset, the consistency
// check's error, drawing every emitter, the commands and the editor pick.
#include "../../fuzz/core/quiet_kernel.h"
#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_sys2.h"
#include "scene/subdivision/scene_queries.h"
#include "support/core/dotted_path.h"
#include "support/geometry/psys_world.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

// At this step a 0.2 s particle spans about four updates, and ten updates cover 0.5 s, the whole
// duration of a BurstDef emitter.
constexpr float kFrame = 0.05f;

// A point emitter of one burst of five short-lived particles.
EmitterDef BurstDef()
{
    EmitterDef def;
    def.domain_type = EMITTER_DOMAIN_POINT;
    def.emission_mode = 1;
    def.emit_count = 5;
    def.max_particles = 100;
    def.max_speed = 10.0f;
    def.life_min = def.life_max = 0.2f;
    def.size_end_min = def.size_end_max = 1.0f;
    def.alpha_start = def.alpha_end = 1.0f;
    def.duration = 0.5f;
    return def;
}

// Keeps the errors reported to it.
class CErrorLog : public CBaseObject {
public:
    void Error(const char* format, ...) override
    {
        // The arguments are formatted at once because they can be read only during this call.
        // vsnprintf cuts a message at 511 characters and still terminates it.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_errors.emplace_back(text);
    }
    std::vector<std::string> m_errors;
};

class ParticleSys2Test : public testing::Test {
protected:
    // The kernel and its core are in place before the world is built, and TearDown undoes this in
    // reverse. If the world is not ready, the fatal assertion skips the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        KernelStartup();
        SetKernelCore(&m_kernel);
        m_world = std::make_unique<CPSysWorld>(CORVANE_DEMO_DIR "/");
        ASSERT_TRUE(m_world->IsReady());
    }
    void TearDown() override
    {
        m_world.reset();
        // Unhooks the core while m_kernel still exists: the fixture's members are destroyed only
        // after TearDown returns.
        SetKernelCore(nullptr);
        KernelShutdown();
    }

    // A new system with the definitions in the given record slots, loaded.
    std::unique_ptr<CParticleSys2> MakeSystem(const std::vector<std::pair<int, EmitterDef>>& records)
    {
        std::unique_ptr<CParticleSys2> system(dynamic_cast<CParticleSys2*>(m_world->NewSystem()));
        if (!system)
            return nullptr;
        system->SetName("sparks");
        for (const auto& [slot, def] : records) {
            int32_t size = 0;
            uint8_t* record = CPSysWorld::EmitterRecord(system.get(), slot, &size);
            // WriteEmitterDef needs kEmitterDefSize bytes, so a missing or shorter record gives a
            // null system, which the tests catch with ASSERT_TRUE, instead of a write past its
            // end.
            if (!record || size < kEmitterDefSize)
                return nullptr;
            WriteEmitterDef(def, record);
        }
        // Comes after every record is written, since the emitters are built from what the records
        // hold at loading.
        system->OnLoaded();
        return system;
    }

    // Updates the system frame by frame from `from` → the time after the last frame.
    static float Run(CParticleSystem& system, float from, int frames)
    {
        // The returned time has not been updated yet, so a following Run can start from it without
        // repeating a frame: one frame from 0.01 returns 0.06.
        for (int i = 0; i < frames; ++i, from += kFrame)
            system.Update(from, kFrame);
        return from;
    }

    CQuietKernelCore m_kernel;
    std::unique_ptr<CPSysWorld> m_world;
};

TEST_F(ParticleSys2Test, EmittersComeFromTheRecordsInSlotOrder)
{
    EmitterDef late = BurstDef();
    late.duration = 3.0f;
    // The low half is 0xFFFE, which as a signed 16-bit number is 65534 - 65536 = -2; the bit above
    // it must not reach the sort order.
    late.render_order = 0x1FFFE;  // low 16 bits: -2
    auto system = MakeSystem({{1, BurstDef()}, {3, late}});
    ASSERT_TRUE(system);
    ASSERT_EQ(system->GetEmitterCount(), 2);
    // Neither the first emitter's 0.5 nor the sum of 3.5.
    EXPECT_FLOAT_EQ(system->GetDuration(), 3.0f);
    // Starts at a value that neither call should yield, so an order left unwritten would show.
    // Index 2 is past the last emitter and must give key 0 and order 0.
    int32_t order = 7;
    EXPECT_EQ(system->GetEmitterSortKey(1, &order), system->GetEmitter(1)->GetBatchKey());
    EXPECT_EQ(order, -2);
    EXPECT_EQ(system->GetEmitterSortKey(2, &order), 0u);
    EXPECT_EQ(order, 0);

    // Emitter i fills list i, whatever slot its record had.
    system->Update(0.01f, 0.0f);
    // The burst comes out whole even though this update has a time step of zero.
    EXPECT_EQ(system->GetList(0).Count(), 5);
    EXPECT_EQ(system->GetList(1).Count(), 5);
    EXPECT_EQ(system->GetList(3).Count(), 0);
}

TEST_F(ParticleSys2Test, ABurstSystemFinishesWhenItsParticlesHaveDiedAndPlayStartsItAgain)
{
    auto system = MakeSystem({{0, BurstDef()}});
    ASSERT_TRUE(system);
    float now = Run(*system, 0.01f, 1);
    EXPECT_EQ(system->GetParticleCount(), 5);
    EXPECT_FALSE(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED);
    // Updates at 0.06 to 0.51, so the last lies past both the particles' 0.2 s life and the
    // emitter's 0.5 s duration.
    now = Run(*system, now, 10);
    EXPECT_EQ(system->GetParticleCount(), 0);
    EXPECT_TRUE(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED);

    EXPECT_EQ(system->Play(now), 1);
    EXPECT_FLOAT_EQ(system->GetStartTime(), now);
    EXPECT_FALSE(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED);
    now = Run(*system, now, 1);
    EXPECT_EQ(system->GetParticleCount(), 5);

    // Stop clears the particles and holds the system; Reset only clears.
    EXPECT_EQ(system->Stop(), 1);
    EXPECT_EQ(system->GetParticleCount(), 0);
    Run(*system, now, 3);
    EXPECT_EQ(system->GetParticleCount(), 0);
    EXPECT_TRUE(system->GetPSysFlags() & CParticleSystem::PSYS_STOPPED);
}

TEST_F(ParticleSys2Test, ASystemWithoutEmittersFinishesAtItsFirstUpdate)
{
    auto system = MakeSystem({});
    ASSERT_TRUE(system);
    EXPECT_EQ(system->GetEmitterCount(), 0);
    EXPECT_FLOAT_EQ(system->GetDuration(), 0.0f);
    system->Update(1.0f, 0.0f);
    EXPECT_TRUE(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED);
    EXPECT_TRUE(system->HasBounds());
}

TEST_F(ParticleSys2Test, ValidateReportsAContinuousEmitterOfZeroDuration)
{
    EmitterDef zero = BurstDef();
    zero.emission_mode = 0;
    zero.duration = 0.0f;
    // The faulty record follows a valid one, so the check has to go beyond the first emitter.
    auto system = MakeSystem({{0, BurstDef()}, {2, zero}});
    ASSERT_TRUE(system);
    CErrorLog log;
    EXPECT_EQ(system->Validate(&log), 0);
    ASSERT_FALSE(log.m_errors.empty());
    // Other errors may come before this one, but it must be the last. The text is compared
    // exactly, spelling included, and the search below relies on the same spelling.
    EXPECT_EQ(log.m_errors.back(), "Particle system \"sparks\": continous emission mode with 0sec life time");

    auto good = MakeSystem({{0, BurstDef()}});
    ASSERT_TRUE(good);
    CErrorLog quiet;
    // The result is ignored and other errors are allowed; only the message about the emission mode
    // must be absent.
    good->Validate(&quiet);
    for (const std::string& error : quiet.m_errors)
        EXPECT_EQ(error.find("continous"), std::string::npos) << error;
}

TEST_F(ParticleSys2Test, EveryEmitterIsDrawnFromItsOwnListAndOutOfRangeDrawsNothing)
{
    auto system = MakeSystem({{0, BurstDef()}, {1, BurstDef()}});
    ASSERT_TRUE(system);
    system->Update(0.01f, 0.0f);
    PSysRenderCtx& ctx = m_world->Context();
    // Drawing uses the time of the update, so the particles are still within their 0.2 s life.
    ctx.time = 0.01f;
    m_world->Device().m_draws.clear();
    EXPECT_EQ(system->RenderEmitter(0, &ctx), 1);
    EXPECT_EQ(system->RenderEmitter(1, &ctx), 1);
    EXPECT_EQ(system->RenderEmitter(2, &ctx), 0);
    EXPECT_FALSE(m_world->Device().m_draws.empty());
}

TEST_F(ParticleSys2Test, PlayStopAndResetCommandsReachTheSystem)
{
    auto system = MakeSystem({{0, BurstDef()}});
    ASSERT_TRUE(system);
    // Sends a command as a script call would: the path holds the single item "call" and the first
    // argument names the command. Returns whether the call was taken; the result tuple is dropped.
    const auto command = [&](const char* name) {
        CNTuple::t_item path_items[1];
        CNTuple path(path_items, 1);
        path.SetString(0, "call");
        t_value args, result;
        args.tuple.SetString(0, name);
        return system->CVarCall(path, args.tuple, result.tuple);
    };
    Run(*system, 0.01f, 1);
    ASSERT_EQ(system->GetParticleCount(), 5);

    EXPECT_TRUE(command("Reset"));
    EXPECT_EQ(system->GetParticleCount(), 0);
    EXPECT_FALSE(system->GetPSysFlags() & CParticleSystem::PSYS_STOPPED);

    EXPECT_TRUE(command("Stop"));
    EXPECT_TRUE(system->GetPSysFlags() & CParticleSystem::PSYS_STOPPED);

    // Play without a time starts at the clock's time and emits again.
    EXPECT_TRUE(command("Play"));
    EXPECT_FALSE(system->GetPSysFlags() & CParticleSystem::PSYS_STOPPED);
    EXPECT_GT(system->GetStartTime(), 0.0f);
    // The clock's value is not known here, so the frame is placed relative to the start time that
    // Play stored.
    Run(*system, system->GetStartTime() + 0.01f, 1);
    EXPECT_EQ(system->GetParticleCount(), 5);

    // Other commands go on to the scene object, which has no entity here to take them.
    EXPECT_FALSE(command("Explode"));
    EXPECT_EQ(system->GetParticleCount(), 5);
}

TEST_F(ParticleSys2Test, EditorPicksHitTheSphereOfRadiusTwoAroundThePosition)
{
    // The pick needs no emitters and no update, only the position.
    auto system = MakeSystem({});
    ASSERT_TRUE(system);
    system->SetPosition(Vec3(10.0f, 0.0f, 0.0f), 0);
    // The sphere covers x from 8 to 12 on this line, so the segment to 20 crosses it and the one
    // to 7.5 ends half a unit before it.
    const Vec3 start(0.0f, 0.0f, 0.0f), end(20.0f, 0.0f, 0.0f), short_of(7.5f, 0.0f, 0.0f);
    // A pick needs bit 0x1000000, and adding 0x800000, 0x40000 or 0x20000 turns it off again. The
    // last row has the right flags but too short a segment.
    const struct {
        uint32_t flags;
        const Vec3* end;
        int picked;
    } cases[] = {
        {0x1000000, &end, 1},    {0x0, &end, 0},           {0x1800000, &end, 0},
        {0x1040000, &end, 0},    {0x1020000, &end, 0},     {0x1000000, &short_of, 0},
    };
    for (const auto& row : cases) {
        t_trace_hit hit;
        t_trace_query query;
        query.start = &start;
        query.end = row.end;
        query.flags = row.flags;
        query.hits = &hit;
        EXPECT_EQ(system->RayPick(query), row.picked) << std::hex << row.flags;
        if (row.picked) {
            // The near side is hit, at 10 - 2 = 8, with the normal pointing back towards the
            // start.
            EXPECT_NEAR(hit.mesh_hit.point.x, 8.0f, 1e-4f);
            EXPECT_NEAR(hit.mesh_hit.normal.x, -1.0f, 1e-5f);
            EXPECT_EQ(hit.mesh_hit.sub_part, 0);
            EXPECT_EQ(hit.object, system.get());
        }
    }
}

}  // namespace
}  // namespace geometry_test
