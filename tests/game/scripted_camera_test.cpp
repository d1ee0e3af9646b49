// The scripted camera: loading (its console line and its error), the first step at script time
// 0, the script time following the game time, replacing a script, and the fields of view.
#include "cam_script_fixture.h"

#include "game/camera/scripted/scripted_camera.h"

#include <gmock/gmock.h>

namespace game_test {
namespace {

TEST_F(ClientCamScriptTest, AScriptedCameraLoadsPlaysFromTimeZeroAndKeepsItsLastPlace)
{
    AddSquare();
    const std::string path = WriteScript("fly.cam", "start: MOVE \"a\" \"b\" 10\nHALT\n");
    CScriptedCamera cam("test_scripted", m_client.get());
    ASSERT_EQ(cam.LoadCameraScript(path.c_str()), 1);
    ASSERT_EQ(m_client->m_printed.size(), 1u);
    EXPECT_EQ(m_client->m_printed[0].first, 0xFFFFFFu);
    EXPECT_THAT(m_client->m_printed[0].second,
                testing::MatchesRegex("Camera script \"DATA.*fly\\.cam\" loaded in [0-9]+\\.[0-9]{3} second\\(s\\)"));
    EXPECT_STREQ(cam.GetScriptName(), path.c_str());

    cam.Reset();
    CCamera camera;
    cam.UpdateCamera(5.0f, &camera);
    ExpectVec(camera.GetPosition(), Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(cam.GetScriptTime(), 0.0f) << "the first step runs at script time 0";
    EXPECT_FLOAT_EQ(camera.GetFovX(), 70.0f);
    EXPECT_FLOAT_EQ(camera.GetFovY(), 50.0f);
    cam.UpdateCamera(14.0f, &camera);
    EXPECT_FLOAT_EQ(cam.GetScriptTime(), 9.0f);
    // The step ran at the script time before it.
    ExpectVec(camera.GetPosition(), Vec3(0, 0, 0), 1e-3f);
    cam.UpdateCamera(15.0f, &camera);
    ExpectVec(camera.GetPosition(), Vec3(10, 0, 0));
    EXPECT_EQ(cam.IsFinished(), 0);
    cam.UpdateCamera(16.0f, &camera);
    EXPECT_EQ(cam.IsFinished(), 1);

    // Finished: the camera stays, only the fields of view follow the game's values.
    m_client->GetClientVar(CClientGame::CV_FOVX).SetFloat(40.0f);
    camera.SetPosition(Vec3(1, 2, 3));
    cam.UpdateCamera(17.0f, &camera);
    ExpectVec(camera.GetPosition(), Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(camera.GetFovX(), 40.0f);

    // A second script replaces the first and its run state.
    const std::string stay = WriteScript("stay.cam", "start: STAY \"c\" 100");
    ASSERT_EQ(cam.LoadCameraScript(stay.c_str()), 1);
    cam.Reset();
    cam.UpdateCamera(20.0f, &camera);
    EXPECT_EQ(cam.IsFinished(), 0);
    ExpectVec(camera.GetPosition(), Vec3(10, 0, 10));
}

TEST_F(ClientCamScriptTest, AFailedLoadLeavesNoInterpreterAndOnlyTheFieldsOfViewFollow)
{
    AddSquare();
    CScriptedCamera cam("test_scripted", m_client.get());
    const std::string path = WriteScript("bad.cam", "start: MOVE \"a\" \"nowhere\" 1");
    EXPECT_EQ(cam.LoadCameraScript(path.c_str()), 0);
    EXPECT_EQ(cam.GetInterpreter(), nullptr);
    EXPECT_EQ(TakeErrors(), "Error: Camera - unknown camera position 'nowhere'\n"
                            "Error: LoadCameraScript(): nowhere\n");
    EXPECT_EQ(cam.LoadCameraScript("DATA\\SCRIPTS\\CAMERAS\\none.cam"), 0);
    EXPECT_EQ(TakeErrors(), "Cannot open camera script 'DATA\\SCRIPTS\\CAMERAS\\none.cam'\n"
                            "Error: LoadCameraScript(): DATA\\SCRIPTS\\CAMERAS\\none.cam\n");
    CCamera camera;
    camera.SetPosition(Vec3(4, 5, 6));
    cam.UpdateCamera(1.0f, &camera);
    ExpectVec(camera.GetPosition(), Vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(camera.GetFovX(), 70.0f);
    EXPECT_TRUE(m_client->m_printed.empty());
}

}  // namespace
}  // namespace game_test
