// The contact planes of a physics particle: the rule that keeps four of them, a particle on a box
// face, the never-report bit, the wider category mask, a moving body's velocity shifting its
// plane, a particle touching nothing, and the touched bit read once.
#include "quorv_grid_fixture.h"

#include "physics/core/ph_manager.h"

namespace quorv_test {
namespace {

using Q = CQuorvSimCtx;

TEST(QuorvContactPlaneRule, EachNewContactReplacesTheFirstShallowerPlane)
{
    struct t_case {
        const char* name;
        std::vector<float> depths;       // in the order the contacts come
        std::vector<float> kept;         // the depths held afterwards, slot by slot
    };
    const t_case cases[] = {
        // Not the four deepest (3-6): 5 replaces 1, then 6 replaces 5.
        {"increasing", {1, 2, 3, 4, 5, 6}, {6, 2, 3, 4}},
        {"decreasing", {6, 5, 4, 3, 2, 1}, {6, 5, 4, 3}},
        {"one deeper than the second", {3, 1, 4, 5, 2}, {3, 2, 4, 5}},
        {"equal depth is dropped", {1, 1, 1, 1, 1}, {1, 1, 1, 1}},
        {"fewer than four", {2, 1}, {2, 1}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        Q::t_contact_plane planes[Q::kMaxContactPlanes];
        float depths[Q::kMaxContactPlanes] = {};
        int32_t count = 0;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            Q::t_contact_plane plane;
            plane.offset = float(i);  // which contact the plane came from
            Q::KeepContactPlane(planes, depths, &count, plane, c.depths[i]);
        }
        ASSERT_EQ(count, int32_t(c.kept.size()));
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(depths[i], c.kept[size_t(i)]);
            EXPECT_EQ(c.depths[size_t(planes[i].offset)], c.kept[size_t(i)]);
        }
    }
}

class QuorvContactPlanesTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_box = StaticBox(Vec3(1, 1, 1), Vec3(0, 10, 0));  // top face at y = 11
        ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
        ASSERT_EQ(Ctx().BuildDynamicSubdiv(), 1);
    }
    // A particle of radius 0.5 that moved down by 0.1 to (x, y, 0).
    int Gather(float x, float y, uint32_t* flags, int wider = 0, float k = 0.0f)
    {
        return Ctx().GatherContactPlanes(Vec3(x, y + 0.1f, 0), Vec3(x, y, 0), 0.5f, k, wider, flags, m_planes, &m_count);
    }

    CQuorvRBody* m_box = nullptr;
    Q::t_contact_plane m_planes[Q::kMaxContactPlanes];
    int32_t m_count = -1;
};

TEST_F(QuorvContactPlanesTest, AParticleOnABoxFaceGetsOnePlaneAndIsTouchedOnce)
{
    uint32_t flags = 0x3;  // bits of the particle system's own are kept
    ASSERT_EQ(Gather(0.2f, 11.3f, &flags), 1);
    ASSERT_EQ(m_count, 1);
    EXPECT_NEAR(m_planes[0].normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(m_planes[0].offset, -11.0f - 0.5f, 1e-5f);
    EXPECT_EQ(flags, 0x3u | Q::kParticleTouched);
    EXPECT_EQ(Ctx().GetColCache()->LiveContactPoints(), 0);  // the query was released

    EXPECT_EQ(Q::TestAndClearTouched(&flags), 1);
    EXPECT_EQ(flags, 0x3u);
    EXPECT_EQ(Q::TestAndClearTouched(&flags), 0);

    // Clear of the box (sphere of radius 0.6 above its top): no plane, nothing set.
    EXPECT_EQ(Gather(0.2f, 11.7f, &flags), 0);
    EXPECT_EQ(m_count, 0);
    EXPECT_EQ(flags, 0x3u);
}

TEST_F(QuorvContactPlanesTest, NeverReportedParticlesAndTheWiderMask)
{
    uint32_t flags = Q::kParticleNeverTouched;
    ASSERT_EQ(Gather(0.2f, 11.3f, &flags), 1);
    EXPECT_EQ(m_count, 1);
    EXPECT_EQ(flags, Q::kParticleNeverTouched);

    // An agent's body (category 0x10) counts only with the wider mask.
    m_box->SetCategoryMask(0x10);
    flags = 0;
    EXPECT_EQ(Gather(0.2f, 11.3f, &flags, 0), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(Gather(0.2f, 11.3f, &flags, 1), 1);
    EXPECT_EQ(m_count, 1);
}

TEST_F(QuorvContactPlanesTest, AMovingBodysVelocityShiftsItsPlane)
{
    m_box->SetCategoryMask(0x8);  // out of the way
    CQuorvRBody* lift = Body(4);  // group 2, driven by the physics core
    lift->SetMass(1.0f);
    lift->SetPrimitiveBox(Vec3(1, 1, 1));
    lift->SetWorldTM(Placement(0, 0, Vec3(20, 10, 0)));
    ASSERT_EQ(lift->SyncPhysObject(), 1);
    ASSERT_EQ(lift->InsertIntoGrid(0.0f), 1);
    lift->physBody->m_vel = Vec3(0, 2, 0);
    uint32_t flags = 0;
    ASSERT_EQ(Gather(20.2f, 11.3f, &flags, 0, 0.5f), 1);
    ASSERT_EQ(m_count, 1);
    EXPECT_NEAR(m_planes[0].offset, -11.0f - 0.5f - 0.5f * 2.0f, 1e-4f);
}

}  // namespace
}  // namespace quorv_test
