// The follow, first-person, static, close-up and look-from cameras over the test scene.
#include "cam_fixture.h"

#include "foundation/util/noise.h"
#include "game/camera/cam_1st_person.h"
#include "game/camera/cam_close_up.h"
#include "game/camera/cam_follow.h"
#include "game/camera/cam_lookfrom.h"
#include "game/camera/cam_math.h"

#include <gmock/gmock.h>

#include <climits>
#include <cstring>

namespace game_test {
namespace {

using CamFollowTest = CameraTest;

TEST_F(CamFollowTest, StandsDistBehindThePivotAndFollowsNodes)
{
    CNodeSceneObject* crate = AddObject("crate", Vec3(1.0f, 2.0f, 3.0f));
    crate->m_nodes["head"] = TranslationMatrix(Vec3(1.0f, 7.0f, 3.0f));
    CFollowCamCtrl follow("follow#1", m_game.get());
    // An unknown name is refused and leaves the controller without a target.
    EXPECT_EQ(follow.SetTarget("nothing", nullptr), 0);
    follow.UpdateCamera(1.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3());   // no target: the camera is left alone

    ASSERT_EQ(follow.SetTarget("crate", nullptr), 1);
    follow.offsy = 1.0f;
    follow.UpdateCamera(1.0f, &m_camera);
    // The pivot is the crate plus offsy, (1, 3, 3), and the default distance of 50 behind it gives
    // z -47.
    ExpectVec(m_camera.GetPosition(), Vec3(1.0f, 3.0f, -47.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));

    ASSERT_EQ(follow.SetTarget("crate", "head"), 1);
    follow.yaw = 90.0f;
    follow.UpdateCamera(1.0f, &m_camera);
    // With a node named, the pivot comes from the node's matrix: y is 7 + 1 = 8. A yaw of 90 is in
    // degrees and puts the camera on the +x side, at 1 + 50.
    ExpectVec(m_camera.GetPosition(), Vec3(51.0f, 8.0f, 3.0f));

    // Reset drops the target too, so the next update leaves the camera as it was set.
    follow.Reset();
    m_camera.SetLookAt(Vec3(5, 5, 5), Vec3(5, 5, 6), 0.0f, nullptr);
    follow.UpdateCamera(2.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(5, 5, 5));
}

TEST_F(CamFollowTest, KeypadAndMouseSteer)
{
    AddObject("crate", Vec3());
    CFollowCamCtrl follow("follow#1", m_game.get());
    ASSERT_EQ(follow.SetTarget("crate", nullptr), 1);
    // This update sets the time from which the next one measures its step.
    follow.UpdateCamera(1.0f, &m_camera);

    // Zooming in stops at 0.1.
    t_input_event plus = KeyEvent(1, 78);
    // The key is acted on although the answer is 0.
    EXPECT_EQ(follow.OnInputEvent(&plus), 0);
    // Twenty steps of 0.1 hold the key for two seconds, long enough to run from 50 into the lower
    // stop.
    for (int frame = 1; frame <= 20; ++frame)
        follow.UpdateCamera(1.0f + 0.1f * frame, &m_camera);
    EXPECT_FLOAT_EQ(follow.dist, 0.1f);
    t_input_event plus_up = KeyEvent(0, 78);
    // A key stays held until its release event arrives, and the zoom must not go on through the
    // later updates.
    follow.OnInputEvent(&plus_up);

    // A pitch set beyond 85 stays until the next pitch change clamps it.
    follow.pitch = 100.0f;
    follow.UpdateCamera(3.1f, &m_camera);
    EXPECT_FLOAT_EQ(follow.pitch, 100.0f);
    t_input_event pitch_down = KeyEvent(1, 72);
    follow.OnInputEvent(&pitch_down);
    follow.UpdateCamera(3.2f, &m_camera);
    EXPECT_FLOAT_EQ(follow.pitch, 85.0f);

    // Mouse motion sets the speeds and steers one update only.
    t_input_event mouse = MouseEvent(2.0f, 1.0f);
    follow.OnInputEvent(&mouse);
    // Each unit of mouse motion gives a speed of 30 degrees per second, so 2 and 1 become 60 and
    // 30.
    EXPECT_FLOAT_EQ(follow.yaw_speed, 60.0f);
    EXPECT_FLOAT_EQ(follow.pitch_speed, 30.0f);
    follow.UpdateCamera(3.3f, &m_camera);
    // The update covers 0.1 seconds: yaw goes from 0 to -60 * 0.1 = -6 and pitch from 85 to 85 -
    // 30 * 0.1 = 82.
    EXPECT_NEAR(follow.yaw, -6.0f, 1e-3f);
    EXPECT_NEAR(follow.pitch, 82.0f, 1e-3f);
    follow.UpdateCamera(3.4f, &m_camera);
    EXPECT_NEAR(follow.yaw, -6.0f, 1e-3f);

    // With input disabled the same mouse event must no longer turn the view.
    follow.SetInputEnabled(0);
    follow.OnInputEvent(&mouse);
    follow.UpdateCamera(3.5f, &m_camera);
    EXPECT_NEAR(follow.yaw, -6.0f, 1e-3f);
}

TEST_F(CamFollowTest, ShakeMovesPositionAndTargetTogether)
{
    AddObject("crate", Vec3());
    CFollowCamCtrl follow("follow#1", m_game.get());
    ASSERT_EQ(follow.SetTarget("crate", nullptr), 1);
    follow.noise_amp_x = 3.0f;
    follow.noise_amp_y = 2.0f;
    follow.noise_freq_y = 2.5f;
    const float t = 1.37f;
    follow.UpdateCamera(t, &m_camera);
    // The noise takes the absolute time multiplied by the frequency, which is 1 for x by default.
    // The unchanged direction shows that the look-at point is shifted by the same amount as the
    // position.
    ExpectVec(m_camera.GetPosition(), Vec3(3.0f * Noise1D(t), 2.0f * Noise1D(2.5f * t), -50.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));
}

using CamFirstPersonTest = CameraTest;

TEST_F(CamFirstPersonTest, LooksAlongTheObjectFromItsEyesAndSways)
{
    CNodeSceneObject* body = AddObject("body", Vec3(1.0f, 0.0f, 1.0f));
    body->m_matrix.m[0] = 0.0f;   // a quarter turn: local z is world +x
    body->m_matrix.m[2] = 1.0f;
    body->m_matrix.m[8] = -1.0f;
    body->m_matrix.m[10] = 0.0f;
    C1STPersonCamCtrl eyes("eyes#1", m_game.get());
    eyes.SetTarget(body);
    eyes.y_offs = 1.5f;
    eyes.z_offs = 2.0f;
    eyes.fovx = 0.0f;
    eyes.fovy = -3.0f;
    eyes.UpdateCamera(4.0f, &m_camera);
    // The view runs along +x, and a positive z_offs moves the eyes back against it: x is 1 - 2 =
    // -1. The y offset simply raises them to 1.5.
    ExpectVec(m_camera.GetPosition(), Vec3(-1.0f, 1.5f, 1.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_camera.GetFovX(), 0.0f);   // handed over unconditionally
    EXPECT_FLOAT_EQ(m_camera.GetFovY(), -3.0f);

    // The turn sway follows its own phase; the tilt's (other) phase is not used for it.
    eyes.noise_yaw_a = 20.0f;
    eyes.UpdateCamera(4.0f, &m_camera);
    const float turn = CamDegToRad(20.0f * Noise1D(4.0f + 19.35278531f));
    // Without a noticeable turn the direction check below could pass with no sway at all.
    ASSERT_GT(std::fabs(turn), 0.01f);
    ExpectVec(m_camera.GetDirection(), Vec3(std::cos(turn), 0.0f, std::sin(turn)));
}

TEST_F(CamFirstPersonTest, MouseTiltsAndStopsAtEightyNineDegrees)
{
    C1STPersonCamCtrl eyes("eyes#1", m_game.get());
    t_input_event mouse = MouseEvent(0.0f, 8.0f);
    EXPECT_EQ(eyes.OnInputEvent(&mouse), 1);
    // The tilt is -8 / 80 = -0.1 radians. The next event would add 1000 / 80 = 12.5 and is stopped
    // at 1.553343, which is 89 degrees.
    EXPECT_FLOAT_EQ(eyes.pitch, -0.1f);
    mouse.SetFloat(5, -1000.0f);
    eyes.OnInputEvent(&mouse);
    EXPECT_FLOAT_EQ(eyes.pitch, 1.553343f);
    t_input_event key = KeyEvent(1, 200);
    EXPECT_EQ(eyes.OnInputEvent(&key), 0);
}

// The camera starts at the origin looking along +z toward the statue, so its z is the distance
// covered. A listener in the simulation collects the events sent when a move ends.
class CamCloseUpTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        AddObject("statue", Vec3(0.0f, 0.0f, 11.0f));
        m_listener = m_scene->Add("listener")->m_game_object;
        m_game->AddToSimulation(m_listener);
        m_camera.SetLookAt(Vec3(), Vec3(0.0f, 0.0f, 1.0f), 0.0f, nullptr);
    }
    // The events of kind 26 with code 21 the listener received.
    int MoveDoneEvents() const
    {
        int count = 0;
        for (const CGameObjectEvent& event : m_listener->m_events) {
            int32_t code = 0;
            // The code sits in the first four bytes of the payload and is copied out of the raw
            // storage.
            std::memcpy(&code, event.payload, sizeof(code));
            count += event.type == 26 && code == 21;
        }
        return count;
    }
    // The camera's distance along +z after an update at the time.
    float At(CCloseUpCamCtrl& closeup, float time)
    {
        closeup.UpdateCamera(time, &m_camera);
        return m_camera.GetPosition().z;
    }

