// The camera selector: which scene objects it names as the camera, the
// sequence's cinematics camera taken from its selectors, and its record.
#include "cine_fixture.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/controllers/ctrl_cam_info.h"
#include "cinematics/controllers/ctrl_camera_selector.h"
#include "cinematics/controllers/ctrl_cine_actor.h"
#include "cinematics/controllers/ctrl_cine_cam.h"
#include "cinematics/sequence/anim_sequence.h"
#include "cinematics/trajectory/trajectory.h"
#include "scene/graph/scene.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace cine_test {
namespace {

// The ntuple entry ties the animatable string property to the controller's camera_id member. The
// tests look the track up under that name, so the two must stay in step.
const char* const kSelectorDefs = R"(anim_ctrl_cam_selector
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Camera selector" "" }
    properties
    {
        { property_id "camera_id" "" property_animatable "animatable_param_string" "" property_ui_widget "string" "" property_ntuple "camera_id" "" }
    }
}
)";

// The scene holds a camera and a trajectory, both named, so that a selector can be pointed at an
// object which exists but is no camera.
class CameraSelectorTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(m_world->Define(kSelectorDefs));
        m_camera = std::make_unique<CCameraInfo>(&m_world->Scene());
        m_camera->SetName("cam_a");
        m_path = std::make_unique<CTrajectory>(&m_world->Scene());
        m_path->SetName("path");
        m_world->Scene().AddObject(m_camera.get());
        m_world->Scene().AddObject(m_path.get());
        TakeErrors();
    }
    void TearDown() override
    {
        // The fixture owns both objects and the scene was handed plain pointers. They leave the
        // scene before they are deleted, and the base tears the world down last.
        m_world->Scene().RemoveObject(m_camera.get());
        m_world->Scene().RemoveObject(m_path.get());
        m_camera.reset();
        m_path.reset();
        CineTest::TearDown();
    }
    std::unique_ptr<CCameraInfo> m_camera;
    std::unique_ptr<CTrajectory> m_path;
};

TEST_F(CameraSelectorTest, SequenceTakesTheFirstNamedCamera)
{
    CAnimationSequence sequence(&m_world->Scene());
    auto* empty = new CAnimatableCameraSelector(&m_world->Scene());
    auto* selector = new CAnimatableCameraSelector(&m_world->Scene());
    // The selector without a camera id goes in first. The sequence must pass over it and go on to
    // the next one, otherwise the cam_a case below would give no camera.
    ASSERT_EQ(sequence.AddController(empty), 1);
    ASSERT_EQ(sequence.AddController(selector), 1);
    EXPECT_NE(selector->FindParam("camera_id"), -1);
    EXPECT_EQ(sequence.GetCineCamera(), nullptr);

    // Only a name that belongs to a camera gives a result. An object of another type, an unknown
    // name and an empty name all lead to null, both from the selector and from the sequence that
    // asks it.
    const struct {
        const char* name;
        bool camera;
    } cases[] = {{"cam_a", true}, {"path", false}, {"nobody", false}, {"", false}};
    for (const auto& c : cases) {
        // The member is written directly, without a key on the track. The name is looked up again
        // at each call, so the same selector serves all the cases in turn.
        selector->camera_id = CSharedStr(c.name);
        EXPECT_EQ(selector->GetCamera(), c.camera ? m_camera.get() : nullptr) << c.name;
        // The sequence hands out the interface rather than the camera object, so the expected
        // pointer is cast to that base before the comparison.
        EXPECT_EQ(sequence.GetCineCamera(), c.camera ? static_cast<ICameraDesc*>(m_camera.get()) : nullptr) << c.name;
    }
    selector->camera_id = CSharedStr("cam_a");
    // The selector still names cam_a, so a null result here can come only from the switched-off
    // flag.
    sequence.m_enable_cine_cam = 0;
    EXPECT_EQ(sequence.GetCineCamera(), nullptr);
}

TEST_F(CameraSelectorTest, RecordKeepsTheCameraName)
{
    CAnimatableCameraSelector selector(&m_world->Scene());
    // A plain name, and one whose backslashes and quote the text form must escape.
    for (const char* name : {"cam_a", "CAMS\\intro \"a\""}) {
        selector.camera_id = CSharedStr(name);
        // Pass 0 writes and reads the text form and pass 1 the binary form. Each pass reads into a
        // new selector, so a name left by an earlier pass cannot hide a failed read.
        for (int binary = 0; binary < 2; ++binary) {
            CAnimatableCameraSelector read(&m_world->Scene());
            ASSERT_EQ(ReadRecord(read, WriteRecord(selector, binary), binary), 1) << binary;
            EXPECT_STREQ(read.camera_id.GetTextOrEmpty(), name) << binary;
        }
    }
    // Clone returns the base type and the caller owns the result. The cast shows that the copy is
    // again a selector and not just some scene object.
    std::unique_ptr<CSceneObject> clone(selector.Clone(nullptr));
    EXPECT_NE(dynamic_cast<CAnimatableCameraSelector*>(clone.get()), nullptr);
}

}  // namespace
}  // namespace cine_test

namespace cine_test {
namespace {

// The shipped definitions give the camera controllers the tracks they rely on.
using ShippedCameraDefsTest = CineTest;

// The controllers find their tracks by name in a data file, so renaming a property there would
// still compile and would show up only at run time. This test reads the file from the source tree
// and ties the names in code to those in the data.
TEST_F(ShippedCameraDefsTest, CameraControllersGetTheirTracks)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(m_world->Define(text));
    CAnimatableCineCam cine_cam(&m_world->Scene());
    EXPECT_NE(cine_cam.FindParam("time_offset"), -1);
    EXPECT_NE(cine_cam.FindParam("fov"), -1);
    EXPECT_NE(CAnimatableCameraSelector(&m_world->Scene()).FindParam("camera_id"), -1);
    CAnimatableCamInfo cam_info(&m_world->Scene());
    EXPECT_NE(cam_info.FindParam(CAnimatableCamInfo::kCameraTrack), -1);
    // The exact count also catches a track added to or removed from the definition, which a lookup
    // by name would miss.
    EXPECT_EQ(cam_info.GetParamCount(), 3);
    CAnimatableCineActor cine_actor(&m_world->Scene());
    EXPECT_NE(cine_actor.FindParam(CAnimatableCineActor::kStartTrack), -1);
    EXPECT_EQ(cine_actor.GetParamCount(), 5);
}

}  // namespace
}  // namespace cine_test
