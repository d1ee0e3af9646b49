// The state records of the debug drawing: what GuiDrawApplyStates pushes and
// sets, that GuiDrawRestoreStates gives every state and light 1 back, the
// lighting switch of GuiDrawBegin/End, and the code-10 triangle batch.
#include "debugdraw_fixture.h"

#include "foundation/math/matrix_utils.h"
#include "render/device/rend_geometry.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace render_test {
namespace {

// The order matters: SetUp pairs this list with its starting values by index, and States returns
// its values in the same order.
constexpr int kStatesPushed[] = {RENDERSTATE_CULLMODE,     RENDERSTATE_LIGHTING, RENDERSTATE_NORMALIZENORMALS,
                                 RENDERSTATE_FILLMODE,     RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_SRCBLEND,
                                 RENDERSTATE_DESTBLEND};

// Gives each test a device with a known camera, known render states and a lit scene light in slot
// 1, the slot a lit record overwrites. The helpers then compare the device with that starting
// point.
class DebugStatesTest : public DebugDrawTest {
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        // A camera at (1, 2, 3) turned a quarter about Y.
        m_camera = IdentityMatrix();
        // The third column becomes (1, 0, 0), so the camera looks along +x. A light direction
        // taken from the wrong row or column would not match it.
        m_camera.m[0] = 0, m_camera.m[2] = 1, m_camera.m[8] = -1, m_camera.m[10] = 0;
        m_camera.SetTranslation(Vec3(1, 2, 3));
        Matrix44 camera = m_camera, view;
        Mat44InverseAffine(camera, view);
        ASSERT_EQ(m_device.SetTransform(TRANSFORM_VIEW, view), 1);
        // CULL_CW is a value no record sets, and lighting and blending start at 0 where records
        // write 1, so a state that is not restored shows up as a difference.
        const RSValue before[] = {CULL_CW, 0, 0, 2, 0, BLEND_ONE, BLEND_ZERO};
        for (size_t i = 0; i < std::size(kStatesPushed); ++i)
            ASSERT_EQ(m_device.SetRenderState(kStatesPushed[i], before[i]), 1);
        m_scene_light.type = LIGHT_DIRECTIONAL;
        m_scene_light.diffuse[0] = 0.5f;
        m_scene_light.direction[1] = -1.0f;
        ASSERT_EQ(m_device.SetLight(1, m_scene_light), 1);
        ASSERT_EQ(m_device.EnableLight(1, 1), 1);
        // Tests compare the whole journal, so the calls made during set-up must not remain in it.
        m_device.ClearJournal();
    }

    std::vector<RSValue> States()
    {
        std::vector<RSValue> values;
        for (int id : kStatesPushed)
            values.push_back(m_device.GetRenderState(id));
        return values;
    }
    // Every stack the debug drawing pushes is at depth 0 (a pop is refused).
    void ExpectStacksEmpty()
    {
        // A pop that succeeds fails the check and also removes an entry, so call this after the
        // state and light comparisons.
        for (int id : kStatesPushed)
            EXPECT_EQ(m_device.PopRenderState(id), 0) << "render state " << id;
        TakeErrors();
    }
    void ExpectLightAsBefore()
    {
        t_light light;
        ASSERT_EQ(m_device.GetLight(1, &light), 1);
        // Comparing the raw bytes covers every field of the light, including those SetUp leaves
        // alone.
        EXPECT_EQ(std::memcmp(&light, &m_scene_light, sizeof light), 0);
        EXPECT_EQ(m_device.IsLightEnabled(1), 1);
    }

    // The camera in world space, while the device holds its inverse as the view. The light checks
    // compare against this one.
    Matrix44 m_camera;
    t_light m_scene_light;
};