    CTestGameObject* m_listener = nullptr;
};

TEST_F(CamCloseUpTest, TrapezoidalMoveEndsWithOneEvent)
{
    CCloseUpCamCtrl closeup("closeup#1", m_game.get());
    const CCloseUpCamCtrl::t_profile profile{0.0f, 1.0f, 2.0f, 1.0f};   // a 2, da 1, dc 8, tc 4, td 1, T 6
    EXPECT_EQ(closeup.Setup("", nullptr, Vec3(0, 0, 10), profile, 0.0f, 0, 0.0f, 0.0f), 0);
    EXPECT_EQ(closeup.Setup("nobody", nullptr, Vec3(0, 0, 10), profile, 0.0f, 0, 0.0f, 0.0f), 0);
    // The way to cover is 11 minus the stop distance of 1, so 10 units.
    ASSERT_EQ(closeup.Setup("statue", nullptr, Vec3(0, 0, 11), profile, 1.0f, 0, 0.0f, 90.0f), 1);
    EXPECT_EQ(closeup.GetState(), CCloseUpCamCtrl::CS_SET_UP);
    // The clock starts with the first update and not with Setup, so this call gives time 0 of the
    // move.
    EXPECT_FLOAT_EQ(At(closeup, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(At(closeup, 10.5f), 0.25f);
    EXPECT_FLOAT_EQ(At(closeup, 13.0f), 5.0f);
    EXPECT_EQ(closeup.GetState(), CCloseUpCamCtrl::CS_CRUISING);
    // At 5.5 seconds the camera has covered 1 + 8 = 9 and braked for half a second: 2 * 0.5 - 0.25
    // = 0.75 more. The roll instead grows evenly over the whole 6 seconds.
    EXPECT_FLOAT_EQ(At(closeup, 15.5f), 9.75f);
    EXPECT_NEAR(m_camera.GetRoll(), CamDegToRad(90.0f) * 5.5f / 6.0f, 1e-5f);
    EXPECT_EQ(MoveDoneEvents(), 0);
    EXPECT_FLOAT_EQ(At(closeup, 16.0f), 10.0f);
    EXPECT_EQ(closeup.GetState(), CCloseUpCamCtrl::CS_DONE);
    EXPECT_FLOAT_EQ(At(closeup, 17.0f), 10.0f);
    // The update at 17 comes after the end and must not send the event again.
    EXPECT_EQ(MoveDoneEvents(), 1);
}

TEST_F(CamCloseUpTest, ProfileEdgeCases)
{
    struct t_case {
        const char* name;
        CCloseUpCamCtrl::t_profile profile;
        float stop;
        float time;
        float expected;
    };
    // The last case has 1 unit of acceleration and then 4.4 seconds at speed 2, so 1 + 8.8 = 9.8
    // with no slowing near the target.
    const t_case cases[] = {
        {"stop beyond the target: no move", {1.0f, 1.0f, 2.0f, 1.0f}, 20.0f, 0.5f, 0.0f},
        {"vs = vc: no acceleration", {2.0f, 1.0f, 2.0f, 1.0f}, 0.0f, 0.5f, 1.0f},
        {"no acceleration time", {0.0f, 0.0f, 2.0f, 1.0f}, 0.0f, 0.5f, 1.0f},
        {"no deceleration distance: arrives at full speed", {0.0f, 1.0f, 2.0f, 0.0f}, 0.0f, 5.4f, 9.8f},
    };
    for (const t_case& c : cases) {
        CCloseUpCamCtrl closeup("closeup#1", m_game.get());
        // The previous case moved the camera, and each move starts from the pose it finds.
        m_camera.SetLookAt(Vec3(), Vec3(0.0f, 0.0f, 1.0f), 0.0f, nullptr);
        ASSERT_EQ(closeup.Setup("statue", nullptr, Vec3(0, 0, 10), c.profile, c.stop, 0, 0.0f, 0.0f), 1) << c.name;
        At(closeup, 1.0f);
        EXPECT_NEAR(At(closeup, 1.0f + c.time), c.expected, 1e-5f) << c.name;
    }
    CCloseUpCamCtrl closeup("closeup#1", m_game.get());
    // A cruising speed of 0 would never arrive, so Setup refuses the profile.
    EXPECT_EQ(closeup.Setup("statue", nullptr, Vec3(0, 0, 10), {0.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 0, 0.0f, 0.0f), 0);
}

TEST_F(CamCloseUpTest, ProfileLongerThanTheWayNeverPassesNorGoesBack)
{
    CCloseUpCamCtrl closeup("closeup#1", m_game.get());
    // da 5 and dd 8 on a way of 5: dc = -8.
    ASSERT_EQ(closeup.Setup("statue", nullptr, Vec3(0, 0, 6), {0.0f, 1.0f, 10.0f, 8.0f}, 1.0f, 0, 0.0f, 0.0f), 1);
    float last = At(closeup, 1.0f);
    // The 100 steps of 0.05 cover five seconds. Every position is compared with the one before, so
    // even a brief step back caused by the negative cruise distance would fail.
    for (int step = 1; step <= 100; ++step) {
        const float z = At(closeup, 1.0f + 0.05f * step);
        EXPECT_GE(z, last - 1e-6f) << step;
        EXPECT_LE(z, 5.0f + 1e-5f) << step;
        last = z;
    }
    EXPECT_EQ(closeup.GetState(), CCloseUpCamCtrl::CS_DONE);
    EXPECT_EQ(MoveDoneEvents(), 1);
}

TEST_F(CamCloseUpTest, LookTowardTargetReachesItBeforeTheEnd)
{
    CCloseUpCamCtrl closeup("closeup#1", m_game.get());
    m_camera.SetLookAt(Vec3(), Vec3(1.0f, 0.0f, 0.0f), 0.0f, nullptr);   // looking aside
    ASSERT_EQ(closeup.Setup("statue", nullptr, Vec3(0, 0, 10), {0.0f, 1.0f, 2.0f, 1.0f}, 0.0f, 1, 0.0f, 0.0f), 1);
    closeup.fovx = 50.0f;
    At(closeup, 0.0f);
    EXPECT_FLOAT_EQ(m_camera.GetFovX(), 50.0f);
    // The move lasts 6 seconds, but the turn is finished at 6 / 1.15, about 5.2 seconds, while the
    // camera is still moving.
    At(closeup, 6.0f / 1.15f);
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));
}

using CamLookFromTest = CameraTest;

TEST_F(CamLookFromTest, RemapsAxesAppliesOffsetsAndSkipsSingularMatrices)
{
    CNodeSceneObject* car = AddObject("car", Vec3(3.0f, 1.0f, 2.0f));
    CLookFromCamCtrl mount("lookfrom#1", m_game.get());
    ASSERT_EQ(mount.SetTarget("car", nullptr), 1);
    mount.UpdateCamera(0.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(3.0f, 1.0f, 2.0f));
    ExpectVec(m_camera.GetDirection(), Vec3(0.0f, 0.0f, 1.0f));

    mount.offsz = 5.0f;
    mount.r_offsy = 90.0f;   // the offset is applied in the rotated frame
    mount.UpdateCamera(0.0f, &m_camera);
    // CameraWorldMatrix is the same matrix the update hands to the camera, so the expected pose is
    // read from it. The separate check on the z axis confirms the quarter turn.
    const Matrix44 world = mount.CameraWorldMatrix(car->m_matrix);
    ExpectVec(m_camera.GetPosition(), world.GetTranslation());
    ExpectVec(m_camera.GetDirection(), world.GetAxisZ());
    EXPECT_NEAR(std::fabs(world.GetAxisZ().x), 1.0f, 1e-5f);

    mount.offsz = 0.0f;
    mount.r_offsy = 0.0f;
    car->m_matrix.m[0] = 2.0f;   // a distinct x axis to see the swap
    mount.remapx = 2;
    mount.remapy = 1;
    mount.remapz = 0;
    const Matrix44 swapped = mount.CameraWorldMatrix(car->m_matrix);
    ExpectVec(swapped.GetAxisX(), Vec3(0, 0, 1));
    ExpectVec(swapped.GetAxisZ(), Vec3(2, 0, 0));
    // A negative value takes the axis of that number reversed, so -1 is minus y. Zero has no
    // negative form, so the x axis can only be taken as it is.
    mount.remapz = -1;
    ExpectVec(mount.CameraWorldMatrix(car->m_matrix).GetAxisZ(), Vec3(0, -1, 0));

    mount.remapx = 0;
    mount.remapz = 0;   // two equal axes: singular, the frame is skipped
    m_camera.SetLookAt(Vec3(9, 9, 9), Vec3(9, 9, 10), 0.0f, nullptr);
    mount.UpdateCamera(0.0f, &m_camera);
    ExpectVec(m_camera.GetPosition(), Vec3(9, 9, 9));

    car->m_nodes["turret"] = TranslationMatrix(Vec3(0.0f, 4.0f, 0.0f));
    // Distinct axes and the unit x axis make the matrix invertible again, so the update is no
    // longer skipped.
    mount.remapz = 2;
    car->m_matrix.m[0] = 1.0f;
    ASSERT_EQ(mount.SetTarget("car", "turret"), 1);
    mount.UpdateCamera(0.0f, &m_camera);
    // The node's matrix replaces the object's own: the camera is at the turret's (0, 4, 0) and not
    // at the car's (3, 1, 2).
    ExpectVec(m_camera.GetPosition(), Vec3(0.0f, 4.0f, 0.0f));
}

// Remap values come from configuration paths: any value beyond the three axes takes the last one
// (negated when negative), INT_MIN included, whose magnitude an int cannot hold.
TEST_F(CamLookFromTest, RemapValuesBeyondTheAxesAreHeldToTheLastColumn)
{
    Matrix44 n;
    n.SetIdentity();
    n.m[0] = 2.0f;
    // The three columns differ in direction or length, so the result shows which one was picked.
    n.m[6] = 3.0f;   // column 2: (0, 3, 1)
    CLookFromCamCtrl mount("lookfrom#2", m_game.get());
    // The values -2 and 1 are within range and serve as a check that the limiting leaves ordinary
    // values alone.
    const struct {
        int32_t remap;
        Vec3 axis;
    } cases[] = {{3, Vec3(0, 3, 1)}, {INT_MAX, Vec3(0, 3, 1)}, {-3, Vec3(0, -3, -1)}, {INT_MIN, Vec3(0, -3, -1)},
                 {-2, Vec3(0, -3, -1)}, {1, Vec3(0, 1, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remap);
        mount.remapx = c.remap;
        ExpectVec(mount.CameraWorldMatrix(n).GetAxisX(), c.axis);
    }
}

}  // namespace
}  // namespace game_test
