// The camera-sequence object on a client game: controllers pushed and popped
// again, the finish line, waiting and finishing commands, interpolation
// between camera-info objects, the follow camera's animation, the loop that
// ends a frame, bad commands, and "invoke_event" within its value and text
// limits.
#include "game_object_fixture.h"

#include "foundation/cmdlist/cmd_list.h"
#include "game/camera/cam_follow.h"
#include "game/client/client_game.h"
#include "game/client/ext/camera_mgr.h"
#include "gameobjects/camera/camera_mgr_obj.h"
#include "support/game/test_camera_info.h"

#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

class CameraMgrObjTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        m_client = std::make_unique<CClientGame>(m_engine.get());
        // The commands find camera-info objects by name, so the engine is given the scene that
        // holds them.
        m_engine->SetScene(m_scene.get());
        m_cam_mgr = dynamic_cast<CGameCameraMgr*>(m_client->GetExtInterface(CGameCameraMgr::kInterfaceKey));
        ASSERT_NE(m_cam_mgr, nullptr);
        for (const char* name : {"cam_a", "cam_b"}) {
            auto* info = Make<CTestCameraInfo>(name);
            Matrix44 place;
            place.SetIdentity();
            // Index 4 is the letter after "cam_". Camera a stands at x = 0 with a field of view of
            // 1, camera b at x = 10 with 2, which makes a halfway value easy to recognise.
            place.SetTranslation(Vec3(name[4] == 'a' ? 0.0f : 10.0f, 0.0f, 0.0f));
            info->SetLocalTM(place, 0);
            info->m_fov = name[4] == 'a' ? 1.0f : 2.0f;
        }
        auto object = std::make_unique<CCameraMgr>(m_client.get(), Make("camseq"));
        // A borrowed pointer: ownership passes to Adopt on the next line, and the pointer is good
        // until the object is dropped.
        m_object = object.get();
        Adopt(m_object->GetSceneObj(), std::move(object), "variables G { int ready = 0; }\n", Vec3());
        // Taken before any command runs, as the controller that must be back once everything
        // pushed has been popped.
        m_before = m_client->GetCameraController();
        Lines();
    }
    // Objects go while the client still exists, because a camera object that ends with a
    // controller pushed pops it from the client's stack. The engine's scene pointer is cleared
    // before the client goes.
    void TearDown() override
    {
        DropObjects();
        m_engine->SetScene(nullptr);
        m_client.reset();
        GameObjectTest::TearDown();
    }
    // Attaches a list "seq" of the commands (name, parameter text).
    void Run(const std::vector<std::pair<std::string, std::string>>& commands)
    {
        // Attaching a list starts it from its first command, so a test can call Run again on the
        // same object once the previous list has ended.
        m_object->SetCmdList(NewCmdList("camseq", commands));
    }
    // The reflected "cmd_seq_running" → its truth, -1 when it cannot be read.
    int SeqRunning()
    {
        t_value value;
        int32_t on = -1;
        CDottedPath path("cmd_seq_running");
        // A failed lookup and a value that is not a boolean both give -1, so neither can be
        // mistaken for a sequence that has stopped.
        return m_object->CSimObject::ReadCVar(*path, value.tuple) && value.tuple.GetBool(0, &on) ? on : -1;
    }

    std::unique_ptr<CClientGame> m_client;
    CGameCameraMgr* m_cam_mgr = nullptr;
    CCameraMgr* m_object = nullptr;
    CCameraController* m_before = nullptr;
};

