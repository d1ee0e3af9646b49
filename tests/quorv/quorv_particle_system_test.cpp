// The physics particle system: slots and their free list (trimming at the end, no 32769th slot),
// the links (a pinned end, a minimum-distance link apart, a soft link's share), particles kept
// apart, friction on a contact plane, sleep and the all-asleep system, a particle dropped onto a
// box, the touched bit and the profile entries.
#include "quorv_grid_fixture.h"

#include "quorv/particles/quorv_particle_system.h"
#include "support/render/recording_rend_device.h"

namespace quorv_test {
namespace {

using PS = CQuorvParticleSystem;

class QuorvParticleTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_box = StaticBox(Vec3(10, 1, 10), Vec3(0, 10, 0));  // top face at y = 11
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        m_ps = Ctx().CreateParticleSystem();
        ASSERT_NE(m_ps, nullptr);
        ASSERT_EQ(m_ps->Init(4), 1);
        // Without gravity, damping, the world and pairs unless a test asks for them.
        m_ps->Settings().gravity = Vec3();
        m_ps->Settings().damping = 0.0f;
        m_ps->Settings().flags = 0;
    }
    Vec3 At(int32_t i) { return *m_ps->GetParticlePosition(i); }
    // The distance the particle moved in the last step.
    Vec3 Moved(int32_t i) { return Vec3Sub(m_ps->GetParticle(i).position, m_ps->GetParticle(i).previous); }
    int32_t Link(int32_t a, int32_t b, uint8_t kind, float rest)
    {
        const int32_t link = m_ps->AddLink(a, b);
        PS::t_link source;
        source.kind = kind;
        source.param = rest * rest;
        m_ps->SetLink(link, source);
        return link;
    }

    CQuorvRBody* m_box = nullptr;
    PS* m_ps = nullptr;
};

TEST_F(QuorvParticleTest, SlotsReuseTheFreeListAndTheLastRemovalTrims)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_ps->AddParticle(Vec3(float(i), 20, 0)), i);
    EXPECT_EQ(m_ps->GetCapacity(), 8);
    m_ps->RemoveParticle(2);
    m_ps->RemoveParticle(4);
    EXPECT_EQ(m_ps->GetCount(), 6);
    EXPECT_EQ(m_ps->GetFreeHead(), 4);
    EXPECT_EQ(m_ps->GetParticle(4).flags & PS::PF_USER_BITS, 0u);  // a freed slot simulates nothing
    EXPECT_EQ(m_ps->AddParticle(Vec3()), 4);  // the head of the free list
    m_ps->RemoveParticle(4);
    // The last one goes: 4 (free) is trimmed with it; 2 stays free inside.
    m_ps->RemoveParticle(5);
    EXPECT_EQ(m_ps->GetCount(), 4);
    EXPECT_EQ(m_ps->GetFreeHead(), 2);
    EXPECT_EQ(m_ps->GetParticle(2).nextFree, -1);
    m_ps->RemoveParticle(3);  // now 2 is at the end as well
    EXPECT_EQ(m_ps->GetCount(), 2);
    EXPECT_EQ(m_ps->GetFreeHead(), -1);
    m_ps->RemoveParticle(7);  // not live: nothing
    EXPECT_EQ(m_ps->GetCount(), 2);
    EXPECT_EQ(m_ps->AddLink(0, 2), -1);
    EXPECT_EQ(m_ps->AddLink(0, 1), 0);

    m_ps->SetParticleFlagBits(1, 0xabc);
    EXPECT_EQ(m_ps->GetParticleFlagBits(1), 0xabcu);
    EXPECT_EQ(m_ps->GetParticle(1).flags & 0xffff000fu, 0u);
}

TEST_F(QuorvParticleTest, NoSlotBeyondTheSixteenBitIndexes)
{
    ASSERT_EQ(m_ps->Init(PS::kMaxParticles), 1);
    for (int32_t i = 0; i < PS::kMaxParticles; ++i)
        ASSERT_EQ(m_ps->AddParticle(Vec3()), i);
    EXPECT_EQ(m_ps->AddParticle(Vec3()), -1);
    m_ps->RemoveParticle(100);
    EXPECT_EQ(m_ps->AddParticle(Vec3()), 100);
    PS uninitialised(&Ctx());
    EXPECT_EQ(uninitialised.AddParticle(Vec3()), -1);
}

