// The camera information controller: its own camera stored under the
// sequence's name and gone with the controller, and the blend between the
// cameras its keys name (also between two that look opposite ways).
#include "cine_fixture.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/controllers/ctrl_cam_info.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <memory>

namespace cine_test {
namespace {

// Declares the controller's one animated parameter, a text track whose value goes to cam_info_id.
// SetUp defines it before any controller is made.
const char* const kCamInfoDefs = R"(anim_ctrl_caminfo
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Camera info" "" }
    properties
    {
        { property_id "Camera info" "" property_animatable "animatable_param_string" "" property_ui_widget "string" "" property_ntuple "cam_info_id" "" }
    }
}
)";

// Puts two named cameras into the scene for the keys to refer to. The fixture owns them, while the
// scene is only given their raw pointers.
class CamInfoCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(m_world->Define(kCamInfoDefs));
        const Vec3 eyes[2] = {Vec3(0.0f, 0.0f, 0.0f), Vec3(10.0f, 4.0f, 0.0f)};
        const char* names[2] = {"cam_a", "cam_b"};
        for (int i = 0; i < 2; ++i) {
            m_cameras[i] = std::make_unique<CCameraInfo>(&m_world->Scene());
            m_cameras[i]->SetName(names[i]);
            // Each target is one unit along z from its eye, so both cameras look the same way
            // without roll and a blend between them moves only the position.
            m_cameras[i]->SetPlacement(eyes[i], Vec3Add(eyes[i], Vec3(0.0f, 0.0f, 1.0f)), 0.0f);
            m_world->Scene().AddObject(m_cameras[i].get());
        }
        TakeErrors();
    }
    void TearDown() override
    {
        for (auto& camera : m_cameras) {
            // Removed from the scene before it is destroyed, so the scene is not left with a
            // pointer to a dead camera.
            m_world->Scene().RemoveObject(camera.get());
            camera.reset();
        }
        CineTest::TearDown();
    }
    // Adds a key that names a camera. The key must exist at that time before its value can be set.
    // A failed assertion returns only from this helper, and the calling test goes on.
    static void Key(CAnimatableCamInfo& controller, float time, const char* camera)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, camera);
        CAnimatableParam* track = controller.GetParam(controller.FindParam(CAnimatableCamInfo::kCameraTrack));
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->AddKey(time), 1);
        ASSERT_EQ(track->SetKeyValue(time, value), 1);
    }
    std::unique_ptr<CCameraInfo> m_cameras[2];
};

TEST_F(CamInfoCtrlTest, OwnCameraLivesInTheSceneWhileAttached)
{
    // Built from the sequence's name and the camera's own: "$animated_caminfo" in "intro" is
    // stored as "$intro:animated_caminfo".
    const char* const stored = "$intro:animated_caminfo";
    {
        CAnimationSequence sequence(&m_world->Scene());
        sequence.SetName("intro");
        auto* controller = new CAnimatableCamInfo(&m_world->Scene());
        CCameraInfo* own = controller->GetOwnCamera();
        ASSERT_NE(own, nullptr);
        EXPECT_STREQ(own->GetName(), "$animated_caminfo");
        EXPECT_NE(own->GetSysFlags() & SCENE_OBJECT_DONT_SAVE, 0u);
        EXPECT_NE(own->GetRtFlags() & SO_NO_SUBDIVISION, 0u);
        ASSERT_EQ(sequence.AddController(controller), 1);
        EXPECT_EQ(m_world->Scene().FindObject(stored), own);
        // Removing detaches the controller without deleting it, so the same pointer can be added
        // again below. The sequence deletes it only if it is still attached when the scope ends.
        ASSERT_EQ(sequence.RemoveController(controller), 1);
        EXPECT_EQ(m_world->Scene().FindObject(stored), nullptr);
        ASSERT_EQ(sequence.AddController(controller), 1);
        EXPECT_EQ(m_world->Scene().FindObject(stored), own);
    }
    // The sequence deleted its controller without detaching it: the camera left the store first.
    EXPECT_EQ(m_world->Scene().FindObject(stored), nullptr);
}

