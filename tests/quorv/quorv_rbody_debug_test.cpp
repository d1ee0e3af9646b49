// The rigid body's primitives drawn for debugging: on a recording device under the body's matrix
// made orthonormal, and as lines through a callback in the colour of the body's category.
#include "quorv_sim_fixture.h"

#include "quorv/shape/quorv_shape_walk.h"
#include "render/debugdraw.h"
#include "render/render_types.h"
#include "support/render/line_callback_recorder.h"
#include "support/render/recording_rend_device.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorv_test {
namespace {

constexpr float kTolerance = 1e-4f;

void ExpectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(Vec3Length(Vec3Sub(actual, expected)), 0.0f, kTolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") for (" << expected.x << ", " << expected.y
        << ", " << expected.z << ")";
}

// A skewed, scaled frame: x (2, 0, 1), y (0, -0.5, 3) leaning on z, z (0, -4, 0), shifted to
// (5, 6, 7).
Matrix44 Skewed()
{
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, Vec3(2, 0, 1));
    m.SetColumn(1, Vec3(0, -0.5f, 3));
    m.SetColumn(2, Vec3(0, -4, 0));
    m.SetColumn(3, Vec3(5, 6, 7));
    return m;
}

using t_heard = render_support::t_heard_lines;
constexpr GuiLineCallback Hear = t_heard::Hear;

class QuorvDebugDrawTest : public QuorvSimTest {
protected:
    static constexpr int kRowBoxes = 20;
    // A body with a shape of kRowBoxes boxes of full size 2 in a row, box i centred at (4 i, 0, 0):
    // a tree with inner nodes.
    CQuorvRBody* RowOfBoxes()
    {
        m_shape = std::make_unique<CQuorvCDShapeRigid>(m_engine.get());
        const Vec3 size(2, 2, 2);
        for (int i = 0; i < kRowBoxes; ++i) {
            const Matrix44 at = Placement(0, 0, Vec3(float(4 * i), 0, 0));
            m_shape->AddBox(&size);
            m_shape->SetLastTM(&at);
        }
        CQuorvRBody* body = Body(2);
        body->SetShape(m_shape.get());
        return body;
    }
    void TearDown() override
    {
        m_ctx.reset();
        m_shape.reset();
        QuorvSimTest::TearDown();
    }

    std::unique_ptr<CQuorvCDShapeRigid> m_shape;
};

TEST_F(QuorvDebugDrawTest, TheDevicePushesTheOrthonormalMatrixOnceAndDrawsEveryLeafRecordUnderIt)
{
    CRecordingRendDevice device;
    CQuorvRBody* body = Body(2);
    body->DebugDraw(&device, nullptr, nullptr);
    EXPECT_TRUE(device.Lines().empty()) << "no primitives: nothing, not even a push";

    // The third axis keeps its direction: z (0, -1, 0); x = y x z normalised (1, 0, 0), whatever
    // the first axis was; y = z x x (0, 0, 1), the lean taken out.
    body->SetPrimitiveBox(Vec3(1, 2, 3));
    body->SetWorldTM(Skewed());
    const Matrix44 frame = [] {
        Matrix44 m;
    m.SetIdentity();
        m.SetColumn(0, Vec3(1, 0, 0));
        m.SetColumn(1, Vec3(0, 0, 1));
        m.SetColumn(2, Vec3(0, -1, 0));
        m.SetColumn(3, Vec3(5, 6, 7));
        return m;
    }();
    const t_gui_draw_state states = {GUIDRAW_ALPHA_BLEND, 1, 0xFFFFFFFFu};
    const uint32_t fill_before = device.GetRenderState(RENDERSTATE_FILLMODE);
    body->DebugDraw(&device, nullptr, &states);
    EXPECT_EQ(device.Lines("PushWorldMatrix 0").size(), 1u);
    EXPECT_EQ(device.Lines("PushWorldMatrix").size(), device.Lines("PopWorldMatrix").size());
    EXPECT_EQ(device.m_journal.front(), "PushWorldMatrix 0");
    EXPECT_EQ(device.m_journal.back(), "PopWorldMatrix");
    EXPECT_FALSE(device.Lines("SetRenderState").empty()) << "the states are applied";
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_FILLMODE), fill_before) << "and restored";
    ASSERT_EQ(device.m_draws.size(), 1u);
    for (const Vec3& corner : {Vec3(1, 1, 1), Vec3(-1, 1, -1), Vec3(1, -1, 1)})
        ExpectNear(device.m_draws[0].world.TransformPoint(corner),
                   frame.TransformPoint(Vec3(corner.x, 2 * corner.y, 3 * corner.z)));
    Matrix44 world;
    device.GetTransform(TRANSFORM_WORLD, &world);
    EXPECT_EQ(world.m[3], 0.0f) << "the world transform is popped";
    Ctx().DestroyPhysObj(body);

    // A tree: every leaf record, none of the bounds; a given root draws its part only.
    body = RowOfBoxes();
    const int32_t* root = body->GetPrimitiveRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root[0], 0);
    device.m_draws.clear();
    device.ClearJournal();
    body->DebugDraw(&device, nullptr, nullptr);
    EXPECT_EQ(device.m_draws.size(), size_t(kRowBoxes));
    EXPECT_EQ(device.Lines("PushWorldMatrix 0").size(), 1u);
    EXPECT_TRUE(device.Lines("SetRenderState").empty()) << "no states given: none applied";
    std::vector<Vec3> centres;
    for (const auto& draw : device.m_draws)
        centres.push_back(draw.world.TransformPoint(Vec3()));
    for (int i = 0; i < kRowBoxes; ++i) {
        const Vec3 expected(float(4 * i), 0, 0);
        EXPECT_EQ(std::count_if(centres.begin(), centres.end(),
                                [&](const Vec3& c) { return Vec3Length(Vec3Sub(c, expected)) < kTolerance; }),
                  1)
            << "box " << i;
    }
    device.m_draws.clear();
    body->DebugDraw(&device, ShapeNodeFirstChild(root), nullptr);
    EXPECT_GE(device.m_draws.size(), 1u);
    EXPECT_LT(device.m_draws.size(), size_t(kRowBoxes));
    Ctx().DestroyPhysObj(body);
}

