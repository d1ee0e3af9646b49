// A pile at rest on a static floor through the whole sub-step (grids, narrow phase, collision
// cache, physics core), kept awake: it stays where it was put instead of creeping sideways.
#include "quorv_grid_fixture.h"

#include "physics/core/ph_object.h"

#include <cmath>
#include <vector>

namespace quorv_test {
namespace {

class QuorvRestingPileTest : public QuorvGridTest {
protected:
    // A driven unit box of mass 1 at the point, its physics-core body awake for good.
    CQuorvRBody* AwakeBox(const Vec3& at)
    {
        CQuorvRBody* box = Body(4);
        box->SetMass(1.0f);
        box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        box->SetWorldTM(Placement(0, 0, at));
        box->SyncPhysObject();
        box->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_AUTOSLEEP | PHYSICS::PH_OBJ_SLEEPING);
        box->SetMoving();
        return box;
    }
};

// Two unit boxes stacked on the floor, each sunk by the contact slop (as a settled pile rests),
// for 50 s of sub-steps. Their contacts are rebuilt every sub-step; solved from nothing each time,
// what the solver left of the load tipped the pile by 0.025 within the slop.
TEST_F(QuorvRestingPileTest, TwoStackedBoxesKeptAwakeDoNotCreepSideways)
{
    StaticBox(Vec3(60, 1, 60), Vec3(0, 0, 0));  // top at 1
    ASSERT_EQ(Ctx().Prepare(), 1);
    const Vec3 places[2] = {Vec3(0, 1.49f, 0), Vec3(0, 2.48f, 0)};
    CQuorvRBody* boxes[2] = {AwakeBox(places[0]), AwakeBox(places[1])};
    float worst = 0.0f;
    for (int step = 0; step < 3000; ++step) {
        ASSERT_EQ(Ctx().Update(1.0f / 60, 0, 1, 1), 1);
        for (int i = 0; i < 2; ++i) {
            const Vec3 at = boxes[i]->worldTM.GetTranslation();
            worst = std::fmax(worst, std::hypot(at.x - places[i].x, at.z - places[i].z));
        }
    }
    EXPECT_LT(worst, 0.005f);
    for (CQuorvRBody* box : boxes) {
        EXPECT_NEAR(box->worldTM.m[5], 1.0f, 1e-4f) << "upright";
        EXPECT_FALSE(box->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING) << "solved every sub-step";
    }
}

} // namespace
} // namespace quorv_test