TEST_F(CamInfoCtrlTest, BlendsBetweenTheNamedCameras)
{
    CAnimationSequence sequence(&m_world->Scene());
    sequence.SetName("intro");
    auto* controller = new CAnimatableCamInfo(&m_world->Scene());
    ASSERT_EQ(sequence.AddController(controller), 1);
    CCameraInfo* own = controller->GetOwnCamera();
    Key(*controller, 0.0f, "cam_a");
    Key(*controller, 10.0f, "cam_b");
    // Halfway between the keys the eye is the mean of (0, 0, 0) and (10, 4, 0), which is (5, 2,
    // 0).
    controller->UpdateAtTime(5.0f);
    Vec3 position, target;
    // Starts at 1 so that the 0 checked below must have been written by GetPlacement.
    float roll = 1.0f;
    own->GetPlacement(&position, &target, &roll);
    EXPECT_NEAR(position.x, 5.0f, 1e-3f);
    EXPECT_NEAR(position.y, 2.0f, 1e-3f);
    // The target comes back ten units ahead of the eye, although the named cameras were placed
    // with theirs one unit ahead.
    EXPECT_NEAR(target.z, 10.0f, 1e-3f);
    EXPECT_EQ(roll, 0.0f);
    // The horizontal angle is 90 degrees in radians, the vertical one 67.5 degrees, three quarters
    // of it.
    EXPECT_NEAR(own->GetFovX(), 1.5707964f, 1e-6f);
    EXPECT_NEAR(own->GetFovY(), 67.5f * 0.017453294f, 1e-6f);
    controller->UpdateAtTime(20.0f);  // past the last key: the last camera alone
    EXPECT_NEAR(own->GetCameraPosition().x, 10.0f, 1e-4f);

    // A key naming no camera leaves the own camera where it was.
    Key(*controller, 30.0f, "nobody");
    controller->UpdateAtTime(30.0f);
    EXPECT_NEAR(own->GetCameraPosition().x, 10.0f, 1e-4f);
}

TEST_F(CamInfoCtrlTest, ABlendBetweenOppositeViewsKeepsTheLastDirectionAtItsMidpoint)
{
    // Moves the second camera onto the first one's eye and turns it to face -z, so only the view
    // direction is left to blend.
    m_cameras[1]->SetPlacement(Vec3(0, 0, 0), Vec3(0, 0, -1), 0.0f);
    CAnimationSequence sequence(&m_world->Scene());
    sequence.SetName("intro");
    auto* controller = new CAnimatableCamInfo(&m_world->Scene());
    ASSERT_EQ(sequence.AddController(controller), 1);
    CCameraInfo* own = controller->GetOwnCamera();
    Key(*controller, 0.0f, "cam_a");
    Key(*controller, 10.0f, "cam_b");
    // Gives the camera a direction to remember: a quarter of the way along, the first view
    // outweighs the second and it looks along +z.
    controller->UpdateAtTime(2.5f);
    controller->UpdateAtTime(5.00000477f);  // the blend factor is 0.5 exactly: the target falls on the eye
    const Matrix44& placed = own->GetWorldTM();
    // At the midpoint the two opposite targets cancel out and the view direction has length zero.
    // Normalizing it would divide by zero and spread NaN through the axes, so each column is
    // checked, the position included.
    for (int column = 0; column < 4; ++column) {
        const Vec3 axis = placed.GetColumn(column);
        EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z)) << column;
    }
    EXPECT_EQ(placed.GetAxisZ().z, 1.0f) << "still looking the way it looked";
    Matrix44 view;
    own->GetViewMatrix(&view);
    EXPECT_TRUE(std::isfinite(view.GetAxisX().x) && std::isfinite(view.GetTranslation().z));
    controller->UpdateAtTime(7.5f);
    EXPECT_EQ(own->GetWorldTM().GetAxisZ().z, -1.0f) << "past the midpoint it turns to the second view";
}

}  // namespace
}  // namespace cine_test