TEST_F(DebugStatesTest, EveryRecordPushesThePartsStatesInOrderAndTheRestoreGivesThemBack)
{
    const std::vector<RSValue> before = States();
    // Six flag bits give 64 combinations. Leaving out those with 0x08 keeps 32, and three fill
    // values make 96 records.
    for (int flags = 0; flags < 64; ++flags) {
        if (flags & 0x08)
            continue;
        for (int fill : {0, 1, 5}) {
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags << std::dec << " fill " << fill);
            // Alpha is 0x80, red 0x40, green 0x20 and blue 0x10. Over 256 these are 0.5, 0.25,
            // 0.125 and 0.0625, which floats hold exactly, so the colours can be compared without
            // a tolerance.
            const t_gui_draw_state state = {uint8_t(flags), fill, 0x80402010u};
            m_device.ClearJournal();
            GuiDrawApplyStates(&m_device, state);
            // The expected journal is built in the order of the calls: culling, lighting, fill,
            // blending. Bit 2 suppresses the lighting part and bit 4 adds the blending part. Bits
            // 0x10 and 0x20 add no line, and 0x10 shows only in the light's colours.
            std::vector<std::string> expected = {"SetRenderState 9 " + std::to_string(flags & 1 ? CULL_CCW : CULL_NONE)};
            if (!(flags & 2))
                expected.insert(expected.end(),
                                {"SetRenderState 25 1", "SetRenderState 39 1", "SetLight 1 0", "EnableLight 1 1"});
            // A fill of 5 is written as 2, while 0 and 1 pass through unchanged.
            expected.push_back("SetRenderState 30 " + std::to_string(fill == 5 ? 2 : fill));
            if (flags & 4)
                expected.insert(expected.end(),
                                {"SetRenderState 12 1", "SetRenderState 4 " + std::to_string(BLEND_SRCALPHA),
                                 "SetRenderState 5 " + std::to_string(BLEND_INVSRCALPHA)});
            EXPECT_EQ(m_device.Lines(), expected);

            if (!(flags & 2)) {
                t_light light;
                ASSERT_EQ(m_device.GetLight(1, &light), 1);
                EXPECT_EQ(light.type, LIGHT_POINT);
                // The light sits at the camera and points along its third column. The device was
                // given only the inverse matrix, so the position and direction carry rounding and
                // need a tolerance, unlike the constants below.
                EXPECT_NEAR(Vec3Length(Vec3Sub(Vec3(light.position[0], light.position[1], light.position[2]),
                                               m_camera.GetTranslation())),
                            0.0f, 1e-5f);
                EXPECT_NEAR(Vec3Length(Vec3Sub(Vec3(light.direction[0], light.direction[1], light.direction[2]),
                                               m_camera.GetColumn(2))),
                            0.0f, 1e-5f);
                EXPECT_EQ(light.range, 99999.0f);
                EXPECT_EQ(light.falloff, 1.0f);
                EXPECT_EQ(light.attenuation0, 1.0f);
                EXPECT_EQ(light.attenuation1, 0.00002f);
                EXPECT_EQ(light.attenuation2, 0.0f);
                EXPECT_EQ(light.theta, std::numbers::pi_v<float>);
                EXPECT_EQ(light.phi, std::numbers::pi_v<float>);
                for (float channel : light.specular)
                    EXPECT_EQ(channel, 1.0f);
                const float colour[4] = {0x40 / 256.0f, 0x20 / 256.0f, 0x10 / 256.0f, 0x80 / 256.0f};
                // Bit 0x10 moves the record's colour from diffuse to ambient, and the other of the
                // two is black.
                const float* lit = (flags & 0x10) ? light.ambient : light.diffuse;
                const float* dark = (flags & 0x10) ? light.diffuse : light.ambient;
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(lit[i], colour[i]);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(dark[i], 0.0f);
                // The black colour's alpha depends on which one it is: diffuse gets 0, but ambient
                // keeps the record's alpha, here 0.5.
                EXPECT_EQ(dark[3], (flags & 0x10) ? 0.0f : colour[3]);
            }

            // The restore gets the same record as the apply, since the flags decide which states
            // were pushed. The stack check comes last because it pops.
            GuiDrawRestoreStates(&m_device, state);
            EXPECT_EQ(States(), before);
            ExpectLightAsBefore();
            EXPECT_TRUE(m_device.m_draws.empty());
            ExpectStacksEmpty();
        }
    }
}

TEST_F(DebugStatesTest, BeginAndEndSwitchLightingOffAndBack)
{
    // SetUp leaves lighting at 0, where switching it off would change nothing, so it is turned on
    // first.
    ASSERT_EQ(m_device.SetRenderState(RENDERSTATE_LIGHTING, 1), 1);
    m_device.ClearJournal();
    GuiDrawBegin(&m_device);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_LIGHTING), 0);
    GuiDrawEnd(&m_device);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_LIGHTING), 1);
    EXPECT_EQ(m_device.Lines(), (std::vector<std::string>{"SetRenderState 25 0", "SetRenderState 25 1"}));
    ExpectStacksEmpty();
    // Without a device, the default one.
    g_GuiDebugDevice = &m_device;
    GuiDrawBegin(nullptr);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_LIGHTING), 0);
    GuiDrawEnd(nullptr);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_LIGHTING), 1);
}

