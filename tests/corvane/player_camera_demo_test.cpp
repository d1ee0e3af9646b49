// The view behind the demo level's player, through the whole engine on the
// demo level with the rules game (tests/support/demo/demo_engine.h) and a
// scripted input system playing the keyboard and the mouse as a player would
// (the device events go through the client's input, its action map and the
// game's handlers). Once the press-fire screen has passed, the game's camera
// stands behind the player and looks along its heading, the player drawn in
// the lower middle of the frame (hiding it changes that part of the frame and
// not the sky); moving the mouse to the right turns the player and the camera
// with it by the same angle; holding W walks the player forward with the
// camera following, its legs swinging in a pose other than the standing one;
// D steps it to its right and S back. A click fires the pistol: the arms
// leave the standing pose to aim, and the round leaves the pistol's muzzle
// (not the camera) toward the point the screen centre rests on.
#include "demo_fire.h"
#include "demo_placements.h"
#include "support/demo/demo_engine.h"

#include "anim/bone_access.h"
#include "game/camera/camera.h"
#include "game/ui/ui_mgr.h"
#include "game/client/client_game.h"
#include "game/startup/input_script.h"
#include "game/startup/scripted_input.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/custom_game.h"
#include "gameplay/player/custom_player.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The scripted input of the engine the test starts next, and the frame it has reached.
std::vector<t_script_input> g_script;
CScriptedInput* g_input = nullptr;
int32_t g_frame = 0;

CInputSystem* CreateScriptedInput(CClientGame*)
{
    g_input = new CScriptedInput(g_script);
    return g_input;
}

// The engine on the demo level with the rules game, its input played from the script (frames count
// from the press-fire screen's end), the game on a fixed step, the press-fire screen passed.
class PlayerCameraDemoTest : public testing::Test {
protected:
    void Start(const char* script)
    {
        std::string error;
        ASSERT_TRUE(ReadInputScript(script, &g_script, &error)) << error;
        CClientGame::SetInputSystemCreate(CreateScriptedInput);
        m_engine = std::make_unique<CDemoEngine>(
            CORVANE_DEMO_DIR, std::vector<std::string>{"string game_client_factory = \"custom_game_client\";"});
        CClientGame::SetInputSystemCreate(nullptr);
        m_game = dynamic_cast<CCustomGame*>(m_engine->Game());
        ASSERT_NE(m_game, nullptr) << "the engine did not start the rules game";
        ASSERT_NE(g_input, nullptr);
        m_game->SetFixedTimeStep(1, kFrame);
        // The engine loads the level itself: the main menu that the main loop's begin showed stays
        // until the UI's game menu hides it, as a mission's load does.
        auto* ui = static_cast<CUIMgr*>(m_game->GetUIMgr());
        ASSERT_NE(ui, nullptr);
        ui->CallGameMenu(1);
        Run(2);
        corvane_test::PressFire(m_game);
        ASSERT_EQ(m_game->GetRequest(), CCustomGame::REQUEST_NONE);
        m_player = dynamic_cast<CCustomPlayer*>(m_game->GetPlayer());
        ASSERT_NE(m_player, nullptr);
        corvane_test::DisarmTheGuard(m_player->GetSceneObj()->GetScene());
        g_frame = 0;
    }
    void TearDown() override
    {
        m_engine.reset();
        g_input = nullptr;
    }
    // Passes of the game loop, each after the input has played the lines of its frame; drawn only
    // when asked (a model is animated as it is drawn).
    void Run(int count, bool drawn = false)
    {
        if (drawn) {
            for (int i = 0; i < count; ++i) {
                g_input->SetFrame(++g_frame);
                m_engine->RunFrames(1);
            }
            return;
        }
        m_engine->RunFramesWhile(count, [] {
            g_input->SetFrame(++g_frame);
            return true;
        });
    }
    // Runs up to the script's frame.
    void RunTo(int32_t frame) { Run(std::max(0, frame - g_frame)); }