TEST_F(CameraMgrObjTest, ALookFromSleepAndResetLeaveTheControllerStackAsItWas)
{
    Run({{"cam_look_from", "cam_a"}, {"SLEEP", "2"}, {"cam_reset", ""}});
    // The sequence counts as running as soon as it is attached, before the first update.
    EXPECT_EQ(SeqRunning(), 1);
    // The look-from command does not wait, so this one update pushes the camera and goes on into
    // the sleep.
    m_object->OnUpdate(0.0f, 0.1f);
    EXPECT_EQ(m_object->GetPushedCount(), 1);
    EXPECT_EQ(m_client->GetCameraController(), m_cam_mgr->GetController(CGameCameraMgr::KIND_STATIC));
    m_object->OnUpdate(1.9f, 0.1f);
    // While the sleep (command 1) is waiting, the index already names the command after it.
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
    // The sleep ends at 2 and still ends that frame: the reset comes in the next update.
    m_object->OnUpdate(2.0f, 0.1f);
    EXPECT_EQ(m_object->GetPushedCount(), 1);
    EXPECT_EQ(m_object->IsRunning(), 1);
    m_object->OnUpdate(2.1f, 0.1f);
    EXPECT_EQ(m_object->GetPushedCount(), 0);
    EXPECT_EQ(m_client->GetCameraController(), m_before);
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
    EXPECT_EQ(m_object->IsRunning(), 0);
    EXPECT_EQ(SeqRunning(), 0);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("Processing cmd \"SLEEP\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("cmd seq \"seq\" finished"), std::string::npos) << lines;

    // An object that ends while its controller is pushed pops it.
    Run({{"cam_look_from", "cam_a"}, {"sleep", "5"}});
    m_object->OnUpdate(3.0f, 0.1f);
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 1);
    // Dropping the object in the middle of its sleep must undo its push, or the client would be
    // left with a controller nobody pops.
    DropObject(m_object);
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
    EXPECT_EQ(m_client->GetCameraController(), m_before);
}

TEST_F(CameraMgrObjTest, AnInterpolationMovesTheStaticCameraAndEndsAtItsDuration)
{
    // Without a duration the camera is pushed and popped on the first step; the sequence ends in
    // the next update (a finished waiting command ends its frame).
    Run({{"interpolate_camera", "cam_a cam_b 0"}});
    m_object->OnUpdate(0.0f, 0.1f);
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
    EXPECT_EQ(m_object->GetPushedCount(), 0);
    EXPECT_EQ(m_object->IsRunning(), 1);
    m_object->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(m_object->IsRunning(), 0);

    Run({{"interpolate_camera", "cam_a cam_b 2"}});
    // The interpolation counts from the time of the update that starts it, here 1, so it is
    // halfway at 2 and ends at 3.
    m_object->OnUpdate(1.0f, 0.1f);
    auto* fixed = m_cam_mgr->GetController(CGameCameraMgr::KIND_STATIC);
    EXPECT_EQ(m_client->GetCameraController(), fixed);
    EXPECT_FLOAT_EQ(fixed->GetFovX(), 1.0f);
    m_object->OnUpdate(2.0f, 0.1f);
    // Halfway between the two cameras: 1 + (2 - 1) * 0.5.
    EXPECT_FLOAT_EQ(fixed->GetFovX(), 1.5f);
    m_object->OnUpdate(3.0f, 0.1f);
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
    m_object->OnUpdate(3.1f, 0.1f);
    EXPECT_EQ(m_object->IsRunning(), 0);

    // A missing or wrong object ends the command with its line.
    Make("plain");
    Lines();
    Run({{"interpolate_camera", "cam_a ghost 2"}, {"interpolate_camera", "cam_a plain 2"}});
    // Two updates for two commands, as each failing interpolation also ends its frame.
    m_object->OnUpdate(4.0f, 0.1f);
    m_object->OnUpdate(4.1f, 0.1f);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("\"camseq\" : undefined camera-info object"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"camseq\" : invalid camera-info object"), std::string::npos) << lines;
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
}

TEST_F(CameraMgrObjTest, TheFollowCameraGetsItsChangesSpreadOverTheDuration)
{
    Make("hero");
    Run({{"cam_follow_entity", "hero"}, {"animate_follow_cam", "10 20 30 1"}});
    auto* follow = static_cast<CFollowCamCtrl*>(m_cam_mgr->GetController(CGameCameraMgr::KIND_FOLLOW));
    float yaw = 0.0f, pitch = 0.0f, dist = 0.0f;
    // Updates fall at 0, 0.25, 0.5, 0.75 and 1. A quarter is exact in binary, so the loop count
    // does not depend on rounding.
    for (float t = 0.0f; t < 1.2f; t += 0.25f) {
        m_object->OnUpdate(t, 0.25f);
        if (t == 0.0f) {
            ASSERT_EQ(m_client->GetCameraController(), follow);
            // The first update has already applied a quarter of the change: 2.5 of 10, 5 of 20,
            // 7.5 of 30. Taking it off again gives the values from before the animation.
            yaw = follow->GetYaw() - 2.5f;
            pitch = follow->GetPitch() - 5.0f;
            dist = follow->GetDist() - 7.5f;
        }
    }
    // Five updates of 0.25 would add up to 12.5; the total has to stop at 10, so nothing is
    // applied past the duration.
    EXPECT_NEAR(follow->GetYaw() - yaw, 10.0f, 1e-3f);
    EXPECT_NEAR(follow->GetPitch() - pitch, 20.0f, 1e-3f);
    EXPECT_NEAR(follow->GetDist() - dist, 30.0f, 1e-3f);
    m_object->OnUpdate(1.5f, 0.25f);
    EXPECT_EQ(m_object->IsRunning(), 0);
    // The list has no reset command. The follow camera is popped because the sequence ends.
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 0);
}

