// The third-person camera: distances by pitch, the distance blend, the obstacle pull-in and
// let-out, the runaway reset, the free mode, the mouse, and the client game's own controller.
#include "cam_fixture.h"
#include "support/physics/fake_sim_ctx.h"

#include "foundation/math/smooth_cd.h"
#include "game/camera/cam_3rd_person.h"
#include "game/client/client_game.h"

namespace game_test {
namespace {

// Fixture with one agent at the origin and a controller that already follows it, so a test only
// has to choose times and settings.
class ThirdPersonTest : public CameraTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since AddAgent and the controller use its scene and
        // game.
        CameraTest::SetUp();
        m_agent = AddAgent("hero", Vec3());
        m_cam = std::make_unique<C3RDPersonCamCtrl>("third#1", m_game.get());
        m_cam->Reset();
        ASSERT_EQ(m_cam->SetTarget(m_agent), 1);
    }
    void TearDown() override
    {
        m_cam.reset();
        // A test may point m_phys at a FakeSimCtx on its own stack, which is gone by now, so the
        // pointer is cleared before the base teardown runs.
        m_scene->m_phys = nullptr;
        CameraTest::TearDown();
    }
    // One follow update at the time (the agent's time too) → the camera's distance to the anchor,
    // which stands at (dist_x, height + dist_y, 0) for the agent at the origin.
    float Frame(float time)
    {
        m_agent->m_time = time;
        m_cam->UpdateCamera(time, &m_camera);
        // The anchor's y of 4 is the agent's height 2 plus 2 for dist_y, and its x of 2 is dist_x.
        return Vec3Length(Vec3Sub(m_camera.GetPosition(), Vec3(2.0f, 4.0f, 0.0f)));
    }

    CTestAgent* m_agent = nullptr;
    std::unique_ptr<C3RDPersonCamCtrl> m_cam;
};

TEST_F(ThirdPersonTest, PitchZeroStandsDistZBehindAndThirtyStaysThirty)
{
    EXPECT_NEAR(Frame(1.0f), 25.0f, 1e-4f);
    ExpectVec(m_camera.GetPosition(), Vec3(2.0f, 4.0f, -25.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));

    // After a reset the new distance holds from the next frame on; without it that frame would
    // still show 25 and begin a blend, as the next test checks.
    m_cam->Reset();
    m_cam->SetDistance(2, 30.0f);
    // The pitches go straight into the field and stay within the default limits of about 0.0268
    // either way, so tilting inside them must not change the distance.
    for (float p : {0.0f, 0.02f, -0.02f, 0.0268f}) {
        m_cam->pitch = p;
        EXPECT_NEAR(Frame(2.0f), 30.0f, 1e-3f) << p;
    }
}

TEST_F(ThirdPersonTest, DistanceBlendEasesAndRestarts)
{
    EXPECT_NEAR(Frame(1.0f), 25.0f, 1e-4f);
    // The blend lasts one second and follows 3s²-2s³. A quarter second in, that is 0.1875 -
    // 0.03125 = 0.15625, so the distance is 25 - 20 * 0.15625 = 21.875.
    m_cam->SetDistance(2, 5.0f);
    EXPECT_NEAR(Frame(1.0f), 25.0f, 1e-3f);
    EXPECT_NEAR(Frame(1.25f), 25.0f - 20.0f * 0.15625f, 1e-3f);
    EXPECT_NEAR(Frame(1.5f), 15.0f, 1e-3f);
    m_cam->SetDistance(2, 5.0f);   // a second write restarts from the blended view
    EXPECT_NEAR(Frame(1.5f), 15.0f, 1e-3f);
    // The restarted blend runs from 15 to 5 with its own full second, so it ends at 2.5 and not at
    // 2.0, and a quarter second in it gives 13.4375.
    EXPECT_NEAR(Frame(1.75f), 15.0f - 10.0f * 0.15625f, 1e-3f);
    EXPECT_NEAR(Frame(2.5f), 5.0f, 1e-3f);
    EXPECT_NEAR(Frame(3.0f), 5.0f, 1e-3f);
}

