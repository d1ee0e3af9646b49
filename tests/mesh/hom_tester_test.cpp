// The box test against the occlusion pyramid, on synthetic pyramids: the
// depth encoding, the pyramid's minima and maxima, and which boxes the
// tester hides.
#include "mesh/hom_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The box in front of the viewer: z from 50 to 60, 10 units wide; its encoded depth is about 8229.
const Vec3 kMin(-5, -5, 50), kMax(5, 5, 60);
constexpr uint32_t kNearer = 8000;   // an occluder in front of the box
constexpr uint32_t kFarther = 9000;  // an occluder behind the box's nearest point

TEST(HOMDepth, EncodingIsThreeBaseTwoFiftySixDigits)
{
    EXPECT_EQ(EncodeHOMDepth(0.5f), 0x800000u);
    EXPECT_EQ(EncodeHOMDepth(0.0f), 0u);
    EXPECT_EQ(EncodeHOMDepth(0.25f + 0.5f / 256.0f + 3.0f / 16777216.0f), 0x408003u);
    EXPECT_EQ(EncodeHOMDepth(0.999999f), 0xFFFFEFu);
}

TEST(HOMPyramid, LevelsHoldTheMinimaAndMaximaOfTheTexelsUnderThem)
{
    EXPECT_EQ(HOMLevelCount(64), 5);
    EXPECT_EQ(HOMLevelCount(32), 4);
    CSyntheticHOM hom;
    std::mt19937 random(7);
    for (uint32_t& texel : hom.m_texels)
        texel = random() | (random() & 1 ? 0x80000000u : 0);  // both halves of the unsigned range
    hom.Build();
    for (int level = 0; level < 5; ++level) {
        const int cells = 2 << level, span = 64 / cells;
        for (int cy = 0; cy < cells; ++cy) {
            for (int cx = 0; cx < cells; ++cx) {
                uint32_t lo = 0xFFFFFFFFu, hi = 0;
                for (int y = cy * span; y < (cy + 1) * span; ++y) {
                    for (int x = cx * span; x < (cx + 1) * span; ++x) {
                        lo = std::min(lo, hom.m_texels[size_t(y * 64 + x)]);
                        hi = std::max(hi, hom.m_texels[size_t(y * 64 + x)]);
                    }
                }
                const uint32_t* cell = &hom.m_levels[size_t(level)][size_t(2 * (cy * cells + cx))];
                ASSERT_EQ(cell[0], lo) << "level " << level << " cell " << cx << "," << cy;
                ASSERT_EQ(cell[1], hi) << "level " << level << " cell " << cx << "," << cy;
            }
        }
    }
}

TEST(HOMTester, AnEmptyPyramidHidesOnlyBoxesBelowTwoTexelPositions)
{
    CSyntheticHOM hom;
    const struct {
        const char* name;
        float half_width;  // of a box at z 50 .. 51 around the view axis
        int visible;
    } cases[] = {
        {"ten units", 5.0f, 1},
        {"about two texels", 1.6f, 1},
        {"about one texel", 0.78f, 0},
        {"a tenth of a texel", 0.05f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float h = c.half_width;
        EXPECT_EQ(hom.Visible(BoxQuery(Vec3(-h, -h, 50), Vec3(h, h, 51))), c.visible);
    }
    // Wholly off the target.
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(-200, -5, 50), Vec3(-150, 5, 60))), 0);
}

TEST(HOMTester, DepthDecidesBehindAFullCoverageOccluder)
{
    CSyntheticHOM hom;
    hom.Fill(0, 0, 64, 64, kNearer);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 0) << "behind the occluder";
    hom.Fill(0, 0, 64, 64, kFarther);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 1) << "in front of the occluder";
    // The box's own encoded depth is the border: equal to the cell maximum is not behind it.
    const uint32_t own = EncodeHOMDepth((1000.0f / 999.0f) * (1.0f - 1.0f / 50.0f) * 50.0f * 0.00001f);
    hom.Fill(0, 0, 64, 64, own - 1);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 0);
    hom.Fill(0, 0, 64, 64, own + 1);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 1);
}

TEST(HOMTester, TheDescentFindsTheUncoveredCells)
{
    CSyntheticHOM hom;
    hom.Fill(0, 0, 32, 64, kNearer);  // the left half of the target
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(-20, -5, 50), Vec3(-10, 5, 60))), 0) << "wholly on the left";
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 1) << "across the middle";
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(10, -5, 50), Vec3(20, 5, 60))), 1) << "on the right";
    // One uncovered texel under the silhouette is enough.
    hom.Fill(0, 0, 64, 64, kNearer);
    hom.Fill(33, 30, 34, 31, 0xFFFFFFFFu);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 1);
    // An uncovered texel just outside the silhouette (texels 29 .. 35) is not.
    hom.Fill(33, 30, 34, 31, kNearer);
    hom.Fill(40, 30, 41, 31, 0xFFFFFFFFu);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax)), 0);
}