TEST_F(CameraMgrObjTest, ALoopEndsTheFrameAndBadCommandsAreSkippedWithTheirError)
{
    Run({{"cam_look_from", "cam_a"}, {"fly", ""}, {"sleep", ""}, {"set_fovx", "1.25"}, {"loop", ""}});
    for (int frame = 0; frame < 3; ++frame) {
        // Emptied per frame, so each pass through the loop has to report both errors anew.
        TakeErrors();
        m_object->OnUpdate(float(frame), 0.1f);
        // The loop command goes back to index 0 and ends the update there. Without that end, a
        // list with no waiting command would circle inside a single update.
        EXPECT_EQ(m_object->GetCmdIndex(), 0) << frame;
        const std::string errors = TakeErrors();
        EXPECT_NE(errors.find("unknown command \"fly\""), std::string::npos) << errors;
        // Commands are numbered from 0 in the message, so the third one, a sleep without its
        // duration, is #2.
        EXPECT_NE(errors.find("command #2 (\"sleep\") error"), std::string::npos) << errors;
    }
    EXPECT_EQ(m_object->IsRunning(), 1);
    // The look-from command has run three times, yet one controller is pushed: repeating it does
    // not stack another.
    EXPECT_EQ(m_cam_mgr->GetPushDepth(), 1);
    EXPECT_FLOAT_EQ(m_client->GetCameraController()->GetFovX(), 1.25f);
}

TEST_F(CameraMgrObjTest, AnInvokeEventReachesItsTargetOnlyWithinItsValueAndTextLimits)
{
    // The entity definition links the event "Flash" to the script function of the same name; the
    // lamp's script counts its calls.
    ASSERT_EQ(DefineEntities("lamp\n{\n    events\n    {\n        { event_id \"Flash\" \"\" script_handler \"Flash\" \"\" }\n"
                             "    }\n}\n"),
              1)
        << TakeErrors();
    CGameObject* lamp = MakeObject("lamp", "variables G { int flashes = 0; }\n"
                                           "Flash() { global.flashes = global.flashes + 1; }\n"
                                           "Flashes() { return global.flashes; }\n");
    ASSERT_EQ(lamp->GetSceneObj()->SetEntity("lamp"), 1);
    // Binding follows SetEntity, so that the scene object carries its entity when the game object
    // is attached.
    lamp->GetSceneObj()->BindGameObject(lamp);
    std::string values, texts;
    // The names "lamp" and "Flash" count as values too, so 127 more make 129.
    for (int i = 0; i < 127; ++i)
        values += " 1";
    // Here the number of values is modest, 60 and the two names, but the texts alone come to 600
    // characters. This reaches the text limit without the value limit.
    for (int i = 0; i < 60; ++i)
        texts += " \"" + std::string(10, 'x') + "\"";
    struct {
        std::string params;
        int flashes;  // after the list ran
    } const kCases[] = {
        {"lamp Flash", 1},
        {"lamp Flash" + values, 0},  // 129 values
        {"lamp Flash" + texts, 0},   // 62 values whose texts outgrow the buffer
    };
    for (const auto& c : kCases) {
        // The script's counter is never reset between cases, so the difference is what counts.
        const int before = CallScript(lamp, "Flashes").value.i;
        Lines();
        Run({{"invoke_event", c.params}});
        m_object->OnUpdate(1.0f, 0.1f);
        // A refused command is skipped like other bad ones, and the sequence still finishes in the
        // same update.
        EXPECT_EQ(m_object->IsRunning(), 0) << c.params.size();
        EXPECT_EQ(CallScript(lamp, "Flashes").value.i - before, c.flashes) << c.params.size();
        // A refused list reaches the lamp not even with a call its handler turns down.
        EXPECT_EQ(Lines().find("\"lamp\""), std::string::npos) << c.params.size();
    }
    TakeErrors();
}

}  // namespace
}  // namespace gameobjects_test
