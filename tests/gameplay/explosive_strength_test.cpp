// How strongly a flash blinds an eye: full strength near and in front, the
// fall with distance over the range, the facing factor, and the short reach
// behind an obstacle.
#include "gameplay/explosive/explosive_world.h"

#include <gtest/gtest.h>

namespace {

TEST(FlashStrengthTest, DistanceFacingAndTheSightLineSetTheStrength)
{
    const Vec3 eye(0.0f, 10.0f, 0.0f);
    const Vec3 ahead(0.0f, 0.0f, 1.0f);
    struct {
        const char* what;
        Vec3 point;
        bool clear;
        float strength;
    } const cases[] = {
        {"in front at the least distance", {0.0f, 10.0f, 100.0f}, true, 1.0f},
        {"in front at 225 of min 100, range 250", {0.0f, 10.0f, 225.0f}, true, 0.5f},
        {"beside at 225: half of the facing 0.625", {225.0f, 10.0f, 0.0f}, true, 0.5f * 0.625f},
        {"behind, near", {0.0f, 10.0f, -50.0f}, true, 0.25f},
        {"beyond the range: nothing, not less", {0.0f, 10.0f, 400.0f}, true, 0.0f},
        {"blocked at 25 in front: half of the raw facing", {0.0f, 10.0f, 25.0f}, false, 0.5f},
        {"blocked at 25 beside", {25.0f, 10.0f, 0.0f}, false, 0.25f},
        {"blocked at 60", {0.0f, 10.0f, 60.0f}, false, 0.0f},
        {"at the eye", {0.0f, 10.0f, 0.0f}, true, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(FlashStrengthAt(eye, ahead, c.point, c.clear, 100.0f, 250.0f), c.strength, 1e-5f);
    }
}

}  // namespace
