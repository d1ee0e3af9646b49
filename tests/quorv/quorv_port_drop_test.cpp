// The physics step for real: a box dropped onto a static floor through the narrow phase, the
// collision cache and the physics core, with the sub-step's phases called in order; a pile kept
// awake on corner contacts that name themselves from step to step.
#include "quorv_port_fixture.h"

#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_subdiv_entry.h"

#include <cmath>
#include <vector>

namespace quorv_test {
namespace {

TEST_F(QuorvPortTest, ADroppedBoxLandsAtTheFallSpeedAndComesToRestAsleepWithoutVelocity)
{
    CQuorvRBody* floor = Floor();
    CQuorvRBody* box = Box(Vec3(0, 11, 0));  // its bottom 10 units above the floor
    // Woken fully by a nudge: a body just woken without motion tries one step and sleeps again.
    const Vec3 nudge(0, -0.01f, 0);
    box->SetVelocity(&nudge, nullptr);
    const SubdivEntry box_entry{box, box->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
    const SubdivEntry floor_entry{floor, floor->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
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

// Three unit boxes piled on the floor, kept awake, each step given the four bottom corners of every
// box as contacts (against the box below or the floor, at the corner's depth below that face) keyed
// by the corner, as the narrow phase keys a box's contacts by their features. Every contact starts
// from the force its predecessor ended with, so the pile carries its load from step to step; built
// from nothing every step it crept sideways 0.04 in 1,000 steps and 0.95 in 33,000.
TEST_F(QuorvPortTest, AKeptAwakePileOnKeyedCornerContactsDoesNotCreep)
{
    CQuorvRBody* floor = Floor();
    std::vector<CQuorvRBody*> boxes;
    std::vector<Vec3> places;
    for (int level = 0; level < 3; ++level) {
        places.push_back(Vec3(0, 0.5f + float(level), 0));
        boxes.push_back(Box(places.back(), Vec3(0.5f, 0.5f, 0.5f)));
        boxes.back()->SyncPhysObject();
        boxes.back()->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_AUTOSLEEP | PHYSICS::PH_OBJ_SLEEPING);
    }
    CQuorvColCache* cache = Ctx().GetColCache();
    float worst = 0.0f;
    for (int step = 0; step < 1200; ++step) {
        Ctx().ClearMovingList();
        for (size_t level = 0; level < boxes.size(); ++level) {
            CQuorvRBody* box = boxes[level];
            CQuorvRBody* below = level ? boxes[level - 1] : floor;
            const float face = level ? below->worldTM.m[7] + 0.5f : 0.0f;
            cache->ForgetBodyPairs(box);
            for (uint32_t corner = 0; corner < 4; ++corner) {
                CollisionContact contact;
                contact.position = box->worldTM.TransformPoint(
                    Vec3((corner & 1) ? 0.5f : -0.5f, -0.5f, (corner & 2) ? 0.5f : -0.5f));
                contact.normal = Vec3(0, 1, 0);
                contact.depth = face - contact.position.y;
                if (contact.depth > -0.01f) {
                    ASSERT_EQ(Ctx().AddBodyContact(box, below, contact, corner + 1), 1);
                }
            }
            List(box);
        }
        ASSERT_EQ(Step(), 1);
        for (size_t level = 0; level < boxes.size(); ++level) {
            const Vec3 at = boxes[level]->worldTM.GetTranslation();
            worst = std::fmax(worst, std::hypot(at.x - places[level].x, at.z - places[level].z));
        }
    }
    EXPECT_LT(worst, 0.001f);
    EXPECT_NEAR(boxes[2]->worldTM.m[7], 2.5f, 0.02f) << "the pile stands";
}

} // namespace
} // namespace quorv_test
