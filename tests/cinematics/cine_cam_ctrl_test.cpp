// The cinematics camera controller: the camera applied at the offset time
// and the field of view written through its degrees member.
#include "cine_fixture.h"

#include "anim/anim_sequence.h"
#include "cinematics/cine/cine_camera.h"
#include "cinematics/controllers/ctrl_cine_cam.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"

#include <memory>
#include <string>

namespace cine_test {
namespace {

// The property name "fov" is what WriteFov looks up with FindParam, so the two spellings must stay
// equal.
const char* const kCineCamDefs = R"(anim_ctrl_cinecam
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Cinematics camera" "" }
    properties
    {
        { property_id "fov" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "fov" "" }
    }
}
)";

// One node "cam" from (0, 0, 0) at 0 s to (0, 0, 30) at 1 s.
std::unique_ptr<CAnimSequence> DollySequence()
{
    // Two position keys: frame 0 at z 0 and frame 30 at z 30. At 30 frames a second z is 30 times
    // the time in seconds, so 0.5 s gives 15.
    const std::string text = "{ 2 0 30 1 30 1 { \"cam\" 0 2 0 0 0 0 30 0 0 30 0 0 } }";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("dolly.anim", &source, &g_TextLexer, 0);
    auto sequence = std::make_unique<CAnimSequence>(nullptr);
    EXPECT_EQ(sequence->Init(&stream), 1);
    return sequence;
}

class CineCamCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        // The base goes first because it makes m_world, which every line below uses.
        CineTest::SetUp();
        ASSERT_TRUE(m_world->Define(kCineCamDefs));
        m_camera = std::make_unique<CCinematicsCameraFree>(&m_world->Scene());
        m_camera->SetCameraSequence(DollySequence());
        m_controller = std::make_unique<CAnimatableCineCam>(&m_world->Scene());
        // Drops whatever was logged during setup, so a test that reads errors sees only its own.
        TakeErrors();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the controller, which may still have the camera as its target,
        // goes before the camera, and both go before the world whose scene they were built on.
        m_controller.reset();
        m_camera.reset();
        CineTest::TearDown();
    }
    int WriteFov(float degrees)
    {
        // The tuple works on this one local item, so both have to live until WriteParamCVar
        // returns.
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, degrees);
        return m_controller->WriteParamCVar(m_controller->FindParam("fov"), value);
    }
    std::unique_ptr<CCinematicsCameraFree> m_camera;
    std::unique_ptr<CAnimatableCineCam> m_controller;
};

TEST_F(CineCamCtrlTest, AppliesTheCameraAtTheOffsetTime)
{
    EXPECT_EQ(m_controller->UpdateAtTime(0.5f), 1);  // no target: nothing moves
    CCameraInfo plain(&m_world->Scene());
    EXPECT_EQ(m_controller->IsTargetCompatible(&plain), 0);
    EXPECT_EQ(m_controller->IsTargetCompatible(m_camera.get()), 1);
    ASSERT_EQ(m_controller->SetTarget(m_camera.get()), 1);
    m_controller->UpdateAtTime(0.5f);
    EXPECT_NEAR(m_camera->GetCameraPosition().z, 15.0f, 1e-3f);
    // The offset is added to the time: 2 - 5 = -3 s lies before the first key, so the camera stays
    // at that key's z of 0.
    m_controller->time_offset = -5.0f;
    m_controller->UpdateAtTime(2.0f);
    EXPECT_NEAR(m_camera->GetCameraPosition().z, 0.0f, 1e-6f);
    // Here 1.5 - 1 = 0.5 s falls halfway between the keys, hence 15.
    m_controller->time_offset = -1.0f;
    m_controller->UpdateAtTime(1.5f);
    EXPECT_NEAR(m_camera->GetCameraPosition().z, 15.0f, 1e-3f);
}

TEST_F(CineCamCtrlTest, FieldOfViewInDegrees)
{
    EXPECT_EQ(WriteFov(60.0f), 1);  // no target: accepted, nothing changes
    ASSERT_EQ(m_controller->SetTarget(m_camera.get()), 1);
    // A known start value other than the expected one, so the check after the write proves a
    // change.
    m_camera->SetFov(1.0f);
    // 90 × 0.017453294 lands one unit in the last place above 1.5707964.
    EXPECT_EQ(WriteFov(90.0f), 1);
    EXPECT_FLOAT_EQ(m_camera->GetFov(), 1.5707964f);
    // Zero degrees is accepted with 1 but leaves the angle alone, so the exact old value is kept
    // for comparison.
    const float set = m_camera->GetFov();
    EXPECT_EQ(WriteFov(0.0f), 1);
    EXPECT_EQ(m_camera->GetFov(), set);
}

}  // namespace
}  // namespace cine_test