TEST_F(QuorvDebugDrawTest, LinesFollowTheUnitAxesOfTheMatrixInTheColourOfTheCategory)
{
    CQuorvRBody* body = Body(2);
    t_heard heard;
    body->DebugDrawLines(nullptr, Hear, &heard, nullptr);
    EXPECT_TRUE(heard.lines.empty()) << "no primitives: no lines";

    // Every axis is made unit length without straightening: x (2, 0, 1) / sqrt 5, y (0, -0.5, 3) /
    // sqrt 9.25, z (0, -1, 0).
    body->SetPrimitiveBox(Vec3(1, 1, 1));
    body->SetWorldTM(Skewed());
    body->DebugDrawLines(nullptr, Hear, &heard, nullptr);
    ASSERT_EQ(heard.lines.size(), 36u);  // the three sides of the cube's 12 triangles
    const float r5 = std::sqrt(5.0f), r925 = std::sqrt(9.25f);
    for (const auto& [a, b] : heard.lines)
        for (const Vec3& end : {a, b}) {
            // The end is the unit frame applied to a corner (lx, ly, lz) of the unit cube.
            const Vec3 d = Vec3Sub(end, Vec3(5, 6, 7));
            const float lx = d.x * r5 / 2.0f, ly = (d.z - lx / r5) * r925 / 3.0f, lz = -d.y - 0.5f * ly / r925;
            EXPECT_NEAR(std::fabs(lx), 1.0f, kTolerance);
            EXPECT_NEAR(std::fabs(ly), 1.0f, kTolerance);
            EXPECT_NEAR(std::fabs(lz), 1.0f, kTolerance);
        }

    // The colour table by categoryFlags & 0xf; the higher bits do not count.
    const uint32_t expected[16] = {0,         0xff0000u, 0x00ff00u, 0xffff00u, 0x0000ffu, 0xff00ffu,
                                   0x00ffffu, 0xffffffu, 0,         0,         0,         0,
                                   0,         0,         0,         0};
    for (uint32_t category = 0; category < 16; ++category) {
        SCOPED_TRACE(category);
        body->SetCategoryMask(0x600u | category);
        heard = {};
        body->DebugDrawLines(nullptr, Hear, &heard, nullptr);
        ASSERT_FALSE(heard.colours.empty());
        for (uint32_t colour : heard.colours)
            EXPECT_EQ(colour, expected[category]);
    }
    Ctx().DestroyPhysObj(body);

    // A tree: the lines of every leaf record.
    body = RowOfBoxes();
    heard = {};
    body->DebugDrawLines(nullptr, Hear, &heard, nullptr);
    EXPECT_EQ(heard.lines.size(), size_t(kRowBoxes) * 36u);
    Ctx().DestroyPhysObj(body);
}

} // namespace
} // namespace quorv_test