TEST_F(ThirdPersonTest, ObstaclePullsInFastAndLetsOutSlowly)
{
    FakeSimCtx ctx;
    m_scene->m_phys = &ctx;
    // The box spans z -11 to -10, between the agent at z 0 and the unobstructed camera at z -25.
    ctx.bodies.push_back(FakeBody(Vec3(0.0f, 0.0f, -10.5f), FakeBox(50.0f, 50.0f, 0.5f)));
    Frame(1.0f);
    const float walled = m_cam->GetDistanceRatio();
    // The bounds are loose because the exact ratio comes from the cone fitting, which
    // cam_fit_test.cpp checks by itself; this test goes on from the measured value.
    ASSERT_GT(walled, 0.1f);
    ASSERT_LT(walled, 0.6f);
    // The anchor slides toward the pivot (x 0) in proportion.
    EXPECT_NEAR(m_camera.GetPosition().x, 2.0f * walled, 1e-3f);

    ctx.bodies.clear();
    float velocity = 0.0f;
    // Letting out uses a smoothing time of 0.5 over the 0.1 seconds between the frames. Starting
    // from walled with zero velocity means the first frame took its ratio over without smoothing.
    float expected = SmoothCD(walled, 1.0f, velocity, 0.5f, 0.1f);
    Frame(1.1f);
    EXPECT_NEAR(m_cam->GetDistanceRatio(), expected, 1e-5f);
    EXPECT_NEAR(m_camera.GetPosition().x, 2.0f * expected, 1e-3f);

    ctx.bodies.push_back(FakeBody(Vec3(0.0f, 0.0f, -10.5f), FakeBox(50.0f, 50.0f, 0.5f)));
    // Pulling in uses 0.02 instead of 0.5, so one 0.1 second frame spans five smoothing times and
    // nearly reaches the wall. The same velocity variable goes into both calls, and the clamp
    // keeps the ratio within 0 to 1.
    expected = std::clamp(SmoothCD(expected, walled, velocity, 0.02f, 0.1f), 0.0f, 1.0f);
    Frame(1.2f);
    EXPECT_NEAR(m_cam->GetDistanceRatio(), expected, 1e-4f);
}

TEST_F(ThirdPersonTest, RunawayPositionsAreSkippedAndRestartTheSmoothing)
{
    Frame(1.0f);
    const Vec3 kept = m_camera.GetPosition();
    dynamic_cast<CNodeSceneObject*>(m_agent->m_scene_object)->m_matrix = TranslationMatrix(Vec3(200000.0f, 0, 0));
    Frame(1.1f);
    ExpectVec(m_camera.GetPosition(), kept);
    // The ratio leaves its 0 to 1 range as a mark that there is no previous value to smooth from.
    EXPECT_EQ(m_cam->GetDistanceRatio(), -1000000000.0f);
    dynamic_cast<CNodeSceneObject*>(m_agent->m_scene_object)->m_matrix = TranslationMatrix(Vec3(1.0f, 0, 0));
    Frame(1.2f);
    // The first good frame stands at the full distance at once, with the anchor at x 1 + 2 = 3,
    // instead of easing over from the kept position.
    ExpectVec(m_camera.GetPosition(), Vec3(3.0f, 4.0f, -25.0f));
}

TEST_F(ThirdPersonTest, RefusalsDefaultsAndTheControllableAgent)
{
    // Without the configuration script the limits are 1.5358897 read as degrees.
    m_cam->SetPitch(1.0f);
    // 1.5358897 * pi / 180 is about 0.0268, so a request of 1.0 is cut down to that.
    EXPECT_NEAR(m_cam->GetPitch(), 0.0268f, 1e-4f);
    m_cam->SetPitch(-1.0f);
    EXPECT_NEAR(m_cam->GetPitch(), -0.0268f, 1e-4f);

    CTestSceneObject* crate = m_scene->Add("crate");
    // The refusal keeps the earlier target: the frames further down still drive m_agent.
    EXPECT_EQ(m_cam->SetTarget(crate->m_game_object), 0);
    EXPECT_NE(TakeLines().find("is not an agent"), std::string::npos);

    m_cam->SetCamera(&m_camera);
    ASSERT_FALSE(m_game->m_printed.empty());
    EXPECT_EQ(m_game->m_printed.back().first, 0xFFFFFFFFu);
    EXPECT_EQ(m_game->m_printed.back().second, "C3RDPersonCamCtrl::SetCamera() - ignored");

    // A controlled agent is also placed and aimed by the camera update, both with the frame's
    // time. The aim point lies 1000 units along the view from the agent's own height, (0, 2, 0),
    // and not from the camera at (2, 4, -25).
    m_agent->m_controlled = 1;
    m_cam->pitch = 0.0f;
    Frame(3.0f);
    EXPECT_FLOAT_EQ(m_agent->m_placed_at, 3.0f);
    EXPECT_FLOAT_EQ(m_agent->m_aimed_at, 3.0f);
    ExpectVec(m_agent->m_aim, Vec3(0.0f, 2.0f, 1000.0f), 1e-2f);

    // While paused an update must leave the camera alone, so the pose set by hand survives the
    // frame.
    m_cam->paused = 1;
    m_camera.SetLookAt(Vec3(7, 7, 7), Vec3(7, 7, 8), 0.0f, nullptr);
    Frame(4.0f);
    ExpectVec(m_camera.GetPosition(), Vec3(7, 7, 7));
}