TEST_F(QuorvParticleTest, LinksPinnedEndsMinimumDistanceAndSoftShare)
{
    m_ps->Settings().iterations = 1;
    const int32_t pinned = m_ps->AddParticle(Vec3(0, 20, 0));
    const int32_t free = m_ps->AddParticle(Vec3(3, 20, 0));
    m_ps->SetParticleFlagBits(pinned, (PS::PF_CREATED & ~uint32_t(PS::PF_DYNAMIC)) >> 4);
    Link(pinned, free, PS::LINK_RIGID, 2.0f);
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    // The free end alone takes the correction: 2 x d (M / (M + L) - 0.5) with M = 4, L = 9.
    EXPECT_EQ(At(pinned).x, 0.0f);
    EXPECT_NEAR(At(free).x, 3.0f + 2.0f * 3.0f * (4.0f / 13.0f - 0.5f), 1e-5f);

    // A minimum-distance link between particles farther apart than its rest length: nothing.
    const int32_t c = m_ps->AddParticle(Vec3(0, 25, 0));
    const int32_t d = m_ps->AddParticle(Vec3(5, 25, 0));
    Link(c, d, PS::LINK_MIN, 2.0f);
    // A soft one closer than its rest length: its share scaled by stiffness / iterations.
    const int32_t e = m_ps->AddParticle(Vec3(0, 30, 0));
    const int32_t f = m_ps->AddParticle(Vec3(1, 30, 0));
    Link(e, f, PS::LINK_SOFT_MIN, 2.0f);
    m_ps->Settings().softStiffness = 0.5f;
    m_ps->Settings().iterations = 2;
    m_ps->WakeAll();
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(At(c).x, 0.0f);
    EXPECT_EQ(At(d).x, 5.0f);
    // Two iterations of 0.25 x d (4 / (4 + L) - 0.5) each way.
    float gap = 1.0f;
    for (int it = 0; it < 2; ++it)
        gap += 2.0f * 0.25f * gap * (4.0f / (4.0f + gap * gap) - 0.5f);
    EXPECT_NEAR(At(f).x - At(e).x, gap, 1e-5f);
    EXPECT_NEAR(At(e).x + At(f).x, 1.0f, 1e-5f);  // both moved alike
}

TEST_F(QuorvParticleTest, CloseParticlesArePushedApartByOnePair)
{
    m_ps->Settings().flags = PS::SF_PAIRS;
    m_ps->Settings().iterations = 1;
    const int32_t a = m_ps->AddParticle(Vec3(-10.2f, 20, 3));
    const int32_t b = m_ps->AddParticle(Vec3(-10.2f, 20, 4));  // 1 apart, pair radius 1
    m_ps->AddParticle(Vec3(40, 20, 0));                          // far away
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(m_ps->GetPairCount(), 1);
    EXPECT_GT(At(b).z - At(a).z, 1.0f);
    EXPECT_EQ(m_ps->GetParticle(a).flags & PS::PF_CORRECTED, PS::PF_CORRECTED);
}

TEST_F(QuorvParticleTest, EveryPairCloserThanTwoRadiiIsFoundInEitherOrder)
{
    m_ps->Settings().flags = PS::SF_PAIRS;
    m_ps->Settings().iterations = 0;
    // Two particles (pair radius 1) along one axis: where the first stands and how far the second
    // is from it; each added first once and second once.
    const struct {
        Vec3 first, offset;
    } cases[] = {
        {Vec3(2.85f, 20, 0), Vec3(1.55f, 0, 0)},
        {Vec3(4.4f, 20, 0), Vec3(1.7f, 0, 0)},
        {Vec3(7.6f, 20, 0), Vec3(1.99f, 0, 0)},
        {Vec3(0, 4.4f, 0), Vec3(0, 1.7f, 0)},
        {Vec3(0, 20, 4.4f), Vec3(0, 0, 1.7f)},
        {Vec3(-4.4f, 20, 0), Vec3(-1.7f, 0, 0)},
        {Vec3(-0.9f, 20, 0), Vec3(1.8f, 0, 0)},
    };
    for (const auto& c : cases) {
        const Vec3 second = Vec3Add(c.first, c.offset);
        for (int order = 0; order < 2; ++order) {
            const int32_t a = m_ps->AddParticle(order ? second : c.first);
            const int32_t b = m_ps->AddParticle(order ? c.first : second);
            ASSERT_EQ(m_ps->Step(0.0f), 1);
            EXPECT_EQ(m_ps->GetPairCount(), 1) << c.first.x << " " << c.first.y << " " << c.first.z << " order " << order;
            m_ps->RemoveParticle(b);
            m_ps->RemoveParticle(a);
        }
    }
    m_ps->AddParticle(Vec3(4.4f, 20, 0));
    m_ps->AddParticle(Vec3(6.41f, 20, 0));
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(m_ps->GetPairCount(), 0) << "two radii and more apart: no pair";
}

TEST_F(QuorvParticleTest, FrictionOnAContactPlaneAndTheTouchedBit)
{
    m_ps->Settings().flags = PS::SF_WORLD;
    m_ps->Settings().iterations = 1;
    m_ps->Settings().particleRadius = 0.5f;
    const int32_t p = m_ps->AddParticle(Vec3(0, 11.6f, 0));
    m_ps->SetParticleVelocity(p, Vec3(6, -12, 0));  // 0.1 sideways and 0.2 down per step
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(m_ps->GetParticle(p).flags & PS::PF_PLANE_COUNT, 1u);
    EXPECT_NEAR(At(p).y, 11.5f, 1e-4f);  // pushed back onto the plane
    EXPECT_NEAR(Moved(p).x, 0.1f * 0.9f, 1e-5f);
    EXPECT_EQ(m_ps->TestAndClearTouched(p), 1);
    EXPECT_EQ(m_ps->TestAndClearTouched(p), 0);
}