    Matrix44 PlayerTM() { return m_player->GetSceneObj()->GetWorldTM(); }
    static Vec3 Flat(const Vec3& v)
    {
        Vec3 flat(v.x, 0.0f, v.z);
        Vec3Normalize(flat);
        return flat;
    }
    // The player's heading: its forward (z) axis on the ground.
    Vec3 Heading()
    {
        const Matrix44 tm = PlayerTM();
        return Flat(Vec3(tm.m[2], tm.m[6], tm.m[10]));
    }
    static float Angle(const Vec3& a, const Vec3& b)
    {
        return std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z);
    }
    // The frame the game's camera sees now, read back.
    std::vector<uint32_t> Frame()
    {
        m_game->Render(m_game->GetTime(), kFrame);
        m_engine->Finish();
        return m_engine->Pixels();
    }
    // Where the world point lands on the frame (0-1 from the top left); false behind the camera.
    bool OnScreen(const Vec3& point, float* x, float* y)
    {
        CCamera* camera = m_game->GetCamera();
        Vec3 right, up, forward;
        camera->GetAxes(right, up, forward);
        const Vec3 d = Vec3Sub(point, camera->GetPosition());
        const float depth = Vec3Dot(d, forward);
        if (depth <= 0.0f)
            return false;
        const float tx = std::tan(camera->GetFovX() * 3.14159265f / 360.0f);
        const float ty = std::tan(camera->GetFovY() * 3.14159265f / 360.0f);
        *x = 0.5f + 0.5f * Vec3Dot(d, right) / (depth * tx);
        *y = 0.5f - 0.5f * Vec3Dot(d, up) / (depth * ty);
        return true;
    }
    // The mean difference of every channel between two frames over a box of the frame (0-1, clipped
    // to it); 0 for an empty box.
    static double Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x0, float y0,
                             float x1, float y1)
    {
        const int w = CDemoEngine::kWidth, h = CDemoEngine::kHeight;
        auto column = [w](float f) { return std::clamp(int(f * float(w)), 0, w); };
        auto row = [h](float f) { return std::clamp(int(f * float(h)), 0, h); };
        double sum = 0.0;
        int count = 0;
        for (int y = row(y0); y < row(y1); ++y)
            for (int x = column(x0); x < column(x1); ++x, ++count) {
                const uint32_t p = a[size_t(y) * w + x], q = b[size_t(y) * w + x];
                for (int shift : {0, 8, 16})
                    sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
            }
        return count ? sum / (3.0 * count) : 0.0;
    }
    // The model-space matrices of the bones of the legs and the arms.
    std::vector<Matrix44> Pose()
    {
        m_game->Render(m_game->GetTime(), kFrame);  // a model is animated as it is drawn
        std::vector<Matrix44> pose;
        for (const char* name : {"Bip01 L Thigh", "Bip01 L Calf", "Bip01 R Thigh", "Bip01 R Calf",
                                 "Bip01 L UpperArm", "Bip01 R UpperArm"}) {
            CBoneInterface bone(m_player->GetModelAnimObject());
            Matrix44 object, m;
            object.SetIdentity();
            m.SetIdentity();
            if (bone.Bind(name))
                bone.GetBoneMatrix(object, &m);
            pose.push_back(m);
        }
        return pose;
    }
    // The largest change of any element of the bones' matrices between two poses.
    static float PoseChange(const std::vector<Matrix44>& a, const std::vector<Matrix44>& b)
    {
        float most = 0.0f;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int e = 0; e < 16; ++e)
                most = std::max(most, std::fabs(a[i].m[e] - b[i].m[e]));
        return most;
    }

    std::unique_ptr<CDemoEngine> m_engine;
    CCustomGame* m_game = nullptr;
    CCustomPlayer* m_player = nullptr;
};

