// The static camera: its fixed view, named points and copied camera.
#include "cam_fixture.h"

#include "game/camera/cam_static.h"

namespace game_test {
namespace {

using CamStaticTest = CameraTest;

// Takes one static camera through its default view, a named target, an unresolved name and a
// copied camera, reading each result from m_camera. The order matters, since names stay set until
// Reset.
TEST_F(CamStaticTest, FixedViewNamedPointsAndCopiedCamera)
{
    CStaticCamera fixed("static#1", m_game.get());
    fixed.UpdateCamera(0.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(0.0f, 10.0f, 0.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));

    AddObject("spot", Vec3(4.0f, 0.0f, 0.0f));
    fixed.SetToName("spot");
    fixed.UpdateCamera(0.0f, &m_camera);
    // From (0, 10, 0) to the spot is (4, -10, 0), of length √(16 + 100).
    ExpectVec(m_camera.GetDirection(), Vec3Scale(Vec3(4.0f, -10.0f, 0.0f), 1.0f / std::sqrt(116.0f)));
    fixed.SetFromName("missing");
    // A recognisable view, so that an update that writes nothing shows.
    m_camera.SetLookAt(Vec3(1, 1, 1), Vec3(1, 1, 2), 0.0f, nullptr);
    fixed.UpdateCamera(0.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(1, 1, 1));   // frame skipped

    fixed.Reset();
    m_camera.SetLookAt(Vec3(1, 2, 3), Vec3(1, 2, 8), 0.25f, nullptr);
    fixed.SetCamera(&m_camera);
    // Overwrites m_camera, so the view checked next can only come from what SetCamera stored.
    m_camera.SetLookAt(Vec3(), Vec3(1, 0, 0), 0.0f, nullptr);
    fixed.UpdateCamera(0.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(1, 2, 3));
    ExpectVec(m_camera.GetDirection(), Vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(m_camera.GetRoll(), 0.25f);

    t_input_event key = KeyEvent(1, 200);
    EXPECT_EQ(fixed.OnInputEvent(&key), 1);
    EXPECT_EQ(fixed.OnActionDown(nullptr), 1);
    EXPECT_EQ(fixed.OnActionUp(nullptr), 1);
}

}  // namespace
}  // namespace game_test