TEST_F(QuorvParticleTest, ASlowParticleFreezesAndTheSleepingSystemDoesNothing)
{
    CQuorvSimCtx::t_timing_entry timing[CQuorvSimCtx::kTimingEntries] = {};
    m_ps->SetTiming(timing);
    const int32_t p = m_ps->AddParticle(Vec3(0, 20, 0));
    m_ps->SetParticleVelocity(p, Vec3(0.5f, 0, 0));  // 1/120 per step
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(m_ps->GetParticle(p).flags & PS::PF_FROZEN, PS::PF_FROZEN);
    EXPECT_EQ(m_ps->IsAllAsleep(), 1);
    EXPECT_EQ(timing[PS::kTimeCount].total, 1u);
    EXPECT_GT(timing[PS::kTimeIntegrate].total, 0u);
    EXPECT_GT(timing[PS::kTimeRelax].total, 0u);

    m_ps->Particle(p).flags &= ~uint32_t(PS::PF_FROZEN);  // not a wake-up: the system stays asleep
    m_ps->Settings().gravity = Vec3(0, -98, 0);
    const Vec3 before = At(p);
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_EQ(At(p).y, before.y);
    EXPECT_EQ(timing[PS::kTimeCount].total, 1u);

    m_ps->WakeAll();
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    EXPECT_LT(At(p).y, before.y);
    EXPECT_EQ(m_ps->IsAllAsleep(), 0);
}

TEST_F(QuorvParticleTest, AParticleDroppedOnABoxStopsOnItsFace)
{
    // Small particles arrive faster than their radius per step: their centre ends a step inside
    // the box, and the planes must still come from the face they crossed.
    for (const float radius : {0.1f, 0.3f, 0.5f}) {
        SCOPED_TRACE(radius);
        ASSERT_EQ(m_ps->Init(4), 1);
        m_ps->Settings() = PS::t_settings{};  // the defaults: gravity, damping, world and pairs
        m_ps->Settings().particleRadius = radius;
        const int32_t p = m_ps->AddParticle(Vec3(2, 14, 1));
        for (int step = 0; step < 180 && !m_ps->IsAllAsleep(); ++step)
            ASSERT_EQ(m_ps->Step(0.0f), 1);
        EXPECT_EQ(m_ps->IsAllAsleep(), 1);
        EXPECT_NEAR(At(p).y, 11.0f + radius, 0.05f);
        EXPECT_NEAR(At(p).x, 2.0f, 1e-3f);
        EXPECT_EQ(m_ps->TestAndClearTouched(p), 1);
    }
}

}  // namespace
}  // namespace quorv_test

namespace quorv_test {
namespace {

TEST_F(QuorvParticleTest, TheDebugViewDrawsDecagonsLinksAndPlanes)
{
    CRecordingRendDevice device;
    m_ps->Settings().flags = PS::SF_KEEP_PAIRS | PS::SF_KEEP_PLANES | PS::SF_WORLD;
    m_ps->Settings().particleRadius = 0.5f;
    const int32_t a = m_ps->AddParticle(Vec3(0, 11.4f, 0));  // on the box: one plane
    const int32_t b = m_ps->AddParticle(Vec3(3, 20, 0));
    Link(a, b, PS::LINK_MIN, 1.0f);
    ASSERT_EQ(m_ps->Step(0.0f), 1);
    m_ps->Particle(b).flags |= PS::PF_FROZEN;
    m_ps->DebugDraw(&device);

    size_t vertices = 0;
    std::vector<uint32_t> colours;
    for (const auto& draw : device.m_draws) {
        const size_t count = draw.vertex_bytes.size() / 16;
        for (size_t v = 0; v < count; ++v)
            colours.push_back(*reinterpret_cast<const uint32_t*>(draw.vertex_bytes.data() + 16 * v + 12));
        vertices += count;
    }
    ASSERT_EQ(vertices, 20u);
    // The first corner of each decagon (angle 0): its base colour plus trunc(32 cos(-pi/4)) = 22.
    EXPECT_EQ(colours[0], 0xff868686u);
    EXPECT_EQ(colours[10], 0xffb63636u);
    int white = 0, yellow = 0, green = 0;
    for (const auto& line : device.m_lines) {
        white += (line.colour & 0xffffff) == 0xffffff;
        yellow += (line.colour & 0xffffff) == 0xffff00;
        green += (line.colour & 0xffffff) == 0x00ff00;
    }
    EXPECT_EQ(white, 1);   // the link
    EXPECT_GE(yellow, 3);  // the plane's cross
    EXPECT_EQ(green, 1);   // its normal
}

}  // namespace
}  // namespace quorv_test