TEST_F(PlayerCameraDemoTest, TheCameraFollowsThePlayerTurningWithTheMouseAndWalkingWithW)
{
    // A mouse move to the right over three frames at frame 40; W held from frame 100 for a second.
    // D held at frame 170 and S at frame 210, half a second each.
    Start("at 40 mouse 120 0\n+1 mouse 120 0\n+1 mouse 120 0\nat 100 key 17 down\n+60 key 17 up\n"
          "at 170 key 32 down\n+30 key 32 up\nat 210 key 31 down\n+30 key 31 up\n");
    if (HasFatalFailure())
        return;
    RunTo(30);
    const float height = m_player->GetHeight();
    ASSERT_GT(height, 0.0f);
    CCamera* camera = m_game->GetCamera();

    // Behind the player, looking along its heading, within a few of its heights.
    Vec3 at = PlayerTM().GetTranslation();
    const Vec3 heading = Heading();
    Vec3 eye = camera->GetPosition();
    const Vec3 back = Vec3Sub(at, eye);
    EXPECT_GT(Vec3Dot(Flat(back), heading), 0.7f) << "the camera stands behind the player";
    EXPECT_GT(Vec3Dot(Flat(camera->GetDirection()), heading), 0.9f) << "it looks along the player's heading";
    EXPECT_LT(Vec3Length(back), 4.0f * height);
    EXPECT_GT(Vec3Length(back), 0.5f * height);
    // The player's middle lands on the frame's lower middle.
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(OnScreen(Vec3(at.x, at.y + 0.5f * height, at.z), &x, &y));
    EXPECT_NEAR(x, 0.5f, 0.17f);
    EXPECT_GT(y, 0.5f);
    EXPECT_LT(y, 1.0f);
    // Drawn there: hiding it changes the frame's lower middle, not its top.
    Frame();
    const std::vector<uint32_t> shown = Frame();
    CSceneObject* node = m_player->GetSceneObj();
    node->SetSysFlags(node->GetSysFlags() | SCENE_OBJECT_HIDDEN);
    Frame();
    const std::vector<uint32_t> hidden = Frame();
    node->SetSysFlags(node->GetSysFlags() & ~uint32_t(SCENE_OBJECT_HIDDEN));
    ASSERT_EQ(shown.size(), size_t(CDemoEngine::kWidth) * CDemoEngine::kHeight);
    ASSERT_EQ(hidden.size(), shown.size());
    EXPECT_GT(Difference(shown, hidden, x - 0.05f, y - 0.1f, x + 0.05f, y + 0.1f), 20.0)
        << "the player's model at (" << x << ", " << y << ") of the frame";
    EXPECT_LT(Difference(shown, hidden, 0.0f, 0.0f, 1.0f, 0.1f), 1.0) << "the top of the frame";

    // The mouse to the right turns the player and the camera alike.
    RunTo(70);
    const float turned = Angle(heading, Heading());
    EXPECT_GT(std::fabs(turned), 0.1f) << "the player turned with the mouse";
    EXPECT_NEAR(Angle(heading, Flat(camera->GetDirection())), turned, 0.05f) << "the camera turned with it";
    EXPECT_GT(Vec3Dot(Flat(Vec3Sub(PlayerTM().GetTranslation(), camera->GetPosition())), Heading()), 0.7f)
        << "and stands behind it again";

    // W walks it forward, the camera following; its legs move in the walk.
    at = PlayerTM().GetTranslation();
    eye = camera->GetPosition();
    const Vec3 ahead = Heading();
    const std::vector<Matrix44> standing = Pose();
    RunTo(130);
    const std::vector<Matrix44> walking = Pose();
    Run(8, true);
    const std::vector<Matrix44> later = Pose();
    RunTo(160);
    const Vec3 walked = Vec3Sub(PlayerTM().GetTranslation(), at);
    EXPECT_GT(Vec3Dot(walked, ahead), 0.3f * height) << "the player walked forward";
    const Vec3 followed = Vec3Sub(camera->GetPosition(), eye);
    EXPECT_GT(Vec3Dot(followed, ahead), 0.5f * Vec3Dot(walked, ahead)) << "the camera followed";
    EXPECT_GT(PoseChange(standing, walking), 0.1f) << "the walk is another pose than the stand";
    EXPECT_GT(PoseChange(walking, later), 0.1f) << "walking, the legs swing";

    // D steps it to its right (its local x axis), S back, the way the action map binds them.
    const Matrix44 tm = PlayerTM();
    const Vec3 right = Flat(Vec3(tm.m[0], tm.m[4], tm.m[8]));
    at = PlayerTM().GetTranslation();
    RunTo(205);
    const Vec3 stepped = Vec3Sub(PlayerTM().GetTranslation(), at);
    EXPECT_GT(Vec3Dot(stepped, right), 0.15f * height) << "D steps it to its right";
    at = PlayerTM().GetTranslation();
    RunTo(245);
    EXPECT_LT(Vec3Dot(Vec3Sub(PlayerTM().GetTranslation(), at), Heading()), -0.15f * height) << "S walks it back";
}

