// The physics step for real: a box dropped onto a static floor through the narrow phase, the
// collision cache and the physics core, with the sub-step's phases called in order.
#include "quorv_port_fixture.h"

#include "quorv/sim/quorv_subdiv_entry.h"

#include <cmath>

namespace quorv_test {
namespace {

TEST_F(QuorvPortTest, ADroppedBoxLandsAtTheFallSpeedAndComesToRestAsleepWithoutVelocity)
{
    CQuorvRBody* floor = Floor();
    CQuorvRBody* box = Box(Vec3(0, 11, 0));  // its bottom 10 units above the floor
    // Woken fully by a nudge: a body just woken without motion tries one step and sleeps again.
    const Vec3 nudge(0, -0.01f, 0);
    box->SetVelocity(&nudge, nullptr);
    const SubdivEntry box_entry{box, box->GetPrimitiveRoot(), {}, {}, 0, 0, 0};
    const SubdivEntry floor_entry{floor, floor->GetPrimitiveRoot(), {}, {}, 0, 0, 0};
    CQuorvColCache* cache = Ctx().GetColCache();
    int steps = 0;
    for (; steps < 300 && box->IsMoving(); ++steps) {
        ListOnly(box);
        cache->ForgetBodyPairs(box);
        ASSERT_EQ(Ctx().CollideBodyPair(&box_entry, &floor_entry), 1);
        ASSERT_EQ(cache->EndStep(), 1);
        ASSERT_EQ(Step(), 1);
    }
    EXPECT_LT(steps, 300) << "the box came to rest";
    EXPECT_EQ(Sleep(box), PHYSICS::PH_OBJ_SLEEPING);
    Vec3 linear, angular;
    box->GetVelocity(&linear, &angular);
    EXPECT_EQ(Vec3LengthSq(linear) + Vec3LengthSq(angular), 0.0f) << "asleep means at rest";
    EXPECT_GT(box->worldTM.m[7], 1.0f - 0.05f) << "penetration below 0.05";
    EXPECT_LT(box->worldTM.m[7], 1.0f + 0.05f) << "resting on the floor";
    EXPECT_NEAR(box->worldTM.m[0], 1.0f, 1e-3f) << "still upright";
    ASSERT_FALSE(Ctx().m_reports.empty());
    float first = 0.0f;
    for (const CPhysSimCtx::t_contact_entry& entry : Ctx().m_reports[0].entries)
        first = std::fmax(first, entry.m_approach_speed);
    EXPECT_NEAR(first, std::sqrt(2.0f * 98.0f * 10.0f), 2.0f);
}

} // namespace
} // namespace quorv_test