TEST(HOMTester, AViewerNearTheBoxSeesItWithoutATest)
{
    CSyntheticHOM hom;
    hom.Fill(0, 0, 64, 64, kNearer);
    // Near 1 + 2.5: the box counts as grown by 3.5 on every side.
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax), Vec3(0, 0, 46.6f)), 1);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax), Vec3(8.4f, 0, 55)), 1);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax), Vec3(0, 0, 46.4f)), 0);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax), Vec3(0, 0, 0)), 0);
}

TEST(HOMTester, AFramePlacesTheBoxAndTheViewer)
{
    CSyntheticHOM hom;
    hom.Fill(0, 0, 64, 64, kNearer);
    Matrix44 frame, inverse;
    frame.SetTranslationMatrix(Vec3(0, 0, 55));
    inverse.SetTranslationMatrix(Vec3(0, 0, -55));
    t_hom_aabb_query query = BoxQuery(Vec3(-5, -5, -5), Vec3(5, 5, 5));
    query.frame = &frame;
    query.inverse_frame = &inverse;
    EXPECT_EQ(hom.Visible(query), 0);
    EXPECT_EQ(hom.Visible(query, Vec3(0, 0, 47)), 1) << "the viewer within the margin of the placed box";
    hom.Fill(0, 0, 64, 64, kFarther);
    EXPECT_EQ(hom.Visible(query), 1);
}

TEST(HOMTester, ClippedSilhouettes)
{
    CSyntheticHOM hom;
    // Left of the frustum: clipping at x >= 0 leaves nothing.
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(-200, -5, 50), Vec3(-150, 5, 60), CPolyClipper::PLANE_X_MIN)), 0);
    // Across the near plane: what is left is tested at depth 0, which no occluder hides.
    hom.Fill(0, 0, 64, 64, kNearer);
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(5, -5, 0.5f), Vec3(15, 5, 20), CPolyClipper::PLANE_Z_MIN)), 1);
    // Wholly in front of the near plane and clipped only at the sides: depth still decides.
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax, CPolyClipper::PLANE_X_MIN | CPolyClipper::PLANE_X_MAX)), 0);
    hom.Fill(0, 0, 64, 64, kFarther);
    EXPECT_EQ(hom.Visible(BoxQuery(kMin, kMax, CPolyClipper::PLANE_X_MIN | CPolyClipper::PLANE_X_MAX)), 1);
}

TEST(HOMTester, BoxesItCannotJudgeAreVisible)
{
    CSyntheticHOM hom;
    hom.Fill(0, 0, 64, 64, 0);  // everything behind the nearest possible occluder
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Matrix44 nan_frame;
    nan_frame.SetIdentity();
    nan_frame.m[3] = nan;
    const struct {
        const char* name;
        Vec3 min, max, viewer;
        const Matrix44* frame;
        uint32_t mask;
    } cases[] = {
        {"NaN corner", {nan, -5, 50}, {5, 5, 60}, {0, 0, 0}, nullptr, 0},
        {"infinite corner", {-5, -5, 50}, {inf, 5, 60}, {0, 0, 0}, nullptr, 0},
        {"minus infinity, clipped", {-inf, -inf, 50}, {5, 5, 60}, {0, 0, 0}, nullptr, 0x3F},
        {"inverted, viewer between", {5, -5, 50}, {-5, 5, 60}, {0, 0, 0}, nullptr, 0},
        {"inverted, viewer beside", {5, -5, 50}, {-5, 5, 60}, {20, 0, 0}, nullptr, 0},
        {"NaN viewer", {-5, -5, 50}, {5, 5, 60}, {nan, 0, 0}, nullptr, 0},
        {"NaN frame", {-5, -5, -5}, {5, 5, 5}, {0, 0, 0}, &nan_frame, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t_hom_aabb_query query = BoxQuery(c.min, c.max, c.mask);
        query.frame = c.frame;
        query.inverse_frame = c.frame;
        EXPECT_EQ(hom.Visible(query, c.viewer), 1);
    }
    // Finite but huge: covers the whole target and is judged by its depth.
    EXPECT_EQ(hom.Visible(BoxQuery(Vec3(-3e38f, -3e38f, 50), Vec3(3e38f, 3e38f, 3e38f)), Vec3(0, 0, -1e6f)), 0);
}

TEST(HOMTester, WithoutAPyramidEveryBoxIsVisible)
{
    CHOMTester tester;
    tester.SetViewProj(PerspectiveFov90(1, 1000), 1, 1000);
    EXPECT_EQ(tester.IsAABBVisible(BoxQuery(Vec3(-0.01f, -0.01f, 50), Vec3(0.01f, 0.01f, 51)), Vec3(0, 0, 0)), 1);
    uint32_t* levels[5] = {};
    EXPECT_EQ(tester.SetLevels(64, 32, levels, 5), 0) << "not square";
    EXPECT_EQ(tester.SetLevels(64, 64, levels, 4), 0) << "levels for another width";
    EXPECT_EQ(tester.GetLevelCount(), 0);
    EXPECT_EQ(tester.IsOBBVisible(), 1);
}

} // namespace