TEST_F(PlayerCameraDemoTest, ThePlayerAimsAndItsRoundLeavesThePistolTowardTheCrosshair)
{
    // The view tilted up to the sky first, so that the round flies on for a while; the click once
    // the shooting that the press-fire screen's click began is over.
    Start("at 20 mouse 0 -100\n+1 mouse 0 -100\nat 300 button 1000 down\n+1 button 1000 up\n");
    if (HasFatalFailure())
        return;
    CCustomAIScene* ai = m_player->Part().GetAIScene();
    ASSERT_NE(ai, nullptr);
    while (g_frame < 290 && m_player->GetCurrentAction() != CCustomPlayer::kActionIdle)
        Run(1);
    ASSERT_EQ(m_player->GetCurrentAction(), CCustomPlayer::kActionIdle) << "the first shooting is over";
    RunTo(299);
    const std::vector<Matrix44> lowered = Pose();
    ai->m_registered_bullets.bullets.clear();
    CCamera* camera = m_game->GetCamera();
    Vec3 muzzle, unused;
    Vec3 start, direction, eye, centre;
    float spread = 0.0f;
    bool fired = false;
    for (int frame = 0; frame < 30 && !fired; ++frame) {
        ASSERT_TRUE(m_player->GetMuzzlePosDir(0, &muzzle, &unused, 0)) << "the pistol has its muzzle";
        eye = camera->GetPosition();
        centre = Vec3GetNormalized(camera->GetDirection());
        // The spread the round may take: the recovering spread, or the weapon's resting one once
        // the recovery has stopped.
        spread = std::max(m_player->GetCurrentSpread(), m_player->HandWeapon().spread_base);
        Run(1, true);
        // The first bullet registered is the round (a ricochet of it would come after).
        if (!ai->m_registered_bullets.bullets.empty()) {
            const CAISceneBullet& bullet = ai->m_registered_bullets.bullets.front();
            start = Vec3(bullet.start_pos[0], bullet.start_pos[1], bullet.start_pos[2]);
            direction = Vec3(bullet.dir[0], bullet.dir[1], bullet.dir[2]);
            fired = true;
        }
    }
    ASSERT_TRUE(fired) << "the click fired no round";
    Run(10, true);
    EXPECT_GT(PoseChange(lowered, Pose()), 0.1f) << "aiming and firing, the arms leave the standing pose";
    const float height = m_player->GetHeight();
    EXPECT_LT(Vec3Length(Vec3Sub(start, muzzle)), 0.05f * height) << "the round leaves the muzzle";
    EXPECT_GT(Vec3Length(Vec3Sub(start, eye)), 0.2f * height) << "not the camera";
    // Toward the crosshair: with the view up in the sky nothing lies on the screen centre's line,
    // whose point 1000 units out the round flies to, turned by no more than the spread.
    Vec3 to_point = Vec3Sub(Vec3Add(eye, Vec3Scale(centre, 1000.0f)), start);
    Vec3Normalize(to_point);
    const float off = std::acos(std::clamp(Vec3Dot(to_point, Vec3GetNormalized(direction)), -1.0f, 1.0f));
    EXPECT_LT(off, spread + 0.002f) << "the round flies toward the crosshair";
}

}  // namespace
