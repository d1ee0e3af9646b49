// Driven bodies made at rest through the whole sub-step: one in mid-air falls, one resting on the
// floor stays where it was made, asleep.
#include "quorv_grid_fixture.h"

#include "physics/core/ph_object.h"

namespace quorv_test {
namespace {

using QuorvNewBodyTest = QuorvGridTest;

TEST_F(QuorvNewBodyTest, ABoxMadeAtRestInMidAirFallsWhileOneMadeOnTheFloorStaysAsleep)
{
    StaticBox(Vec3(60, 1, 60), Vec3(0, 0, 0));  // top at 1
    ASSERT_EQ(Ctx().Prepare(), 1);
    auto box_at = [&](const Vec3& at) {
        CQuorvRBody* box = Body(4);
        box->SetMass(1.0f);
        box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        box->SetWorldTM(Placement(0, 0, at));
        return box;
    };
    CQuorvRBody* aloft = box_at(Vec3(-10, 11.5f, 0));     // its bottom 10 above the floor
    CQuorvRBody* resting = box_at(Vec3(10, 1.495f, 0));  // sunk 0.005 into the floor
    const Matrix44 rest_place = resting->worldTM;
    for (int step = 0; step < 6; ++step)
        ASSERT_EQ(Ctx().Update(1.0f / 60, 0, 1, 1), 1);
    // Six sub-steps of free fall from rest: 98 (1 + ... + 6) / 3600 = 0.57.
    EXPECT_NEAR(aloft->worldTM.m[7], 11.5f - 0.57f, 0.01f);
    EXPECT_TRUE(aloft->IsMoving());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(resting->worldTM.m[i], rest_place.m[i]) << i;
    EXPECT_FALSE(resting->IsMoving());
    EXPECT_TRUE(resting->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING);
    for (int step = 0; step < 240; ++step)
        ASSERT_EQ(Ctx().Update(1.0f / 60, 0, 1, 1), 1);
    EXPECT_NEAR(aloft->worldTM.m[7], 1.5f, 0.05f) << "landed on the floor";
    EXPECT_TRUE(aloft->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING) << "and came to rest";
    EXPECT_EQ(TakeLines(), "");
}

} // namespace
} // namespace quorv_test