TEST_F(ThirdPersonTest, FreeModeFliesWithTheArrowsAndTheWheel)
{
    Frame(1.0f);
    const t_input_event up = KeyEvent(1, 200);
    EXPECT_EQ(m_cam->OnInputEvent(&up), 0);   // mode 0 ignores the keys
    m_cam->SetMode(1);
    EXPECT_EQ(IsFreeCameraActive(), 1);
    m_cam->OnInputEvent(&up);
    const Vec3 start = m_camera.GetPosition();
    Frame(1.5f);
    // The step counts from the follow frame at 1.0, so half a second at the starting speed of 10
    // gives 5 units.
    EXPECT_NEAR(Vec3Length(Vec3Sub(m_camera.GetPosition(), start)), 5.0f, 1e-3f);

    t_input_event wheel;
    wheel.type = 6;
    wheel.w[7] = 40;
    m_cam->OnInputEvent(&wheel);
    EXPECT_FLOAT_EQ(m_cam->GetFreeSpeed(), 200.0f);
    // The wheel value is signed but travels in an unsigned word, so -100 is stored as 4294967196
    // and must be read back as negative to take the speed down.
    wheel.w[7] = uint32_t(-100);
    m_cam->OnInputEvent(&wheel);
    EXPECT_FLOAT_EQ(m_cam->GetFreeSpeed(), 0.0f);
    // An unknown mode is ignored and the current one stays.
    m_cam->SetMode(7);
    EXPECT_EQ(m_cam->GetMode(), 1);
    // The free-camera flag is global, not part of the controller, so leaving the mode has to clear
    // it.
    m_cam->SetMode(0);
    EXPECT_EQ(IsFreeCameraActive(), 0);
}

// A client game over the test core, with its own third-person controller.
class ThirdPersonClientTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_client = std::make_unique<CClientGame>(m_engine.get());
        // The script is served from memory. The two sensitivities differ so that a mix-up of the
        // axes would show in the expected values.
        m_script_core.m_files["DATA\\SCRIPTS\\cam_client.script"] =
            "variables ClientGame {\n float mouse_sensitivity_x = 1.0;\n float mouse_sensitivity_y = 2.0;\n"
            " int mouse_inverted = 0;\n}\nOnCreate {\n}\n";
        ASSERT_EQ(m_client->SetScript("cam_client.script"), 1);
    }
    void TearDown() override
    {
        // The client is built over the base fixture's engine, so it has to go first.
        m_client.reset();
        CameraTest::TearDown();
    }
    std::unique_ptr<CClientGame> m_client;
};

// An agent that reports player kind 1, which lets the client game find it as the one to follow.
class CPlayerAgent : public CTestAgent {
public:
    using CTestAgent::CTestAgent;
    int GetPlayerKind() override { return m_kind; }
    int m_kind = 1;
};

TEST_F(ThirdPersonClientTest, OwnControllerIsNamedStackedAndFollowsThePlayer)
{
    CCameraController* own = m_client->GetOwnCameraController();
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), ("CClientGame_3rd_person_camctrl#" + std::to_string(m_client->GetInstanceId())).c_str());
    EXPECT_EQ(m_client->GetCameraController(), own);

    CNodeSceneObject* body = AddObject("player", Vec3(5.0f, 0.0f, 0.0f));
    auto* player = new CPlayerAgent(body);
    body->m_game_object = player;
    m_client->OnBeginMainLoop(nullptr);
    CGameObjectEvent event;
    event.time = 1.0f;
    m_client->OnUpdateCamera(&event);
    // The player's x of 5 plus dist_x 2 gives 7, which shows that the client picked the target
    // without a SetTarget call here.
    EXPECT_NEAR(m_client->GetCamera()->GetPosition().x, 7.0f, 1e-3f);
}