TEST_F(DebugStatesTest, PrimitivesWithARecordLeaveEveryStackAsItWasAndCode99DrawsNothing)
{
    const std::vector<RSValue> before = States();
    // 0x37 sets each of the six flag bits except 0x08. It includes bit 2, so the record leaves the
    // light alone.
    const t_gui_draw_state state = {0x37, 1, 0xFFFFFFFFu};
    const float p[16] = {0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    // Code 1 applies and restores as every other code does.
    for (int code : {99, 1}) {
        SCOPED_TRACE(code);
        m_device.ClearJournal();
        GuiDrawPrimitive(&m_device, IdentityMatrix(), code, p, &state);
        // The fill state in the journal proves that the record was applied even though m_draws
        // stays empty.
        EXPECT_FALSE(m_device.Lines("SetRenderState 30").empty());
        EXPECT_TRUE(m_device.m_draws.empty());
        EXPECT_EQ(States(), before);
        ExpectLightAsBefore();
        ExpectStacksEmpty();
    }
}

// The positions of a recorded draw of position-and-normal vertices.
std::vector<Vec3> Positions(const CRecordingRendDevice::t_draw& draw)
{
    // A vertex is 24 bytes, three floats of position followed by three of normal. One triangle is
    // 72 bytes and gives three points.
    std::vector<Vec3> points(draw.vertex_bytes.size() / 24);
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(&points[i], draw.vertex_bytes.data() + i * 24, sizeof(Vec3));
    return points;
}

TEST_F(DebugStatesTest, BatchedTrianglesAreDrawnAThousandAtATimeAndTheRestAtTheRestore)
{
    const t_gui_draw_state state = {GUIDRAW_BATCH_TRIANGLES | GUIDRAW_NO_LIGHTING, 2, 0};
    Matrix44 shift = IdentityMatrix();
    shift.SetTranslation(Vec3(0, 0, 10));
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GuiDrawApplyStates(&m_device, state);
    // The null record leaves the one applied above in force. Of the 1001 triangles, 1000 go out as
    // one draw within the loop and the last stays held until the restore.
    for (int i = 0; i < 1001; ++i)
        GuiDrawPrimitive(&m_device, shift, 10, triangle, nullptr);
    ASSERT_EQ(m_device.m_draws.size(), 1u);
    EXPECT_EQ(m_device.m_draws[0].primitives, 1000);
    GuiDrawRestoreStates(&m_device, state);
    ASSERT_EQ(m_device.m_draws.size(), 2u);
    EXPECT_EQ(m_device.m_draws[1].primitives, 1);
    EXPECT_EQ(m_device.m_draws[1].fvf, CRendDevice::GetD3DVertexFormat(0xA));
    // Stored under the given matrix, drawn under the world as it is: where an immediate one lands.
    EXPECT_TRUE(m_device.Lines("PushWorldMatrix").empty());
    const std::vector<Vec3> points = Positions(m_device.m_draws[1]);
    ASSERT_EQ(points.size(), 3u);
    // The second corner (1, 0, 0) was moved by the shift when it was stored, so the vertex data
    // itself holds (1, 0, 10).
    EXPECT_EQ(points[1].x, 1.0f);
    EXPECT_EQ(points[1].z, 10.0f);

    // After the restore triangles are drawn one by one again.
    GuiDrawPrimitive(&m_device, shift, 10, triangle, nullptr);
    ASSERT_EQ(m_device.m_draws.size(), 3u);
    EXPECT_EQ(m_device.m_draws[2].primitives, 1);
    // An immediate triangle works the other way round: the shift is in the world matrix, with z in
    // the fourth column at m[11], and the vertex keeps its z of 0.
    EXPECT_EQ(m_device.m_draws[2].world.m[11], 10.0f);
    EXPECT_EQ(Positions(m_device.m_draws[2])[1].z, 0.0f);
    ExpectStacksEmpty();
}

TEST_F(DebugStatesTest, ATriangleBeforeAnyRecordIsDrawnAtOnceAndNotDroppedByTheNextRecord)
{
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // No record is in force, so there is no batch to hold this triangle. The count of 1 straight
    // after the call shows that it was drawn, and the later total of 2 that it was drawn once.
    GuiDrawPrimitive(&m_device, IdentityMatrix(), 10, triangle, nullptr);
    EXPECT_EQ(m_device.m_draws.size(), 1u);
    const t_gui_draw_state state = {GUIDRAW_NO_LIGHTING, 2, 0};
    GuiDrawPrimitive(&m_device, IdentityMatrix(), 5, triangle, &state);
    EXPECT_EQ(m_device.m_draws.size(), 2u);
}

TEST_F(DebugStatesTest, TrianglesHeldForAnOuterRecordAreDrawnBeforeAnInnerOneChangesTheStates)
{
    const t_gui_draw_state outer = {GUIDRAW_BATCH_TRIANGLES, 2, 0xFFFFFFFFu};
    const t_gui_draw_state inner = {GUIDRAW_BATCH_TRIANGLES | GUIDRAW_NO_LIGHTING, 1, 0};
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GuiDrawApplyStates(&m_device, outer);
    GuiDrawPrimitive(&m_device, IdentityMatrix(), 10, triangle, nullptr);
    EXPECT_TRUE(m_device.m_draws.empty());
    // This call makes two draws: first the outer triangle that was held, then its own once its
    // record is restored. Flushed any later, the outer triangle would be drawn unlit and with the
    // inner fill of 1.
    GuiDrawPrimitive(&m_device, IdentityMatrix(), 10, triangle, &inner);
    ASSERT_EQ(m_device.m_draws.size(), 2u);
    // The outer batch is on again after the inner record.
    GuiDrawPrimitive(&m_device, IdentityMatrix(), 10, triangle, nullptr);
    // The count stays at 2 because the third triangle is held again, and the outer restore then
    // brings it to 3.
    EXPECT_EQ(m_device.m_draws.size(), 2u);
    GuiDrawRestoreStates(&m_device, outer);
    EXPECT_EQ(m_device.m_draws.size(), 3u);
    // The outer record has lighting on and so replaced light 1, which makes this a real check of
    // the nested restore.
    ExpectLightAsBefore();
    ExpectStacksEmpty();
}

} // namespace
} // namespace render_test
