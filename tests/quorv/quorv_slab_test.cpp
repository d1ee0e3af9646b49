// Driven boxes over a static slab through the whole step: set sliding they slide or, where their
// friction holds them, tip onto their front edge once and settle, without hopping and without
// leaving the slab (no contact event after they landed).
#include "quorv_event_recorder.h"
#include "quorv_grid_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quorv_test {
namespace {

class QuorvSlabTest : public QuorvGridTest {
protected:
    struct t_box {
        CQuorvRBody* body;
        std::unique_ptr<EventRecorder> heard;
    };
    void TearDown() override
    {
        for (t_box& box : m_boxes)
            box.body->composite = nullptr;
        m_boxes.clear();
        QuorvGridTest::TearDown();
    }
    // A unit box of the mass on the slab at z, its events heard.
    t_box& Box(float mass, float z)
    {
        CQuorvRBody* body = Body(4);
        body->SetMass(mass);
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        body->SetWorldTM(Placement(0, 0, Vec3(-20, 3, z)));
        Ctx().SetBodyFlags(body, Ctx().GetBodyFlags(body) | 0x100000);
        auto heard = std::make_unique<EventRecorder>(&Ctx());
        body->composite = heard.get();
        m_boxes.push_back({body, std::move(heard)});
        return m_boxes.back();
    }
    static float Speed(CQuorvRBody* body)
    {
        Vec3 linear, angular;
        body->GetVelocity(&linear, &angular);
        return std::sqrt(Vec3LengthSq(linear) + Vec3LengthSq(angular));
    }

    std::vector<t_box> m_boxes;
};

// Friction bounds a contact's force by the body's friction value: on a box of mass 1000 the default
// 0.01 at its four corners slows it by about a twenty-fifth of gravity; on a box of mass 1 it holds the bottom fast, so the
// box turns onto its front edge (keeping its angular momentum about it) and falls back flat.
// Resting contacts approach by one step of gravity every sub-step, which is no bounce.
TEST_F(QuorvSlabTest, ABoxSetSlidingSlidesOrTipsOnceAndSettlesWithoutHopping)
{
    const struct {
        float mass;
        float least_travel, most_travel;
    } cases[] = {{1000.0f, 0.5f, 2.0f}, {1.0f, -0.05f, 0.2f}};
    StaticBox(Vec3(40, 1, 40), Vec3(0, 1, 0));  // top at y = 2
    for (size_t i = 0; i < std::size(cases); ++i)
        Box(cases[i].mass, -10.0f + 20.0f * float(i));
    ASSERT_EQ(Ctx().Prepare(), 1);
    const Vec3 nudge(0, -0.01f, 0);
    for (t_box& box : m_boxes)
        box.body->SetVelocity(&nudge, nullptr);
    for (int frame = 0; frame < 60; ++frame)
        ASSERT_EQ(Ctx().Step(1.0f / 60, nullptr), 1);
    std::vector<float> start_x, highest;
    for (t_box& box : m_boxes) {
        ASSERT_FALSE(box.heard->events.empty());
        EXPECT_EQ(box.heard->events.back().first, 1) << "it stands on the slab";
        box.heard->events.clear();
        ASSERT_LT(Speed(box.body), 1e-3f);
        start_x.push_back(box.body->worldTM.m[3]);
        highest.push_back(box.body->worldTM.m[7]);
        const Vec3 push(3, 0, 0);
        box.body->SetVelocity(&push, nullptr);
        box.body->WakeUp();
    }

    for (int frame = 0; frame < 120; ++frame) {
        ASSERT_EQ(Ctx().Step(1.0f / 60, nullptr), 1);
        for (size_t i = 0; frame >= 30 && i < m_boxes.size(); ++i)
            highest[i] = std::max(highest[i], m_boxes[i].body->worldTM.m[7]);
    }
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].mass);
        CQuorvRBody* body = m_boxes[i].body;
        EXPECT_LT(highest[i], 3.002f) << "no hop once it came down";
        EXPECT_LT(Speed(body), 0.05f) << "it came to rest";
        EXPECT_NEAR(body->worldTM.m[0], 1.0f, 1e-3f) << "flat on the slab";
        EXPECT_NEAR(body->worldTM.m[7], 3.0f, 0.02f);
        const float travel = body->worldTM.m[3] - start_x[i];
        EXPECT_GE(travel, cases[i].least_travel);
        EXPECT_LE(travel, cases[i].most_travel);
        EXPECT_TRUE(m_boxes[i].heard->events.empty()) << "it stayed on the floor: " << m_boxes[i].heard->events.size();
    }
}

} // namespace
} // namespace quorv_test