TEST_F(ThirdPersonClientTest, MouseTiltsTurnsAndHonoursInversion)
{
    auto* cam = dynamic_cast<C3RDPersonCamCtrl*>(m_client->GetOwnCameraController());
    ASSERT_NE(cam, nullptr);
    const float sx = 1.0f, sy = 2.0f;
    const t_input_event mouse = MouseEvent(8.0f, 0.8f);
    EXPECT_EQ(cam->OnInputEvent(&mouse), 1);
    // In follow mode the mouse turns yaw_offset: -1 * 8 / 160 = -0.05. The tilt is -2 * 0.8 / 80 =
    // -0.02, held at the lower pitch limit.
    EXPECT_NEAR(cam->yaw_offset, -sx * 8.0f / 160.0f, 1e-6f);
    EXPECT_NEAR(cam->pitch, std::max(-sy * 0.8f / 80.0f, cam->GetMinPitch()), 1e-6f);
    const float normal = cam->pitch;

    m_client->GetClientVar(CClientGame::CV_MOUSE_INVERTED).SetInt(1);
    // Pitch starts from zero again so that the result is this event's share alone; inversion flips
    // its sign and nothing else.
    cam->pitch = 0.0f;
    cam->OnInputEvent(&mouse);
    EXPECT_NEAR(cam->pitch, -normal, 1e-6f);

    cam->SetMode(1);
    cam->pitch = 0.0f;
    cam->OnInputEvent(&mouse);
    // Free mode turns yaw itself and swaps the divisors, 80 for the turn and 160 for the tilt,
    // giving -0.1 and -0.01.
    EXPECT_NEAR(cam->yaw, -sx * 8.0f / 80.0f, 1e-6f);
    EXPECT_NEAR(cam->pitch, std::max(-sy * 0.8f / 160.0f, cam->GetMinPitch()), 1e-6f);

    // With input disabled a mouse event is still answered with 1; only the pause changes the
    // answer to 0.
    cam->SetInputEnabled(0);
    EXPECT_EQ(cam->OnInputEvent(&mouse), 1);
    cam->paused = 1;
    EXPECT_EQ(cam->OnInputEvent(&mouse), 0);
}

}  // namespace
}  // namespace game_test

namespace game_test {
namespace {

TEST_F(ThirdPersonClientTest, FreeModeThroughTheCameraPathFliesTenUnitsPerSecond)
{
    // "camera" leads to the top controller, whose member "mode" takes the value.
    CNTuple::t_item* camera_items = nullptr;
    CNTuple* camera_path = CNTuple::FromPath("camera", &camera_items);
    int32_t consumed = 0;
    CBaseObject* top = m_client->GetSubObject(*camera_path, &consumed);
    // The path and its item array are released together, once the lookup no longer needs them.
    CNTuple::DestroyPath(camera_path, camera_items);
    ASSERT_NE(top, nullptr);
    CNTuple::t_item* mode_items = nullptr;
    CNTuple* mode_path = CNTuple::FromPath("mode", &mode_items);
    CNTuple& value = CNTuple::GetScratch();
    value.SetInt(0, 1);
    EXPECT_TRUE(top->WriteCVar(*mode_path, value));
    CNTuple::DestroyPath(mode_path, mode_items);
    auto* cam = dynamic_cast<C3RDPersonCamCtrl*>(m_client->GetOwnCameraController());
    ASSERT_EQ(cam->GetMode(), 1);
    // Writing the member by path has the same effect as SetMode: the global flag is raised as
    // well.
    EXPECT_EQ(IsFreeCameraActive(), 1);

    const float step = 1.0f / 30.0f;
    m_client->SetFixedTimeStep(1, step);
    // One frame runs before measuring, so the start position and time already belong to free mode.
    m_client->Frame(1);
    const Vec3 start = m_client->GetCamera()->GetPosition();
    const Vec3 direction = m_client->GetCamera()->GetDirection();
    const float start_time = m_client->GetTime();
    const t_input_event up = KeyEvent(1, 200);
    cam->OnInputEvent(&up);
    // The key is pressed once and never released, so it counts as held for all 30 frames, which
    // add up to one second.
    for (int frame = 0; frame < 30; ++frame)
        m_client->Frame(1);
    const float held = m_client->GetTime() - start_time;
    const Vec3 moved = Vec3Sub(m_client->GetCamera()->GetPosition(), start);
    EXPECT_NEAR(held, 1.0f, step);
    // The tolerance is the way of a single step, 10 / 30 or about 0.33 units.
    EXPECT_NEAR(Vec3Dot(moved, direction), 10.0f * held, 10.0f * step);
    // The length equals the part along the view direction only when there is no sideways drift.
    EXPECT_NEAR(Vec3Length(moved), Vec3Dot(moved, direction), 1e-3f);
}

}  // namespace
}  // namespace game_test
