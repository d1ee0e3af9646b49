// The demo level's sun shadows in pixels: the engine started headless on the
// generated demo level (tests/support/demo/demo_engine.h), a frame rendered
// through the client from a camera in front of and above the crate
// "crate_a", once with the renderer's sun shadows and once with
// enable_shadows 0 (post effects off in both, so that blur and bloom leave the
// ground's pixels alone). The level's sun travels along (0.5, -1, 0.5): the
// ground beside the crate on the side away from the sun (+x, +z) is darker
// with shadows than without, the ground on its other side (-x, +z) is the
// same in both frames. A second case frames the crate "crate_b" in the cone
// of the spot light "lamp_spot": the ground behind it is darker with the spot's
// shadow map than without, the ground beside it the same.
#include "demo_level_fixture.h"

#include "rbackend/shadow/sb_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvane_test {
namespace {

class DemoShadowTest : public DemoLevelTest {
protected:
    void SetUp() override
    {
        DemoLevelTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_renderer->GetSBRender(), nullptr);
        m_renderer->Settings().enable_postfx = 0;
        m_renderer->Settings().enable_bloom = 0;
    }
};

TEST_F(DemoShadowTest, ACrateCastsTheSunsShadowOnTheGroundAwayFromTheSun)
{
    const Vec3 crate(-20.0f, 0.0f, -70.0f);  // "crate_a", a box of 10
    const Vec3 eye(crate.x, 40.0f, crate.z + 50.0f);
    const std::vector<uint32_t> shadowed = Frame(eye, crate);
    // The crate stands some 64 from the eye: in the third cascade, from 50 to 130.
    EXPECT_GE(m_renderer->GetSBRender()->Stats().cascade_elements[2], 1) << "no caster in the crate's cascade";
    m_renderer->Settings().enable_shadows = 0;
    const std::vector<uint32_t> unshadowed = Frame(eye, crate);

    // Along the diagonal away from the corner of the crate: the darkest ground point on the side
    // away from the sun, and the same distances on the other side.
    int darkest_gap = 0;
    for (float t : {7.0f, 8.0f, 9.0f, 10.0f}) {
        const Vec3 away(crate.x + t, 0.0f, crate.z + t);
        const Vec3 beside(crate.x - t, 0.0f, crate.z + t);
        const int lit = Brightness(unshadowed, away);
        ASSERT_GT(lit, 0) << "ground at distance " << t << " off screen";
        darkest_gap = std::max(darkest_gap, lit - Brightness(shadowed, away));
        EXPECT_NEAR(Brightness(shadowed, beside), Brightness(unshadowed, beside), 8) << "distance " << t;
    }
    EXPECT_GT(darkest_gap, 150) << "the ground away from the sun is no darker with shadows";
}

TEST_F(DemoShadowTest, ACrateCastsTheSpotLightsShadowOnTheGroundBehindIt)
{
    // "lamp_spot" stands at (-30, 50, -140) and shines along +z: "crate_b" lies in its cone and its
    // shadow falls on the ground behind it (+z). The frames differ only in the spot's shadow map;
    // the sun's shadows are on in both.
    const Vec3 crate(-30.0f, 0.0f, -90.0f);  // "crate_b", a box of 10
    const Vec3 eye(crate.x, 40.0f, crate.z + 50.0f);
    m_renderer->Settings().enable_dsm = 0;
    m_renderer->Settings().enable_local_shadows = 0;
    const std::vector<uint32_t> unshadowed = Frame(eye, crate);
    m_renderer->Settings().enable_dsm = 1;
    m_renderer->Settings().enable_local_shadows = 1;
    const std::vector<uint32_t> shadowed = Frame(eye, crate);

    // Straight behind the crate: the darkest ground point; well to its sides the same distances.
    int darkest_gap = 0;
    for (float t : {8.0f, 9.0f, 10.0f, 12.0f, 15.0f}) {
        const Vec3 behind(crate.x, 0.0f, crate.z + t);
        const int lit = Brightness(unshadowed, behind);
        ASSERT_GT(lit, 0) << "ground at distance " << t << " off screen";
        darkest_gap = std::max(darkest_gap, lit - Brightness(shadowed, behind));
        for (float side : {-15.0f, 15.0f}) {
            const Vec3 beside(crate.x + side, 0.0f, crate.z + t);
            EXPECT_NEAR(Brightness(shadowed, beside), Brightness(unshadowed, beside), 8)
                << "distance " << t << ", side " << side;
        }
    }
    EXPECT_GT(darkest_gap, 40) << "the ground behind the crate is no darker with the spot's shadow";
}

} // namespace
} // namespace corvane_test
